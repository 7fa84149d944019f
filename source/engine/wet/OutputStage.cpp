/*
 * Builds the plug-in's final output in place, in chunks of at most 64 samples. For each chunk,
 * process takes one trim value per sample and shares them across channels. It then runs trim, dry
 * add and soft clip per channel, the DC blocker (one joint loop for stereo, a single-channel loop
 * for mono), and the ceiling clamp with its peak scan. The DC states in dc carry across blocks;
 * prepare derives their pole from the rate and clears them. Peaks are pushed to the shared meter
 * once per block, after every chunk.
 */
#include "OutputStage.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

float OutputStage::softClip (float x) noexcept
{
    const float m = std::abs (x);
    if (m <= 0.93f)
        return x;
    const float e = m - 0.93f;
    // For x = 1.0, e = 0.07 and the result is 0.93 + 0.0035 / 0.12 ≈ 0.959; the added term
    // approaches 0.05 as e grows, so the output never reaches 0.98.
    return std::copysign (0.93f + e * 0.05f / (e + 0.05f), x);
}

void OutputStage::prepare (double sampleRate) noexcept
{
    // One-pole pole for a 10 Hz corner: at 48000 Hz this is 1 - 62.83 / 48000 ≈ 0.99869.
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
    // With no channels, no samples or no dry channel, nothing is written and the meter is not
    // raised.
    if (channels < 1 || n < 1 || dryChannels < 1)
        return;

    float peak[2] = { 0.0f, 0.0f };
    float* const out[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    // A mono dry buffer gives index min (1, 0) = 0, so both output channels add the same dry
    // channel.
    const float* const d[2] = { dry.getReadPointer (0), dry.getReadPointer (std::min (1, dryChannels - 1)) };

    // Chunks small enough for the stack: the trim ramp is taken once for every channel, the
    // element-wise steps run as vector loops, and the two DC blockers share one loop so their
    // recursions overlap.
    for (int off = 0; off < n; off += kChunk)
    {
        const int len = std::min (kChunk, n - off);
        float trim[kChunk];
        for (int k = 0; k < len; ++k)
            trim[k] = outputTrim.next();

        for (int ch = 0; ch < std::min (channels, 2); ++ch)
            trimAddAndClip (out[ch] + off, d[ch] + off, trim, len);

        // Mono uses only dc[0]; dc[1] keeps whatever it last held.
        if (channels > 1)
            blockDc (out[0] + off, out[1] + off, len);
        else
            blockDc (out[0] + off, len, dc[0]);

        for (int ch = 0; ch < std::min (channels, 2); ++ch)
            peak[ch] = std::max (peak[ch], ceilingAndPeak (out[ch] + off, len));
    }

    peaks.raise (0, peak[0]);
    // A mono buffer reports its single peak for both meter sides.
    peaks.raise (1, channels > 1 ? peak[1] : peak[0]);
}

void OutputStage::trimAddAndClip (float* __restrict out, const float* __restrict dry, const float* __restrict trim,
                                  int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        float x = out[k] * trim[k] + dry[k];
        // A NaN or infinity becomes silence here, before the clip, so nothing non-finite reaches
        // the DC state.
        x = std::isfinite (x) ? x : 0.0f;

        // softClip without a branch: below the knee e is 0 and the sum is m itself.
        const float m = std::abs (x);
        const float e = std::max (m - 0.93f, 0.0f);
        out[k] = std::copysign (std::min (m, 0.93f) + e * 0.05f / (e + 0.05f), x);
    }
}

void OutputStage::blockDc (float* __restrict left, float* __restrict right, int n) noexcept
{
    auto l = dc[0], r = dc[1];
    for (int k = 0; k < n; ++k)
    {
        // y[k] = x[k] - x[k-1] + pole y[k-1]; both channels step in one loop so their independent
        // recursions can overlap.
        const float yl = left[k] - l.x1 + dcPole * l.y1;
        const float yr = right[k] - r.x1 + dcPole * r.y1;
        l = { left[k], yl };
        r = { right[k], yr };
        left[k] = yl;
        right[k] = yr;
    }
    dc[0] = l;
    dc[1] = r;
}

void OutputStage::blockDc (float* x, int n, DcState& state) const noexcept
{
    auto s = state;
    for (int k = 0; k < n; ++k)
    {
        const float y = x[k] - s.x1 + dcPole * s.y1;
        s = { x[k], y };
        x[k] = y;
    }
    state = s;
}

float OutputStage::ceilingAndPeak (float* x, int n) noexcept
{
    float peak = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        // The blocker's difference can push a soft-clipped sample past 0.98, so this clamp is what
        // bounds the output to +-0.999.
        const float v = std::clamp (x[k], -0.999f, 0.999f);
        x[k] = v;
        peak = std::max (peak, std::abs (v));
    }
    return peak;
}

} // namespace Vellarin
