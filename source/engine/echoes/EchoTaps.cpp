#include "EchoTaps.h"

#include "EchoPan.h"
#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/Interpolation.h"
#include "engine/physics/PhysicsKernel.h"
#include "ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Output samples a transposing tap reads per call of the reader: on moving tape the speed is
    taken as steady over so few that the tape's slow wobble bends it by far less than a sample. */
constexpr int kSteadyRun = 256, kMovingRun = 32;

bool isUnshifted (double ratio) noexcept
{
    return std::abs (ratio - 1.0) < 0.001;
}

/** The level a read at this ratio takes: the one that brings its speed nearest 1..2. */
int levelOf (double ratio) noexcept
{
    return ratio >= 4.0 ? 2 : (ratio >= 2.0 ? 1 : 0);
}

/** A tap's raised-cosine fade in and out over `fade` samples, at `a` samples into its length. */
inline float envelope (int64_t a, int64_t length, int64_t fade) noexcept
{
    if (a < fade)
        return (float) (0.5 - 0.5 * std::cos (kPi * (double) a / (double) fade));
    if (a > length - fade)
        return (float) (0.5 - 0.5 * std::cos (kPi * (double) (length - a) / (double) fade));
    return 1.0f;
}

/** Adds n whole samples of an echo at full envelope: x * gain * side, in that order, as the
    sample-by-sample loop does. Every array is a restrict parameter of its own: GCC trusts
    restrict only on parameters, and without it would need a run-time overlap check for each of
    the 28 pairs of arrays, more than it will emit, and would leave the loop scalar. */
void addSteady (const float* __restrict srcL, const float* __restrict srcR, int n, float gain, float gainL,
                float gainR, float* __restrict wetL, float* __restrict wetR, float* __restrict count,
                float* __restrict fbL, float* __restrict fbR, float* __restrict fbCount) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float outL = srcL[j] * gain * gainL;
        const float outR = srcR[j] * gain * gainR;
        wetL[j] += outL;
        wetR[j] += outR;
        count[j] += 1.0f;
        fbL[j] += outL;
        fbR[j] += outR;
        fbCount[j] += 1.0f;
    }
}

/** Whether any delay offset in [first, stop) moves the read position. */
bool modulated (const float* modulation, int first, int stop) noexcept
{
    if (modulation == nullptr)
        return false;
    for (int k = first; k < stop; ++k)
        if (modulation[k] != 0.0f)
            return true;
    return false;
}
} // namespace

void EchoTaps::prepare (double sampleRate) noexcept
{
    fs = sampleRate > 0.0 ? sampleRate : 44100.0;

    // A 32 Hz one-pole; at rates where 32 Hz is near Nyquist it just follows the target.
    normCoef = 0.49 * fs <= 32.0 ? 1.0 : 1.0 - std::exp (-2.0 * kPi * 32.0 / fs);
    reset();
}

void EchoTaps::reset() noexcept
{
    for (auto& t : taps)
        t.active = false;
    numActive = 0;
    normGain = 1.0;
    altPanFlipped.fill (false);
}

double EchoTaps::readReach (double ratio) noexcept
{
    if (isUnshifted (ratio) || ! (ratio > 0.0))
        return 0.0;

    const int level = levelOf (ratio);
    const int scale = 1 << level;
    const double speed = ratio / scale;
    // The tape's wobble moves the speed by under 3 % either way: allow for the kernel that
    // faster read takes, or for a slow read pushed over 1.
    const double fastest = std::min (2.0, speed * 1.03);
    const bool decimated = level > 0;
    const int ahead = std::max (SincReader::lookAhead (speed, decimated), SincReader::lookAhead (fastest, decimated));
    return (double) (ahead * scale + HalfBandLevels::latency (level) + 1);
}

int EchoTaps::claimSlot() noexcept
{
    for (int i = 0; i < kMaxTaps; ++i)
    {
        if (! taps[(size_t) i].active)
        {
            activeSlots[(size_t) numActive++] = i;
            return i;
        }
    }

    // All busy: the echo that began first has had the longest say.
    int oldest = 0;
    for (int i = 1; i < kMaxTaps; ++i)
        if (taps[(size_t) i].start < taps[(size_t) oldest].start)
            oldest = i;
    return oldest;
}

