#include "DelayPattern.h"

#include "engine/core/BpmSync.h"
#include "engine/dsp/Interpolation.h"
#include "PatternBuilder.h"
#include "engine/pitch/PitchVoices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vellarin
{
namespace
{
class KeyHash
{
public:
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

/** Adds n samples times their gains into the wet, and into the sends unless they are null. */
void addRun (const float* __restrict srcL, const float* __restrict srcR, int n, float gainL, float gainR,
             float* __restrict wetL, float* __restrict wetR, float* __restrict sendL, float* __restrict sendR) noexcept
{
    if (sendL != nullptr && sendR != nullptr)
    {
        for (int j = 0; j < n; ++j)
        {
            const float outL = srcL[j] * gainL, outR = srcR[j] * gainR;
            wetL[j] += outL;
            wetR[j] += outR;
            sendL[j] += outL;
            sendR[j] += outR;
        }
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        wetL[j] += srcL[j] * gainL;
        wetR[j] += srcR[j] * gainR;
    }
}

} // namespace

void DelayPattern::prepare (double sampleRate, int maxBlock)
{
    fs = sampleRate;
    for (auto* v : { &oldWetL, &oldWetR, &oldSendL, &oldSendR })
        v->assign ((size_t) std::max (maxBlock, 1), 0.0f);
    for (auto* v : { &pattern, &previous, &pending })
        v->reserve (256);
    crossfadeLength = std::max (1, (int) (0.025 * sampleRate));
    reset();
}

void DelayPattern::reset() noexcept
{
    keyValid = false;
    building = false;
    key = 0;
    crossfadeCounter = 0;
}

uint64_t DelayPattern::computeKey (const Geometry& g, const EngineParams& params, const PatternContext& ctx) noexcept
{
    using P = EngineParams;
    KeyHash k;
    const int numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    k.add ((float) g.numLines);
    for (int i = 0; i < numLines; ++i)
    {
        const auto& l = g.lines[(size_t) i];
        const auto& p = g.props[(size_t) i];
        for (float v : { l.x1, l.y1, l.x2, l.y2, p.pitchOffset, p.velocityScale, p.pan })
            k.add (v);
        k.add (p.altPan);
    }
    for (const auto& d : g.droppers)
    {
        k.add (d.enabled);
        k.add (d.xNorm);
        k.add (d.angleNorm);
    }
    // The table says which parameters the pattern is simulated from; a choice counts by the
    // index the simulation reads.
    for (int row = 0; row < P::count; ++row)
        if (const auto& spec = kParameters[(size_t) row]; spec.shapesPattern)
        {
            if (spec.kind == ParamKind::choice)
                k.add (params.choice ((P::Id) row));
            else
                k.add (params.get ((P::Id) row));
        }
    k.add (ctx.divAnchor);
    k.add ((int) std::lround (ctx.hostBpm));
    k.add (g.canvasWidth);
    k.add (g.canvasHeight);
    k.add (ctx.sampleRate > 0.0 ? (float) ctx.sampleRate : 0.0f);
    k.add (ctx.historyLength);
    return k.value();
}

void DelayPattern::generate (const Geometry& g, const EngineParams& params, const PatternContext& ctx,
                             std::vector<DelayTap>& out) noexcept
{
    PatternBuilder builder;
    builder.begin (g, params, ctx, out);
    builder.run (std::numeric_limits<int64_t>::max());
}

bool DelayPattern::update (const Geometry& g, const EngineParams& params, const PatternContext& ctx, int n) noexcept
{
    if (ctx.historyLength < 1)
        return false;

    // A pattern being built takes its share of this block; it sounds once complete.
    const int64_t budget = (int64_t) std::max (n, 1) * kStepsPerSample;
    if (building)
    {
        if (! builder.run (budget))
            return false;
        adoptPending (ctx.sampleRate);
        return true;
    }

    const auto newKey = computeKey (g, params, ctx);
    if ((keyValid && newKey == key) || crossfadeCounter > 0)
        return false;

    key = newKey;
    builder.begin (g, params, ctx, pending);
    // The first pattern after a reset is built at once, so the first block already plays it.
    const bool first = ! keyValid;
    keyValid = true;
    if (builder.run (first ? std::numeric_limits<int64_t>::max() : budget))
    {
        adoptPending (ctx.sampleRate);
        return true;
    }
    building = true;
    return false;
}

void DelayPattern::adoptPending (double sampleRate) noexcept
{
    // Swapped, not copied: all three arrays keep the room reserved at prepare.
    building = false;
    previous.swap (pattern);
    pattern.swap (pending);
    pending.clear();

    int64_t longest = 0;
    for (const auto& tap : pattern)
        longest = std::max (longest, tap.delay);
    length = sampleRate > 0.0 ? (double) longest / sampleRate : 0.0;

    if (! previous.empty() && ! pattern.empty())
        crossfadeCounter = crossfadeLength;
}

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

void DelayPattern::sumTaps (const std::vector<DelayTap>& taps, const InputHistory& history, const PitchVoices& voices,
                            int64_t clock, const float* m, int n, float* wetL, float* wetR,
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
                // Its memory has not arrived yet: silent, never the unshifted history.
                if (voices.voice (v).left == nullptr)
                    continue;
                left = voices.voice (v).left;
                right = voices.voice (v).right;
                shortestDelay = voices.shortestDelay (v);
            }
        const bool sends = tap.semitones == 0;

        if (m == nullptr)
        {
            // Whole samples: the interpolation at fraction 0 is the sample itself. Runs up to the
            // ring's end, over arrays that do not overlap, become vector code.
            int i = history.indexOf (clock - std::max (tap.delay, shortestDelay));
            for (int j = 0; j < n;)
            {
                const int run = std::min (n - j, h - i);
                addRun (left + i, right + i, run, tap.gainL, tap.gainR, wetL + j, wetR + j,
                        sends ? sendL + j : nullptr, sends ? sendR + j : nullptr);
                j += run;
                i += run;
                if (i == h)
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
            double pos = (double) m[j] + (double) base;
            if (shortestDelay > 0)
                pos = std::min (pos, (double) (clock + j - shortestDelay));
            const double whole = std::floor (pos);
            const auto f = (float) (pos - whole);
            const int a = wrapIndex (baseIndex + (int) ((int64_t) whole - base) - 1, h);
            const int b = nextIndex (a, h), c = nextIndex (b, h), d = nextIndex (c, h);
            const float outL = interpolate (left[a], left[b], left[c], left[d], f) * tap.gainL;
            const float outR = interpolate (right[a], right[b], right[c], right[d], f) * tap.gainR;
            wetL[j] += outL;
            wetR[j] += outR;
            if (sends)
            {
                sendL[j] += outL;
                sendR[j] += outR;
            }
            baseIndex = nextIndex (baseIndex, h);
        }
    }
}

void DelayPattern::render (const InputHistory& history, const PitchVoices& voices, const EchoSpan& span,
                           const EchoOutputs& out) noexcept
{
    const int64_t clock = span.start;
    const int n = span.length;
    const float* const m = span.ageOffsets;
    float* const wetL = out.wetL;
    float* const wetR = out.wetR;
    float* const sendL = out.sendL;
    float* const sendR = out.sendR;
    for (auto* array : { wetL, wetR, sendL, sendR })
        std::fill (array, array + n, 0.0f);
    sumTaps (pattern, history, voices, clock, m, n, wetL, wetR, sendL, sendR);

    const int fading = std::min ({ n, crossfadeCounter, (int) oldWetL.size() });
    if (fading > 0)
    {
        for (auto* out : { &oldWetL, &oldWetR, &oldSendL, &oldSendR })
            std::fill (out->begin(), out->begin() + fading, 0.0f);
        sumTaps (previous, history, voices, clock, m, fading, oldWetL.data(), oldWetR.data(),
                 oldSendL.data(), oldSendR.data());
        for (int j = 0; j < fading; ++j)
        {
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
