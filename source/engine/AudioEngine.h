// The real-time engine: owns every piece of audio-thread state and fixes the order of the work
// inside one block. Each stage (geometry exchange, input analysis, physics, echo taps, delay
// pattern, pitch voices, wet chain) lives in its own file; this class is the lifecycle around
// them: construction, parameter binding, prepare, reset and the block loop.
//
// Inside a block, the onset detector walks the samples and raises its events (launches, heard
// pitches, releases) at their own samples; before each, the physics catches up to that sample.
// Everything a collision makes therefore happens at the same sample, in the same order, whatever
// the host's block size.
//
// Threads: prepare, reset and bindParameters run on the host's thread while audio is stopped;
// processAudio runs on the audio thread and never allocates, locks (beyond one try-lock) or
// waits; the PhysicsHost and CaptureSink calls come from the message thread.
//
// Units: samples and the engine sample clock (int64, samples since the last reset, also the
// input-history write position); seconds where a parameter says so; canvas pixels for geometry.
#pragma once

#include "engine/core/CaptureLog.h"
#include "engine/echoes/DelayPattern.h"
#include "engine/core/EchoSpan.h"
#include "engine/echoes/EchoTaps.h"
#include "engine/core/EngineControls.h"
#include "engine/core/EngineParams.h"
#include "engine/core/EngineRandom.h"
#include "engine/core/Geometry.h"
#include "engine/core/GeometryExchange.h"
#include "engine/input/InputAnalysis.h"
#include "engine/input/InputHistory.h"
#include "engine/core/MidiNoteOut.h"
#include "engine/physics/Physics.h"
#include "engine/pitch/PitchVoices.h"
#include "engine/core/RestGate.h"
#include "engine/echoes/ScaleSnap.h"
#include "engine/wet/WetChain.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

namespace Vellarin
{

class AudioEngine : public PhysicsHost, public CaptureSink, private BallLauncher, private CollisionListener
{
public:
    enum class Mode
    {
        trigger,
        delay
    };

    static constexpr int kMinWorkLength = 8192;

    AudioEngine();

    /** Binds the 39 parameter slots; lookup returns the live value of an ID, or null. */
    void bindParameters (const std::function<std::atomic<float>* (const char* id)>& lookup);

    /** Sizes everything for this sample rate and largest block, then resets. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the running state (balls, taps, history, filters, clock). */
    void reset() noexcept;

    /** The host has stopped playing: resets. */
    void release() noexcept;

    /** Processes one block in place: the host's input in, the plug-in's output out. */
    void processAudio (juce::AudioBuffer<float>& buffer) noexcept;

    void setHostBpm (double bpm) noexcept { hostBpm.store (bpm); }
    /** The host timeline's position, in samples, at the next block's first sample (audio thread,
        before processAudio). The pitch voices' frames fall on it; without one they fall on the
        engine's own clock. */
    void setTimelinePosition (int64_t samples) noexcept { timelinePosition = samples; timelineKnown = true; }

    /** Every fired collision as a MIDI note; the processor writes each block's notes after
        processAudio (audio thread). */
    MidiNoteOut& getMidiOut() noexcept { return midiOut; }
    void setDivAnchor (int divisionIndex) noexcept { divAnchor.store (juce::jlimit (0, 15, divisionIndex)); }

    /** Launches one ball from dropper d with this block's aim, as an onset does (audio thread). */
    void launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                int64_t onsetSample) noexcept override;

    /** Gravity the physics used in the last block, px/s^2, at least 1. */
    float getEffectiveGravity() const noexcept { return effectiveGravity.load (std::memory_order_relaxed); }

    /** Exchanges both output peaks with 0 and returns the old values. */
    void takeOutputPeaks (float& left, float& right) noexcept;

    // What tests and the lifecycle need to see.
    bool isPrepared() const noexcept { return history.length() > 0; }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getWorkLength() const noexcept { return workLength; }
    int64_t getSampleClock() const noexcept { return sampleClock; }
    Mode getLastMode() const noexcept { return lastMode; }
    const Geometry& getWorkingGeometry() const noexcept { return geometry.working(); }
    const InputHistory& getHistory() const noexcept { return history; }
    const BallPool& getBallPool() const noexcept { return balls; }
    const DelayPattern& getDelayPattern() const noexcept { return delayPattern; }
    const PitchVoices& getPitchVoices() const noexcept { return pitchVoices; }
    PitchVoices& getPitchVoices() noexcept { return pitchVoices; }

    GeometryExchange& getGeometryExchange() noexcept { return geometry; }
    void setRandomSeed (juce::int64 seed) noexcept;

    /** Whether a silent block may skip the work once nothing can sound (on unless a test
        compares against the engine that never rests). Message side, before processing. */
    void setRestAllowed (bool allowed) noexcept { restAllowed = allowed; }

    /** Whether the last block was skipped as silence. */
    bool isResting() const noexcept { return resting; }

    /** A uniform draw in [0, 0.9999999] from the engine's one random generator. */
    float nextUniform() noexcept { return random.nextUniform(); }

    /** The engine's smoothed continuous controls. */
    const EngineControls& getControls() const noexcept { return controls; }

