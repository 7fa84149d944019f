// Fired collisions as MIDI notes, for the host's MIDI output. The audio thread queues a note at
// its collision's sample, with its gate; each block then writes the note-ons and note-offs that
// fall inside it, at their own samples. MIDI has one voice per note and channel, so a repeated
// key ends the sounding note first, and a repeat at the very sample the note began adds nothing
// (as the capture's MIDI file has it). Everything is fixed-size: nothing allocates or locks.
// A block writes at most 64 note-ons and 64 notes sound at once (a flood beyond that drops its
// newest notes), so a block's events always fit the 2 KB that hosts' wrappers reserve for MIDI
// (192 events at most, 9 bytes each): the host's buffer never grows on the audio thread.
//
// Threads: queue and render on the audio thread; requestAllOff from any thread (the next block
// ends every sounding note at its first sample); reset while audio is stopped.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Vellarin
{

class MidiNoteOut
{
public:
    static constexpr int kMaxPending = 512;
    static constexpr int kMaxSounding = 64, kMaxOnsPerBlock = 64;

    /** The block about to be processed starts at this engine sample and is this long. */
    void beginBlock (int64_t blockStart, int numSamples) noexcept;

    /** Queues one note: on at `onSample` (engine clock), off `gateSamples` later (at least one).
        Channel 1..16, key 0..127, velocity 1..127, each clamped. Dropped when the queue is full. */
    void queue (int64_t onSample, int channel, int key, int velocity, int64_t gateSamples) noexcept;

    /** Writes this block's note events into the buffer at their sample offsets, note-offs
        before note-ons at the same sample; events already due go at offset 0. */
    void render (juce::MidiBuffer& out) noexcept;

    /** Ends every sounding note and drops the queued ones at the start of the next block (taken
        up by beginBlock, so the notes that block makes are kept). */
    void requestAllOff() noexcept { allOffRequested.store (true, std::memory_order_release); }

    /** Ends every sounding note now, at this offset, and drops the queued ones. */
    void allOff (juce::MidiBuffer& out, int sampleOffset) noexcept;

    /** The clock is starting again: nothing queued survives, and sounding notes end at the start
        of the next block. */
    void reset() noexcept;

    int soundingCount() const noexcept { return sounding; }
    int pendingCount() const noexcept { return numPending; }

private:
    struct Pending
    {
        int64_t on = 0, gate = 1;
        uint8_t channel = 0, key = 0, velocity = 1; // channel 0..15
    };

    void emitOff (juce::MidiBuffer& out, int channel, int key, int offset) noexcept;
    void endSounding (juce::MidiBuffer& out, int sampleOffset) noexcept;
    void markSounding (int channel, int key) noexcept;

    std::array<Pending, kMaxPending> pending {};
    int numPending = 0;
    // When each channel's key goes off (engine clock), -1 when silent, and when it came on.
    std::array<std::array<int64_t, 128>, 16> offAt {}, onAt {};
    // The sounding notes as channel * 128 + key, so a block looks only at them.
    std::array<uint16_t, 16 * 128> soundingList {};
    std::array<int16_t, 16 * 128> listIndex {};
    int sounding = 0;
    bool offsPendingAtStart = false;
    int64_t blockStart = 0;
    int blockLength = 0;
    std::atomic<bool> allOffRequested { false };

public:
    MidiNoteOut() noexcept
    {
        for (auto& ch : offAt)
            ch.fill (-1);
        for (auto& ch : onAt)
            ch.fill (-1);
        listIndex.fill (-1);
    }
};

} // namespace Vellarin
