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

/** One allpass over a stretch of its ring that does not wrap: sample k reads slot k + 1 before
    sample k + 1 overwrites it, so the loop runs as vector code. */
void allpassRun (float* ring, float* __restrict x, int n, float gain) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float v = ring[k + 1] - gain * x[k];
        ring[k] = x[k] + gain * v;
        x[k] = v;
    }
}

void blendIn (float* __restrict wet, const float* __restrict diffused, int n, float amount) noexcept
{
    for (int k = 0; k < n; ++k)
        wet[k] += amount * (diffused[k] - wet[k]);
}
} // namespace

void Diffusion::prepare (double sampleRate)
{
    for (auto& chain : chains)
    {
        for (size_t s = 0; s < chain.size(); ++s)
        {
            auto& ap = chain[s];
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
    const bool blend = amount > 0.005f;
    float* channels[2] = { left, right };

    for (size_t ch = 0; ch < 2; ++ch)
    {
        float* wet = channels[ch];
        if (wet == nullptr)
            continue;

        // Stage after stage over a chunk gives what sample after sample through the chain gives:
        // each stage only hears its own past.
        for (int off = 0; off < n; off += kChunk)
        {
            const int len = std::min (kChunk, n - off);
            float v[kChunk];
            std::copy (wet + off, wet + off + len, v);
            for (auto& ap : chains[ch])
                ap.processBlock (v, len);

            if (blend)
                blendIn (wet + off, v, len, amount);
        }
    }
}

void Diffusion::Allpass::processBlock (float* x, int n) noexcept
{
    const int size = (int) ring.size();
    for (int k = 0; k < n;)
    {
        // The read slot is the one after the write slot; where it wraps to the ring's start,
        // one sample on its own.
        if (write + 1 >= size)
        {
            x[k] = process (x[k]);
            ++k;
            continue;
        }
        const int run = std::min (n - k, size - 1 - write);
        allpassRun (ring.data() + write, x + k, run, gain);
        write += run;
        k += run;
    }
}

} // namespace Vellarin
