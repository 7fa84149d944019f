#include "InputAnalysis.h"

#include "engine/physics/PhysicsKernel.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
// The enum names the choices the table lists.
static_assert (kParameters[EngineParams::dropperMode].numChoices == InputAnalysis::numDropperModes);

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// Envelope coefficients per sample (the same at every sample rate): the fast envelope attacks
// almost at once and releases slowly; the slow one follows it as the running background level.
constexpr double kFastAttack = 0.3, kFastRelease = 0.001;
constexpr double kSlowRise = 0.0003, kSlowFall = 0.0001;

// An onset needs the fast envelope at least this loud, whatever the threshold.
constexpr double kMinOnsetLevel = 0.015;

// The detector re-arms once the rise over the background falls below this share of the threshold.
constexpr double kRearmShare = 0.35;

// The input counts as sounding while the fast envelope is above this share of the threshold.
constexpr double kSustainShare = 0.8;

/** The enabled droppers in the order A..D into listed; returns how many. */
int enabledDroppers (const Geometry& g, std::array<int, Geometry::kNumDroppers>& listed) noexcept
{
    int numListed = 0;
    for (int d = 0; d < Geometry::kNumDroppers; ++d)
        if (g.droppers[(size_t) d].enabled)
            listed[(size_t) numListed++] = d;
    return numListed;
}

/** The launch angle's offset from straight down the middle (0 when unbound). */
float baseAimOffset (const EngineParams& params) noexcept
{
    return params.isBound (EngineParams::launchAngle)
               ? std::clamp (params.get (EngineParams::launchAngle), 0.0f, 1.0f) - 0.5f
               : 0.0f;
}

double onsetThreshold (const EngineParams& params) noexcept
{
    return (double) std::clamp (params.get (EngineParams::threshold), 0.001f, 1.0f);
}
} // namespace

void InputAnalysis::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    releaseDelay = (int64_t) (0.05 * fs);
    releaseTail = (int64_t) (0.04 * fs);

    // Audio-EQ-cookbook peaking filter: 90 Hz, Q 0.9, +6 dB.
    const double A = std::pow (10.0, 6.0 / 40.0);
    const double w0 = kTwoPi * 90.0 / fs;
    const double alpha = std::sin (w0) / (2.0 * 0.9);
    const double cw = std::cos (w0);
    const double a0 = 1.0 + alpha / A;
    headBump.b0 = (float) ((1.0 + alpha * A) / a0);
    headBump.b1 = (float) (-2.0 * cw / a0);
    headBump.b2 = (float) ((1.0 - alpha * A) / a0);
    headBump.a1 = (float) (-2.0 * cw / a0);
    headBump.a2 = (float) ((1.0 - alpha / A) / a0);
}

void InputAnalysis::reset() noexcept
{
    bumpState = {};
    toneState = {};
    highCutState = {};

    fastEnvelope = slowEnvelope = 0.0;
    holdOff = 0.0;
    // No onset since the reset, so the detector is armed: a note on the very first sample (a
    // bounce that starts on a downbeat) launches as it does in playback.
    armed = true;
    dropperTimers.fill (0.0);
    sustaining = false;
    releaseStamp = -1;
    releaseDone = true;
    numPending = 0;
    sway.resetPhase();
}

void InputAnalysis::computeAim (const Geometry& g, const EngineParams& params, double hostBpm, int n,
                                EngineRandom& random, std::array<float, Geometry::kNumDroppers>& angles) noexcept
{
    sway.advance (AimSway::rateHz (params, hostBpm), n, fs, random);

    const float base = baseAimOffset (params);
    const float offset = sway.offset (params);

    for (size_t d = 0; d < angles.size(); ++d)
        angles[d] = PhysicsKernel::launchAim (g.droppers[d].angleNorm, base, offset);
}

