// Pitched echoes depend on the input and the host's timeline only: a host that ran the plug-in
// over silence before its export starts gets the render the plug-in makes from the start.
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Vellarin;

constexpr int kBlock = 256;

/** The demo phrase and a tail through a pitched preset, after `preRoll` samples of silence that
    the transport does not count (the timeline is at 0 when the phrase starts). */
juce::AudioBuffer<float> render (int preRoll, bool reportsTime)
{
    AudioPluginProcessor p;
    p.loadPreset (Presets::indexOf ("Octave Tower"));
    // The tape's wow draws random numbers every sample: with it off, nothing else the pre-roll
    // did can show in the output.
    auto* age = p.getAPVTS().getParameter (ParamIds::age);
    age->setValueNotifyingHost (age->convertTo0to1 (0.0f));
    p.getEngine().setRandomSeed (7);
    TestUtil::HostPlayHead head; // playing at 120 BPM, the timeline at a position the test moves
    head.reportsTime = reportsTime;
    p.setPlayHead (&head);
    p.prepareToPlay (Cli::kDemoSampleRate, kBlock);
    juce::MidiBuffer midi;

    head.position = -preRoll;
    for (int done = 0; done < preRoll;)
    {
        const int n = std::min (kBlock, preRoll - done);
        juce::AudioBuffer<float> silence (2, n);
        silence.clear();
        p.processBlock (silence, midi);
        done += n;
        head.position += n;
    }

    const auto phrase = Cli::makeDemoPhrase();
    const int length = (int) (3.0 * Cli::kDemoSampleRate);
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    for (int start = 0; start < length; start += kBlock)
    {
        const int n = std::min (kBlock, length - start);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, phrase, ch, start, std::min (n, std::max (0, phrase.getNumSamples() - start)));
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
        head.position += n;
    }
    p.setPlayHead (nullptr);
    return out;
}

double residualDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double diff = 0.0, level = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = (double) a.getSample (ch, i) - b.getSample (ch, i);
            diff += d * d;
            level += (double) a.getSample (ch, i) * a.getSample (ch, i);
        }
    return 10.0 * std::log10 (std::max (diff, 1e-30) / std::max (level, 1e-30));
}
} // namespace

TEST (Timeline, PitchedEchoesFollowTheHostsTimelineNotWhenProcessingBegan)
{
    // Pre-rolls that are not whole hops of the shifter's frames.
    const auto fromTheStart = render (0, true);
    for (const int preRoll : { 100, 24100, 48000 + 333 })
        EXPECT_LT (residualDb (render (preRoll, true), fromTheStart), -100.0) << preRoll << " samples of pre-roll";

    // Without the timeline the frames fall where processing began, and the echoes differ.
    EXPECT_GT (residualDb (render (24100, false), render (0, false)), -60.0);
}
