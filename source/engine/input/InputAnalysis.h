// Input analysis (audio thread): everything done with the incoming audio before an echo exists.
//
// Conditioning: input gain, a fixed +6 dB head bump at 90 Hz blended in by the tone amount,
// the tone low-pass and the high-cut low-pass; the conditioned block goes into the history.
// Aim: the effective launch angle of each dropper for the block (base angle plus aim sway).
// Onsets: a fast/slow envelope detector on the raw input; each onset gets a pitch estimate from
// the history and launches balls from the droppers the dropper mode picks.
// Sustain: whether the input is still sounding, tracked once per block.
#pragma once

#include "AimSway.h"
#include "engine/core/EngineParams.h"
#include "engine/core/EngineRandom.h"
#include "engine/core/Geometry.h"
#include "InputHistory.h"
#include "PitchEstimate.h"
#include "engine/core/SmoothedControl.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace Vellarin
{

/** Where an onset's balls go: the physics stage. The detector calls advanceTo before every
    event it raises (a launch, a heard pitch, a release), so the physics has reached the event's
    sample first and everything happens in the order of time, whatever the block size. */
class BallLauncher
{
public:
    virtual ~BallLauncher() = default;

    /** One ball from dropper 0..3; note 0..127 (60 when unpitched); strength 0..1; onsetSample
        is the engine sample clock (history position) of the onset. */
    virtual void launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                        int64_t onsetSample) noexcept = 0;

    /** An onset's ball, launched at once, whose note is not heard yet (it carries note 60,
        unpitched, until pitchHeard): aimNorm is the dropper's aim at the onset's sample. */
    virtual void launchAwaitingPitch (int dropperIndex, float strength, int64_t onsetSample, float aimNorm) noexcept
    {
        juce::ignoreUnused (aimNorm);
        launchBallFromDropper (dropperIndex, 60, false, strength, onsetSample);
    }

    /** The pitch of the onset at onsetSample has been heard: its balls take the note. In Pitch
        dropper mode, pitchDropper is the dropper the note picks and aimNorm that dropper's aim
        at the onset; otherwise pitchDropper is -1. */
    virtual void pitchHeard (int64_t onsetSample, int note, bool pitched, int pitchDropper, float aimNorm) noexcept
    {
        juce::ignoreUnused (onsetSample, note, pitched, pitchDropper, aimNorm);
    }

    /** The physics catches up to (and including) the steps due by this engine clock. */
    virtual void advanceTo (int64_t clock) noexcept { juce::ignoreUnused (clock); }

    /** The input stopped sounding long enough ago: sustained echoes end at endClock. */
    virtual void sustainReleased (int64_t endClock) noexcept { juce::ignoreUnused (endClock); }
};

class InputAnalysis
{
public:
    /** Which droppers an onset launches from (the dropperMode choice). */
    enum DropperMode
    {
        sequence, // the next enabled dropper after the last one used
        randomDropper,
        pitchDropper, // low notes to the first enabled dropper, high notes to the last
        allDroppers,
        numDropperModes
    };

    /** Seconds a dropper waits after launching before it can launch again. */
    static constexpr double kDropperRetrigger = 0.06;

    void prepare (double sampleRate) noexcept;

    /** Clears filters, envelopes, hold-off, timers, sustain state and the sway phase. The
        sequence counter, the sample-and-hold value and the sustain indicator are kept. */
    void reset() noexcept;

    /** Once per block, before any launch: advances the aim sway by n samples at the given host
        tempo and computes the effective aim (0..1) of each dropper. */
    void computeAim (const Geometry& g, const EngineParams& params, double hostBpm, int n,
                     EngineRandom& random, std::array<float, Geometry::kNumDroppers>& angles) noexcept;

    /** Conditions n samples of left/right (mono callers pass the same pointer twice) into
        outL/outR, advancing the gain and tone ramps per sample and the high-cut ramp by the block. */
    void condition (const float* inL, const float* inR, float* outL, float* outR, int n,
                    SmoothedControl& inputGain, SmoothedControl& tone,
                    SmoothedControl& highCut) noexcept;

