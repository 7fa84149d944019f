/*
 * Turns the working geometry into a fixed list of delay taps and plays them against the input
 * history. update hashes every input of the pattern with computeKey. Only when that hash changes
 * and no crossfade is running does it keep the old taps in previous and have generate rebuild
 * pattern, simulating one ball per enabled dropper so that each line collision becomes a tap with
 * a delay, stereo gains and a semitone shift. render sums the taps each block through sumTaps and
 * blends in the previous pattern while a fade runs. prepare must run first, since it sizes
 * render's scratch buffers and the fade length.
 */
#include "DelayPattern.h"

#include "../processor/BpmSync.h"
#include "EchoPan.h"
#include "Interpolation.h"
#include "Physics.h"
#include "PitchVoices.h"
#include "ScaleSnap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vellarin
{
namespace
{
// Order-dependent 64-bit hash: each value goes in as the bit pattern of a float, so true, 1 and
// 1.0f hash alike, while 0.0f and -0.0f hash differently.
class KeyHash
{
public:
    // Multiplies the running hash by the 64-bit FNV prime and then xors in the float's raw 32
    // bits; multiplying first makes the order of adds matter.
    void add (float v) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &v, sizeof bits);
        h = (h * 1099511628211ull) ^ bits;
    }
    void add (bool b) noexcept { add (b ? 1.0f : 0.0f); }
    void add (int i) noexcept { add ((float) i); }
    uint64_t value() const noexcept { return h; }

private:
    uint64_t h = 1469598103934665603ull;
};

/** Index i of a ring of length h, for i at most one length outside it. */
inline int wrapOnce (int i, int h) noexcept
{
    // With h = 8, -1 gives 7, 9 gives 1 and 5 stays 5.
    return i < 0 ? i + h : (i >= h ? i - h : i);
}
} // namespace

void DelayPattern::prepare (double sampleRate, int maxBlock)
{
    fs = sampleRate;
    // Scratch buffers for the previous pattern during a fade, one block long and at least one
    // sample.
    for (auto* v : { &oldWetL, &oldWetR, &oldSendL, &oldSendR })
        v->assign ((size_t) std::max (maxBlock, 1), 0.0f);
    pattern.reserve (256);
    previous.reserve (256);
    // 25 ms of samples, at least one: 1200 at 48 kHz.
    crossfadeLength = std::max (1, (int) (0.025 * sampleRate));
    reset();
}

void DelayPattern::reset() noexcept
{
    // Clearing keyValid makes the next update regenerate whatever the key is, and zeroing the
    // counter drops any fade so it cannot hold update back.
    keyValid = false;
    key = 0;
    crossfadeCounter = 0;
}

// Hashes the values generate reads, so that a key matching the stored one lets update skip a
// rebuild. Unbound parameters in the two loops hash as -1.
uint64_t DelayPattern::computeKey (const Geometry& g, const EngineParams& params, const PatternContext& ctx) noexcept
{
    using P = EngineParams;
    KeyHash k;
    const int numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    // The raw count is hashed before clamping, so out-of-range counts still change the key.
    k.add ((float) g.numLines);
    for (int i = 0; i < numLines; ++i)
    {
        const auto& l = g.lines[(size_t) i];
        const auto& p = g.props[(size_t) i];
        for (float v : { l.x1, l.y1, l.x2, l.y2, p.pitchOffset, p.velocityScale, p.pan })
            k.add (v);
        k.add (p.altPan);
    }
    // Disabled droppers are hashed as well, so changing one forces a rebuild even though generate
    // skips it.
    for (const auto& d : g.droppers)
    {
        k.add (d.enabled);
        k.add (d.xNorm);
        k.add (d.angleNorm);
    }
    k.add (params.get (P::gravity, 1500.0f));
    k.add (params.get (P::gravitySync, 0.0f));
    k.add (params.choice (P::gravityDivision, BpmSync::kNumDivisions, 6));
    k.add (ctx.divAnchor);
    for (auto id : { P::bounce, P::velocityDamping, P::cooldown, P::launchSpeed, P::ballRadius, P::wrap, P::launchAngle,
                     P::scaleEnabled, P::scaleType, P::scaleRoot })
        k.add (params.get (id, -1.0f));
    // Tempo is rounded to whole BPM, so anything from 119.6 to 120.4 hashes as 120 and does not
    // regenerate.
    k.add ((int) std::lround (ctx.hostBpm));
    k.add (g.canvasWidth);
    k.add (g.canvasHeight);
    for (auto id : { P::panZones, P::panZoneL, P::panZoneR })
        k.add (params.get (id, -1.0f));
    k.add (ctx.sampleRate > 0.0 ? (float) ctx.sampleRate : 0.0f);
    k.add (ctx.historyLength);
    return k.value();
}

