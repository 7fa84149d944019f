#include "AudioPluginProcessor.h"

#include "../engine/ParamIds.h"
#include "../engine/BpmSync.h"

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
    stopTimer();
    const juce::ScopedLock waitForCallback (programCallbackLock);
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
    engine.setRealtime (! isNonRealtime());
    setLatencySamples (0);
}

void AudioPluginProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    engine.setRealtime (! isNonRealtime);
}

void AudioPluginProcessor::releaseResources()
{
    engine.release();
}

void AudioPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                engine.setHostBpm (*bpm);

    engine.processAudio (buffer, nullptr);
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
    juce::WeakReference<AudioPluginProcessor> weakThis (this);
    juce::MessageManager::callAsync ([weakThis]
                                     {
                                         if (auto* p = weakThis.get())
                                             p->callOnGeometryReloaded();
                                     });
}

} // namespace Vellarin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vellarin::AudioPluginProcessor();
}
