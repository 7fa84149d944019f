// Ducking (audio thread): the wet is pulled down while the dry signal is playing, so echoes
// bloom in the gaps. A fast (5 ms) attack follower on the mean dry level drives the gain.
#pragma once

namespace Vellarin
{

class Ducking
{
public:
    /** In Delay mode an amount at or below this leaves the gain at exactly 1. */
    static constexpr float kDelayModeOffAmount = 0.0005f;

    void prepare (double sampleRate) noexcept;

    /** Sets the envelope to 0. */
    void reset() noexcept;

    /** Writes n wet gains (0..1) from the dry copy. dryR may be null for a mono input (the
        left channel then counts twice). amount is clamped to 0..1 and releaseMs to 10..500.
        With delayMode set and amount <= kDelayModeOffAmount the gains are exactly 1; the
        envelope follows the dry in every case. */
    void process (const float* dryL, const float* dryR, float* gains, int n, float amount, float releaseMs,
                  bool delayMode) noexcept;

    float getEnvelope() const noexcept { return envelope; }

private:
    double fs = 44100.0;
    float attackCoeff = 1.0f;
    float envelope = 0.0f;
};

} // namespace Vellarin
