// The note store behind the MIDI output, alone: blocks of any size write the same events at the
// same samples, one voice per key, and every way out ends what sounds.
#include "engine/core/MidiNoteOut.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
using namespace Vellarin;

using Event = std::tuple<int64_t, bool, int, int, int>; // sample, on, channel, key, velocity

std::vector<Event> eventsOf (const juce::MidiBuffer& midi, int64_t blockStart)
{
    std::vector<Event> out;
    for (const auto m : midi)
    {
        const auto& msg = m.getMessage();
        out.emplace_back (blockStart + m.samplePosition, msg.isNoteOn(), msg.getChannel(), msg.getNoteNumber(),
                          msg.isNoteOn() ? (int) msg.getVelocity() : 0);
    }
    return out;
}

struct Queued
{
    int64_t on;
    int channel, key, velocity;
    int64_t gate;
};

/** Plays the queued notes (each queued in the block its sample falls in) over `total` samples in
    blocks of `block`, and returns every event on the clock. */
std::vector<Event> play (const std::vector<Queued>& notes, int block, int64_t total)
{
    MidiNoteOut out;
    std::vector<Event> all;
    for (int64_t start = 0; start < total; start += block)
    {
        out.beginBlock (start, block);
        for (const auto& n : notes)
            if (n.on >= start && n.on < start + block)
                out.queue (n.on, n.channel, n.key, n.velocity, n.gate);
        juce::MidiBuffer midi;
        out.render (midi);
        const auto events = eventsOf (midi, start);
        all.insert (all.end(), events.begin(), events.end());
    }
    return all;
}

TEST (MidiNoteOut, AnyBlockSizeGivesTheSameEventsAtTheSameSamples)
{
    const std::vector<Queued> notes = { { 10, 1, 60, 100, 300 },  { 10, 2, 60, 90, 50 },   { 200, 1, 64, 80, 1000 },
                                        { 250, 1, 60, 70, 100 },  { 250, 1, 60, 127, 5 },  { 4095, 10, 36, 1, 1 },
                                        { 4096, 10, 36, 64, 10 }, { 5000, 16, 127, 127, 0 } };
    const auto reference = play (notes, 4096, 16384);
    ASSERT_FALSE (reference.empty());
    for (const int block : { 1, 7, 64, 512 })
        EXPECT_EQ (play (notes, block, 16384), reference) << block;

    // What the reference holds, by the rules: the repeated key 60 on channel 1 ends the first
    // note at 250 before sounding again, the second 250 adds nothing, a zero gate lasts a sample.
    const std::vector<Event> expected = {
        { 10, true, 1, 60, 100 },   { 10, true, 2, 60, 90 },   { 60, false, 2, 60, 0 },   { 200, true, 1, 64, 80 },
        { 250, false, 1, 60, 0 },   { 250, true, 1, 60, 70 },  { 350, false, 1, 60, 0 },  { 1200, false, 1, 64, 0 },
        { 4095, true, 10, 36, 1 },  { 4096, false, 10, 36, 0 }, { 4096, true, 10, 36, 64 }, { 4106, false, 10, 36, 0 },
        { 5000, true, 16, 127, 127 }, { 5001, false, 16, 127, 0 },
    };
    EXPECT_EQ (reference, expected);
}

TEST (MidiNoteOut, EveryWayOutEndsWhatSoundsAtTheNextBlocksStart)
{
    for (const int way : { 0, 1, 2 })
    {
        SCOPED_TRACE (way);
        MidiNoteOut out;
        out.beginBlock (0, 64);
        out.queue (5, 1, 60, 100, 10000);
        out.queue (6, 3, 61, 100, 10000);
        out.queue (500, 1, 62, 100, 10); // queued ahead: dropped, never heard
        juce::MidiBuffer midi;
        out.render (midi);
        ASSERT_EQ (out.soundingCount(), 2);

        midi.clear();
        if (way == 0)
            out.requestAllOff();
        else if (way == 1)
            out.reset();
        out.beginBlock (way == 1 ? 0 : 64, 64);
        if (way == 2)
            out.allOff (midi, 0);
        else
            out.render (midi);
        const auto events = eventsOf (midi, 0);
        ASSERT_EQ (events.size(), 2u);
        for (const auto& e : events)
        {
            EXPECT_FALSE (std::get<1> (e));
            EXPECT_EQ (std::get<0> (e), 0) << "at the block's first sample";
        }
        EXPECT_EQ (out.soundingCount(), 0);
        EXPECT_EQ (out.pendingCount(), 0);
    }
}

TEST (MidiNoteOut, AFloodStaysWithinWhatAHostsMidiBufferHolds)
{
    // More notes than the queue holds, all in one block, every one on a different key and long:
    // the queue keeps its first ones, a block writes at most its share of them, and no more
    // sound at once than the cap, so a block never writes more than 2 KB of MIDI.
    MidiNoteOut out;
    out.beginBlock (0, 4096);
    for (int i = 0; i < MidiNoteOut::kMaxPending + 10; ++i)
        out.queue (i, 1 + i % 16, (i / 16) % 128, 100, 100000);
    EXPECT_EQ (out.pendingCount(), MidiNoteOut::kMaxPending);

    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        out.beginBlock (block * 4096, 4096);
        out.render (midi);
        int ons = 0;
        for (const auto m : midi)
            ons += m.getMessage().isNoteOn() ? 1 : 0;
        EXPECT_LE (ons, MidiNoteOut::kMaxOnsPerBlock);
        EXPECT_LE (out.soundingCount(), MidiNoteOut::kMaxSounding);
        EXPECT_LE (midi.data.size(), 2048) << "more than the hosts reserve";
    }
    EXPECT_EQ (out.pendingCount(), 0) << "a block plays or drops every note due in it";

    juce::MidiBuffer offs;
    out.allOff (offs, 0);
    EXPECT_EQ (out.soundingCount(), 0);
    EXPECT_LE (offs.data.size(), 2048);
}

} // namespace
