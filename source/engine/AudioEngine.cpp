#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
float dbToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

int rampSamples (double seconds, double fs) noexcept
{
    return (int) std::floor (seconds * fs);
}

/** Treats anything non-finite from the host as silence, before any filter or envelope sees it. */
void zeroNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (d[i]))
                d[i] = 0.0f;
    }
}
} // namespace

void AudioEngine::WorkBuffers::allocate (int length)
{
    for (auto* block : { &wetL, &wetR, &fbL, &fbR, &fbCount, &count, &delayMod })
        block->calloc ((size_t) length);
    sustaining.calloc ((size_t) length);

    for (auto* b : { &dryCopy, &conditioned })
    {
        b->setSize (2, length);
        b->clear();
    }
}

AudioEngine::AudioEngine()
{
    for (auto& a : effectiveAngles)
        a.store (0.5f);
    blockAngles.fill (0.5f);
}

void AudioEngine::bindParameters (const std::function<std::atomic<float>* (const char* id)>& lookup)
{
    params.bind (lookup);
}

void AudioEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    const double fs = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sampleRate.store (fs, std::memory_order_relaxed);

    history.prepare (fs);

    controls.wetMix.setLengthSamples (rampSamples (0.030, fs));
    controls.feedback.setLengthSamples (rampSamples (0.030, fs));
    controls.inputGain.setLengthSamples (rampSamples (0.030, fs));
    controls.outputTrim.setLengthSamples (rampSamples (0.030, fs));
    controls.tone.setLengthSamples (rampSamples (0.050, fs));
    controls.age.setLengthSamples (rampSamples (0.080, fs));
    controls.diffusion.setLengthSamples (rampSamples (0.080, fs));
    controls.highCut.setLengthSamples (rampSamples (0.100, fs));
    controls.fbDamp.setLengthSamples (rampSamples (0.100, fs));
    controls.freezeGain.setLengthSamples (rampSamples (0.010, fs));

    effectiveGravity.store (1500.0f);

    workLength = std::max (maximumBlockSize, kMinWorkLength);
    work.allocate (workLength);

    inputAnalysis.prepare (fs);
    echoTaps.prepare (fs);
    delayPattern.prepare (fs, workLength);
    pitchVoices.prepare (fs, workLength, history.length());
    pitchVoices.provide (PitchVoices::voicesFor (geometry.published()));
    wetChain.prepare (fs, workLength);
    rest.prepare (history.length(), wetChain.freeze.getRingLength());

    reset();
}

void AudioEngine::publishGeometry (const Geometry& g)
{
    pitchVoices.provide (PitchVoices::voicesFor (g));
    geometry.publish (g);
}

void AudioEngine::setRandomSeed (juce::int64 seed) noexcept
{
    random.setSeed (seed);
    swayRandom.setSeed (seed ^ 0x5a5a5a5a5a5aLL);
    eventRandom.setSeed (seed ^ 0x3c3c3c3c3c3cLL);
}

void AudioEngine::reset() noexcept
{
    midiOut.reset();
    balls.killAll();
    balls.resetClock();
    echoTaps.reset();
    history.clear();
    sampleClock = 0;
    delayPattern.reset();
    inputAnalysis.reset();
    wetChain.reset();
    peaks.clear();
    rest.reset();
    resting = false;
    frozen = false;
    jumpControlsToTargets();
    controls.freezeGain.jumpTo (0.0f);

    if (pitchVoices.isReady())
        pitchVoices.reset();
}

void AudioEngine::release() noexcept
{
    reset();
}

float AudioEngine::inputGainTarget() const noexcept
{
    return dbToGain (params.get (EngineParams::inputGain));
}

float AudioEngine::toneTarget() const noexcept
{
    return params.clamped (EngineParams::tone);
}

float AudioEngine::highCutTarget() const noexcept
{
    return params.clamped (EngineParams::highCut);
}

