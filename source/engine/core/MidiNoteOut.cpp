#include "MidiNoteOut.h"

#include <algorithm>

namespace Vellarin
{

void MidiNoteOut::beginBlock (int64_t start, int numSamples) noexcept
{
    blockStart = start;
    blockLength = std::max (0, numSamples);
    // Asked for before this block's collisions: what was queued goes, what sounds ends at the
    // block's first sample, and the notes this block makes are kept.
    if (allOffRequested.exchange (false, std::memory_order_acq_rel))
    {
        numPending = 0;
        offsPendingAtStart = offsPendingAtStart || sounding > 0;
    }
}

void MidiNoteOut::queue (int64_t onSample, int channel, int key, int velocity, int64_t gateSamples) noexcept
{
    if (numPending >= kMaxPending)
        return;
    Pending p;
    p.on = onSample;
    p.gate = std::max<int64_t> (1, gateSamples);
    p.channel = (uint8_t) (std::clamp (channel, 1, 16) - 1);
    p.key = (uint8_t) std::clamp (key, 0, 127);
    p.velocity = (uint8_t) std::clamp (velocity, 1, 127);

    // Kept in time order, a later note with the same time after the earlier ones: collisions
    // arrive nearly sorted, so this walks back a step or two.
    int i = numPending++;
    while (i > 0 && pending[(size_t) i - 1].on > p.on)
    {
        pending[(size_t) i] = pending[(size_t) i - 1];
        --i;
    }
    pending[(size_t) i] = p;
}

void MidiNoteOut::markSounding (int channel, int key) noexcept
{
    const int id = channel * 128 + key;
    listIndex[(size_t) id] = (int16_t) sounding;
    soundingList[(size_t) sounding++] = (uint16_t) id;
}

void MidiNoteOut::emitOff (juce::MidiBuffer& out, int channel, int key, int offset) noexcept
{
    out.addEvent (juce::MidiMessage::noteOff (channel + 1, key), offset);
    offAt[(size_t) channel][(size_t) key] = -1;
    onAt[(size_t) channel][(size_t) key] = -1;
    // Out of the list: the last entry takes its place.
    const int id = channel * 128 + key;
    const int at = listIndex[(size_t) id];
    const int last = soundingList[(size_t) sounding - 1];
    soundingList[(size_t) at] = (uint16_t) last;
    listIndex[(size_t) last] = (int16_t) at;
    listIndex[(size_t) id] = -1;
    --sounding;
}

void MidiNoteOut::endSounding (juce::MidiBuffer& out, int sampleOffset) noexcept
{
    offsPendingAtStart = false;
    while (sounding > 0)
    {
        const int id = soundingList[(size_t) sounding - 1];
        emitOff (out, id / 128, id % 128, sampleOffset);
    }
}

void MidiNoteOut::allOff (juce::MidiBuffer& out, int sampleOffset) noexcept
{
    allOffRequested.store (false, std::memory_order_release);
    numPending = 0;
    endSounding (out, sampleOffset);
}

void MidiNoteOut::reset() noexcept
{
    numPending = 0;
    // The clock restarts at 0: the notes still sounding end with the next block's first sample.
    offsPendingAtStart = sounding > 0;
}

void MidiNoteOut::render (juce::MidiBuffer& out) noexcept
{
    if (offsPendingAtStart)
        endSounding (out, 0);

    const int64_t end = blockStart + blockLength;
    const auto offsetOf = [this] (int64_t t) { return (int) std::clamp<int64_t> (t - blockStart, 0, std::max (0, blockLength - 1)); };

    // Note-offs and note-ons in time order: an off due at or before an on's sample goes first.
    int next = 0, onsWritten = 0;
    for (;;)
    {
        const int64_t onTime = next < numPending && pending[(size_t) next].on < end ? pending[(size_t) next].on : end;

        // Every sounding note due before (or at) the next on, or before the block's end.
        for (int i = sounding; --i >= 0;)
        {
            const int id = soundingList[(size_t) i];
            const auto off = offAt[(size_t) (id / 128)][(size_t) (id % 128)];
            if (off <= onTime && off < end)
                emitOff (out, id / 128, id % 128, offsetOf (off)); // swaps in an entry already seen
        }
        if (onTime >= end)
            break;

        const auto& p = pending[(size_t) next++];
        auto& off = offAt[p.channel][p.key];
        auto& on = onAt[p.channel][p.key];
        if (off >= 0 && on == p.on)
            continue; // the same key at the same sample: nothing more to hear
        if (onsWritten >= kMaxOnsPerBlock || (off < 0 && sounding >= kMaxSounding))
            continue; // a flood: the newest notes go unplayed
        if (off >= 0)
            emitOff (out, p.channel, p.key, offsetOf (p.on));
        ++onsWritten;
        out.addEvent (juce::MidiMessage::noteOn (p.channel + 1, p.key, p.velocity), offsetOf (p.on));
        on = p.on;
        off = p.on + p.gate;
        markSounding (p.channel, p.key);
    }

    // What this block played leaves the queue.
    if (next > 0)
    {
        std::move (pending.begin() + next, pending.begin() + numPending, pending.begin());
        numPending -= next;
    }
}

} // namespace Vellarin
