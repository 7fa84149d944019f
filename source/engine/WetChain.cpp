/*
 * Prepares and resets every wet-chain stage together, each from the sample rate, with the freeze
 * looper also sized for the largest block.
 */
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

} // namespace Vellarin
