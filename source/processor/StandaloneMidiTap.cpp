/*
 * Fills the shared tap during one JACK cycle: beginCycle empties it, each append stamps a block's
 * events with the cycle's running offset, and the device reads them back after endCycle.
 */
#include "StandaloneMidiTap.h"

namespace Vellarin
{

StandaloneMidiTap& StandaloneMidiTap::instance() noexcept
{
    // Constant-initialised (no guard, nothing built at run time).
    static StandaloneMidiTap tap;
    return tap;
}

void StandaloneMidiTap::beginCycle() noexcept
{
    count = 0;
    cyclePosition = 0;
    collecting.store (true, std::memory_order_relaxed);
}

void StandaloneMidiTap::append (const juce::MidiBuffer& block, int numSamples) noexcept
{
    if (! collecting.load (std::memory_order_relaxed))
        return;

    for (const auto metadata : block)
    {
        if (count == kCapacity)
            break;
        // Events of zero or more than three bytes don't fit Event::bytes and are skipped without
        // using a slot.
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;
        auto& e = events[(size_t) count++];
        e.sampleOffset = cyclePosition + metadata.samplePosition;
        e.size = (uint8_t) metadata.numBytes;
        std::copy (metadata.data, metadata.data + metadata.numBytes, e.bytes.begin());
    }
    // Advances even when events were dropped, so later blocks keep their true offsets; two
    // 256-sample blocks put the second block's sample 10 at 266.
    cyclePosition += numSamples;
}

} // namespace Vellarin
