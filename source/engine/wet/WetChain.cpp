/*
 * Runs the stages that follow the echoes in a fixed order on one block, using four per-sample work
 * arrays and a two-channel dry buffer that prepare sizes to maxBlock. The block length must
 * therefore not exceed that maxBlock. The wet is scaled by ducking, level and wetNorm into the
 * output buffer, while the dry goes separately into dryMix. This lets freeze record and replace
 * the wet alone before the output stage adds the dry back.
 */
#include "WetChain.h"

#include "engine/core/RestGate.h"

namespace Vellarin
{
namespace
{
/** The wet at its ducked, mixed level into out and the dry at its level into dryOut. */
void mixChannel (const float* __restrict wet, const float* __restrict dry, const float* __restrict duck,
                 const float* __restrict wetLevel, const float* __restrict dryLevel, float wetNorm, int n,
                 float* __restrict out, float* __restrict dryOut) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        // For example duck 0.5, wetLevel 0.8 and wetNorm 1 give 0.4 x wet.
        out[j] = duck[j] * wetLevel[j] * wetNorm * wet[j];
        dryOut[j] = dryLevel[j] * dry[j];
    }
}
} // namespace

void WetChain::prepare (double sampleRate, int maxBlock)
{
    tapeAge.prepare (sampleRate);
    diffusion.prepare (sampleRate);
    ducking.prepare (sampleRate);
    feedback.prepare (sampleRate);
    freeze.prepare (sampleRate, maxBlock);
    output.prepare (sampleRate);

    for (auto* block : { &duckGains, &dryLevels, &wetLevels, &freezeGains })
        block->calloc ((size_t) maxBlock);
    // Two channels even for mono, since the output stage may read dry channel 1 when the buffer is
    // stereo.
    dryMix.setSize (2, maxBlock);
    dryMix.clear();
}

void WetChain::reset() noexcept
{
    tapeAge.reset();
    diffusion.reset();
    ducking.reset();
    feedback.reset();
    freeze.reset();
    output.reset();
}

bool WetChain::process (const WetBlock& b, EngineControls& controls, juce::AudioBuffer<float>& buffer,
                        OutputPeaks& peaks) noexcept
{
    const int n = b.length;
    // Diffusion gets one control value for the whole block; the control is then skipped by n
    // rather than stepped per sample.
    diffusion.process (b.wetL, b.wetR, n, controls.diffusion.getCurrent());
    controls.diffusion.skip (n);
    ducking.process (b.dryL, b.dryR, duckGains.get(), n, b.duckAmount, b.duckReleaseMs, b.delayMode);
    fillDryWetLevels (controls.wetMix, dryLevels.get(), wetLevels.get(), n);

    if (b.channels == 1)
    {
        // Live taps fold both sides to mono; the Delay pattern's mono output is its left.
        if (! b.delayMode)
            for (int j = 0; j < n; ++j)
                b.wetL[j] = 0.5f * (b.wetL[j] + b.wetR[j]);
        mixChannel (b.wetL, b.dryL, duckGains.get(), wetLevels.get(), dryLevels.get(), b.wetNorm, n,
                    buffer.getWritePointer (0), dryMix.getWritePointer (0));
    }
    else
    {
        mixChannel (b.wetL, b.dryL, duckGains.get(), wetLevels.get(), dryLevels.get(), b.wetNorm, n,
                    buffer.getWritePointer (0), dryMix.getWritePointer (0));
        mixChannel (b.wetR, b.dryR, duckGains.get(), wetLevels.get(), dryLevels.get(), b.wetNorm, n,
                    buffer.getWritePointer (1), dryMix.getWritePointer (1));
    }

    // Freeze records the finished wet, before the dry joins it in the output stage.
    const bool wetQuiet = RestGate::allQuiet (buffer, b.channels, n);
    freeze.process (buffer.getWritePointer (0), b.channels > 1 ? buffer.getWritePointer (1) : nullptr, n,
                    b.freezeAmount, b.gravity, controls.freezeGain, freezeGains.get());
    output.process (buffer, dryMix, n, controls.outputTrim, peaks);
    // Quiet counts only if the wet was quiet going into freeze and the final output, dry included,
    // is quiet too.
    return wetQuiet && RestGate::allQuiet (buffer, b.channels, n);
}

} // namespace Vellarin