void InputAnalysis::condition (const float* inL, const float* inR, float* outL, float* outR, int n,
                               SmoothedControl& inputGain, SmoothedControl& tone,
                               SmoothedControl& highCut) noexcept
{
    // Per-block coefficients: tone from the amount current at the block start, high cut from
    // its ramp advanced by the whole block.
    const float t0 = tone.getCurrent();
    float aTone = 1.0f;
    if (t0 > 0.005f)
    {
        const double cmax = std::min (0.49 * fs, 20000.0);
        const double fc = cmax * std::pow (1200.0 / cmax, (double) t0);
        aTone = fc >= 0.49 * fs ? 1.0f : (float) (1.0 - std::exp (-kTwoPi * fc / fs));
    }

    const double fh = highCut.skip (n);
    const float aHigh = fh < 0.45 * fs ? (float) (1.0 - std::exp (-kTwoPi * fh / fs)) : 1.0f;

    // The states and coefficients live in registers for the loop: the output arrays could
    // otherwise be the members themselves as far as the compiler knows.
    const Biquad bump = headBump;
    auto bumpL = bumpState[0], bumpR = bumpState[1];
    float toneL = toneState[0], toneR = toneState[1];
    float highL = highCutState[0], highR = highCutState[1];
    const bool cutting = aHigh < 0.999f;

    const auto channel = [&bump, aTone, aHigh, cutting] (float x, float t, std::array<float, 2>& s, float& ts,
                                                          float& hs) noexcept
    {
        const float y = bump.b0 * x + s[0];
        s[0] = bump.b1 * x - bump.a1 * y + s[1];
        s[1] = bump.b2 * x - bump.a2 * y;

        float z = x + t * (y - x);
        if (t > 0.005f)
        {
            z = ts + aTone * (z - ts);
            ts = z;
        }
        if (cutting)
            z = hs + aHigh * (z - hs);
        hs = z;
        return z;
    };

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGain.next();
        const float t = tone.next();
        outL[i] = channel (inL[i] * gain, t, bumpL, toneL, highL);
        outR[i] = channel (inR[i] * gain, t, bumpR, toneR, highR);
    }

    bumpState = { bumpL, bumpR };
    toneState = { toneL, toneR };
    highCutState = { highL, highR };
}

void InputAnalysis::detectOnsets (const float* rawL, const float* rawR, int n, int64_t writePosition,
                                  const InputHistory& history, const Geometry& g, const EngineParams& params,
                                  EngineRandom& random, BallLauncher& launcher, uint8_t* sustainOut) noexcept
{
    const double thr = onsetThreshold (params);
    const int mode = params.choice (EngineParams::dropperMode);
    const double dt = 1.0 / fs;

    // The envelopes and timers run in locals, so their per-sample recursions stay in registers
    // (the byte-wide sustain output could alias every member); the members are brought up to
    // date around the rare calls that read or change them.
    double fast = fastEnvelope, slow = slowEnvelope, hold = holdOff;
    auto timers = dropperTimers;
    const auto publish = [&]
    {
        fastEnvelope = fast;
        slowEnvelope = slow;
        holdOff = hold;
        dropperTimers = timers;
    };
    const auto reload = [&]
    {
        fast = fastEnvelope;
        slow = slowEnvelope;
        hold = holdOff;
        timers = dropperTimers;
    };

    for (int i = 0; i < n; ++i)
    {
        const int64_t clock = writePosition + i;
        const double w = 0.5 * ((double) std::abs (rawL[i]) + (double) std::abs (rawR[i]));
        fast += (w - fast) * (w > fast ? kFastAttack : kFastRelease);
        slow += (fast - slow) * (fast > slow ? kSlowRise : kSlowFall);

        if (hold > 0.0)
            hold -= dt;
        for (auto& t : timers)
            if (t > 0.0)
                t -= dt;

        // Sounding or not, sample by sample, so an echo made at any sample knows; sustained
        // echoes end a fixed time after the first silent sample.
        if (fast > kSustainShare * thr)
        {
            sustaining = true;
            releaseStamp = -1;
        }
        else if (sustaining)
        {
            sustaining = false;
            releaseStamp = clock;
            releaseDone = false;
        }
        if (! releaseDone && releaseStamp >= 0 && clock + 1 - releaseStamp > releaseDelay)
        {
            publish();
            launcher.advanceTo (clock);
            launcher.sustainReleased (clock + 1 + releaseTail);
            releaseDone = true;
            reload();
        }
        if (sustainOut != nullptr)
            sustainOut[i] = sustaining ? 1 : 0;

        // Pitch windows complete by this sample.
        while (numPending > 0 && pending[0].onsetSample + kPitchWindow <= clock)
        {
            publish();
            launcher.advanceTo (clock);
            hearPitch (0, pending[0].onsetSample + kPitchWindow, history, g, launcher);
            reload();
        }

        const double rise = fast - slow;
        if (! armed && rise < kRearmShare * thr)
            armed = true;

        if (armed && hold <= 0.0 && fast > kMinOnsetLevel && rise > thr)
        {
            publish();
            launcher.advanceTo (clock);
            // Onsets come at least 60 ms apart, so the list only fills at very low sample
            // rates; the oldest is then heard from what has arrived so far.
            if (numPending == kMaxPending)
                hearPitch (0, clock, history, g, launcher);
            launchFromOnset (clock, i, g, params, mode, random, launcher);

            // Louder onsets hold off longer: 60 ms up to 230 ms.
            holdOff = std::clamp (2.0 * fastEnvelope, 0.0, 1.0) * 0.17 + 0.06;
            armed = false;
            reload();
        }
    }
    publish();
}