void AudioEngine::setControlTargetsFromParameters() noexcept
{
    using P = EngineParams;
    controls.wetMix.setTarget (params.clamped (P::wetMix));
    controls.feedback.setTarget (params.clamped (P::feedback));
    controls.inputGain.setTarget (inputGainTarget());
    controls.outputTrim.setTarget (dbToGain (params.clamped (P::outputTrim)));
    controls.tone.setTarget (toneTarget());
    controls.age.setTarget (params.clamped (P::age));
    controls.diffusion.setTarget (params.clamped (P::diffusion));
    controls.highCut.setTarget (highCutTarget());
    controls.fbDamp.setTarget (params.clamped (P::fbDamp));
}

void AudioEngine::jumpControlsToTargets() noexcept
{
    setControlTargetsFromParameters();
    for (auto* c : { &controls.wetMix, &controls.feedback, &controls.inputGain, &controls.outputTrim,
                     &controls.tone, &controls.age, &controls.diffusion, &controls.highCut, &controls.fbDamp })
        c->jumpTo (c->getTarget());
}

float AudioEngine::launchSpeed() const noexcept
{
    using P = EngineParams;
    return params.isOn (P::gravitySync) ? 0.0f : params.get (P::launchSpeed);
}

void AudioEngine::launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                         int64_t onsetSample) noexcept
{
    const auto d = (size_t) std::clamp (dropperIndex, 0, Geometry::kNumDroppers - 1);
    balls.launch ((int) d, note, pitched, strength, onsetSample, geometry.working(), blockAngles[d],
                  params.get (EngineParams::ballRadius), launchSpeed());
}

void AudioEngine::launchAwaitingPitch (int dropperIndex, float strength, int64_t onsetSample, float aimNorm) noexcept
{
    const int slot = balls.launch (dropperIndex, 60, false, strength, onsetSample, geometry.working(), aimNorm,
                                   params.get (EngineParams::ballRadius), launchSpeed());
    balls.slots()[(size_t) slot].pitchPending = true;
}

void AudioEngine::pitchHeard (int64_t onsetSample, int note, bool pitched, int pitchDropper, float aimNorm) noexcept
{
    auto& pool = balls.slots();
    for (size_t i = 0; i < pool.size(); ++i)
    {
        auto& b = pool[i];
        if (! b.alive || ! b.pitchPending || balls.launchStamp ((int) i) != onsetSample)
            continue;
        b.note = note;
        b.pitched = pitched;
        b.pitchPending = false;
        if (pitchDropper >= 0 && pitchDropper != b.dropperIndex)
            balls.rehome ((int) i, geometry.working(), pitchDropper, aimNorm, params.get (EngineParams::ballRadius),
                          launchSpeed());
    }
}

void AudioEngine::sustainReleased (int64_t endClock) noexcept
{
    // In either mode: a sustained tap made in Delay mode must not ring on for seconds once
    // Trigger mode plays it.
    echoTaps.endSustained (endClock);
}

void AudioEngine::collisionFired (Ball& ball, int ballIndex, int lineIndex, int64_t stepSample, int hitOffset) noexcept
{
    const auto launchStamp = balls.launchStamp (ballIndex);

    // A ball that meets a line before its note's window is complete takes the note from what
    // has been heard so far: nothing reads a note that is not there yet.
    if (ball.pitchPending)
    {
        inputAnalysis.hearPitchEarly (launchStamp, stepSample, history, geometry.working(), *this);
        ball.pitchPending = false;
    }

    // Whether the input sounds, at the sample the step was taken.
    const auto offset = stepSample - sampleClock;
    tapContext.sustaining = offset >= 0 && offset < blockLength ? work.sustaining[(size_t) offset] != 0
                                                                : inputAnalysis.isSustaining();

    // Delay mode keeps making live taps too: they sound once Trigger mode renders them.
    const auto created = echoTaps.create (ball, launchStamp, geometry.working(), lineIndex, stepSample, hitOffset,
                                          tapContext);

    // The note the capture records is the note the host's MIDI output plays, at the same sample.
    const int velocity = std::clamp ((int) std::lround (created.gain * 100.0f), 1, 127);
    const int channel = geometry.working().props[(size_t) lineIndex].channel;
    if (capture.isArmed())
        capture.append ({ stepSample + hitOffset, created.note, velocity, channel });
    midiOut.queue (stepSample + hitOffset, channel, created.note, velocity,
                   (int64_t) std::llround (created.gateSeconds * sampleRate.load (std::memory_order_relaxed)));
}