// Steps each enabled dropper's ball by the physics step and turns a line collision at time t into
// a tap of round(rate × t) samples. out is cleared first and stays empty with no lines, a
// non-positive rate or an empty history.
void DelayPattern::generate (const Geometry& g, const EngineParams& params, const PatternContext& ctx,
                             std::vector<DelayTap>& out) noexcept
{
    using P = EngineParams;
    out.clear();
    const double rate = ctx.sampleRate;
    const int numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    if (numLines < 1 || rate <= 0.0 || ctx.historyLength < 1)
        return;

    const auto physics = computeBlockPhysics (params, g, ctx.hostBpm, ctx.divAnchor);
    const auto dt = (float) physics.stepSeconds;
    // Synced physics brings its own restitution; free-running uses bounce clamped to 0..0.99.
    const float e = physics.synced ? physics.restitution : std::clamp (params.get (P::bounce, 0.82f), 0.0f, 0.99f);
    // Taps stay within at most 6 s and 45% of the history: 96000 samples at 48 kHz allow 0.9 s.
    const double maxTime = std::min (6.0, 0.45 * (double) ctx.historyLength / rate);

    const float r = params.get (P::ballRadius, 9.0f);
    const bool wrap = params.isOn (P::wrap, true);
    const float speed = physics.synced ? 0.0f : params.get (P::launchSpeed, 250.0f);
    const float baseAngle = std::clamp (params.get (P::launchAngle, 0.5f), 0.0f, 1.0f);
    const float damping = std::clamp (params.get (P::velocityDamping, 0.9f), 0.05f, 1.0f);
    const float cooldownTime = std::max (params.get (P::cooldown, 0.04f), 0.003f);
    const bool quantize = params.isOn (P::scaleEnabled, true);
    const int scaleType = params.choice (P::scaleType, 9, 0);
    const int root = params.choice (P::scaleRoot, 12, 0);
    const PanZones zones { params.isOn (P::panZones, false), params.get (P::panZoneL, 0.25f),
                           params.get (P::panZoneR, 0.25f) };
    const float width = g.canvasWidth;

    for (const auto& dropper : g.droppers)
    {
        if (! dropper.enabled || (int) out.size() >= kMaxTaps)
            continue;

        // The live balls' release, without the aim sway.
        const auto start = PhysicsKernel::release (dropper.xNorm, width, r,
                                                   PhysicsKernel::launchAim (dropper.angleNorm, baseAngle - 0.5f, 0.0f),
                                                   speed);
        float x = start.x, y = start.y, vx = start.vx, vy = start.vy;
        float energy = 1.0f;
        double t = 0.0;
        int taps = 0;
        // Per-ball state: each line's remaining cooldown in seconds and one flag per line handed
        // to echoPanPosition.
        std::array<float, Geometry::kMaxLines> cooldowns {};
        std::array<bool, Geometry::kMaxLines> toggles {};

        for (;;)
        {
            // Cooldowns tick down by one step before the move, so a line just hit is ignored for
            // about cooldownTime / dt steps.
            for (auto& c : cooldowns)
                if (c > 0.0f)
                    c -= dt;

            float prevX = x, prevY = y;
            PhysicsKernel::move (x, y, prevX, prevY, vx, vy, physics.gravity, dt, width, r, wrap, e);

            for (int j = 0; j < numLines; ++j)
            {
                // A line in its cooldown is not there for the simulated ball.
                if (cooldowns[(size_t) j] > 0.0f)
                    continue;
                float f = 0.0f;
                if (! bounceOffLine (x, y, prevX, prevY, vx, vy, g.lines[(size_t) j], r, e, f))
                    continue;

                // t is still the time at the start of the step, so a hit on the very first step
                // rounds to delay 0 and makes no tap.
                const auto delay = (int64_t) std::llround (rate * t);
                if (delay >= 1 && (int) out.size() < kMaxTaps)
                {
                    const auto& props = g.props[(size_t) j];
                    // Example: after two bounces with damping 0.9 the energy is 0.81, and a line
                    // with velocityScale 1.5 gives 1.215 before the pan gains.
                    const float gain = std::clamp (energy, 0.0f, 1.0f) * std::clamp (props.velocityScale, 0.0f, 2.0f);
                    float gainL = 0.0f, gainR = 0.0f;
                    equalPowerGains (echoPanPosition (dropper.xNorm, x, width, props, zones, toggles[(size_t) j]), gainL,
                                     gainR);

                    // The offset is snapped as a note relative to the root; whole octaves, and
                    // unshifted lines above all, stay as drawn whatever the root.
                    int semitones = std::isfinite (props.pitchOffset)
                                        ? (int) std::lround (std::clamp (props.pitchOffset, -96.0f, 96.0f))
                                        : 0;
                    // In C++ -12 % 12 is 0, so downward octaves skip the snap too; scale type 0
                    // never snaps.
                    if (quantize && scaleType != 0 && semitones % 12 != 0)
                        semitones = snapToScale (semitones, root, scaleType);

                    out.push_back ({ delay, gain * gainL, gain * gainR, semitones });
                    ++taps;
                }
                // Energy falls and the cooldown starts on every bounce, including one that made no
                // tap.
                energy *= damping;
                cooldowns[(size_t) j] = cooldownTime;
            }

            t += dt;
            // Ends the ball when energy drops below 0.02 (after the 38th bounce at damping 0.9),
            // the ball passes below the canvas, time runs out, a tap limit is reached or the
            // position stops being finite.
            if (energy < 0.02f || y - r > g.canvasHeight || t >= maxTime || taps >= kMaxTapsPerBall
                || (int) out.size() >= kMaxTaps || ! std::isfinite (x + y))
                break;
        }
    }

    // Tempo-locked patterns start one whole division after the input: the first fall takes half.
    if (physics.synced && ! out.empty())
    {
        // Adds the shortest delay to every tap, capped at the last history sample: taps at 500 and
        // 1500 become 1000 and 2000.
        int64_t shortest = out.front().delay;
        for (const auto& tap : out)
            shortest = std::min (shortest, tap.delay);
        for (auto& tap : out)
            tap.delay = std::min (tap.delay + shortest, (int64_t) ctx.historyLength - 1);
    }
}

