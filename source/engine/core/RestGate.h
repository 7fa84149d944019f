// Resting (audio thread): once the input has been digital silence for long enough that nothing
// the engine holds can sound again, a silent block costs next to nothing.
//
// "Nothing can sound" is read off what the engine actually wrote, not guessed from settings:
// the history has received nothing above kQuiet (-120 dBFS, below the noise of any converter; a
// feedback tail decays towards zero but never reaches it) for its whole length (so every tap, however long, reads
// silence; the conditioning and feedback filters, whose output goes there, are at rest), and the
// wet Freeze records and the finished output have stayed below it for as long as Freeze keeps
// (so its recording is silence, and the diffusion and output filters are at rest). The engine adds
// what it knows per block: no ball in flight, no live tap, Freeze off.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Vellarin
{

class RestGate
{
public:
    static constexpr float kQuiet = 1.0e-6f;

    /** Whether every sample is within level of zero. */
    static bool quiet (const float* samples, int n, float level = kQuiet) noexcept
    {
        return std::all_of (samples, samples + n, [level] (float v) { return std::abs (v) <= level; });
    }

    /** Whether the first n samples of each of the first `channels` channels of an audio buffer
        are within level of zero. */
    template <typename AudioBuffer>
    static bool allQuiet (const AudioBuffer& buffer, int channels, int n, float level = kQuiet) noexcept
    {
        for (int ch = 0; ch < channels; ++ch)
            if (! quiet (buffer.getReadPointer (ch), n, level))
                return false;
        return true;
    }

    /** historyLength: samples the taps can reach back; outputSpan: samples Freeze records. */
    void prepare (int historyLength, int outputSpan) noexcept
    {
        historyNeeded = historyLength;
        outputNeeded = outputSpan;
        reset();
    }

    void reset() noexcept { quietHistory = quietOutput = 0; }

    /** After a block processed in full: whether all it wrote into the history was quiet, and
        whether its wet and its output were. */
    void afterBlock (int n, bool historyQuiet, bool outputQuiet) noexcept
    {
        quietHistory = historyQuiet ? std::min (quietHistory + n, kCap) : 0;
        quietOutput = outputQuiet ? std::min (quietOutput + n, kCap) : 0;
    }

    /** Whether everything written has been silent long enough for a silent block to be skipped. */
    bool settled() const noexcept { return quietHistory >= historyNeeded && quietOutput >= outputNeeded; }

private:
    static constexpr int64_t kCap = int64_t (1) << 40;
    int64_t historyNeeded = 1, outputNeeded = 1;
    int64_t quietHistory = 0, quietOutput = 0;
};

} // namespace Vellarin
