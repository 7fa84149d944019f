// The output stage (audio thread): output trim on the processed signal, the dry added back,
// a gentle soft clip above -0.6 dBFS, a 10 Hz DC blocker and a hard ceiling at 0.999, then
// peak metering. Whatever arrives, what leaves is finite and inside +-0.999.
#pragma once

#include "OutputPeaks.h"
#include "engine/core/SmoothedControl.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Vellarin
{

class OutputStage
{
public:
    /** Passes |x| <= 0.93 and bends larger values towards +-0.98. */
    static float softClip (float x) noexcept;

    void prepare (double sampleRate) noexcept;

    /** Clears both DC blocker states. */
    void reset() noexcept;

    /** Writes buffer = trim x buffer + dry for n samples of the buffer's first one or two
        channels (the plug-in's buses are mono or stereo), where the buffer holds the processed
        (wet) signal and dry is the dry mix (channel ch reads dry channel min (ch, last)).
        Advances outputTrim once per sample; both channels see the same trim values. Raises
        peaks with each channel's block peak (a mono buffer meters both sides). */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, int n,
                  SmoothedControl& outputTrim, OutputPeaks& peaks) noexcept;

private:
    struct DcState
    {
        float x1 = 0.0f, y1 = 0.0f;
    };

    static constexpr int kChunk = 64;

    static void trimAddAndClip (float* __restrict out, const float* __restrict dry, const float* __restrict trim,
                                int n) noexcept;
    void blockDc (float* __restrict left, float* __restrict right, int n) noexcept;
    void blockDc (float* x, int n, DcState& state) const noexcept;
    static float ceilingAndPeak (float* x, int n) noexcept;

    float dcPole = 0.0f;
    std::array<DcState, 2> dc {};
};

} // namespace Vellarin
