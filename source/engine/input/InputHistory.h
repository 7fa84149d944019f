// The 10-second stereo input history (audio thread).
//
// Conditioned input is written here block by block at the engine's sample clock; every echo
// reads from it, and the feedback path adds into it. Sample clock t lives at index t mod H.
// Alongside it, its half- and quarter-rate copies (HalfBandLevels), which the transposing taps
// read when they read faster than the input ran; they are made from samples that are final
// (updateLevels), so they lag the newest sample a little.
#pragma once

#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/Interpolation.h"

#include <array>

#include <cstdint>
#include <vector>

namespace Vellarin
{

class InputHistory
{
public:
    /** Message side: sizes both channels to trunc(10 x sampleRate) samples and zeroes them,
        with their decimated levels. */
    void prepare (double sampleRate);

    /** Everything zero, the levels made from clock 0 on. */
    void clear() noexcept;

    int length() const noexcept { return (int) left.size(); }

    int indexOf (int64_t clock) const noexcept { return ringIndexOf (clock, (int) left.size()); }

    /** Whether both channels stay within level of zero over n samples from the given clock. */
    bool isQuiet (int64_t clock, int n, float level) const noexcept;

    /** Copies n samples per channel into the ring starting at the given sample clock. */
    void write (int64_t clock, const float* l, const float* r, int n) noexcept;

    float* channel (int ch) noexcept { return ch == 0 ? left.data() : right.data(); }
    const float* channel (int ch) const noexcept { return ch == 0 ? left.data() : right.data(); }

    /** Makes the decimated levels from every sample before clock `end`; call once those samples
        are final (feedback included). */
    void updateLevels (int64_t end) noexcept;

    /** Moves the levels on to clock `end` without making them, for stretches where the history
        was not written because it is (and stays) silent: the levels were made from its silence
        and hold silence there too. */
    void skipLevels (int64_t end) noexcept;

    /** Level `level` of a channel (level 0 is the channel itself) and its ring length. */
    const float* levelRing (int ch, int level) const noexcept
    {
        return level == 0 ? channel (ch) : levels[ch == 0 ? 0 : 1].ring (level);
    }
    int levelLength (int level) const noexcept { return level == 0 ? length() : levels[0].length (level); }

private:
    std::vector<float> left, right;
    std::array<HalfBandLevels, 2> levels;
};

} // namespace Vellarin
