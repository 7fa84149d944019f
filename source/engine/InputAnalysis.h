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
#include "EngineParams.h"
#include "EngineRandom.h"
#include "Geometry.h"
#include "InputHistory.h"
#include "PitchEstimate.h"
#include "SmoothedControl.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

/** Where an onset's balls go: the physics stage. */
class BallLauncher
{
public:
    virtual ~BallLauncher() = default;

    /** One ball from dropper 0..3; note 0..127 (60 when unpitched); strength 0..1; onsetSample
        is the engine sample clock (history position) of the onset. */
    virtual void launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                        int64_t onsetSample) noexcept = 0;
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
        block's first sample; the block's conditioned audio must already be in the history
        there, since each onset's pitch comes from it. Every onset launches balls from the
        droppers the dropper mode picks, then starts the hold-off. */
    void detectOnsets (const float* rawL, const float* rawR, int n, int64_t writePosition,
                       const InputHistory& history, const Geometry& g, const EngineParams& params,
                       EngineRandom& random, BallLauncher& launcher) noexcept;

    /** Once per block after detectOnsets: whether the input is still sounding. blockEndClock
        is the sample clock just past the block (writePosition + n); it becomes the release
        stamp when the input stops sounding. */
    void updateSustain (const EngineParams& params, int64_t blockEndClock) noexcept;

    bool isSustaining() const noexcept { return sustaining; }

    /** The block-end clock of the block in which the input stopped sounding; -1 while it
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

    void launchFromOnset (int64_t onsetSample, const InputHistory& history, const Geometry& g,
                          int mode, EngineRandom& random, BallLauncher& launcher) noexcept;
    bool launchIfReady (int dropper, PitchResult pitch, float strength, int64_t onsetSample,
                        BallLauncher& launcher) noexcept;

    // Onsets: envelopes of the raw input, hold-off and per-dropper timers in seconds.
    double fastEnvelope = 0.0, slowEnvelope = 0.0;
    double holdOff = 0.0;
    bool armed = false;
    std::array<double, Geometry::kNumDroppers> dropperTimers {};
    int sequenceNext = 0; // survives reset, so Sequence carries on where it was

    // Sustain.
    bool sustaining = false;
    int64_t releaseStamp = -1;
    float sustainIndicator = 0.0f;

    AimSway sway;
};

} // namespace Vellarin
