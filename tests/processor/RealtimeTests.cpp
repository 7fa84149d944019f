// The audio thread never allocates after prepareToPlay. This binary replaces the global
// allocator with one that counts (AllocationCounter), and counts only while a processBlock
// call is running.
#include "AllocationCounter.h"
#include "TestSupport.h"

#include "processor/AudioPluginProcessor.h"
#include "processor/StandaloneMidiTap.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;
namespace AllocationCounter = TestUtil::AllocationCounter;


struct RtCase
{
    int channels;
    int maxBlock;
};

class NoAllocation : public ::testing::TestWithParam<RtCase> {};

TEST_P (NoAllocation, ProcessBlockNeverAllocatesAfterPrepare)
{
    const auto [channels, maxBlock] = GetParam();
    AudioPluginProcessor p;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));

    TestUtil::HostPlayHead head;
    head.bpm = 128.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, maxBlock);
    p.getCaptureSink().setCaptureArmed (true); // collisions append to the capture log too

    // Blocks at the maximum, smaller, odd-sized and single-sample, with the input changing
    // from silence to loud noise and parameters and geometry changing between blocks.
    const int sizes[] = { maxBlock, maxBlock / 2 + 1, 1, maxBlock };
    juce::MidiBuffer midi;
    midi.ensureSize (2048); // as the hosts' wrappers size it before playing
    int notes = 0;
    auto& tree = p.getAPVTS();
    long worst = 0;

    for (int round = 0; round < 40; ++round)
    {
        for (const int n : sizes)
        {
            auto buffer = TestUtil::noiseBlock (channels, n, round % 3 == 0 ? 0.0f : 0.8f, round);
            if (round == 7)
                buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());

            AllocationCounter::begin();
            p.processBlock (buffer, midi);
            worst = std::max (worst, AllocationCounter::end());
            notes += midi.getNumEvents();
        }

        tree.getParameter ("engineMode")->setValueNotifyingHost (round % 2 == 0 ? 0.0f : 1.0f);
        tree.getParameter ("inputGain")->setValueNotifyingHost ((float) (round % 5) / 4.0f);
        tree.getParameter ("tone")->setValueNotifyingHost ((float) (round % 4) / 3.0f);
        tree.getParameter ("highCut")->setValueNotifyingHost ((float) (round % 3) / 2.0f);
        tree.getParameter ("freeze")->setValueNotifyingHost (round == 20 ? 1.0f : 0.0f);
        tree.getParameter ("lfoEnabled")->setValueNotifyingHost (round % 4 == 3 ? 1.0f : 0.0f);
        tree.getParameter ("lfoShape")->setValueNotifyingHost (1.0f); // sample and hold: its own draws
        tree.getParameter ("feedback")->setValueNotifyingHost ((float) (round % 3) / 2.0f);

        // A new pattern every round, its lines shifted by ever different intervals, so pitch
        // voices are re-pitched and patterns regenerated on the audio thread.
        Geometry g;
        g.numLines = round % 5;
        const float shifts[] = { 7, 12, -12, 5, 3, -5, 2, -24, 24 };
        for (int i = 0; i < 4; ++i)
        {
            g.lines[(size_t) i] = { 20.0f + 30.0f * (float) i, 60.0f + 40.0f * (float) i, 460.0f, 80.0f + 40.0f * (float) i };
            g.props[(size_t) i].pitchOffset = shifts[(size_t) (round + i) % std::size (shifts)];
        }
        g.lines[0] = { 0, 100, 480, 120 };
        g.props[0].probability = 0.5f; // draws from the random generator
        if (round % 3 == 1)
            g.lines[1] = { 0, 24, 480, 26 }; // struck before the onset's pitch window is complete
        for (auto& d : g.droppers)
            d.enabled = round % 2 == 1;
        g.droppers[0].enabled = true;
        tree.getParameter ("dropperMode")->setValueNotifyingHost ((float) (round % 4) / 3.0f);
        p.getPhysicsHost().publishGeometry (g);
    }

    EXPECT_EQ (worst, 0) << "allocations in one processBlock call";
    EXPECT_GT (notes, 0) << "no collision reached the MIDI output";
    p.setPlayHead (nullptr);
}