float EchoTaps::panPosition (const Ball& ball, const Geometry& g, int lineIndex, const TapContext& ctx) noexcept
{
    const auto& dropper = g.droppers[(size_t) std::clamp (ball.dropperIndex, 0, Geometry::kNumDroppers - 1)];
    const PanZones zones { ctx.panZones, ctx.panZoneL, ctx.panZoneR };
    bool toggle = altPanFlipped[(size_t) lineIndex];
    const float p = echoPanPosition (dropper.xNorm, ball.x, g.canvasWidth, g.props[(size_t) lineIndex], zones, toggle);
    altPanFlipped[(size_t) lineIndex] = toggle;
    return p;
}

TapCreated EchoTaps::create (const Ball& ball, int64_t launchStamp, const Geometry& g, int lineIndex,
                             int64_t stepSample, int hitOffset, const TapContext& ctx) noexcept
{
    lineIndex = std::clamp (lineIndex, 0, Geometry::kMaxLines - 1);
    const auto& props = g.props[(size_t) lineIndex];

    const int note = ball.pitched ? ball.note : 60;
    const int semitones = echoSemitones (props.pitchOffset, ball.pitched, note, ctx.scaleEnabled, ctx.scaleRoot,
                                         ctx.scaleType);
    const double ratio = std::pow (2.0, semitones / 12.0);
    float gain = std::clamp (ball.velocity / 127.0f * props.velocityScale, 0.0f, 2.0f);
    if (! std::isfinite (gain))
        gain = 0.0f;

    const float angle = panPosition (ball, g, lineIndex, ctx) * (float) (kPi / 2.0);

    double seconds = ctx.noteLength;
    if (ctx.gravitySync)
        seconds /= PhysicsKernel::tempoFactor (ctx.hostBpm);
    const double gate = std::isfinite (seconds) ? std::clamp (seconds, 0.0, 3600.0) : 0.0;
    if (ctx.sustaining)
        seconds = 4.0;
    if (! std::isfinite (seconds))
        seconds = 0.0;

    // The read must stay inside the part of the history that is still there.
    int64_t length = std::min ((int64_t) std::llround (std::clamp (seconds, 0.0, 3600.0) * fs),
                               (int64_t) (0.45 * ctx.historyLength / std::max (ratio, 0.25)));

    const int64_t start = stepSample + hitOffset;

    // A faster read gains (ratio - 1) samples a sample on the write position; stop before it
    // would read audio that has not been written yet.
    const int64_t lead = start - std::min (launchStamp, stepSample);
    if (ratio > 1.0001 && lead >= 1)
        length = std::min (length, (int64_t) std::floor ((double) lead / (ratio - 1.0)));

    // A transposing read looks `reach` past its position and may be moved on by the tape: it
    // must stay that far behind what is final (the output clock, less the feedback's margin).
    // A slower read that would start too close starts further back; a faster one ends sooner.
    const double reach = readReach (ratio);
    int64_t readStart = std::min (launchStamp, stepSample);
    if (reach > 0.0)
    {
        const auto need = (int64_t) std::ceil (reach + ctx.readAhead + kFeedbackMargin);
        if (ratio < 1.0)
            readStart = std::min (readStart, start - need);
        else
            length = std::min (length, std::max ((int64_t) 0, (int64_t) std::floor ((double) (start - readStart - need) / (ratio - 1.0))));
    }

    const int slot = claimSlot();
    auto& t = taps[(size_t) slot];
    t.active = true;
    t.start = start;
    t.length = length;
    t.readStart = readStart;
    t.gain = gain;
    t.ratio = ratio;
    t.phase = 0.0;
    t.gainL = std::cos (angle);
    t.gainR = std::sin (angle);
    t.sustained = ctx.sustaining;
    t.level = isUnshifted (ratio) ? 0 : levelOf (ratio);
    t.reach = reach;

    return { semitones, gain, std::clamp (note + semitones, 0, 127), slot, gate };
}

void EchoTaps::endSustained (int64_t endClock) noexcept
{
    for (int i = 0; i < numActive; ++i)
    {
        auto& t = taps[(size_t) activeSlots[(size_t) i]];
        if (t.sustained)
        {
            t.length = std::min (t.length, endClock - t.start);
            t.sustained = false;
        }
    }
}

void EchoTaps::letGo (int activeIndex) noexcept
{
    taps[(size_t) activeSlots[(size_t) activeIndex]].active = false;
    activeSlots[(size_t) activeIndex] = activeSlots[(size_t) --numActive];
}