// Returns true when the key changed and the pattern was rebuilt, possibly to empty. A change seen
// during a fade is not stored, so a call after the fade picks it up.
bool DelayPattern::update (const Geometry& g, const EngineParams& params, const PatternContext& ctx) noexcept
{
    if (ctx.historyLength < 1)
        return false;

    const auto newKey = computeKey (g, params, ctx);
    if ((keyValid && newKey == key) || crossfadeCounter > 0)
        return false;

    previous.assign (pattern.begin(), pattern.end());
    pattern.clear();
    key = newKey;
    keyValid = true;
    length = 0.0;

    // With no lines or no rate the pattern stays empty and no fade starts, so the old echoes stop
    // at once.
    if (g.numLines < 1 || ctx.sampleRate <= 0.0)
        return true;

    generate (g, params, ctx, pattern);
    int64_t longest = 0;
    for (const auto& tap : pattern)
        longest = std::max (longest, tap.delay);
    // Longest tap in seconds; 0 for an empty pattern.
    length = (double) longest / ctx.sampleRate;

    // A fade needs taps on both sides, so switching to or from an empty pattern is abrupt.
    if (! previous.empty() && ! pattern.empty())
        crossfadeCounter = crossfadeLength;
    return true;
}

// Returns floor(shortest delay among taps that read the history directly − margin), clamped to
// 1..max(maxLength, 1); the previous pattern counts while a fade runs. A shortest delay of 480
// with margin 3.5 gives 476, and with no such taps the result is maxLength.
int DelayPattern::feedbackSafeSpan (const PitchVoices& voices, int maxLength, double margin) const noexcept
{
    // Taps with a voice read its ring, which the feedback never reaches.
    int64_t shortest = std::numeric_limits<int64_t>::max();
    auto consider = [&] (const std::vector<DelayTap>& taps)
    {
        for (const auto& tap : taps)
            if (tap.semitones == 0 || voices.voiceFor (tap.semitones) < 0)
                shortest = std::min (shortest, tap.delay);
    };
    consider (pattern);
    if (crossfadeCounter > 0)
        consider (previous);
    const double span = std::floor ((double) shortest - margin);
    return (int) std::clamp (span, 1.0, (double) std::max (maxLength, 1));
}

