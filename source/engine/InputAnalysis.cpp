#include "InputAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

void InputAnalysis::prepare (double sampleRate) noexcept
{
    fs = sampleRate;

    // Audio-EQ-cookbook peaking filter: 90 Hz, Q 0.9, +6 dB.
    const double A = std::pow (10.0, 6.0 / 40.0);
    const double w0 = kTwoPi * 90.0 / fs;
    const double alpha = std::sin (w0) / (2.0 * 0.9);
    const double cw = std::cos (w0);
    const double a0 = 1.0 + alpha / A;
    headBump.b0 = (float) ((1.0 + alpha * A) / a0);
    headBump.b1 = (float) (-2.0 * cw / a0);
    headBump.b2 = (float) ((1.0 - alpha * A) / a0);
    headBump.a1 = (float) (-2.0 * cw / a0);
    headBump.a2 = (float) ((1.0 - alpha / A) / a0);
}

void InputAnalysis::reset() noexcept
{
    bumpState = {};
    toneState = {};
    highCutState = {};
}

void InputAnalysis::computeAim (const Geometry& g, const EngineParams& params, double, int, EngineRandom&,
                                std::array<float, Geometry::kNumDroppers>& angles) noexcept
{
    const float base = params.isBound (EngineParams::launchAngle)
                           ? std::clamp (params.get (EngineParams::launchAngle, 0.5f), 0.0f, 1.0f) - 0.5f
                           : 0.0f;
    const float sway = 0.0f;

    for (size_t d = 0; d < angles.size(); ++d)
        angles[d] = std::clamp (std::clamp (g.droppers[d].angleNorm, 0.0f, 1.0f) + base + sway, 0.0f, 1.0f);
}

void InputAnalysis::condition (const float* inL, const float* inR, float* outL, float* outR, int n,
                               SmoothedControl& inputGain, SmoothedControl& tone,
                               SmoothedControl& highCut) noexcept
{
    // Per-block coefficients: tone from the amount current at the block start, high cut from
    // its ramp advanced by the whole block.
    const float t0 = tone.getCurrent();
    float aTone = 1.0f;
    if (t0 > 0.005f)
    {
        const double cmax = std::min (0.49 * fs, 20000.0);
        const double fc = cmax * std::pow (1200.0 / cmax, (double) t0);
        aTone = fc >= 0.49 * fs ? 1.0f : (float) (1.0 - std::exp (-kTwoPi * fc / fs));
    }

    const double fh = highCut.skip (n);
    const float aHigh = fh < 0.45 * fs ? (float) (1.0 - std::exp (-kTwoPi * fh / fs)) : 1.0f;

    const float* in[2] = { inL, inR };
    float* out[2] = { outL, outR };

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGain.next();
        const float t = tone.next();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = bumpState[(size_t) ch];
            const float x = in[ch][i] * gain;
            const float y = headBump.b0 * x + s[0];
            s[0] = headBump.b1 * x - headBump.a1 * y + s[1];
            s[1] = headBump.b2 * x - headBump.a2 * y;

            float z = x + t * (y - x);

            if (t > 0.005f)
            {
                auto& ts = toneState[(size_t) ch];
                z = ts + aTone * (z - ts);
                ts = z;
            }

            auto& hs = highCutState[(size_t) ch];
            if (aHigh < 0.999f)
                z = hs + aHigh * (z - hs);
            hs = z;

            out[ch][i] = z;
        }
    }
}

} // namespace Vellarin
