// The Delay-mode tap pattern (audio thread): one simulated ball per enabled dropper is run
// through the working geometry ahead of time and its collisions become up to 200 fixed taps
// (delay, stereo gains, semitones). The pattern is regenerated only when one of its inputs
// changes, with a 25 ms crossfade between the old and new patterns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vellarin
{

class DelayPattern
{
public:
    static constexpr int kMaxTaps = 200;

    void prepare (double sampleRate) noexcept
    {
        crossfadeLength = std::max (1, (int) (0.025 * sampleRate));
        reset();
    }

    /** Forgets the current pattern so the next block regenerates it. */
    void reset() noexcept
    {
        keyValid = false;
        crossfadeCounter = 0;
    }

    bool needsRegeneration() const noexcept { return ! keyValid; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }

private:
    bool keyValid = false;
    int crossfadeLength = 1;
    int crossfadeCounter = 0;
};

} // namespace Vellarin