void EchoTaps::retireEnded (int64_t clock) noexcept
{
    for (int i = 0; i < numActive;)
    {
        const auto& t = taps[(size_t) activeSlots[(size_t) i]];
        if (t.start + t.length <= clock)
            letGo (i);
        else
            ++i;
    }
}

int EchoTaps::feedbackSafeSpan (int64_t chunkStart, int maxLength, double margin) const noexcept
{
    double end = (double) chunkStart + (double) maxLength;
    for (int i = 0; i < numActive; ++i)
    {
        const auto& t = taps[(size_t) activeSlots[(size_t) i]];
        if ((double) t.start >= end || t.start + t.length <= chunkStart)
            continue;

        // Sample j reads around readStart + (j - start) x ratio: safe while that stays margin
        // samples before the chunk's start. A tap that is unsafe from its first sample still
        // lets the chunk run up to that sample.
        const double safeUntil = (double) t.start + ((double) (chunkStart - t.readStart) - margin - t.reach) / std::max (t.ratio, 1.0e-3);
        end = std::min (end, std::max (std::ceil (safeUntil), (double) t.start));
    }
    return (int) std::clamp ((int64_t) end - chunkStart, (int64_t) 1, (int64_t) maxLength);
}

void EchoTaps::render (const InputHistory& history, const EchoSpan& span, const EchoOutputs& out) noexcept
{
    const int64_t blockStart = span.start;
    const int n = span.length;
    const float* modulation = span.ageOffsets;
    float* const wetL = out.wetL;
    float* const wetR = out.wetR;
    float* const count = out.tapCount;
    float* const fbL = out.sendL;
    float* const fbR = out.sendR;
    float* const fbCount = out.sendCount;
    if (n < 1)
        return;

    for (auto* array : { wetL, wetR, count, fbL, fbR, fbCount })
        std::fill (array, array + n, 0.0f);

    if (history.length() < 1)
        return;

    // Still tape (offsets all zero) reads exactly as no modulation: looked at once, not per tap.
    if (! modulated (modulation, 0, n))
        modulation = nullptr;

    for (int i = 0; i < numActive;)
    {
        auto& t = taps[(size_t) activeSlots[(size_t) i]];
        const int64_t untilStart = t.start - blockStart;
        if (untilStart >= n)
        {
            ++i;
            continue;
        }

        const int first = (int) std::max ((int64_t) 0, untilStart);
        const int64_t remaining = t.length - (blockStart + first - t.start);
        const bool endsHere = remaining < n - first;
        const int stop = endsHere ? first + (int) std::max ((int64_t) 0, remaining) : n;

        renderTap (t, history, first, stop, blockStart, modulation, wetL, wetR, count, fbL, fbR, fbCount);

        if (endsHere)
            letGo (i);
        else
            ++i;
    }
}

