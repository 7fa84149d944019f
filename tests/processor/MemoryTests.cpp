// What an instance keeps, measured by the counting allocator across its construction and
// prepare: memory by the pitch voices its canvas can use (none, one, six). And the voices'
// memory comes and goes with the canvas without the audio thread allocating.
#include "AllocationCounter.h"
#include "TestSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace Vellarin;
namespace AllocationCounter = TestUtil::AllocationCounter;

constexpr double kRate = 48000.0;
constexpr double kMegabyte = 1.0e6;
// Two rings of the 10-second history, 4 bytes a sample.
constexpr double kRingBytes = 2.0 * 4.0 * 10.0 * kRate;

/** The ricochet rails of "Tresillo Throw" with all four droppers on, so that the balls strike
    many lines; the lines take `shifts` distinct pitch offsets in turn (none: unpitched). */
Geometry canvasWith (int shifts)
{
    static constexpr float kOffsets[] = { 7.0f, 12.0f, -12.0f, 5.0f, -5.0f, 19.0f };
    Geometry g = Presets::all()[(size_t) Presets::indexOf ("Tresillo Throw")].geometry;
    g.droppers[1] = { 0.62f, 0.5f, true };
    g.droppers[2] = { 0.2f, 0.5f, true };
    g.droppers[3] = { 0.8f, 0.4f, true };
    for (int i = 0; i < g.numLines; ++i)
        g.props[(size_t) i].pitchOffset = shifts > 0 ? kOffsets[i % shifts] : 0.0f;
    return g;
}

void setDelayMode (AudioPluginProcessor& p)
{
    for (const auto& [id, value] : { std::pair { ParamIds::engineMode, 1.0f }, std::pair { ParamIds::scaleEnabled, 0.0f } })
    {
        auto* parameter = p.getAPVTS().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

/** Bytes a prepared instance with this canvas holds, after a second of loud noise. */
double instanceBytes (int shifts)
{
    const auto before = AllocationCounter::liveBytes();
    auto p = std::make_unique<AudioPluginProcessor>();
    setDelayMode (*p);
    p->getPhysicsHost().publishGeometry (canvasWith (shifts));
    p->prepareToPlay (kRate, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        auto buffer = TestUtil::noiseBlock (2, 512, 0.5f, b);
        p->processBlock (buffer, midi);
    }
    return (double) (AllocationCounter::liveBytes() - before);
}
} // namespace

TEST (InstanceMemory, FollowsThePitchVoicesTheCanvasCanUse)
{
    instanceBytes (0); // what the first instance of a process sets up once (JUCE's own) is not counted

    // Goals: without pitch voices at most 12 MB, with all six at most 40 MB; each voice its two
    // rings and up to 1 MB more.
    const double none = instanceBytes (0), one = instanceBytes (1), six = instanceBytes (6);
    RecordProperty ("noVoicesMB", juce::String (none / kMegabyte, 2).toStdString());
    RecordProperty ("oneVoiceMB", juce::String (one / kMegabyte, 2).toStdString());
    RecordProperty ("sixVoicesMB", juce::String (six / kMegabyte, 2).toStdString());
    EXPECT_LE (none, 12.0 * kMegabyte);
    EXPECT_LE (six, 40.0 * kMegabyte);
    EXPECT_GE (one - none, 0.99 * kRingBytes);
    EXPECT_LE (one - none, kRingBytes + 1.0 * kMegabyte);
    EXPECT_LE (six - none, 6.0 * (kRingBytes + 1.0 * kMegabyte));
}

TEST (InstanceMemory, VoicesComeAndGoWithoutTheAudioThreadAllocating)
{
    AudioPluginProcessor p;
    setDelayMode (p);
    p.getPhysicsHost().publishGeometry (canvasWith (0));
    p.prepareToPlay (kRate, 256);
    const auto& voices = p.getEngine().getPitchVoices();
    juce::MidiBuffer midi;
    midi.ensureSize (2048); // as the hosts' wrappers size it before playing
    long allocations = 0;
    int mostUsed = 0;

    for (const int shifts : { 6, 0, 1, 6, 3, 0, 2, 6, 1 })
    {
        p.getPhysicsHost().publishGeometry (canvasWith (shifts));
        for (int b = 0; b < 200; ++b)
        {
            auto buffer = TestUtil::noiseBlock (2, 256, 0.5f, b);
            AllocationCounter::begin();
            p.processBlock (buffer, midi);
            allocations += AllocationCounter::end();
            mostUsed = std::max (mostUsed, voices.usedCount());
        }
        // Publishing the same canvas again frees what the audio thread has given back.
        p.getPhysicsHost().publishGeometry (canvasWith (shifts));
        EXPECT_LE ((double) voices.memoryBytes(), shifts * kRingBytes + 1.0 * kMegabyte) << shifts << " shifts";
        EXPECT_GE ((double) voices.memoryBytes(), shifts * kRingBytes) << shifts << " shifts";
    }
    EXPECT_EQ (allocations, 0) << "allocations in processBlock calls";
    EXPECT_EQ (mostUsed, 6);
}