void InputAnalysis::launchFromOnset (int64_t onsetSample, int sampleInBlock, const Geometry& g,
                                     const EngineParams& params, int mode, EngineRandom& random,
                                     BallLauncher& launcher) noexcept
{
    std::array<int, Geometry::kNumDroppers> listed {};
    const int numListed = enabledDroppers (g, listed);

    if (numListed == 0)
        return;

    // Every dropper's aim as the sway stands at this very sample.
    PendingPitch entry;
    entry.onsetSample = onsetSample;
    entry.mode = mode;
    const float base = baseAimOffset (params);
    const float swayNow = sway.offsetAt (params, sampleInBlock);
    for (size_t d = 0; d < entry.aims.size(); ++d)
        entry.aims[d] = PhysicsKernel::launchAim (g.droppers[d].angleNorm, base, swayNow);

    const float strength = (float) std::clamp (4.0 * fastEnvelope, 0.0, 1.0);
    auto launch = [&] (int d) { return launchIfReady (d, strength, onsetSample, entry.aims[(size_t) d], launcher); };
    bool launched = false;

    switch (mode)
    {
        case sequence:
            for (int k = 0; k < Geometry::kNumDroppers; ++k)
            {
                const int d = (sequenceNext + k) % Geometry::kNumDroppers;
                if (g.droppers[(size_t) d].enabled && launch (d))
                {
                    sequenceNext = (d + 1) % Geometry::kNumDroppers;
                    launched = true;
                    break;
                }
            }
            break;

        case randomDropper:
            launched = launch (listed[(size_t) random.nextInt (numListed)]);
            break;

        case pitchDropper:
            // The note is not heard yet: the middle dropper for now, the right one once it is.
            launched = launch (listed[(size_t) pitchDropperSlot (60, numListed)]);
            break;

        case allDroppers:
            for (int k = 0; k < numListed; ++k)
                launched = launch (listed[(size_t) k]) || launched;
            break;

        default:
            break;
    }

    if (! launched)
        return;

    if (numPending < kMaxPending)
        pending[(size_t) numPending++] = entry;
}

bool InputAnalysis::launchIfReady (int dropper, float strength, int64_t onsetSample, float aim,
                                   BallLauncher& launcher) noexcept
{
    auto& timer = dropperTimers[(size_t) dropper];
    if (timer > 0.0)
        return false;

    launcher.launchAwaitingPitch (dropper, strength, onsetSample, aim);
    timer = kDropperRetrigger;
    return true;
}

void InputAnalysis::removePending (int index) noexcept
{
    for (int k = index; k + 1 < numPending; ++k)
        pending[(size_t) k] = pending[(size_t) k + 1];
    numPending = std::max (0, numPending - 1);
}

void InputAnalysis::hearPitch (int index, int64_t heardUpTo, const InputHistory& history, const Geometry& g,
                               BallLauncher& launcher) noexcept
{
    const auto entry = pending[(size_t) index];
    removePending (index);

    const auto heard = (int) std::clamp (heardUpTo - entry.onsetSample, (int64_t) 0, (int64_t) kPitchWindow);
    const PitchResult pitch = estimatePitch (history, entry.onsetSample, heard, fs);

    // A whole window heard in Pitch mode: the note picks the dropper now. (A ball that hits a
    // line before that keeps the dropper it started from.)
    int dropper = -1;
    if (entry.mode == pitchDropper && heard == kPitchWindow)
    {
        std::array<int, Geometry::kNumDroppers> listed {};
        const int numListed = enabledDroppers (g, listed);
        if (numListed > 0)
            dropper = listed[(size_t) pitchDropperSlot (pitch.note, numListed)];
    }

    launcher.pitchHeard (entry.onsetSample, pitch.note, pitch.pitched, dropper,
                         dropper >= 0 ? entry.aims[(size_t) dropper] : 0.5f);
}

void InputAnalysis::hearPitchEarly (int64_t onsetSample, int64_t heardUpTo, const InputHistory& history,
                                    const Geometry& g, BallLauncher& launcher) noexcept
{
    for (int k = 0; k < numPending; ++k)
        if (pending[(size_t) k].onsetSample == onsetSample)
        {
            hearPitch (k, std::min (heardUpTo, onsetSample + kPitchWindow - 1), history, g, launcher);
            return;
        }
}

int InputAnalysis::pitchDropperSlot (int note, int numListed) noexcept
{
    if (numListed <= 1)
        return 0;

    // round (clamp ((note - 36) / 48, 0, 1) x (numListed - 1)) in whole numbers, so the exact
    // halves (note 44 of four droppers, for one) round up rather than wherever the binary
    // fraction happens to land.
    const int scaled = std::clamp (note - 36, 0, 48) * (numListed - 1);
    return std::clamp ((2 * scaled + 48) / 96, 0, numListed - 1);
}

void InputAnalysis::updateSustain() noexcept
{
    const float target = sustaining ? 1.0f : 0.0f;
    sustainIndicator += (target - sustainIndicator) * (target > sustainIndicator ? 0.35f : 0.05f);
}

} // namespace Vellarin
