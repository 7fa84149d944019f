// The Standalone's MIDI notes on their way to its own JACK device, within one JACK cycle. Both
// sides run on the JACK process thread, one after the other: the device opens a cycle, calls the
// audio callback (which JUCE's Standalone holder may split into several processBlock calls), the
// processor appends each block's MidiBuffer at the cycle's running sample offset, and the device
// closes the cycle and writes the events to its MIDI port at those offsets. So the port carries
// exactly what processBlock wrote, each event at its own sample.
//
// Fixed capacity: nothing allocates or locks. Outside an open cycle (the Standalone on ALSA, or
// any plug-in format) append does nothing. Events longer than three bytes (the processor writes
// none) and events beyond the capacity are dropped.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Vellarin
{

class StandaloneMidiTap
{
public:
    struct Event
    {
        int sampleOffset = 0; // from the start of the cycle
        uint8_t size = 0;
        std::array<uint8_t, 3> bytes {};
    };

    // More than two blocks' worth of the most the processor's MIDI out writes in one (192 events).
    static constexpr int kCapacity = 512;

    /** The one the Standalone's processor and JACK device share. */
    static StandaloneMidiTap& instance() noexcept;

    /** Starts collecting a cycle: no events, offset 0. JACK process thread. */
    void beginCycle() noexcept;

    /** Appends one processBlock's events, at their offsets plus the cycle's running offset, which
        then moves on by numSamples. Does nothing outside a cycle. Audio thread. */
    void append (const juce::MidiBuffer& block, int numSamples) noexcept;

    /** Stops collecting; the cycle's events stay readable until the next beginCycle. */
    void endCycle() noexcept { collecting.store (false, std::memory_order_relaxed); }

    /** The cycle's events, in time order. */
    const Event* begin() const noexcept { return events.data(); }
    const Event* end() const noexcept { return events.data() + count; }
    int size() const noexcept { return count; }

private:
    std::array<Event, kCapacity> events {};
    int count = 0;
    int cyclePosition = 0;
    std::atomic<bool> collecting { false };
};

} // namespace Vellarin
