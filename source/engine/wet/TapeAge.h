// Tape age (audio thread): wow, flutter and scrape as a per-sample delay offset for the tap
// readers. The phases and the wow jitter draw run whatever the amount, so the motion never
// restarts and the shared random sequence does not depend on the age setting.
#pragma once

#include "engine/core/EngineRandom.h"
#include "engine/core/SmoothedControl.h"

namespace Vellarin
{

class TapeAge
{
public:
    /** Sine table resolution; the table holds one extra point so interpolation needs no wrap. */
    static constexpr int kSinLutSize = 1024;

    void prepare (double sampleRate) noexcept;

    /** The largest offset (either way, samples) process() can write at this rate. */
    static double peakOffset (double sampleRate) noexcept;

    /** Sets all three phases to 0. */
    void reset() noexcept;

    /** Writes n delay offsets (samples) into offsets, advancing age once per sample and
        drawing one uniform per sample from random for the wow jitter. */
    void process (float* offsets, int n, SmoothedControl& age, EngineRandom& random) noexcept;

    /** The sine table read at phase (0..1) with linear interpolation. */
    static float sine (double phase) noexcept;

private:
    // Peak pitch excursions (fractions of speed) at full age.
    static constexpr double kWowDeviation = 0.02, kFlutterDeviation = 0.005, kScrapeDeviation = 0.0003;

    double fs = 44100.0;
    double wowPhase = 0.0, flutterPhase = 0.0, scrapePhase = 0.0;
    double wowStep = 0.0, flutterStep = 0.0, scrapeStep = 0.0;
    float wowDepth = 0.0f, flutterDepth = 0.0f, scrapeDepth = 0.0f;
};

} // namespace Vellarin
