/*
 * Turns the dry signal into per-sample wet gains: prepare fixes a 5 ms attack coefficient for the
 * rate and clears the envelope, and each process call derives the release coefficient from
 * releaseMs, then runs one follower on the mean of both channels' magnitudes.
 */
#include "Ducking.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

void Ducking::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    attackCoeff = (float) (1.0 - std::exp (-1.0 / (0.005 * fs)));
    reset();
}

void Ducking::reset() noexcept
{
    envelope = 0.0f;
}

void Ducking::process (const float* dryL, const float* dryR, float* gains, int n, float amount, float releaseMs,
                       bool delayMode) noexcept
{
    const float r = std::clamp (releaseMs, 10.0f, 500.0f) / 1000.0f;
    // For example, 100 ms at 48 kHz gives 1 - exp(-1/4800), about 0.000208 per sample.
    const auto releaseCoeff = (float) (1.0 - std::exp (-1.0 / ((double) r * fs)));
    const float depth = std::clamp (amount, 0.0f, 1.0f);
    const bool unity = delayMode && amount <= kDelayModeOffAmount;
    const float* right = dryR != nullptr ? dryR : dryL;

    for (int k = 0; k < n; ++k)
    {
        const float level = 0.5f * (std::abs (dryL[k]) + std::abs (right[k]));
        envelope += (level > envelope ? attackCoeff : releaseCoeff) * (level - envelope);

        // Full depth is reached once the dry averages about a third of full scale.
        gains[k] = unity ? 1.0f : std::clamp (1.0f - depth * std::min (1.0f, 3.0f * envelope), 0.0f, 1.0f);
    }
}

} // namespace Vellarin
