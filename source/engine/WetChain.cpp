#include "WetChain.h"

namespace Vellarin
{

void WetChain::prepare (double sampleRate, int maxBlock)
{
    tapeAge.prepare (sampleRate);
    diffusion.prepare (sampleRate);
    ducking.prepare (sampleRate);
    feedback.prepare (sampleRate);
    freeze.prepare (sampleRate, maxBlock);
    output.prepare (sampleRate);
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

void WetChain::outputStage (juce::AudioBuffer<float>& buffer, int numSamples, OutputPeaks& peaks) noexcept
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        peaks.raise (ch, buffer.getMagnitude (ch, 0, numSamples));

    // A mono output meters the same signal on both sides.
    if (channels == 1)
        peaks.raise (1, buffer.getMagnitude (0, 0, numSamples));
}

} // namespace Vellarin
