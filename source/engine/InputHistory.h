// The 10-second stereo input history (audio thread).
//
// Conditioned input is written here block by block at the engine's sample clock; every echo
// reads from it, and the feedback path adds into it. Sample clock t lives at index t mod H.
#pragma once

#include "Interpolation.h"

#include <cstdint>
#include <vector>

namespace Vellarin
{

class InputHistory
{
public:
    /** Message side: sizes both channels to trunc(10 x sampleRate) samples and zeroes them. */
    void prepare (double sampleRate);
    void clear() noexcept;

    int length() const noexcept { return (int) left.size(); }

    int indexOf (int64_t clock) const noexcept { return ringIndexOf (clock, (int) left.size()); }

    /** Whether both channels stay within level of zero over n samples from the given clock. */
    bool isQuiet (int64_t clock, int n, float level) const noexcept;

    /** Copies n samples per channel into the ring starting at the given sample clock. */
    void write (int64_t clock, const float* l, const float* r, int n) noexcept;

    float* channel (int ch) noexcept { return ch == 0 ? left.data() : right.data(); }
    const float* channel (int ch) const noexcept { return ch == 0 ? left.data() : right.data(); }

private:
    std::vector<float> left, right;
};

} // namespace Vellarin
