#include "TapeAge.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

std::array<float, TapeAge::kSinLutSize + 1> makeSinLut()
{
    std::array<float, TapeAge::kSinLutSize + 1> t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (float) std::sin (kTwoPi * (double) i / TapeAge::kSinLutSize);
    return t;
}

// Built at load time so the audio thread never pays for it.
const std::array<float, TapeAge::kSinLutSize + 1> kSinLut = makeSinLut();

void advance (double& phase, double step) noexcept
{
    phase += step;
    if (phase >= 1.0)
        phase -= std::floor (phase);
}
} // namespace

float TapeAge::sine (double phase) noexcept
{
    const double pos = phase * kSinLutSize;
    const int i = std::clamp ((int) pos, 0, kSinLutSize - 1);
    const auto frac = (float) (pos - i);
    const float a = kSinLut[(size_t) i];
    return a + frac * (kSinLut[(size_t) i + 1] - a);
}

void TapeAge::prepare (double sampleRate) noexcept
{
    fs = sampleRate;

    // Depths are peak time deviations turned into peak delay swings: a rate f Hz wobble of
    // d seconds of pitch excursion moves the read point by fs d / (2 pi f) samples.
    wowDepth = (float) (fs * kWowDeviation / (kTwoPi * 0.7));
    flutterDepth = (float) (fs * kFlutterDeviation / (kTwoPi * 9.0));
    scrapeDepth = (float) (fs * kScrapeDeviation / (kTwoPi * 105.0));

    wowStep = 0.7 / fs;
    flutterStep = 9.0 / fs;
    scrapeStep = 105.0 / fs;
    reset();
}

double TapeAge::peakOffset (double sampleRate) noexcept
{
    // Every component at full depth at once, and a little over for the float rounding.
    return 1.001 * sampleRate
           * (kWowDeviation / (kTwoPi * 0.7) + kFlutterDeviation / (kTwoPi * 9.0) + kScrapeDeviation / (kTwoPi * 105.0));
}

void TapeAge::reset() noexcept
{
    wowPhase = flutterPhase = scrapePhase = 0.0;
}

void TapeAge::process (float* offsets, int n, SmoothedControl& age, EngineRandom& random) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float a = age.next();
        const float u = random.nextUniform();

        if (a <= 0.001f)
        {
            offsets[k] = 0.0f;
        }
        else
        {
            // Wow and flutter grow a little faster than the control; scrape only comes in
            // on well-worn tape.
            const float p = std::pow (a, 0.8f);
            offsets[k] = p * sine (wowPhase) * wowDepth + p * 0.6f * sine (flutterPhase) * flutterDepth
                + std::max (0.0f, a - 0.3f) * 1.43f * sine (scrapePhase) * scrapeDepth;
        }

        advance (wowPhase, wowStep * (1.0 + 0.04 * ((double) u - 0.5)));
        advance (flutterPhase, flutterStep);
        advance (scrapePhase, scrapeStep);
    }
}

} // namespace Vellarin
