// Input analysis (audio thread): everything done with the incoming audio before an echo exists.
//
// Conditioning: input gain, a fixed +6 dB head bump at 90 Hz blended in by the tone amount,
// the tone low-pass and the high-cut low-pass; the conditioned block goes into the history.
// Aim: the effective launch angle of each dropper for the block (base angle plus aim sway).
// Onsets: a fast/slow envelope detector on the raw input; each onset gets a pitch estimate from
// the history and launches balls from the droppers the dropper mode picks.
// Sustain: whether the input is still sounding, tracked once per block.
#pragma once

#include "EngineParams.h"
#include "EngineRandom.h"
#include "Geometry.h"
#include "InputHistory.h"
#include "SmoothedControl.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

/** Where an onset's balls go: the physics stage. */
class BallLauncher
{
public:
    virtual ~BallLauncher() = default;

    /** One ball from dropper 0..3; note 0..127 (60 when unpitched); strength 0..1; onsetSample
        is the engine sample clock (history position) of the onset. */
    virtual void launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                        int64_t onsetSample) noexcept = 0;
};

class InputAnalysis
{
public:
    void prepare (double sampleRate) noexcept;

    /** Clears filters, envelopes, hold-off, timers, sustain state and the sway phase. The
        sequence counter, the sample-and-hold value and the sustain indicator are kept. */
    void reset() noexcept;

    /** Once per block, before any launch: advances the aim sway by n samples at the given host
        tempo and computes the effective aim (0..1) of each dropper. */
    void computeAim (const Geometry& g, const EngineParams& params, double hostBpm, int n,
                     EngineRandom& random, std::array<float, Geometry::kNumDroppers>& angles) noexcept;

    /** Conditions n samples of left/right (mono callers pass the same pointer twice) into
        outL/outR, advancing the gain and tone ramps per sample and the high-cut ramp by the block. */
    void condition (const float* inL, const float* inR, float* outL, float* outR, int n,
                    SmoothedControl& inputGain, SmoothedControl& tone,
                    SmoothedControl& highCut) noexcept;

private:
    struct Biquad
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    double fs = 44100.0;
    Biquad headBump;
    std::array<std::array<float, 2>, 2> bumpState {}; // per channel: s1, s2
    std::array<float, 2> toneState {}, highCutState {};
};

} // namespace Vellarin