// Adds each tap's output for n samples into the four buffers without clearing them. A tap reads
// its pitch voice's rings when a voice exists for its semitones, indexed by the history's
// positions. Only taps with 0 semitones reach the sends, so a shifted tap without a voice plays
// unshifted but stays off them.
void DelayPattern::sumTaps (const std::vector<DelayTap>& taps, const InputHistory& history, const PitchVoices& voices,
                            int64_t clock, const float* m, bool modulated, int n, float* wetL, float* wetR,
                            float* sendL, float* sendR) noexcept
{
    const int h = history.length();
    if (h < 1)
        return;

    for (const auto& tap : taps)
    {
        const float* left = history.channel (0);
        const float* right = history.channel (1);
        // The shifted copy is only written up to the shifter's latency behind the newest input:
        // a tap shorter than that plays at the latency (plus the reach of the interpolation), a
        // steady delay, never early.
        int64_t shortestDelay = 0;
        if (tap.semitones != 0)
            if (const int v = voices.voiceFor (tap.semitones); v >= 0)
            {
                left = voices.voice (v).left.data();
                right = voices.voice (v).right.data();
                shortestDelay = voices.shortestDelay (v);
            }
        const bool sends = tap.semitones == 0;

        if (! modulated)
        {
            // Whole samples: the interpolation at fraction 0 is the sample itself.
            int i = history.indexOf (clock - std::max (tap.delay, shortestDelay));
            // The index moves one sample per output sample and wraps to 0 at h.
            for (int j = 0; j < n; ++j)
            {
                const float outL = left[i] * tap.gainL, outR = right[i] * tap.gainR;
                wetL[j] += outL;
                wetR[j] += outR;
                if (sends)
                {
                    sendL[j] += outL;
                    sendR[j] += outR;
                }
                if (++i == h)
                    i = 0;
            }
            continue;
        }

        // The read position moves around a base one sample per sample; its ring index follows
        // the base and is corrected by the small offset of each position from it.
        int64_t base = clock - tap.delay;
        int baseIndex = history.indexOf (base);
        for (int j = 0; j < n; ++j, ++base)
        {
            // m[j] is an offset in samples from the base; the min keeps a voice tap at least
            // shortestDelay behind the newest input.
            double pos = (double) m[j] + (double) base;
            if (shortestDelay > 0)
                pos = std::min (pos, (double) (clock + j - shortestDelay));
            const double whole = std::floor (pos);
            const auto f = (float) (pos - whole);
            // Example: base 1000 and m[j] = -2.3 give pos 997.7, whole 997, f 0.7 and b =
            // baseIndex − 3, wrapped; wrapOnce needs that offset to be under one ring length.
            const int b = wrapOnce (baseIndex + (int) ((int64_t) whole - base), h);
            // a is the sample before b, and c and d the two after it, each wrapped, for the
            // four-point interpolation.
            const int a = b == 0 ? h - 1 : b - 1;
            const int c = b + 1 == h ? 0 : b + 1;
            const int d = c + 1 == h ? 0 : c + 1;
            const float outL = interpolate (left[a], left[b], left[c], left[d], f) * tap.gainL;
            const float outR = interpolate (right[a], right[b], right[c], right[d], f) * tap.gainR;
            wetL[j] += outL;
            wetR[j] += outR;
            if (sends)
            {
                sendL[j] += outL;
                sendR[j] += outR;
            }
            if (++baseIndex == h)
                baseIndex = 0;
        }
    }
}

// Clears the four outputs and fills them from pattern; while a fade runs it also renders previous
// into the scratch buffers and blends the two.
void DelayPattern::render (const InputHistory& history, const PitchVoices& voices, int64_t clock, const float* m,
                           int n, float* wetL, float* wetR, float* sendL, float* sendR) noexcept
{
    for (auto* out : { wetL, wetR, sendL, sendR })
        std::fill (out, out + n, 0.0f);
    // A single non-zero offset sends every tap down the interpolated path for the whole block.
    const bool modulated = std::any_of (m, m + n, [] (float v) { return v != 0.0f; });
    sumTaps (pattern, history, voices, clock, m, modulated, n, wetL, wetR, sendL, sendR);

    // Fades no more than n samples, the samples left in the fade, or the scratch length, whichever
    // is least.
    const int fading = std::min ({ n, crossfadeCounter, (int) oldWetL.size() });
    if (fading > 0)
    {
        for (auto* out : { &oldWetL, &oldWetR, &oldSendL, &oldSendR })
            std::fill (out->begin(), out->begin() + fading, 0.0f);
        sumTaps (previous, history, voices, clock, m, modulated, fading, oldWetL.data(), oldWetR.data(),
                 oldSendL.data(), oldSendR.data());
        for (int j = 0; j < fading; ++j)
        {
            // w climbs linearly from 0 (all old) toward 1; with a length of 1200 it is 0.5 once
            // the counter reaches 600.
            const float w = 1.0f - (float) crossfadeCounter / (float) crossfadeLength;
            wetL[j] = oldWetL[(size_t) j] + (wetL[j] - oldWetL[(size_t) j]) * w;
            wetR[j] = oldWetR[(size_t) j] + (wetR[j] - oldWetR[(size_t) j]) * w;
            sendL[j] = oldSendL[(size_t) j] + (sendL[j] - oldSendL[(size_t) j]) * w;
            sendR[j] = oldSendR[(size_t) j] + (sendR[j] - oldSendR[(size_t) j]) * w;
            --crossfadeCounter;
        }
    }
}

} // namespace Vellarin
