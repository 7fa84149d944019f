// Speed work and tidying must not change what the plug-in plays. Every factory preset renders the
// demo phrase in both engine modes as it did when the references in tests/data/reference were
// made, within -120 dB. Offline rendering shifts pitch voices inline, so the pitch-voice presets
// are as repeatable as the rest.
//
// A reference is the render's trace (RenderTrace.h): every block of every channel, from the first
// sample to the last of the tail, so a change anywhere shows up, while the files stay small. A
// failure names the changed blocks, loudest first, with their times and levels.
// VELLARIN_WRITE_REFERENCE=1 writes them afresh (only ever on purpose, from a build whose output
// is known to be right).
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "RenderTrace.h"
#include "Renderer.h"
#include "content/Presets.h"
#include "engine/core/ParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
using namespace Vellarin;

// About 11 ms: a change is placed that closely, at 24 bytes a block and channel.
constexpr int kTraceBlock = 512;

struct ReferenceCase
{
    juce::String name;   // also the file name
    juce::String preset;
    int engineMode = -1;    // 0 Delay, 1 Trigger, or -1 for the preset's own
    double freezeAt = -1.0; // seconds into the render where Freeze engages, or never
};

/** The first three seconds of the demo phrase and a two-second tail through a preset, in blocks
    of 64, with the renderer's fixed seed. */
juce::AudioBuffer<float> renderCase (const ReferenceCase& c)
{
    AudioPluginProcessor processor;
    juce::String error;
    processor.loadPreset (Cli::findPreset (c.preset, error));
    if (c.engineMode >= 0)
        if (auto* mode = processor.getAPVTS().getParameter (ParamIds::engineMode))
            mode->setValueNotifyingHost (mode->convertTo0to1 ((float) c.engineMode));

    const auto phrase = Cli::makeDemoPhrase();
    juce::AudioBuffer<float> input (2, (int) (3.0 * Cli::kDemoSampleRate));
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 0, phrase, ch, 0, input.getNumSamples());

    Cli::RenderOptions options;
    options.blockSize = 64;
    options.tailSeconds = 2.0;

    auto* freeze = processor.getAPVTS().getParameter (ParamIds::freeze);
    const auto freezeSample = (juce::int64) std::llround (c.freezeAt * Cli::kDemoSampleRate);
    auto result = Cli::render (processor, input, Cli::kDemoSampleRate, options, {},
                               [&] (juce::int64 done, juce::int64)
                               {
                                   if (c.freezeAt >= 0.0 && done >= freezeSample && freeze->getValue() < 0.5f)
                                       freeze->setValueNotifyingHost (1.0f);
                               });
    TestUtil::deliverPostedMessages();
    return std::move (result.output);
}

juce::File referenceFile (const juce::String& name)
{
    return juce::File (VELLARIN_TEST_DATA_DIR).getChildFile ("reference").getChildFile (name + ".trace");
}

/** Every factory preset in each engine mode, and two of them once more with
    Freeze engaging in the middle of a phrase (its capture and loop are part of the wet chain that
    must not change). */
std::vector<ReferenceCase> allCases()
{
    std::vector<ReferenceCase> cases;
    for (const auto& p : Presets::all())
    {
        const auto name = p.name.replaceCharacter (' ', '_').retainCharacters (
            "_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        cases.push_back ({ name + "_Delay", p.name, 0 });
        cases.push_back ({ name + "_Trigger", p.name, 1 });
    }
    cases.push_back ({ "Wide_Dub_frozen", "Wide Dub", -1, 1.9 });
    cases.push_back ({ "Brick_Tumble_frozen", "Brick Tumble", -1, 2.2 });
    return cases;
}

bool writingReferences()
{
    const char* v = std::getenv ("VELLARIN_WRITE_REFERENCE");
    return v != nullptr && juce::String (v) == "1";
}

double decibels (double energy) { return 10.0 * std::log10 (std::max (energy, 1.0e-30)); }

/** The changed blocks, loudest first: where they are and how loud the change is, in dB against
    a full-scale sample (a single changed sample of -40 dBFS reads -40 dB). */
std::string describe (const TestUtil::TraceComparison& c, const TestUtil::RenderTrace& reference)
{
    auto changed = c.changed;
    std::sort (changed.begin(), changed.end(),
               [] (const auto& a, const auto& b) { return a.residualEnergy > b.residualEnergy; });
    std::ostringstream text;
    text << changed.size() << " of " << reference.numChannels * (int) reference.blocks[0].size()
         << " blocks of " << reference.blockSize << " samples changed, loudest first:";
    for (size_t i = 0; i < std::min<size_t> (changed.size(), 8); ++i)
    {
        const auto& b = changed[i];
        const auto& level = reference.blocks[(size_t) b.channel][(size_t) b.block];
        text << "\n  channel " << b.channel << ", block " << b.block << " at "
             << juce::String (b.block * reference.blockSize / Cli::kDemoSampleRate, 3) << " s: change "
             << juce::String (decibels (b.residualEnergy), 1) << " dB, block peak "
             << juce::String (20.0 * std::log10 (std::max ((double) level.peak, 1.0e-15)), 1) << " dBFS";
    }
    return text.str();
}

class SameAsReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P (SameAsReference, WithinMinus120dB)
{
    const auto& c = GetParam();
    const auto output = renderCase (c);
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << "channel " << ch << ", sample " << i;
    const auto now = TestUtil::RenderTrace::of (output, kTraceBlock);
    const auto file = referenceFile (c.name);

    if (writingReferences())
    {
        TestUtil::makeFolder (file.getParentDirectory());
        ASSERT_TRUE (now.write (file)) << file.getFullPathName();
        return;
    }

    ASSERT_TRUE (file.existsAsFile()) << "no reference: " << file.getFullPathName();
    const auto reference = TestUtil::RenderTrace::read (file);
    ASSERT_TRUE (reference.has_value()) << "not a render trace: " << file.getFullPathName();
    ASSERT_EQ (reference->numChannels, now.numChannels);
    ASSERT_EQ (reference->numSamples, now.numSamples);
    ASSERT_EQ (reference->blockSize, now.blockSize);

    const auto comparison = TestUtil::compareTraces (*reference, now);
    ASSERT_GT (comparison.signalEnergy, 1.0e-6) << "the render holds echoes";
    const double residualDb = decibels (comparison.residualEnergy) - decibels (comparison.signalEnergy);
    // In the XML report (--gtest_output=xml), so a change meant to be bit-exact can be seen to be.
    RecordProperty ("residualDb", juce::String (residualDb, 1).toStdString());
    RecordProperty ("changedBlocks", (int) comparison.changed.size());
    EXPECT_LT (residualDb, -120.0) << "residual against the reference, dB\n" << describe (comparison, *reference);
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, SameAsReference, ::testing::ValuesIn (allCases()),
                          [] (const auto& testInfo) { return testInfo.param.name.toStdString(); });

} // namespace
