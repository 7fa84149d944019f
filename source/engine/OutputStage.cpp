/*
 * Final stage of each block. The trimmed wet signal in buffer is summed with the dry signal, and
 * any non-finite sample becomes 0. It is then soft clipped, passed through a one-pole DC-blocking
 * high-pass, clamped to ±0.999 and written back, and each block's peak is reported per side.
 */
#include "OutputStage.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

float OutputStage::softClip (float x) noexcept
{
    // Unity up to 0.93. Above that, the excess e becomes 0.05·e/(e+0.05), which only approaches
    // 0.05, so the output stays under 0.98. Example: 1.03 gives e = 0.1 and 0.93 + 0.0333 =
    // 0.9633.
    const float m = std::abs (x);
    if (m <= 0.93f)
        return x;
    const float e = m - 0.93f;
    return std::copysign (0.93f + e * 0.05f / (e + 0.05f), x);
}

void OutputStage::prepare (double sampleRate) noexcept
{
    // The DC blocker's pole, for a corner near 10 Hz: at 48 kHz it is 1 − 62.83/48000 ≈ 0.99869.
    dcPole = (float) (1.0 - 6.283185307179586 * 10.0 / sampleRate);
    reset();
}

void OutputStage::reset() noexcept
{
    dc = {};
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, int n,
                           SmoothedControl& outputTrim, OutputPeaks& peaks) noexcept
{
    const int channels = buffer.getNumChannels();
    const int dryChannels = dry.getNumChannels();
    if (channels < 1 || n < 1 || dryChannels < 1)
        return;

    // Each channel walks its own copy of the ramp so all see the same per-sample trim; the
    // control itself ends the block advanced by n.
    SmoothedControl trim;
    for (int ch = 0; ch < channels; ++ch)
    {
        trim = outputTrim;
        auto& state = dc[ch == 0 ? 0 : 1];
        float* out = buffer.getWritePointer (ch);
        // Output channels beyond the dry buffer's count reuse its last channel.
        const float* d = dry.getReadPointer (std::min (ch, dryChannels - 1));
        float peak = 0.0f;

        for (int k = 0; k < n; ++k)
        {
            float x = out[k] * trim.next() + d[k];
            if (! std::isfinite (x))
                x = 0.0f;
            x = softClip (x);

            const float y = x - state.x1 + dcPole * state.y1;
            state.x1 = x;
            state.y1 = y;

            const float v = std::clamp (y, -0.999f, 0.999f);
            out[k] = v;
            peak = std::max (peak, std::abs (v));
        }

        peaks.raise (std::min (ch, 1), peak);
        // A mono output reports its peak for both sides.
        if (channels == 1)
            peaks.raise (1, peak);
    }
    outputTrim = trim;
}

} // namespace Vellarin
