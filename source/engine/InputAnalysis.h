// Input analysis (audio thread): everything done with the incoming audio before an echo exists.
//
// Conditioning: input gain, a fixed +6 dB head bump at 90 Hz blended in by the tone amount,
// the tone low-pass and the high-cut low-pass; the conditioned block goes into the history.
// Aim: the effective launch angle of each dropper for the block (base angle plus sway).
// Onset detection, pitch estimation and the dropper choice also belong to this stage.
#pragma once

#include "EngineParams.h"
#include "Geometry.h"
#include "SmoothedControl.h"

#include <array>

namespace Vellarin
{

class InputAnalysis
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Effective aim (0..1) of each dropper for this block. */
    void computeAim (const Geometry& g, const EngineParams& params,
                     std::array<float, Geometry::kNumDroppers>& angles) noexcept;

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
