// Silence costs next to nothing once nothing can sound, and resting changes nothing audible: a
// phrase, a long silence and the phrase again render the same with resting on as with it off.
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "Renderer.h"
#include "engine/core/ParamIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Vellarin;

constexpr double kPhraseSeconds = 3.0;

struct Rendered
{
    juce::AudioBuffer<float> output;
    juce::int64 firstRest = -1, lastRest = -1; // samples done after the first and last resting block
};

/** The phrase, a long silence and the phrase again, through a preset (plus settings). */
Rendered renderWithGap (const juce::String& preset, const std::vector<std::pair<juce::String, juce::String>>& settings,
                        double gapSeconds, bool restAllowed, int blockSize)
{
    AudioPluginProcessor processor;
    juce::String error;
    processor.loadPreset (Cli::findPreset (preset, error));
    for (const auto& [id, value] : settings)
        EXPECT_TRUE (Cli::applySetting (processor, id, value, error)) << error;
    processor.getEngine().setRestAllowed (restAllowed);

    const auto phrase = Cli::makeDemoPhrase();
    const int length = (int) (kPhraseSeconds * Cli::kDemoSampleRate);
    const int gap = (int) (gapSeconds * Cli::kDemoSampleRate);
    juce::AudioBuffer<float> input (2, 2 * length + gap);
    input.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        input.copyFrom (ch, 0, phrase, ch, 0, length);
        input.copyFrom (ch, length + gap, phrase, ch, 0, length);
    }

    Cli::RenderOptions options;
    options.blockSize = blockSize;
    options.tailSeconds = 2.0;
    Rendered r;
    auto result = Cli::render (processor, input, Cli::kDemoSampleRate, options, {},
                               [&] (juce::int64 done, juce::int64)
                               {
                                   if (processor.getEngine().isResting())
                                   {
                                       if (r.firstRest < 0)
                                           r.firstRest = done;
                                       r.lastRest = done;
                                   }
                               });
    r.output = std::move (result.output);
    TestUtil::deliverPostedMessages();
    return r;
}

double residualDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    double signal = 0.0, residual = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
        {
            const double x = b.getSample (ch, i), y = a.getSample (ch, i);
            signal += x * x;
            residual += (y - x) * (y - x);
        }
    return 10.0 * std::log10 (std::max (residual, 1.0e-30) / std::max (signal, 1.0e-30));
}

/** The largest level difference, in dB, between 50 ms windows of a and b from `from` on, over
    the windows where b is above -60 dBFS. */
double largestLevelDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    constexpr int kWindow = 2400;
    double largest = 0.0;
    for (int at = from; at + kWindow <= b.getNumSamples(); at += kWindow)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double ref = b.getRMSLevel (ch, at, kWindow), got = a.getRMSLevel (ch, at, kWindow);
            if (ref > 1.0e-3)
                largest = std::max (largest, std::abs (20.0 * std::log10 (std::max (got, 1.0e-9) / ref)));
        }
    return largest;
}

struct RestCase
{
    const char* name;
    const char* preset;
    std::vector<std::pair<juce::String, juce::String>> settings;
    double gapSeconds; // long enough for the feedback tail to fall below -120 dBFS, and ten seconds more
    int blockSize;
    bool pitchVoices; // held to the same levels, window by window, instead of the same samples
};

class Resting : public ::testing::TestWithParam<RestCase>
{
};