    /** Runs the onset detector over n samples of the raw host input (before gain and filters;
        mono callers pass the same pointer twice). writePosition is the sample clock of the
        block's first sample; the block's conditioned audio must already be in the history.
        Every onset launches balls at once from the droppers the dropper mode picks (aimed as the
        sway stands at the onset's sample), then starts the hold-off; the onset's pitch comes
        from the kPitchWindow samples from the onset on, and reaches the launcher once they have
        been heard. sustainOut (may be null) gets, per sample, whether the input is sounding. */
    void detectOnsets (const float* rawL, const float* rawR, int n, int64_t writePosition,
                       const InputHistory& history, const Geometry& g, const EngineParams& params,
                       EngineRandom& random, BallLauncher& launcher, uint8_t* sustainOut = nullptr) noexcept;

    /** Hears the pitch of the onset at onsetSample now, from what has been written up to (not
        including) heardUpTo, when a ball of it collides before its window is complete. Nothing
        when that onset's pitch is not pending. */
    void hearPitchEarly (int64_t onsetSample, int64_t heardUpTo, const InputHistory& history, const Geometry& g,
                         BallLauncher& launcher) noexcept;

    /** Once per block after detectOnsets: the sustain indicator for the display. */
    void updateSustain() noexcept;

    /** Whether the input sounds, as of the last sample detectOnsets saw. */
    bool isSustaining() const noexcept { return sustaining; }

    /** The engine clock of the first silent sample after the input last sounded; -1 while it
        sounds and before it ever has. */
    int64_t getReleaseStamp() const noexcept { return releaseStamp; }

    /** 0..1, eased toward 1 while sustaining and back to 0 after, for the display. */
    float getSustainIndicator() const noexcept { return sustainIndicator; }

    /** The index into the list of enabled droppers (numListed long, in order A..D) that the
        Pitch mode gives a note: 36 and below the first, 84 and above the last, evenly between. */
    static int pitchDropperSlot (int note, int numListed) noexcept;

private:
    struct Biquad
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    double fs = 44100.0;
    Biquad headBump;
    std::array<std::array<float, 2>, 2> bumpState {}; // per channel: s1, s2
    std::array<float, 2> toneState {}, highCutState {};

    void launchFromOnset (int64_t onsetSample, int sampleInBlock, const Geometry& g, const EngineParams& params,
                          int mode, EngineRandom& random, BallLauncher& launcher) noexcept;
    bool launchIfReady (int dropper, float strength, int64_t onsetSample, float aim, BallLauncher& launcher) noexcept;
    void removePending (int index) noexcept;
    void hearPitch (int index, int64_t heardUpTo, const InputHistory& history, const Geometry& g,
                    BallLauncher& launcher) noexcept;

    // Onsets whose pitch window is still being heard, oldest first.
    struct PendingPitch
    {
        int64_t onsetSample = 0;
        int mode = 0;
        std::array<float, Geometry::kNumDroppers> aims {}; // each dropper's aim at the onset
    };
    static constexpr int kMaxPending = 8;
    std::array<PendingPitch, kMaxPending> pending {};
    int numPending = 0;

    // Onsets: envelopes of the raw input, hold-off and per-dropper timers in seconds.
    double fastEnvelope = 0.0, slowEnvelope = 0.0;
    double holdOff = 0.0;
    bool armed = true; // no onset yet
    std::array<double, Geometry::kNumDroppers> dropperTimers {};
    int sequenceNext = 0; // survives reset, so Sequence carries on where it was

    // Sustain.
    bool sustaining = false;
    int64_t releaseStamp = -1;
    bool releaseDone = true; // the release of sustained echoes has been raised for releaseStamp
    int64_t releaseDelay = 2205, releaseTail = 1764; // quiet for more than 50 ms: sustained echoes end 40 ms later
    float sustainIndicator = 0.0f;

    AimSway sway;
};

} // namespace Vellarin
