// A random generator of the engine's (audio thread). The engine keeps one per consumer that
// draws in its own order of time: the wow jitter (every sample), the aim sway's sample-and-hold
// (every wrap), and the onsets' dropper choice with the collisions' probabilities (every event).
// Each consumer's numbers then do not depend on how the host cuts the audio into blocks, and a
// seeded engine is reproducible as a whole.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace Vellarin
{

class EngineRandom
{
public:
    EngineRandom() : random (juce::Random::getSystemRandom().nextInt64()) {}

    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** The next 32-bit value / 2^32, limited to at most 0.9999999. */
    float nextUniform() noexcept
    {
        const auto bits = (juce::uint32) random.nextInt();
        return std::min ((float) ((double) bits / 4294967296.0), 0.9999999f);
    }

    /** A whole number in 0..n-1 by the framework's nextInt (n) rule; 0 when n < 1. */
    int nextInt (int n) noexcept { return n > 0 ? random.nextInt (n) : 0; }

private:
    juce::Random random;
};

} // namespace Vellarin
