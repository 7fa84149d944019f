// Small helpers shared by the tests.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace juce
{
// The Linux message loop's own dispatch step (not in a public header); lets a test deliver
// posted messages without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace Vellarin::TestUtil
{

/** Makes a folder and any missing parents, and returns it. Tests run as parallel processes that
    share parents under the build tree; juce::File::createDirectory gives up on the child when
    another process made the parent a moment earlier, so this takes the kind that does not. */
inline juce::File makeFolder (const juce::File& dir)
{
    std::error_code ignored;
    std::filesystem::create_directories (dir.getFullPathName().toStdString(), ignored);
    return dir;
}

/** The entry of a list (factory presets, canvas designs) named exactly name. Throws when there is
    none, so a test that names a renamed entry fails instead of reading past the list. */
template <typename List>
const auto& named (const List& list, const juce::String& name)
{
    const auto it = std::find_if (std::begin (list), std::end (list), [&] (const auto& e) { return e.name == name; });
    if (it == std::end (list))
        throw std::runtime_error ("nothing named " + name.toStdString());
    return *it;
}

/** Delivers every message posted so far on this (the message) thread. */
inline void deliverPostedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** A host's transport as a test sets it: a tempo, playing or stopped, and a timeline position
    when it reports one. */
struct HostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (reportsTime)
            info.setTimeInSamples (position);
        return info;
    }

    double bpm = 120.0;
    bool playing = true;
    bool reportsTime = false;
    juce::int64 position = 0;
};

/** A deterministic noise burst followed by silence, the same on every channel. */
inline juce::AudioBuffer<float> noiseBlock (int channels, int samples, float level, int seed = 1)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (seed);
    for (int i = 0; i < samples; ++i)
    {
        const float v = level * (r.nextFloat() * 2.0f - 1.0f);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, v);
    }
    return b;
}

/** True when every sample is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

/** A processor that is nothing but a parameter tree, for code that only needs one. */
class ParamsOnlyProcessor : public juce::AudioProcessor
{
public:
    explicit ParamsOnlyProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "Params", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Params"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

/** The processor's saved state as one line of XML text (empty if it is not XML-in-binary). */
inline juce::String stateXml (juce::AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

/** Restores a state given as XML text, wrapped in the binary container as a host passes it. */
inline void setStateXml (juce::AudioProcessor& p, const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

} // namespace Vellarin::TestUtil