// Short and long blocks: the pitch voices' frames fall inside some blocks and across others.
INSTANTIATE_TEST_SUITE_P (Layouts, NoAllocation,
                          ::testing::Values (RtCase { 1, 64 }, RtCase { 2, 64 }, RtCase { 1, 512 },
                                             RtCase { 2, 512 }, RtCase { 2, 4096 }, RtCase { 2, 16384 }),
                          [] (const auto& testInfo)
                          {
                              return (testInfo.param.channels == 1 ? std::string ("Mono") : std::string ("Stereo"))
                                     + std::to_string (testInfo.param.maxBlock);
                          });

// Falling silent, resting, regenerating a pattern while at rest, waking and freezing.
TEST (NoAllocation, RestingAndWakingNeverAllocate)
{
    AudioPluginProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    int notes = 0;
    auto& tree = p.getAPVTS();
    long worst = 0;
    bool rested = false;
    auto run = [&] (int blocks, float level)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto buffer = TestUtil::noiseBlock (2, 256, level, b);
            AllocationCounter::begin();
            p.processBlock (buffer, midi);
            worst = std::max (worst, AllocationCounter::end());
            notes += midi.getNumEvents();
            rested |= p.getEngine().isResting();
        }
    };

    run (200, 0.8f);
    run (6000, 0.0f); // 32 s: the tail of loud noise falls below -120 dBFS, then ten seconds more
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 0, 300, 480, 320 };
    g.props[0].pitchOffset = 12.0f;
    p.getPhysicsHost().publishGeometry (g);
    run (100, 0.0f);
    EXPECT_TRUE (rested && p.getEngine().isResting());
    run (50, 0.8f);
    tree.getParameter ("freeze")->setValueNotifyingHost (1.0f);
    run (50, 0.0f);

    EXPECT_EQ (worst, 0) << "allocations in one processBlock call";
    EXPECT_GT (notes, 0) << "the MIDI path was never exercised";
}

// The Standalone hands each JACK cycle's notes to its device through the MIDI tap, here with the
// cycle split into two blocks as the Standalone's holder may: that path never allocates either.
TEST (NoAllocation, TheStandalonesMidiTapNeverAllocates)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    AudioPluginProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p.prepareToPlay (48000.0, 200);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    auto& tap = StandaloneMidiTap::instance();
    long worst = 0;
    int handed = 0;

    for (int cycle = 0; cycle < 400; ++cycle)
    {
        const float level = cycle % 50 < 10 ? 0.8f : 0.0f; // bursts, so balls fall and strike
        auto first = TestUtil::noiseBlock (2, 200, level, cycle);
        auto second = TestUtil::noiseBlock (2, 56, level, cycle + 1000);

        AllocationCounter::begin();
        tap.beginCycle();
        p.processBlock (first, midi);
        p.processBlock (second, midi);
        tap.endCycle();
        worst = std::max (worst, AllocationCounter::end());
        handed += tap.size();
    }

    EXPECT_EQ (worst, 0) << "allocations in one cycle";
    EXPECT_GT (handed, 0) << "no note reached the tap";
}

// Where the test's allocations are stored, so the optimiser cannot drop them as unused: with
// the allocator defined in another file, malloc/free and new/delete pairs are fair game.
void* volatile escaped = nullptr;

TEST (NoAllocation, TheCounterSeesBothAllocators)
{
    AllocationCounter::begin();
    auto* vec = new std::vector<int> (100);
    juce::HeapBlock<float> block (100);
    escaped = vec;
    escaped = vec->data();
    escaped = block.get();
    const long counted = AllocationCounter::end();
    delete vec;
    EXPECT_GE (counted, 3);
}

} // namespace