void EchoTaps::renderTap (LiveTap& t, const InputHistory& history, int first, int stop, int64_t blockStart,
                          const float* modulation, float* wetL, float* wetR, float* count, float* fbL, float* fbR,
                          float* fbCount) noexcept
{
    if (! isUnshifted (t.ratio))
    {
        renderTransposed (t, history, first, stop, blockStart, modulation, wetL, wetR, count);
        return;
    }

    const int h = history.length();
    const float* inL = history.channel (0);
    const float* inR = history.channel (1);
    const int64_t fade = std::min (t.length / 4, (int64_t) 256);

    // The read start's ring index, once: each sample's index is then a small offset from it,
    // wrapped by at most a history length either way (the phase stays under half the history
    // and the modulation within one), with no 64-bit division per sample.
    const int base = history.indexOf (t.readStart);

    // An unshifted echo without tape modulation reads whole samples: the interpolation at
    // fraction 0 is the sample itself, so it is copied (exactly what the general loop gives).
    const bool wholeSamples = t.ratio == 1.0 && t.phase == std::floor (t.phase) && ! modulated (modulation, first, stop);
    if (wholeSamples)
    {
        int i = wrapIndex (base + (int) t.phase, h);
        const float gain = t.gain, gainL = t.gainL, gainR = t.gainR;
        for (int k = first; k < stop;)
        {
            // Between the fades the envelope is 1 (and x * 1 is x): runs up to the next fade or
            // the ring's end go without branches, which the compiler turns into vector code.
            const int64_t a = blockStart + k - t.start;
            if (a >= fade && a <= t.length - fade)
            {
                const int run = (int) std::min ({ (int64_t) (stop - k), t.length - fade - a + 1, (int64_t) (h - i) });
                addSteady (inL + i, inR + i, run, gain, gainL, gainR, wetL + k, wetR + k, count + k, fbL + k,
                           fbR + k, fbCount + k);
                k += run;
                i += run;
                if (i == h)
                    i = 0;
                continue;
            }

            const float env = envelope (a, t.length, fade);
            const float outL = inL[i] * env * gain * gainL;
            const float outR = inR[i] * env * gain * gainR;
            wetL[k] += outL;
            wetR[k] += outR;
            count[k] += 1.0f;
            fbL[k] += outL;
            fbR[k] += outR;
            fbCount[k] += 1.0f;
            i = nextIndex (i, h);
            ++k;
        }
        t.phase += (double) (stop - first);
        return;
    }

    for (int k = first; k < stop; ++k)
    {
        const float env = envelope (blockStart + k - t.start, t.length, fade);

        double offset = t.phase;
        if (modulation != nullptr && std::isfinite (modulation[k]))
            offset += std::clamp ((double) modulation[k], (double) -h, (double) h);

        // The whole part joins the integer read start, so the fraction keeps full precision
        // however long the engine has been running.
        const double whole = std::floor (offset);
        const auto f = (float) (offset - whole);
        const int i0 = wrapIndex (base + (int) whole - 1, h);
        const int i1 = nextIndex (i0, h);
        const int i2 = nextIndex (i1, h);
        const int i3 = nextIndex (i2, h);

        const float vL = interpolate (inL[i0], inL[i1], inL[i2], inL[i3], f);
        const float vR = interpolate (inR[i0], inR[i1], inR[i2], inR[i3], f);

        const float outL = vL * env * t.gain * t.gainL;
        const float outR = vR * env * t.gain * t.gainR;
        wetL[k] += outL;
        wetR[k] += outR;
        count[k] += 1.0f;
        fbL[k] += outL;
        fbR[k] += outR;
        fbCount[k] += 1.0f;

        t.phase += t.ratio;
    }
}

void EchoTaps::renderTransposed (LiveTap& t, const InputHistory& history, int first, int stop, int64_t blockStart,
                                 const float* modulation, float* wetL, float* wetR, float* count) noexcept
{
    // Transposed echoes never recirculate: they would climb or fall without end.
    const int h = history.length();
    const int levelLength = history.levelLength (t.level);
    const float* rings[] = { history.levelRing (0, t.level), history.levelRing (1, t.level) };
    const int64_t fade = std::min (t.length / 4, (int64_t) 256);
    const double maxOffset = (double) h;
    reader.setDecimatedSource (t.level > 0);

    float readL[kSteadyRun], readR[kSteadyRun];
    float* const outs[] = { readL, readR };
    for (int k0 = first; k0 < stop;)
    {
        int len = std::min (stop - k0, modulation != nullptr ? kMovingRun : kSteadyRun);
        double offset = t.phase;
        double speed = t.ratio;
        if (modulation != nullptr)
        {
            // The tape's offset at both ends of the run, the speed steady between them.
            auto at = [&] (int k) { return std::isfinite (modulation[k]) ? std::clamp ((double) modulation[k], -maxOffset, maxOffset) : 0.0; };
            const double m0 = at (k0);
            offset += m0;
            if (len > 1)
                speed += (at (k0 + len - 1) - m0) / (double) (len - 1);
        }

        const auto read = HalfBandLevels::at (t.level, t.readStart, offset, speed);
        reader.readRun (rings, 2, levelLength, read.base, read.offset, read.speed, outs, len);

        const float gain = t.gain, gainL = t.gainL, gainR = t.gainR;
        for (int j = 0; j < len; ++j)
        {
            const int64_t a = blockStart + k0 + j - t.start;
            const float env = envelope (a, t.length, fade);
            wetL[k0 + j] += readL[j] * env * gain * gainL;
            wetR[k0 + j] += readR[j] * env * gain * gainR;
            count[k0 + j] += 1.0f;
        }

        t.phase += t.ratio * len;
        k0 += len;
    }
}

void EchoTaps::normalise (float* wetL, float* wetR, const float* count, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const double target = 1.0 / std::sqrt (std::sqrt ((double) std::max (1.0f, count[k])));
        normGain += normCoef * (target - normGain);
        wetL[k] *= (float) normGain;
        wetR[k] *= (float) normGain;
    }
}

} // namespace Vellarin
