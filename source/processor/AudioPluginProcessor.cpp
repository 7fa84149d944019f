#include "AudioPluginProcessor.h"

#include "engine/core/ParamIds.h"
#include "engine/core/BpmSync.h"
#include "StandaloneMidiTap.h"

namespace Vellarin
{

AudioPluginProcessor::AudioPluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Params", makeParameterLayout())
{
    engine.bindParameters ([this] (const char* id) { return apvts.getRawParameterValue (id); });
    loadPreset (0);
    startProgramPolling();
}

AudioPluginProcessor::~AudioPluginProcessor()
{
    // A host may destroy the processor on a thread of its own. The wait is bounded: a host whose
    // message loop is waiting for this thread gets its teardown back a moment later, not a hang.
    constexpr int kMessageThreadWaitMs = 500;
    teardownPause = std::make_unique<MessageThreadPause> (kMessageThreadWaitMs);
    life->end();
    stopTimer();
}

bool AudioPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    const bool monoOrStereo = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    return monoOrStereo && in == out;
}

void AudioPluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    setLatencySamples (0);
}

void AudioPluginProcessor::releaseResources()
{
    engine.release();
}

void AudioPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                engine.setHostBpm (*bpm);
            if (const auto samples = position->getTimeInSamples())
                engine.setTimelinePosition (*samples);
            // The transport stopping ends the notes it left sounding.
            const bool playing = position->getIsPlaying();
            if (wasPlaying && ! playing)
                engine.getMidiOut().requestAllOff();
            wasPlaying = playing;
        }

    engine.processAudio (buffer);

    // Nothing comes in by MIDI; what goes out is the collisions, at their own samples.
    midi.clear();
    engine.getMidiOut().render (midi);
    passToStandaloneDevice (midi, buffer.getNumSamples());
}

void AudioPluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
    midi.clear();
    engine.getMidiOut().allOff (midi, 0);
    passToStandaloneDevice (midi, buffer.getNumSamples());
}

void AudioPluginProcessor::passToStandaloneDevice (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    // The Standalone's JACK device writes them to its MIDI port in this same cycle.
    if (wrapperType == wrapperType_Standalone)
        StandaloneMidiTap::instance().append (midi, numSamples);
}

bool AudioPluginProcessor::takeOutputPeaks (float& left, float& right)
{
    engine.takeOutputPeaks (left, right);
    return true;
}

int AudioPluginProcessor::currentDivisionIndex (int fallback) const
{
    if (const auto* v = apvts.getRawParameterValue (ParamIds::gravityDivision))
        return EngineParams::roundedIndex (v->load(), BpmSync::kNumDivisions);
    return fallback;
}

void AudioPluginProcessor::postGeometryReloaded()
{
    juce::MessageManager::callAsync ([this, token = life] { token->runIfAlive ([this] { callOnGeometryReloaded(); }); });
}

} // namespace Vellarin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vellarin::AudioPluginProcessor();
}