    // PhysicsHost
    Geometry getGeometrySnapshot() const override { return geometry.published(); }
    /** Provides the pitch voices' memory for the canvas first, so it is there when the audio
        thread takes the canvas. */
    void publishGeometry (const Geometry& g) override;
    void snapshotBalls (BallSnapshotArray& out, int& aliveCount) const override { balls.snapshot (out, aliveCount); }
    float getEffectiveDropperAngle (int dropperIndex) const override;
    float getBallRadius() const override { return params.get (EngineParams::ballRadius); }
    bool isLfoEnabled() const override { return params.isOn (EngineParams::lfoEnabled); }
    float getBaseLaunchAngle() const override { return params.get (EngineParams::launchAngle); }
    float getSustainVis() const override { return sustainVis.load (std::memory_order_relaxed); }
    double getHostBpm() const override { return hostBpm.load(); }
    int getDivAnchor() const override { return divAnchor.load(); }

    // CaptureSink
    void setCaptureArmed (bool shouldBeArmed) override { capture.setArmed (shouldBeArmed); }
    bool isCaptureArmed() const override { return capture.isArmed(); }
    int drainCapture (std::vector<CapturedEvent>& out) override { return capture.drain (out); }
    double getCaptureSampleRate() const override { return sampleRate.load (std::memory_order_relaxed); }

private:
    /** Scratch arrays sized in prepare; a block may use the first n samples of each. */
    struct WorkBuffers
    {
        juce::HeapBlock<float> wetL, wetR, fbL, fbR, fbCount, count, delayMod;
        juce::HeapBlock<uint8_t> sustaining; // per sample: the input sounds
        juce::AudioBuffer<float> dryCopy, conditioned;

        void allocate (int length);
    };

    /** What the echo stages of one block share, built once (beginEchoes). */
    struct EchoBlock
    {
        EchoSpan span;              // the whole block, with the tape's offsets
        EchoOutputs out;            // the work arrays the echoes and their sends go to
        double readMargin = 0.0;    // how close behind the write position a read may come
        float dropperNorm = 1.0f;   // 1 / sqrt (droppers) when two or more drop
    };

    // The stages of one block, in the order processAudio calls them.
    /** Each dropper's aim for the block (launches read the sway at their own sample). */
    void aimDroppers (const Geometry& g, int n) noexcept;
    /** The input kept as the dry copy, conditioned and written into the history. */
    void takeInput (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;
    /** The block's timeline: onsets launch balls at their own samples, their notes arrive once
        heard, and the physics steps in between, so collisions (and the taps and notes they make)
        fall on the same samples at any block size. Returns the gravity the physics used. */
    float runTimeline (const Geometry& g, int n) noexcept;
    /** The tape's motion for the block, and the context the echo stages share. */
    EchoBlock beginEchoes (const Geometry& g, int n) noexcept;
    /** Trigger mode: the live taps, span by span, each span's feedback into the history. */
    void renderLiveTaps (const EchoBlock& block) noexcept;
    /** Delay mode: the pattern and its pitch voices, span by span, with their feedback. */
    void renderPattern (const Geometry& g, const EchoBlock& block) noexcept;

    TapContext tapContextNow() const noexcept;

    void collisionFired (Ball& ball, int ballIndex, int lineIndex, int64_t stepSample,
                         int hitOffset) noexcept override;

    // BallLauncher: the onset events, in the order of time.
    void launchAwaitingPitch (int dropperIndex, float strength, int64_t onsetSample, float aimNorm) noexcept override;
    void pitchHeard (int64_t onsetSample, int note, bool pitched, int pitchDropper, float aimNorm) noexcept override;
    void advanceTo (int64_t clock) noexcept override { balls.advanceTo (clock); }
    void sustainReleased (int64_t endClock) noexcept override;
    float launchSpeed() const noexcept;

    float inputGainTarget() const noexcept;
    float toneTarget() const noexcept;
    float highCutTarget() const noexcept;
    void setControlTargetsFromParameters() noexcept;
    void jumpControlsToTargets() noexcept;

    /** What a Delay pattern is built from besides the geometry and the parameters, now. */
    PatternContext patternContext() const noexcept;

    /** Whether this block of input (already free of non-finite samples) may be skipped. */
    bool mayRest (const juce::AudioBuffer<float>& buffer, int channels, int n) const noexcept;

    /** A skipped block: silence out, and only what later blocks depend on moves on. */
    void restBlock (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;

    EngineParams params;
    GeometryExchange geometry;
    BallPool balls;
    CaptureLog capture;
    MidiNoteOut midiOut;
    InputHistory history;
    InputAnalysis inputAnalysis;
    EchoTaps echoTaps;
    DelayPattern delayPattern;
    PitchVoices pitchVoices;
    WetChain wetChain;
    EngineControls controls;
    WorkBuffers work;
    TapContext tapContext;
    OutputPeaks peaks;

    // Three generators, each drawn from in the order of time whatever the block size: the wow
    // jitter (every sample), the aim sway (every wrap), and the onsets' dropper choice with the
    // collisions' probabilities (every event).
    EngineRandom random, swayRandom, eventRandom;
    // Read by the message thread (the capture's time unit) while a host may be preparing on
    // another: atomic, so a reader sees the old rate or the new one, never a torn value.
    std::atomic<double> sampleRate { 44100.0 };
    int workLength = 0;
    int64_t sampleClock = 0;
    Mode lastMode = Mode::delay;
    bool frozen = false;
    RestGate rest;
    bool restAllowed = true, resting = false;
    int blockLength = 0; // samples in the block being processed

    std::atomic<double> hostBpm { 120.0 };
    std::atomic<int> divAnchor { 6 };
    int64_t timelinePosition = 0; // audio thread
    bool timelineKnown = false;
    std::atomic<float> sustainVis { 0.0f };
    std::atomic<float> effectiveGravity { 1500.0f };
    std::array<std::atomic<float>, Geometry::kNumDroppers> effectiveAngles;
    std::array<float, Geometry::kNumDroppers> blockAngles {};
};

} // namespace Vellarin
