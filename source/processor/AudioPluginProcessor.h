// The object the host creates: buses, the parameter tree, the engine, the host tempo and the
// two message-thread notifications. Its own work is small: bind the engine to the parameters,
// prepare and reset it, read the tempo each block and hand the block over.
#pragma once

#include "../engine/AudioEngine.h"
#include "VellarinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vellarin
{

class AudioPluginProcessor : public juce::AudioProcessor, public VellarinProcessor
{
public:
    AudioPluginProcessor();
    ~AudioPluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

    // juce::AudioProcessor
    const juce::String getName() const override { return "Vellarin FX"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // VellarinProcessor
    juce::AudioProcessorValueTreeState& getAPVTS() override { return apvts; }
    PhysicsHost& getPhysicsHost() override { return engine; }
    CaptureSink& getCaptureSink() override { return engine; }
    void loadPreset (int index) override;
    double getCurrentHostBpm() const override { return engine.getHostBpm(); }
    bool peekOutputPeaks (float& left, float& right) override;

    AudioEngine& getEngine() noexcept { return engine; }

private:
    /** Posts callOnGeometryReloaded to the message thread; it does not run if this processor
        is gone by the time the message is delivered. */
    void postGeometryReloaded();

    /** The gravityDivision index now in the tree (halves away from zero, 0..15), or fallback. */
    int currentDivisionIndex (int fallback) const;

    AudioEngine engine;
    juce::AudioProcessorValueTreeState apvts;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioPluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginProcessor)
};

} // namespace Vellarin
