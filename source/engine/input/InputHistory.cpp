/*
 * Keeps ten seconds of stereo input in two float rings indexed by the engine sample clock, and
 * beside them a set of decimated levels per channel. write copies each block in, splitting it
 * where the ring wraps. updateLevels or skipLevels must then move the levels on as samples become
 * final. isQuiet scans both channels over a span of clock. prepare must run before the rest: with
 * an empty ring, write does nothing and isQuiet reports quiet.
 */
#include "InputHistory.h"

#include "engine/dsp/SincKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin
{

void InputHistory::prepare (double sampleRate)
{
    // The cast truncates, so 48 kHz gives 480000 samples. A rate of zero or below gives empty
    // rings.
    const auto h = (size_t) std::max (0.0, 10.0 * sampleRate);
    left.assign (h, 0.0f);
    right.assign (h, 0.0f);
    for (auto& l : levels)
        l.prepare ((int) h);
    // The transposing reads' kernels, built here so no read on the audio thread builds them.
    SincKernel::build();
}

void InputHistory::clear() noexcept
{
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    for (auto& l : levels)
        l.reset (0);
}

void InputHistory::updateLevels (int64_t end) noexcept
{
    levels[0].update (left.data(), length(), end);
    levels[1].update (right.data(), length(), end);
}

void InputHistory::skipLevels (int64_t end) noexcept
{
    for (auto& l : levels)
        l.skipTo (end);
}

void InputHistory::write (int64_t clock, const float* l, const float* r, int n) noexcept
{
    const int h = length();
    if (h < 1 || n < 1)
        return;

    int done = 0;
    while (done < n)
    {
        // Splits a block at the ring's end. With h = 480000, start 479990 and n = 32, the first
        // chunk is 10 samples and the next 22 begin at index 0.
        const int start = indexOf (clock + done);
        const int chunk = std::min (n - done, h - start);
        std::memcpy (left.data() + start, l + done, sizeof (float) * (size_t) chunk);
        std::memcpy (right.data() + start, r + done, sizeof (float) * (size_t) chunk);
        done += chunk;
    }
}

bool InputHistory::isQuiet (int64_t clock, int n, float level) const noexcept
{
    const int h = length();
    for (int i = indexOf (clock), done = 0; done < n && h > 0;)
    {
        const int run = std::min (n - done, h - i);
        for (const auto* ch : { left.data(), right.data() })
            if (std::any_of (ch + i, ch + i + run, [level] (float v) { return std::abs (v) > level; }))
                return false;
        done += run;
        // After the first run, any further run starts at the ring's beginning.
        i = 0;
    }
    return true;
}

} // namespace Vellarin
