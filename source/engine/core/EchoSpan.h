// One span of echoes, as a mode's renderer sees it. Both modes render a block span by span, each
// span followed by its feedback (see feedbackSafeSpan), so the span names where it starts, how
// the tape moves under it, and the arrays it writes, all from its first sample.
#pragma once

#include <cstdint>

namespace Vellarin
{

struct EchoSpan
{
    int64_t start = 0;                 // engine clock of the span's first sample
    int length = 0;                    // samples
    const float* ageOffsets = nullptr; // history samples the tape's motion adds to each read; null while it is still

    /** The part of this span from `offset` samples in, `partLength` long. */
    EchoSpan part (int offset, int partLength) const noexcept
    {
        return { start + offset, partLength, ageOffsets != nullptr ? ageOffsets + offset : nullptr };
    }
};

/** Where a span's echoes go. Each array holds at least the span's length from its pointer. */
struct EchoOutputs
{
    float* wetL = nullptr;
    float* wetR = nullptr;
    float* sendL = nullptr; // the feedback send: unshifted taps only
    float* sendR = nullptr;
    float* tapCount = nullptr;  // live taps: how many sound at each sample (the normalisation reads it)
    float* sendCount = nullptr; // live taps: how many unshifted ones sound at each sample

    /** The same arrays, from `offset` samples on. */
    EchoOutputs from (int offset) const noexcept
    {
        const auto at = [offset] (float* p) { return p != nullptr ? p + offset : nullptr; };
        return { at (wetL), at (wetR), at (sendL), at (sendR), at (tapCount), at (sendCount) };
    }
};

} // namespace Vellarin
