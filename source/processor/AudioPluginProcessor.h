// The object the host creates: buses, the parameter tree, the engine, the host tempo and the
// two message-thread notifications. Its own work is small: bind the engine to the parameters,
// prepare and reset it, read the tempo each block and hand the block over.
#pragma once

#include "engine/AudioEngine.h"
#include "LifeToken.h"
#include "MessageThreadPause.h"
#include "VellarinProcessor.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace Vellarin
{

class AudioPluginProcessor : public juce::AudioProcessor, public VellarinProcessor, private juce::Timer
{
public:
    AudioPluginProcessor();
    ~AudioPluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

    // juce::AudioProcessor
    const juce::String getName() const override { return "Vellarin FX"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; } // every collision as a note
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    // The factory presets, offered in the host's own preset menu.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // VellarinProcessor
    juce::AudioProcessorValueTreeState& getAPVTS() override { return apvts; }
    PhysicsHost& getPhysicsHost() override { return engine; }
    CaptureSink& getCaptureSink() override { return engine; }
    void loadPreset (int index) override;
    double getCurrentHostBpm() const override { return engine.getHostBpm(); }
    bool takeOutputPeaks (float& left, float& right) override;

    AudioEngine& getEngine() noexcept { return engine; }

private:
    /** Posts callOnGeometryReloaded to the message thread; it does not run if this processor
        is gone by the time the message is delivered, whichever thread destroyed it. */
    void postGeometryReloaded();

    /** In the Standalone, hands the block's MIDI to its JACK device (StandaloneMidiTap). */
    void passToStandaloneDevice (const juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Applies a program the host asked for on another thread; runs on the message thread. */
    void timerCallback() override;

    /** Starts the timer that applies programs asked for off the message thread. */
    void startProgramPolling();

    /** The gravityDivision index now in the tree (halves away from zero, 0..15), or fallback. */
    int currentDivisionIndex (int fallback) const;

    // Declared first, so destroyed last: off the message thread, the destructor parks the
    // message thread here until every other member (the parameter tree's timer among them) is
    // gone, so no timer callback can be running on a dead object.
    std::unique_ptr<MessageThreadPause> teardownPause;

    AudioEngine engine;
    juce::AudioProcessorValueTreeState apvts;
    bool wasPlaying = false; // audio thread: the transport as the last block saw it

    // The factory preset last applied, as the host's program. A host that sends the same
    // program again (as some do after restoring a project) does not overwrite the project.
    std::atomic<int> currentProgram { 0 };
    // A program asked for off the message thread, waiting for the timer; -1 when none.
    std::atomic<int> pendingProgram { -1 };
    // Held by every call this processor posts to the message thread; ended in the destructor.
    std::shared_ptr<LifeToken> life = LifeToken::create();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginProcessor)
};

} // namespace Vellarin
