#include "AudioEngine.h"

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

/** The wet at its ducked, mixed level into out and the dry at its level into dryOut. */
void mixChannel (const float* __restrict wet, const float* __restrict dry, const float* __restrict duck,
                 const float* __restrict wetLevel, const float* __restrict dryLevel, float modeNorm, int n,
                 float* __restrict out, float* __restrict dryOut) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        out[j] = duck[j] * wetLevel[j] * modeNorm * wet[j];
        dryOut[j] = dryLevel[j] * dry[j];
    }
}

bool isQuiet (const juce::AudioBuffer<float>& buffer, int channels, int n, float level = RestGate::kQuiet) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        if (! RestGate::quiet (buffer.getReadPointer (ch), n, level))
            return false;
    return true;
}
} // namespace

void AudioEngine::WorkBuffers::allocate (int length)
{
    for (auto* block : { &dryLevel, &wetLevel, &wetL, &wetR, &fbL, &fbR, &fbCount, &count,
                         &delayMod, &freezeGain, &duckGain })
        block->calloc ((size_t) length);
    sustaining.calloc ((size_t) length);

    for (auto* b : { &dryCopy, &dryMix, &conditioned })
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
    return std::clamp (params.get (EngineParams::tone), 0.0f, 1.0f);
}

float AudioEngine::highCutTarget() const noexcept
{
    return std::clamp (params.get (EngineParams::highCut), 200.0f, 20000.0f);
}

