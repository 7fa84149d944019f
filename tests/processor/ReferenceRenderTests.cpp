// Speed work and tidying must not change what the plug-in plays. Every factory preset renders the
// demo phrase in both engine modes as it did when the references in
// tests/data/reference were made, within -120 dB. Offline rendering shifts pitch voices inline, so
// the pitch-voice presets are as repeatable as the rest.
//
// A reference holds a few short stretches of the render, spread over it, so that feedback, the
// wet chain's memory and balls launched long before each stretch all show up in it while the
// files stay small. VELLARIN_WRITE_REFERENCE=1 writes them afresh (only ever on purpose, from a
// build whose output is known to be right).
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "Renderer.h"
#include "WavIO.h"
#include "content/Presets.h"
#include "engine/ParamIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using namespace Vellarin;

constexpr int kStretch = 1000;
constexpr double kStretchStarts[] = { 0.6, 1.7, 2.8, 3.9 }; // seconds into the render

struct ReferenceCase
{
    juce::String name;   // also the file name
    juce::String preset;
    int engineMode = -1;    // 0 Delay, 1 Trigger, or -1 for the preset's own
    double freezeAt = -1.0; // seconds into the render where Freeze engages, or never
};

struct Render
{
    juce::AudioBuffer<float> stretches;
};

/** The first three seconds of the demo phrase and a two-second tail through a preset, in blocks
    of 64, with the renderer's fixed seed; the stretches the references keep. */
Render renderStretches (const ReferenceCase& c)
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

    Render r;
    auto* freeze = processor.getAPVTS().getParameter (ParamIds::freeze);
    const auto freezeSample = (juce::int64) std::llround (c.freezeAt * Cli::kDemoSampleRate);
    const auto result = Cli::render (processor, input, Cli::kDemoSampleRate, options, {},
                                     [&] (juce::int64 done, juce::int64)
                                     {
                                         if (c.freezeAt >= 0.0 && done >= freezeSample && freeze->getValue() < 0.5f)
                                             freeze->setValueNotifyingHost (1.0f);
                                     });

    r.stretches.setSize (2, kStretch * (int) std::size (kStretchStarts));
    int at = 0;
    for (const double start : kStretchStarts)
    {
        const int from = (int) std::lround (start * Cli::kDemoSampleRate);
        for (int ch = 0; ch < 2; ++ch)
            r.stretches.copyFrom (ch, at, result.output, ch, from, kStretch);
        at += kStretch;
    }
    TestUtil::deliverPostedMessages();
    return r;
}

juce::File referenceFile (const juce::String& name)
{
    return juce::File (VELLARIN_TEST_DATA_DIR).getChildFile ("reference").getChildFile (name + ".wav");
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

class SameAsReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P (SameAsReference, WithinMinus120dB)
{
    const auto& c = GetParam();
    const auto r = renderStretches (c);
    const auto file = referenceFile (c.name);

    if (writingReferences())
    {
        TestUtil::makeFolder (file.getParentDirectory());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        file.deleteFile();
        if (auto stream = file.createOutputStream())
            writer.reset (wav.createWriterFor (stream.release(), Cli::kDemoSampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFullPathName();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (r.stretches, 0, r.stretches.getNumSamples()));
        return;
    }

    ASSERT_TRUE (file.existsAsFile()) << "no reference: " << file.getFullPathName();

    Cli::LoadedAudio reference;
    juce::String error;
    ASSERT_TRUE (Cli::readAudioFile (file, reference, error)) << error;
    ASSERT_EQ (reference.samples.getNumChannels(), 2);
    ASSERT_EQ (reference.samples.getNumSamples(), r.stretches.getNumSamples());

    double signal = 0.0, residual = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < r.stretches.getNumSamples(); ++i)
        {
            const double ref = reference.samples.getSample (ch, i), now = r.stretches.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (now));
            signal += ref * ref;
            residual += (now - ref) * (now - ref);
        }
    ASSERT_GT (signal, 1.0e-6) << "the stretches hold echoes";
    const double residualDb = 10.0 * std::log10 (std::max (residual, 1.0e-30) / signal);
    // In the XML report (--gtest_output=xml), so a change meant to be bit-exact can be seen to be.
    RecordProperty ("residualDb", juce::String (residualDb, 1).toStdString());
    EXPECT_LT (residualDb, -120.0) << "residual against the reference, dB";
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, SameAsReference, ::testing::ValuesIn (allCases()),
                          [] (const auto& testInfo) { return testInfo.param.name.toStdString(); });

} // namespace