float AudioEngine::getEffectiveDropperAngle (int dropperIndex) const
{
    if (dropperIndex < 0 || dropperIndex >= Geometry::kNumDroppers)
        return 0.5f;
    return effectiveAngles[(size_t) dropperIndex].load (std::memory_order_relaxed);
}

void AudioEngine::takeOutputPeaks (float& left, float& right) noexcept
{
    left = peaks.take (0);
    right = peaks.take (1);
}

void AudioEngine::processAudio (juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    midiOut.beginBlock (sampleClock, n);
    const int channels = std::min (2, buffer.getNumChannels());
    // Nothing to do, or nothing we are sized for: the block passes through untouched.
    if (channels < 1 || n < 1 || history.length() < 1 || n > workLength)
        return;

    lastMode = params.get (EngineParams::engineMode) > 0.5f ? Mode::delay : Mode::trigger;
    geometry.tryRefreshWorking(); // the published canvas, if its lock is free this instant
    const Geometry& g = geometry.working();
    aimDroppers (g, n);

    // A non-finite sample from the host becomes silence first: one NaN reaching a filter or
    // envelope state would otherwise silence detection and the history until the next reset.
    zeroNonFinite (buffer, channels, n);
    if (mayRest (buffer, channels, n))
    {
        restBlock (buffer, channels, n);
        return;
    }
    resting = false;

    takeInput (buffer, channels, n);
    const float gravity = runTimeline (g, n);
    const auto echoes = beginEchoes (g, n);
    if (lastMode == Mode::trigger)
        renderLiveTaps (echoes);
    else
        renderPattern (g, echoes);

    WetBlock wet;
    wet.length = n;
    wet.channels = channels;
    wet.delayMode = lastMode == Mode::delay;
    wet.wetNorm = wet.delayMode ? 1.0f : echoes.dropperNorm; // the pattern's renders are scaled already
    wet.wetL = echoes.out.wetL;
    wet.wetR = echoes.out.wetR;
    wet.dryL = work.dryCopy.getReadPointer (0);
    wet.dryR = work.dryCopy.getReadPointer (1);
    wet.duckAmount = params.get (EngineParams::duckAmount);
    wet.duckReleaseMs = params.get (EngineParams::duckRelease);
    wet.freezeAmount = params.get (EngineParams::freeze);
    wet.gravity = gravity;
    const bool outputQuiet = wetChain.process (wet, controls, buffer, peaks);

    rest.afterBlock (n, history.isQuiet (sampleClock, n, RestGate::kQuiet), outputQuiet);
    sampleClock += n; // also the history's write position
}

void AudioEngine::aimDroppers (const Geometry& g, int n) noexcept
{
    inputAnalysis.computeAim (g, params, hostBpm.load(), n, swayRandom, blockAngles);
    for (size_t d = 0; d < blockAngles.size(); ++d)
        effectiveAngles[d].store (blockAngles[d], std::memory_order_relaxed);
}

void AudioEngine::takeInput (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    controls.inputGain.setTarget (inputGainTarget());
    for (int ch = 0; ch < 2; ++ch)
        work.dryCopy.copyFrom (ch, 0, buffer, std::min (ch, channels - 1), 0, n);

    controls.tone.setTarget (toneTarget());
    controls.highCut.setTarget (highCutTarget());
    auto* condL = work.conditioned.getWritePointer (0);
    auto* condR = work.conditioned.getWritePointer (1);
    inputAnalysis.condition (work.dryCopy.getReadPointer (0), work.dryCopy.getReadPointer (1), condL, condR, n,
                             controls.inputGain, controls.tone, controls.highCut);
    history.write (sampleClock, condL, condR, n);
}

