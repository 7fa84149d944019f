/*
 * Smears each channel in place by passing every sample through its own chain of four stages and
 * blending the result into the dry signal by amount. prepare sets each stage's delay from the
 * sample rate and must run before process.
 */
#include "Diffusion.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
// Mutually prime-ish lengths so the echoes of one stage do not line up with the next.
constexpr std::array<double, Diffusion::kNumStages> kDelaysMs { 2.56, 4.46, 6.62, 10.45 };
constexpr std::array<float, Diffusion::kNumStages> kGains { 0.5f, 0.52f, 0.54f, 0.56f };
} // namespace

void Diffusion::prepare (double sampleRate)
{
    for (auto& chain : chains)
    {
        for (size_t s = 0; s < chain.size(); ++s)
        {
            auto& ap = chain[s];
            // At 48 kHz, 2.56 ms is lround(122.88) = 123 samples; the ring holds one more than the
            // delay.
            ap.delay = std::max (1, (int) std::lround (sampleRate * kDelaysMs[s] / 1000.0));
            ap.gain = kGains[s];
            ap.ring.assign ((size_t) ap.delay + 1, 0.0f);
        }
    }
    reset();
}

void Diffusion::reset() noexcept
{
    for (auto& chain : chains)
    {
        for (auto& ap : chain)
        {
            std::fill (ap.ring.begin(), ap.ring.end(), 0.0f);
            ap.write = 0;
        }
    }
}

void Diffusion::process (float* left, float* right, int n, float amount) noexcept
{
    // At or below 0.005 the chains still run, so their state stays current, but the output is left
    // dry.
    const bool blend = amount > 0.005f;
    float* channels[2] = { left, right };

    for (size_t ch = 0; ch < 2; ++ch)
    {
        float* wet = channels[ch];
        if (wet == nullptr)
            continue;

        auto& chain = chains[ch];
        for (int k = 0; k < n; ++k)
        {
            float v = wet[k];
            for (auto& ap : chain)
                v = ap.process (v);

            if (blend)
                wet[k] += amount * (v - wet[k]);
        }
    }
}

} // namespace Vellarin