void AudioEngine::setControlTargetsFromParameters() noexcept
{
    using P = EngineParams;
    controls.wetMix.setTarget (std::clamp (params.get (P::wetMix), 0.0f, 1.0f));
    controls.feedback.setTarget (std::clamp (params.get (P::feedback), 0.0f, 0.95f));
    controls.inputGain.setTarget (inputGainTarget());
    controls.outputTrim.setTarget (dbToGain (std::clamp (params.get (P::outputTrim), -12.0f, 12.0f)));
    controls.tone.setTarget (toneTarget());
    controls.age.setTarget (std::clamp (params.get (P::age), 0.0f, 1.0f));
    controls.diffusion.setTarget (std::clamp (params.get (P::diffusion), 0.0f, 1.0f));
    controls.highCut.setTarget (highCutTarget());
    controls.fbDamp.setTarget (std::clamp (params.get (P::fbDamp), 200.0f, 20000.0f));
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

void AudioEngine::processAudio (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>*) noexcept
{
    using P = EngineParams;

    // 1. Denormals flushed for the call.
    const juce::ScopedNoDenormals noDenormals;

    // 2. Nothing to do, or nothing we are sized for: pass the block through untouched.
    const int n = buffer.getNumSamples();
    midiOut.beginBlock (sampleClock, n);
    const int channels = std::min (2, buffer.getNumChannels());
    if (channels < 1 || n < 1 || history.length() < 1 || n > workLength)
        return;

    // 3. Engine mode.
    lastMode = params.get (P::engineMode) > 0.5f ? Mode::delay : Mode::trigger;

    // 4. The published geometry, if its lock is free this instant.
    geometry.tryRefreshWorking();
    const Geometry& g = geometry.working();

    // 5. Aim of each dropper for the block (launches read the sway at their own sample).
    inputAnalysis.computeAim (g, params, hostBpm.load(), n, swayRandom, blockAngles);
    for (size_t d = 0; d < blockAngles.size(); ++d)
        effectiveAngles[d].store (blockAngles[d], std::memory_order_relaxed);

    // 6. Input gain target; the unprocessed input kept as the dry copy. A non-finite sample
    //    from the host becomes silence first: one NaN reaching a filter or envelope state
    //    would otherwise silence detection and the history until the next reset.
    zeroNonFinite (buffer, channels, n);
    if (mayRest (buffer, channels, n))
    {
        restBlock (buffer, channels, n);
        return;
    }
    resting = false;

    controls.inputGain.setTarget (inputGainTarget());
    for (int ch = 0; ch < 2; ++ch)
        work.dryCopy.copyFrom (ch, 0, buffer, std::min (ch, channels - 1), 0, n);

    // 7. Conditioning into the history.
    controls.tone.setTarget (toneTarget());
    controls.highCut.setTarget (highCutTarget());
    auto* condL = work.conditioned.getWritePointer (0);
    auto* condR = work.conditioned.getWritePointer (1);
    inputAnalysis.condition (work.dryCopy.getReadPointer (0), work.dryCopy.getReadPointer (1),
                             condL, condR, n, controls.inputGain, controls.tone, controls.highCut);
    history.write (sampleClock, condL, condR, n);

    // 8. Freeze also stops the physics.
    frozen = params.isOn (P::freeze);

    // 9-11. The block's timeline: onsets on the raw input (before gain and filters) launch
    //       balls at their own samples, their notes arrive once heard, and the physics takes its
    //       fixed steps in between, so collisions and echoes fall on the same samples at any
    //       block size.
    blockLength = n;
    tapContext.historyLength = history.length();
    tapContext.noteLength = params.get (P::noteLength);
    tapContext.gravitySync = params.isOn (P::gravitySync);
    tapContext.hostBpm = hostBpm.load();
    tapContext.readAhead = TapeAge::peakOffset (sampleRate.load (std::memory_order_relaxed));
    tapContext.sustaining = inputAnalysis.isSustaining();
    tapContext.panZones = params.isOn (P::panZones);
    tapContext.panZoneL = params.get (P::panZoneL);
    tapContext.panZoneR = params.get (P::panZoneR);
    tapContext.scaleEnabled = params.isOn (P::scaleEnabled);
    tapContext.scaleRoot = params.choice (P::scaleRoot);
    tapContext.scaleType = params.choice (P::scaleType);
    const auto physics = computeBlockPhysics (params, g, hostBpm.load(), divAnchor.load());
    effectiveGravity.store (physics.gravity, std::memory_order_relaxed);
    balls.beginBlock (g, physics, BallPool::readSettings (params, frozen, (float) delayPattern.lengthSeconds()),
                      sampleRate.load (std::memory_order_relaxed), eventRandom, *this);

    inputAnalysis.detectOnsets (work.dryCopy.getReadPointer (0), work.dryCopy.getReadPointer (1), n, sampleClock,
                                history, g, params, eventRandom, *this, work.sustaining.get());
    balls.advanceTo (sampleClock + n - 1);
    inputAnalysis.updateSustain();
    sustainVis.store (inputAnalysis.getSustainIndicator(), std::memory_order_relaxed);
    balls.publishDisplay();

    // 12. Tape age: the delay offsets both tap readers add to their read positions.
    setControlTargetsFromParameters();
    float* const m = work.delayMod.get();
    wetChain.tapeAge.process (m, n, controls.age, random);

    // 13. The mode's echoes into wetL/wetR, their feedback into the history.
    int enabledDroppers = 0;
    for (const auto& d : g.droppers)
        enabledDroppers += d.enabled ? 1 : 0;
    const float dropperNorm = enabledDroppers >= 2 ? 1.0f / std::sqrt ((float) enabledDroppers) : 1.0f;
    float* const wetL = work.wetL.get();
    float* const wetR = work.wetR.get();

    // The feedback of each sample goes into the history the taps read, so a tap that reads close
    // behind the write position must hear the feedback of the samples just before it. Both modes
    // render in chunks no tap reads into, each followed by its feedback: the same as sample by
    // sample. (Even with the feedback at 0 its filters may still be ringing out into the history.)
    float maxMod = 0.0f;
    for (int j = 0; j < n; ++j)
        maxMod = std::max (maxMod, std::abs (m[j]));
    const double readMargin = EchoTaps::kFeedbackMargin + maxMod;
    const float* const offsets = maxMod > 0.0f ? m : nullptr; // still tape reads whole samples

    if (lastMode == Mode::trigger)
    {
        pitchVoices.idle (sampleClock, n);
        for (int off = 0; off < n;)
        {
            const int len = echoTaps.feedbackSafeSpan (sampleClock + off, n - off, readMargin);
            const float* chunkOffsets = offsets != nullptr ? offsets + off : nullptr;
            echoTaps.render (history, sampleClock + off, len, chunkOffsets, wetL + off, wetR + off, work.count.get() + off,
                             work.fbL.get() + off, work.fbR.get() + off, work.fbCount.get() + off);
            echoTaps.normalise (wetL + off, wetR + off, work.count.get() + off, len);
            wetChain.feedback.processTriggerBlock (work.fbL.get() + off, work.fbR.get() + off, work.fbCount.get() + off,
                                                   len, controls.feedback, controls.fbDamp, history, sampleClock + off);
            off += len;
            // The next chunk's transposing taps may read the levels up to here.
            history.updateLevels (sampleClock + off);
        }
    }
    else
    {
        // The live taps wait for Trigger mode; those that have ended by now never will sound.
        echoTaps.retireEnded (sampleClock);

        delayPattern.update (g, params, patternContext(), n);
        if (timelineKnown)
            pitchVoices.setTimelineOrigin (sampleClock - timelinePosition);
        pitchVoices.process (delayPattern.current(), history, sampleClock, n);

        float unshiftedGain = 0.0f;
        for (const auto& tap : delayPattern.current())
            unshiftedGain += FeedbackPath::unshiftedTapGain (tap.gainL, tap.gainR, tap.semitones);
        const float fbNorm = FeedbackPath::loopGainNorm (unshiftedGain, controls.feedback.getCurrent(), dropperNorm);
        wetChain.feedback.beginDelayBlock (n, controls.fbDamp, fbNorm);

        float* const sendL = work.fbL.get();
        float* const sendR = work.fbR.get();
        for (int off = 0; off < n;)
        {
            const int len = delayPattern.feedbackSafeSpan (pitchVoices, n - off, readMargin);
            const float* chunkOffsets = offsets != nullptr ? offsets + off : nullptr;
            delayPattern.render (history, pitchVoices, sampleClock + off, chunkOffsets, len, wetL + off, wetR + off,
                                 sendL + off, sendR + off);
            for (int j = off; j < off + len; ++j)
            {
                wetL[j] *= dropperNorm;
                wetR[j] *= dropperNorm;
            }
            wetChain.feedback.processDelayBlock (sendL + off, sendR + off, dropperNorm, len, controls.feedback,
                                                 history, sampleClock + off);
            off += len;
        }
        // Kept up here too: taps made in this mode may sound once Trigger mode is back.
        history.updateLevels (sampleClock + n);
    }

    // Diffusion, ducking under the dry input, and the dry/wet law.
    wetChain.diffusion.process (wetL, wetR, n, controls.diffusion.getCurrent());
    controls.diffusion.skip (n);
    const auto* dryL = work.dryCopy.getReadPointer (0);
    const auto* dryR = work.dryCopy.getReadPointer (1);
    wetChain.ducking.process (dryL, dryR, work.duckGain.get(), n, params.get (P::duckAmount),
                              params.get (P::duckRelease), lastMode == Mode::delay);
    fillDryWetLevels (controls.wetMix, work.dryLevel.get(), work.wetLevel.get(), n);

    const float modeNorm = lastMode == Mode::trigger ? dropperNorm : 1.0f;
    if (channels == 1)
    {
        // Trigger mode folds both sides to mono; the Delay pattern's mono output is its left.
        if (lastMode == Mode::trigger)
            for (int j = 0; j < n; ++j)
                wetL[j] = 0.5f * (wetL[j] + wetR[j]);
        mixChannel (wetL, dryL, work.duckGain.get(), work.wetLevel.get(), work.dryLevel.get(), modeNorm, n,
                    buffer.getWritePointer (0), work.dryMix.getWritePointer (0));
    }
    else
    {
        mixChannel (wetL, dryL, work.duckGain.get(), work.wetLevel.get(), work.dryLevel.get(), modeNorm, n,
                    buffer.getWritePointer (0), work.dryMix.getWritePointer (0));
        mixChannel (wetR, dryR, work.duckGain.get(), work.wetLevel.get(), work.dryLevel.get(), modeNorm, n,
                    buffer.getWritePointer (1), work.dryMix.getWritePointer (1));
    }

    // 14. Freeze looper on the finished wet, before the dry joins it.
    bool outputQuiet = isQuiet (buffer, channels, n);
    wetChain.freeze.process (buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr, n,
                             params.get (P::freeze), physics.gravity, controls.freezeGain, work.freezeGain.get());

    // 15. Output stage: trim, dry, soft clip, DC blocker, meters.
    wetChain.output.process (buffer, work.dryMix, n, controls.outputTrim, peaks);
    outputQuiet = outputQuiet && isQuiet (buffer, channels, n);
    rest.afterBlock (n, history.isQuiet (sampleClock, n, RestGate::kQuiet), outputQuiet);

    // 16. Advance the sample clock (also the history write position).
    sampleClock += n;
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
           && isQuiet (buffer, channels, n, RestGate::kQuiet / std::max (inputGainTarget(), 1.0f)); // quiet after the input gain too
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
