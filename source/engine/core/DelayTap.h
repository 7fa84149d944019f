// One tap of a Delay pattern and what a pattern is built from besides the canvas and the
// parameters: the records the pattern's builder makes, the pattern keeps and the pitch voices
// read, in a header of their own so none of those has to include another.
#pragma once

#include <cstdint>

namespace Vellarin
{

struct DelayTap
{
    int64_t delay = 1; // samples, at least 1
    float gainL = 0.0f, gainR = 0.0f;
    int32_t semitones = 0; // 0 = unshifted
};

/** Everything a pattern is built from, besides the geometry and the parameters. */
struct PatternContext
{
    double sampleRate = 48000.0;
    int historyLength = 0;
    double hostBpm = 120.0;
    int divAnchor = 6;
};

} // namespace Vellarin