TapContext AudioEngine::tapContextNow() const noexcept
{
    using P = EngineParams;
    TapContext c;
    c.historyLength = history.length();
    c.noteLength = params.get (P::noteLength);
    c.gravitySync = params.isOn (P::gravitySync);
    c.hostBpm = hostBpm.load();
    c.readAhead = TapeAge::peakOffset (sampleRate.load (std::memory_order_relaxed));
    c.sustaining = inputAnalysis.isSustaining();
    c.panZones = params.isOn (P::panZones);
    c.panZoneL = params.get (P::panZoneL);
    c.panZoneR = params.get (P::panZoneR);
    c.scaleEnabled = params.isOn (P::scaleEnabled);
    c.scaleRoot = params.choice (P::scaleRoot);
    c.scaleType = params.choice (P::scaleType);
    return c;
}

float AudioEngine::runTimeline (const Geometry& g, int n) noexcept
{
    frozen = params.isOn (EngineParams::freeze); // Freeze also stops the physics
    blockLength = n;
    tapContext = tapContextNow();
    const auto physics = computeBlockPhysics (params, g, hostBpm.load(), divAnchor.load());
    effectiveGravity.store (physics.gravity, std::memory_order_relaxed);
    balls.beginBlock (g, physics, BallPool::readSettings (params, frozen, (float) delayPattern.lengthSeconds()),
                      sampleRate.load (std::memory_order_relaxed), eventRandom, *this);

    // Onsets are found on the raw input (before gain and filters).
    inputAnalysis.detectOnsets (work.dryCopy.getReadPointer (0), work.dryCopy.getReadPointer (1), n, sampleClock,
                                history, g, params, eventRandom, *this, work.sustaining.get());
    balls.advanceTo (sampleClock + n - 1);
    inputAnalysis.updateSustain();
    sustainVis.store (inputAnalysis.getSustainIndicator(), std::memory_order_relaxed);
    balls.publishDisplay();
    return physics.gravity;
}

AudioEngine::EchoBlock AudioEngine::beginEchoes (const Geometry& g, int n) noexcept
{
    setControlTargetsFromParameters();
    float* const ageOffsets = work.delayMod.get();
    wetChain.tapeAge.process (ageOffsets, n, controls.age, random);

    EchoBlock b;
    int enabledDroppers = 0;
    for (const auto& d : g.droppers)
        enabledDroppers += d.enabled ? 1 : 0;
    b.dropperNorm = enabledDroppers >= 2 ? 1.0f / std::sqrt ((float) enabledDroppers) : 1.0f;

    // The feedback of each sample goes into the history the taps read, so a tap that reads close
    // behind the write position must hear the feedback of the samples just before it. Both modes
    // render in spans no tap reads into, each followed by its feedback: the same as sample by
    // sample. (Even with the feedback at 0 its filters may still be ringing out into the history.)
    float maxOffset = 0.0f;
    for (int j = 0; j < n; ++j)
        maxOffset = std::max (maxOffset, std::abs (ageOffsets[j]));
    b.readMargin = EchoTaps::kFeedbackMargin + maxOffset;
    b.span = { sampleClock, n, maxOffset > 0.0f ? ageOffsets : nullptr }; // still tape reads whole samples
    b.out = { work.wetL.get(), work.wetR.get(), work.fbL.get(), work.fbR.get(), work.count.get(), work.fbCount.get() };
    return b;
}

