#include "WetChain.h"

namespace Vellarin
{

void WetChain::prepare (double sampleRate, int) noexcept
{
    fs = sampleRate;
}

void WetChain::reset() noexcept {}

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
