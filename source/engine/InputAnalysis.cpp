/*
 * Prepares the input for the engine and turns its transients into ball launches. condition applies
 * input gain, a 90 Hz bump blended in by tone, a one-pole tone lowpass and a one-pole high cut.
 * detectOnsets follows a fast and a slow envelope of the raw input and, on a rise above the
 * threshold, has launchFromOnset pick droppers by the dropper mode. The fast envelope it leaves
 * behind also sets launch strength and drives updateSustain. prepare must run first, since fs and
 * the bump coefficients come from it.
 */
#include "InputAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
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

double onsetThreshold (const EngineParams& params) noexcept
{
    // Linear level, 0.05 when unbound, clamped to 0.001..1.
    return (double) std::clamp (params.get (EngineParams::threshold, 0.05f), 0.001f, 1.0f);
}
} // namespace

void InputAnalysis::prepare (double sampleRate) noexcept
{
    fs = sampleRate;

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
    armed = false;
    dropperTimers.fill (0.0);
    sustaining = false;
    // -1 means no release is pending.
    releaseStamp = -1;
    sway.resetPhase();
}

// Advances the sway by the block's n samples, then aims each dropper at its own angle plus the
// launch-angle offset and the sway, clamped to 0..1. For example, 0.8 + 0.2 + 0.05 = 1.05, which
// becomes 1.
void InputAnalysis::computeAim (const Geometry& g, const EngineParams& params, double hostBpm, int n,
                                EngineRandom& random, std::array<float, Geometry::kNumDroppers>& angles) noexcept
{
    sway.advance (AimSway::rateHz (params, hostBpm), n, fs, random);

    const float base = params.isBound (EngineParams::launchAngle)
                           ? std::clamp (params.get (EngineParams::launchAngle, 0.5f), 0.0f, 1.0f) - 0.5f
                           : 0.0f;
    const float offset = sway.offset (params);

    for (size_t d = 0; d < angles.size(); ++d)
        angles[d] = std::clamp (std::clamp (g.droppers[d].angleNorm, 0.0f, 1.0f) + base + offset, 0.0f, 1.0f);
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
        // fc falls exponentially from cmax at tone 0 to 1200 Hz at tone 1; at 48 kHz cmax is 20000
        // and tone 0.5 gives about 4899 Hz.
        const double fc = cmax * std::pow (1200.0 / cmax, (double) t0);
        // One-pole coefficient 1 − exp(−2π fc / fs); near Nyquist it is 1, which passes the signal
        // unchanged.
        aTone = fc >= 0.49 * fs ? 1.0f : (float) (1.0 - std::exp (-kTwoPi * fc / fs));
    }

    // skip(n) moves the high-cut ramp to the block's end, and that one coefficient serves the
    // whole block.
    const double fh = highCut.skip (n);
    const float aHigh = fh < 0.45 * fs ? (float) (1.0 - std::exp (-kTwoPi * fh / fs)) : 1.0f;

    const float* in[2] = { inL, inR };
    float* out[2] = { outL, outR };

    for (int i = 0; i < n; ++i)
    {
        const float gain = inputGain.next();
        const float t = tone.next();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = bumpState[(size_t) ch];
            const float x = in[ch][i] * gain;
            // Transposed direct form II, with s holding the two state values of this channel.
            const float y = headBump.b0 * x + s[0];
            s[0] = headBump.b1 * x - headBump.a1 * y + s[1];
            s[1] = headBump.b2 * x - headBump.a2 * y;

            // Tone blends the gained dry sample toward the bumped one: 0 is dry and 1 is fully
            // bumped.
            float z = x + t * (y - x);

            // The tone lowpass runs only above 0.005; otherwise its state is left untouched.
            if (t > 0.005f)
            {
                auto& ts = toneState[(size_t) ch];
                z = ts + aTone * (z - ts);
                ts = z;
            }

            auto& hs = highCutState[(size_t) ch];
            if (aHigh < 0.999f)
                z = hs + aHigh * (z - hs);
            // The high-cut state follows the output even while bypassed, so it resumes from the
            // current level without a step.
            hs = z;

            out[ch][i] = z;
        }
    }
}