void AudioEngine::renderLiveTaps (const EchoBlock& block) noexcept
{
    const int n = block.span.length;
    pitchVoices.idle (sampleClock, n);
    for (int off = 0; off < n;)
    {
        const int len = echoTaps.feedbackSafeSpan (sampleClock + off, n - off, block.readMargin);
        const auto out = block.out.from (off);
        echoTaps.render (history, block.span.part (off, len), out);
        echoTaps.normalise (out.wetL, out.wetR, out.tapCount, len);
        wetChain.feedback.processTriggerBlock (out.sendL, out.sendR, out.sendCount, len, controls.feedback,
                                               controls.fbDamp, history, sampleClock + off);
        off += len;
        // The next span's transposing taps may read the levels up to here.
        history.updateLevels (sampleClock + off);
    }
}

void AudioEngine::renderPattern (const Geometry& g, const EchoBlock& block) noexcept
{
    const int n = block.span.length;
    // The live taps wait for Trigger mode; those that have ended by now never will sound.
    echoTaps.retireEnded (sampleClock);

    delayPattern.update (g, params, patternContext(), n);
    if (timelineKnown)
        pitchVoices.setTimelineOrigin (sampleClock - timelinePosition);
    pitchVoices.process (delayPattern.current(), history, sampleClock, n);

    float unshiftedGain = 0.0f;
    for (const auto& tap : delayPattern.current())
        unshiftedGain += FeedbackPath::unshiftedTapGain (tap.gainL, tap.gainR, tap.semitones);
    const float dropperNorm = block.dropperNorm;
    const float fbNorm = FeedbackPath::loopGainNorm (unshiftedGain, controls.feedback.getCurrent(), dropperNorm);
    wetChain.feedback.beginDelayBlock (n, controls.fbDamp, fbNorm);

    for (int off = 0; off < n;)
    {
        const int len = delayPattern.feedbackSafeSpan (pitchVoices, n - off, block.readMargin);
        const auto out = block.out.from (off);
        delayPattern.render (history, pitchVoices, block.span.part (off, len), out);
        for (int j = 0; j < len; ++j)
        {
            out.wetL[j] *= dropperNorm;
            out.wetR[j] *= dropperNorm;
        }
        wetChain.feedback.processDelayBlock (out.sendL, out.sendR, dropperNorm, len, controls.feedback, history,
                                             sampleClock + off);
        off += len;
    }
    // Kept up here too: taps made in this mode may sound once Trigger mode is back.
    history.updateLevels (sampleClock + n);
}

PatternContext AudioEngine::patternContext() const noexcept
{
    return { sampleRate.load (std::memory_order_relaxed), history.length(), hostBpm.load(), divAnchor.load() };
}

bool AudioEngine::mayRest (const juce::AudioBuffer<float>& buffer, int channels, int n) const noexcept
{
    return restAllowed && rest.settled() && ! params.isOn (EngineParams::freeze)
           && controls.freezeGain.getCurrent() <= 0.0f && echoTaps.activeCount() == 0 && balls.aliveCount() == 0
           && ! inputAnalysis.isSustaining()
           && RestGate::allQuiet (buffer, channels, n, RestGate::kQuiet / std::max (inputGainTarget(), 1.0f)); // quiet after the input gain too
}

void AudioEngine::restBlock (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    // The controls sit where they would have arrived; the tape age's wow keeps drawing its
    // random numbers; the pattern regenerates and crossfades as it would; the pitch voices'
    // rings and Freeze's recording take this block's silence; the clocks move on.
    resting = true;
    jumpControlsToTargets();
    wetChain.tapeAge.process (work.delayMod.get(), n, controls.age, random);
    if (lastMode == Mode::delay)
    {
        delayPattern.update (geometry.working(), params, patternContext(), n);
        delayPattern.skip (n);
        if (timelineKnown)
            pitchVoices.setTimelineOrigin (sampleClock - timelinePosition);
        pitchVoices.rest (sampleClock, n);
    }
    else
        pitchVoices.idle (sampleClock, n);
    wetChain.freeze.skip (n);
    balls.advanceTo (sampleClock + n - 1);
    history.skipLevels (sampleClock + n);

    for (int ch = 0; ch < channels; ++ch)
        buffer.clear (ch, 0, n);
    sampleClock += n;
}

} // namespace Vellarin
