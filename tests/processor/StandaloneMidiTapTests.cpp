// The Standalone's MIDI tap: a JACK cycle's events at their offsets from the cycle's start, when
// the holder splits the cycle into several processBlock calls; nothing outside a cycle; what fits
// when a flood exceeds it. And the processor: as the Standalone it hands the tap exactly the
// events it wrote into its MidiBuffer, in any other format nothing.
#include "DemoPhrase.h"
#include "processor/AudioPluginProcessor.h"
#include "processor/StandaloneMidiTap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace Vellarin;

struct Event
{
    int offset;
    std::vector<uint8_t> bytes;
    bool operator== (const Event& o) const { return offset == o.offset && bytes == o.bytes; }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    os << e.offset << ":";
    for (auto b : e.bytes)
        os << " " << (int) b;
    return os;
}

std::vector<Event> eventsOf (const StandaloneMidiTap& tap)
{
    std::vector<Event> events;
    for (const auto& e : tap)
        events.push_back ({ e.sampleOffset, { e.bytes.begin(), e.bytes.begin() + e.size } });
    return events;
}

/** Appends the buffer's events to `events`, each moved on by `offset`. */
void addEvents (std::vector<Event>& events, const juce::MidiBuffer& midi, int offset)
{
    for (const auto m : midi)
        events.push_back ({ offset + m.samplePosition, { m.data, m.data + m.numBytes } });
}

std::unique_ptr<AudioPluginProcessor> processorAs (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto p = std::make_unique<AudioPluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

TEST (StandaloneMidiTap, EachBlockLandsAtItsOffsetInTheCycle)
{
    StandaloneMidiTap tap;
    juce::MidiBuffer first, second;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    first.addEvent (juce::MidiMessage::noteOff (2, 62), 99);
    second.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 64), 7);

    tap.beginCycle();
    tap.append (first, 100);
    tap.append (second, 28);
    tap.endCycle();
    const std::vector<Event> expected { { 0, { 0x90, 60, 100 } }, { 99, { 0x81, 62, 0 } }, { 107, { 0x99, 36, 64 } } };
    EXPECT_EQ (eventsOf (tap), expected);

    // The next cycle starts again at offset 0, with nothing left from the last.
    tap.beginCycle();
    tap.append (second, 128);
    tap.endCycle();
    EXPECT_EQ (eventsOf (tap), (std::vector<Event> { { 7, { 0x99, 36, 64 } } }));
}

TEST (StandaloneMidiTap, NothingIsCollectedOutsideACycle)
{
    StandaloneMidiTap tap;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);

    tap.append (midi, 64); // never opened: the Standalone on ALSA
    EXPECT_EQ (tap.size(), 0);
    tap.beginCycle();
    tap.endCycle();
    tap.append (midi, 64); // after the cycle closed
    EXPECT_EQ (tap.size(), 0);
}

TEST (StandaloneMidiTap, AFloodKeepsTheEarliestEventsThatFit)
{
    StandaloneMidiTap tap;
    juce::MidiBuffer midi;
    for (int i = 0; i < StandaloneMidiTap::kCapacity + 10; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1), i);
    midi.addEvent (juce::MidiMessage::createSysExMessage ("abcd", 4), 0); // longer than a note: not ours

    tap.beginCycle();
    tap.append (midi, 1024);
    tap.endCycle();
    ASSERT_EQ (tap.size(), StandaloneMidiTap::kCapacity);
    for (const auto& e : tap)
        EXPECT_EQ (e.size, 3);
    EXPECT_EQ (tap.begin()[tap.size() - 1].sampleOffset, StandaloneMidiTap::kCapacity - 1);
}

// The demo phrase through the processor as the Standalone plays it: 512-sample JACK cycles, each
// split into two processBlock calls as the holder does for a cycle longer than its block.
TEST (StandaloneMidiTap, TheStandaloneHandsOverExactlyWhatProcessBlockWrote)
{
    auto processor = processorAs (juce::AudioProcessor::wrapperType_Standalone);
    auto& tap = StandaloneMidiTap::instance();
    constexpr int kCycle = 512, kSplit = 300;
    processor->prepareToPlay (Cli::kDemoSampleRate, kSplit);
    const auto phrase = Cli::makeDemoPhrase();

    int notes = 0;
    for (int start = 0; start + kCycle <= phrase.getNumSamples(); start += kCycle)
    {
        std::vector<Event> written;
        tap.beginCycle();
        for (const auto& [offset, length] : { std::pair { 0, kSplit }, std::pair { kSplit, kCycle - kSplit } })
        {
            juce::AudioBuffer<float> block (2, length);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, phrase, ch, start + offset, length);
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);
            addEvents (written, midi, offset);
        }
        tap.endCycle();
        ASSERT_EQ (eventsOf (tap), written) << "in the cycle at sample " << start;
        notes += (int) written.size();
    }
    EXPECT_GT (notes, 10) << "the demo phrase made too few notes to judge";
}

TEST (StandaloneMidiTap, OtherFormatsLeaveItAlone)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
                                juce::AudioProcessor::wrapperType_Undefined })
    {
        auto processor = processorAs (wrapper);
        processor->prepareToPlay (Cli::kDemoSampleRate, 512);
        auto phrase = Cli::makeDemoPhrase();
        auto& tap = StandaloneMidiTap::instance();
        int written = 0;
        tap.beginCycle();
        for (int start = 0; start + 512 <= phrase.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (phrase.getArrayOfWritePointers(), 2, start, 512);
            juce::MidiBuffer midi;
            processor->processBlock (block, midi);
            written += midi.getNumEvents();
        }
        tap.endCycle();
        EXPECT_GT (written, 0);
        EXPECT_EQ (tap.size(), 0) << "wrapper type " << (int) wrapper;
    }
}

} // namespace