void InputAnalysis::detectOnsets (const float* rawL, const float* rawR, int n, int64_t writePosition,
                                  const InputHistory& history, const Geometry& g, const EngineParams& params,
                                  EngineRandom& random, BallLauncher& launcher) noexcept
{
    const double thr = onsetThreshold (params);
    const int mode = params.choice (EngineParams::dropperMode, numDropperModes, sequence);
    const double dt = 1.0 / fs;

    for (int i = 0; i < n; ++i)
    {
        // Mean of the two channels' absolute values.
        const double w = 0.5 * ((double) std::abs (rawL[i]) + (double) std::abs (rawR[i]));
        fastEnvelope += (w - fastEnvelope) * (w > fastEnvelope ? kFastAttack : kFastRelease);
        slowEnvelope += (fastEnvelope - slowEnvelope) * (fastEnvelope > slowEnvelope ? kSlowRise : kSlowFall);

        // The hold-off and the per-dropper timers count down in seconds, one sample at a time.
        if (holdOff > 0.0)
            holdOff -= dt;
        for (auto& t : dropperTimers)
            if (t > 0.0)
                t -= dt;

        const double rise = fastEnvelope - slowEnvelope;
        // Re-arming needs the rise to fall under 35% of the threshold, so one swell cannot fire
        // twice.
        if (! armed && rise < kRearmShare * thr)
            armed = true;

        if (armed && holdOff <= 0.0 && fastEnvelope > kMinOnsetLevel && rise > thr)
        {
            launchFromOnset (writePosition + i, history, g, mode, random, launcher);

            // Louder onsets hold off longer: 60 ms up to 230 ms.
            holdOff = std::clamp (2.0 * fastEnvelope, 0.0, 1.0) * 0.17 + 0.06;
            armed = false;
        }
    }
}

void InputAnalysis::launchFromOnset (int64_t onsetSample, const InputHistory& history, const Geometry& g,
                                     int mode, EngineRandom& random, BallLauncher& launcher) noexcept
{
    // Enabled dropper indices in ascending order; with none, no pitch is estimated.
    std::array<int, Geometry::kNumDroppers> listed {};
    int numListed = 0;
    for (int d = 0; d < Geometry::kNumDroppers; ++d)
        if (g.droppers[(size_t) d].enabled)
            listed[(size_t) numListed++] = d;

    if (numListed == 0)
        return;

    const PitchResult pitch = estimatePitch (history, onsetSample, fs);
    // A fast envelope of 0.1 gives strength 0.4, and 0.25 or more gives 1.
    const float strength = (float) std::clamp (4.0 * fastEnvelope, 0.0, 1.0);

    switch (mode)
    {
        case sequence:
            // Tries droppers round-robin from sequenceNext: the first enabled and ready one fires,
            // and the next onset starts after it. If none is ready, sequenceNext stays where it
            // is.
            for (int k = 0; k < Geometry::kNumDroppers; ++k)
            {
                const int d = (sequenceNext + k) % Geometry::kNumDroppers;
                if (g.droppers[(size_t) d].enabled && launchIfReady (d, pitch, strength, onsetSample, launcher))
                {
                    sequenceNext = (d + 1) % Geometry::kNumDroppers;
                    break;
                }
            }
            break;

        case randomDropper:
            // One enabled dropper at random; if its timer is still running, nothing launches.
            launchIfReady (listed[(size_t) random.nextInt (numListed)], pitch, strength, onsetSample, launcher);
            break;

        case pitchDropper:
            launchIfReady (listed[(size_t) pitchDropperSlot (pitch.note, numListed)], pitch, strength,
                           onsetSample, launcher);
            break;

        case allDroppers:
            for (int k = 0; k < numListed; ++k)
                launchIfReady (listed[(size_t) k], pitch, strength, onsetSample, launcher);
            break;

        default:
            break;
    }
}

bool InputAnalysis::launchIfReady (int dropper, PitchResult pitch, float strength, int64_t onsetSample,
                                   BallLauncher& launcher) noexcept
{
    auto& timer = dropperTimers[(size_t) dropper];
    if (timer > 0.0)
        return false;

    launcher.launchBallFromDropper (dropper, pitch.note, pitch.pitched, strength, onsetSample);
    // The dropper stays blocked until detectOnsets has counted this timer down.
    timer = kDropperRetrigger;
    return true;
}

// Spreads notes 36..84 evenly across the enabled droppers; lower notes get slot 0 and higher ones
// the last slot.
int InputAnalysis::pitchDropperSlot (int note, int numListed) noexcept
{
    if (numListed <= 1)
        return 0;

    // round (clamp ((note - 36) / 48, 0, 1) x (numListed - 1)) in whole numbers, so the exact
    // halves (note 44 of four droppers, for one) round up rather than wherever the binary
    // fraction happens to land.
    const int scaled = std::clamp (note - 36, 0, 48) * (numListed - 1);
    // With four droppers, note 44 gives 24 and (48 + 48) / 96 = 1, while note 84 gives 144 and 336
    // / 96 = 3.
    return std::clamp ((2 * scaled + 48) / 96, 0, numListed - 1);
}

void InputAnalysis::updateSustain (const EngineParams& params, int64_t blockEndClock) noexcept
{
    // The input counts as sounding while the fast envelope is above 80% of the threshold.
    if (fastEnvelope > kSustainShare * onsetThreshold (params))
    {
        sustaining = true;
        releaseStamp = -1;
    }
    else
    {
        // releaseStamp takes the block end only on the step from sounding to silent.
        if (sustaining)
            releaseStamp = blockEndClock;
        sustaining = false;
    }

    const float target = sustaining ? 1.0f : 0.0f;
    // Moves 35% of the way toward 1 per call while sounding and 5% toward 0 once silent.
    sustainIndicator += (target - sustainIndicator) * (target > sustainIndicator ? 0.35f : 0.05f);
}

} // namespace Vellarin
