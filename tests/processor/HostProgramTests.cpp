// The factory presets as the host's programs: named in the host's menu, applied exactly as our
// own preset menu applies them, and only ever on the message thread.
#include "TestSupport.h"
#include "content/Presets.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Vellarin;

namespace
{
juce::String stateOf (AudioPluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob.toBase64Encoding();
}

/** Delivers messages (the program timer's among them) until done() holds or the time is up. The
    timer runs every 40 ms, so a quarter of a second is several chances for a change to appear. */
template <typename Done>
bool deliverUntil (Done&& done, int milliseconds = 2000)
{
    for (int tries = 0; tries < milliseconds / 10; ++tries)
    {
        TestUtil::deliverPostedMessages();
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

bool waitForStateChange (AudioPluginProcessor& p, const juce::String& before)
{
    return deliverUntil ([&] { return stateOf (p) != before; }, 250);
}

juce::String stateAfterLoadPreset (int index)
{
    AudioPluginProcessor reference;
    reference.loadPreset (index);
    TestUtil::deliverPostedMessages();
    return stateOf (reference);
}
} // namespace

TEST (HostPrograms, EveryFactoryPresetByNameAndNothingElse)
{
    AudioPluginProcessor p;
    const auto& presets = Presets::all();
    ASSERT_EQ (p.getNumPrograms(), (int) presets.size());
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        EXPECT_EQ (p.getProgramName (i), juce::String (presets[(size_t) i].name)) << i;
        EXPECT_TRUE (p.getProgramName (i).isNotEmpty()) << i;
    }
    for (const int outside : { -1, p.getNumPrograms(), 1000 })
        EXPECT_TRUE (p.getProgramName (outside).isEmpty()) << outside;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    TestUtil::deliverPostedMessages();
}

TEST (HostPrograms, FromTheMessageThreadItIsLoadPreset)
{
    for (const int index : { 3, 17, (int) Presets::all().size() - 1 })
    {
        AudioPluginProcessor p;
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), index);
        EXPECT_EQ (p.getLastPresetName(), juce::String (Presets::all()[(size_t) index].name));
        TestUtil::deliverPostedMessages();
        EXPECT_EQ (stateOf (p), stateAfterLoadPreset (index)) << index;
    }
}

TEST (HostPrograms, FromAnotherThreadItWaitsForTheMessageThread)
{
    const int index = 12;
    AudioPluginProcessor p;
    TestUtil::deliverPostedMessages();
    const auto before = stateOf (p);
    const auto geometryBefore = p.getPhysicsHost().getGeometrySnapshot();

    std::thread host ([&] { p.setCurrentProgram (index); });
    host.join();

    // Nothing was applied on the calling thread: parameters and lines are as they were.
    EXPECT_TRUE (p.getPhysicsHost().getGeometrySnapshot() == geometryBefore);
    EXPECT_NE (p.getLastPresetName(), juce::String (Presets::all()[(size_t) index].name));
    EXPECT_EQ (p.getCurrentProgram(), index); // the host reads back what it chose

    const juce::String name (Presets::all()[(size_t) index].name);
    ASSERT_TRUE (deliverUntil ([&] { return p.getLastPresetName() == name; }));
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (stateOf (p), stateAfterLoadPreset (index));
}

TEST (HostPrograms, OutOfRangeOrRepeatedProgramsChangeNothing)
{
    AudioPluginProcessor p;
    p.setCurrentProgram (5);
    TestUtil::deliverPostedMessages();
    auto& feedback = *p.getAPVTS().getParameter ("feedback");
    feedback.setValueNotifyingHost (0.77f); // the musician's own change after choosing
    const auto tweaked = stateOf (p);

    for (const int request : { -1, p.getNumPrograms(), 5 })
    {
        p.setCurrentProgram (request);
        std::thread host ([&] { p.setCurrentProgram (request); });
        host.join();
        EXPECT_FALSE (waitForStateChange (p, tweaked)) << request;
    }
}

TEST (HostPrograms, ARestoredProjectSurvivesTheHostResendingItsProgram)
{
    // Saved after choosing program 7 and changing a value, and, in a second project, after a
    // user preset (not a factory name) was loaded on top of program 7.
    juce::MemoryBlock saved, savedUser;
    {
        AudioPluginProcessor source;
        source.setCurrentProgram (7);
        source.getAPVTS().getParameter ("wetMix")->setValueNotifyingHost (0.9f);
        source.getStateInformation (saved);
        source.setLastPresetName ("My Own Sound");
        source.getStateInformation (savedUser);
        TestUtil::deliverPostedMessages();
    }

    for (const auto* blob : { &saved, &savedUser })
    {
        AudioPluginProcessor restored;
        restored.setStateInformation (blob->getData(), (int) blob->getSize());
        TestUtil::deliverPostedMessages();
        const auto afterRestore = stateOf (restored);
        EXPECT_EQ (restored.getCurrentProgram(), 7);

        std::thread host ([&] { restored.setCurrentProgram (7); });
        host.join();
        restored.setCurrentProgram (7);
        EXPECT_FALSE (waitForStateChange (restored, afterRestore));
    }
}

TEST (HostPrograms, ARestoreCancelsAProgramStillWaiting)
{
    juce::MemoryBlock saved;
    {
        AudioPluginProcessor source;
        source.getAPVTS().getParameter ("feedback")->setValueNotifyingHost (0.5f);
        source.getStateInformation (saved);
        TestUtil::deliverPostedMessages();
    }

    AudioPluginProcessor p;
    std::thread host ([&] { p.setCurrentProgram (9); });
    host.join();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    TestUtil::deliverPostedMessages();
    const auto restored = stateOf (p);
    EXPECT_FALSE (waitForStateChange (p, restored));
}

TEST (HostPrograms, OlderProjectsFindTheirProgramByPresetName)
{
    // Presets that are neither the first nor the program the restoring instance is on, so only a
    // lookup by name can arrive at them.
    const int starting = 2;
    for (const char* name : { "Ghost Groove", "Skid" })
    {
        SCOPED_TRACE (name);
        const auto& presets = Presets::all();
        const auto found = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == name; });
        ASSERT_NE (found, presets.end()) << "no factory preset of that name";
        const int index = (int) (found - presets.begin());
        ASSERT_NE (index, 0);
        ASSERT_NE (index, starting);

        AudioPluginProcessor source;
        source.loadPreset (index);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        ASSERT_EQ (xml->getStringAttribute ("lastPreset"), juce::String (name));
        xml->removeAttribute ("program");
        juce::MemoryBlock older;
        juce::AudioProcessor::copyXmlToBinary (*xml, older);

        AudioPluginProcessor restored;
        restored.setCurrentProgram (starting);
        restored.setStateInformation (older.getData(), (int) older.getSize());
        EXPECT_EQ (restored.getCurrentProgram(), index);
        TestUtil::deliverPostedMessages();
    }
}