// Every source of state a rest skips over: the Delay pattern with feedback (whose tail takes a
// while to fall below -120 dBFS), diffusion and a tape age whose wow keeps drawing random
// numbers; Trigger mode's balls and taps. The pitch voices' shifters wait instead of stretching
// silence, which moves where their frames fall after it: the same echoes at the same levels,
// not the same samples.
TEST_P (Resting, SilenceRestsAndChangesNothingAudible)
{
    const auto& c = GetParam();
    const auto resting = renderWithGap (c.preset, c.settings, c.gapSeconds, true, c.blockSize);
    const auto awake = renderWithGap (c.preset, c.settings, c.gapSeconds, false, c.blockSize);

    // It rests within the gap, a history's length (ten seconds) after the last sound, and wakes
    // with the second phrase.
    const auto rate = Cli::kDemoSampleRate;
    ASSERT_GT (resting.firstRest, 0) << "never rested";
    EXPECT_GT (resting.firstRest, (juce::int64) ((kPhraseSeconds + 10.0) * rate));
    EXPECT_LE (resting.lastRest, (juce::int64) ((kPhraseSeconds + c.gapSeconds) * rate) + c.blockSize);
    EXPECT_EQ (awake.firstRest, -1);

    ASSERT_EQ (resting.output.getNumSamples(), awake.output.getNumSamples());
    const int secondPhrase = (int) ((kPhraseSeconds + c.gapSeconds) * rate);
    if (c.pitchVoices)
    {
        EXPECT_LT (residualDb (resting.output, awake.output, 0, secondPhrase), -100.0) << "up to the second phrase";
        EXPECT_LT (largestLevelDifferenceDb (resting.output, awake.output, secondPhrase), 2.0) << "after waking";
    }
    else
    {
        EXPECT_LT (residualDb (resting.output, awake.output, 0, resting.output.getNumSamples()), -100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Presets, Resting,
    ::testing::Values (RestCase { "WideDubAgedAndDiffused", "Wide Dub", { { "age", "0.6" }, { "diffusion", "0.5" } }, 45.0, 64, false },
                       RestCase { "QuarterEchoLargeBlocks", "Quarter Echo", {}, 30.0, 4096, false },
                       RestCase { "BrickTumble", "Brick Tumble", {}, 16.0, 64, false },
                       RestCase { "GhostGrooveAged", "Ghost Groove", { { "age", "0.5" } }, 16.0, 512, false },
                       RestCase { "ShimmerCloud", "Shimmer Cloud", {}, 16.0, 64, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

/** Prepares the processor for blocks the size of block and plays it eleven seconds of digital
    silence, a second longer than a rest needs from a reset. Returns whether it rests. */
bool settleIntoRest (AudioPluginProcessor& processor, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    processor.prepareToPlay (48000.0, block.getNumSamples());
    for (int i = 0; i < (int) (11.0 * 48000.0) / block.getNumSamples(); ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    return processor.getEngine().isResting();
}

// Input that is quiet only before the input gain is not silence: the gain would lift it into
// the history.
TEST (Resting, FaintInputRestsOnlyWhereTheInputGainKeepsItQuiet)
{
    struct Case
    {
        float gainDb, level;
        bool rests;
    };
    for (const auto& c : { Case { 0.0f, 0.0f, true }, Case { 0.0f, 5.0e-7f, true }, Case { 24.0f, 5.0e-7f, false },
                           Case { 24.0f, 0.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.gainDb) + " dB, input " + juce::String (c.level));
        AudioPluginProcessor processor;
        processor.getAPVTS().getParameter (ParamIds::inputGain)->setValueNotifyingHost (
            processor.getAPVTS().getParameter (ParamIds::inputGain)->convertTo0to1 (c.gainDb));
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        ASSERT_TRUE (settleIntoRest (processor, block, midi));

        for (int i = 0; i < 20; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), c.level, 256);
            processor.processBlock (block, midi);
        }
        EXPECT_EQ (processor.getEngine().isResting(), c.rests);
        TestUtil::deliverPostedMessages();
    }
}

// Freeze wakes the engine: engaged during a rest, it captures the silence it was recording.
TEST (Resting, FreezeDuringTheRestLoopsSilence)
{
    AudioPluginProcessor processor;
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    ASSERT_TRUE (settleIntoRest (processor, block, midi));

    processor.getAPVTS().getParameter (ParamIds::freeze)->setValueNotifyingHost (1.0f);
    float peak = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        EXPECT_FALSE (processor.getEngine().isResting());
        peak = std::max (peak, block.getMagnitude (0, 256));
    }
    EXPECT_EQ (peak, 0.0f);
    TestUtil::deliverPostedMessages();
}

} // namespace
