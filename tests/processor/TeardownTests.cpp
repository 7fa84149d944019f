// A host may create and destroy the plug-in on a thread of its own while the message thread is
// still delivering what the processor posted there: the reload call after a preset or a restored
// state, and the timer that applies a program asked for off the message thread. Nothing posted
// may reach a processor once its destructor has returned. Under ThreadSanitizer (make tsan) a
// race in any of these hand-overs is reported; in the normal build it would show as a crash or as
// a call counted after teardown.
#include "TestSupport.h"
#include "content/Presets.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Vellarin;

namespace
{
enum class Work
{
    loadPreset,
    restoreState,
    hostProgram
};

constexpr Work kWork[] = { Work::loadPreset, Work::restoreState, Work::hostProgram };
} // namespace

TEST (Teardown, OnAHostThreadRightAfterPostingWork)
{
    const int numPresets = (int) Presets::all().size();
    juce::MemoryBlock savedState;
    {
        AudioPluginProcessor source;
        source.loadPreset (numPresets / 2);
        source.getStateInformation (savedState);
    }
    TestUtil::deliverPostedMessages();

    std::atomic<int> destroyed { 0 };     // processors whose destructor has returned
    std::atomic<int> reloadsDelivered { 0 };
    std::atomic<int> callsAfterTeardown { 0 }; // reached a processor being or already destroyed
    std::atomic<bool> hostDone { false };

    std::thread host (
        [&]
        {
            juce::Random random (11);
            for (int round = 0; round < 150; ++round)
            {
                auto p = std::make_unique<AudioPluginProcessor>();
                p->setOnGeometryReloaded (
                    [&, round, raw = p.get()]
                    {
                        // Runs on the message thread and takes a while, as an editor's reload
                        // does: a teardown must neither overlap it nor come before it.
                        if (destroyed.load() > round)
                            ++callsAfterTeardown;
                        (void) raw->getPhysicsHost().getGeometrySnapshot();
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                        if (destroyed.load() > round)
                            ++callsAfterTeardown;
                        ++reloadsDelivered;
                    });

                switch (kWork[round % 3])
                {
                    case Work::loadPreset:
                        p->loadPreset (1 + round % (numPresets - 1));
                        break;
                    case Work::restoreState:
                        p->setStateInformation (savedState.getData(), (int) savedState.getSize());
                        break;
                    case Work::hostProgram:
                        // Applied by the program timer: destroyed before, during or after its tick.
                        p->setCurrentProgram (1 + round % (numPresets - 1));
                        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (60)));
                        break;
                }
                // Sometimes at once, sometimes while the message thread is delivering the work.
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
                p.reset();
                ++destroyed;
            }
            hostDone = true;
        });

    // The message loop keeps running throughout, as in a host.
    while (! hostDone.load())
    {
        TestUtil::deliverPostedMessages();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    host.join();
    // Whatever is still queued finds its processor gone.
    for (int i = 0; i < 10; ++i)
    {
        TestUtil::deliverPostedMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    EXPECT_EQ (callsAfterTeardown.load(), 0);
    EXPECT_GT (reloadsDelivered.load(), 0) << "the rounds never got as far as a delivered reload";
}
