#include "HalfBandLevels.h"

#include "Interpolation.h"
#include "KaiserSinc.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kBeta = 9.0;
constexpr int kSide = (HalfBandLevels::kHalfBandReach + 1) / 2; // non-zero taps each side of the centre
constexpr int kDotTaps = 2 * kSide;                               // a whole number of 8-lane sums
static_assert (kDotTaps % KaiserSinc::kLanes == 0);

/** The odd taps in the order a pass reads them: evens[q + j] is offset 2j - 31 from the centre. */
struct HalfBand
{
    std::array<float, kDotTaps> taps {};
    std::array<double, kSide> side {};

    HalfBand()
    {
        const double half = HalfBandLevels::kHalfBandReach + 1.0;
        double sum = 0.0;
        for (int i = 0; i < kSide; ++i)
        {
            const double t = 2.0 * i + 1.0;
            const double r = t / half;
            side[(size_t) i] = std::sin (0.5 * KaiserSinc::kPi * t) / (KaiserSinc::kPi * t)
                             * KaiserSinc::window (r, kBeta);
            sum += 2.0 * side[(size_t) i];
        }
        // The odd taps sum to exactly one half, so DC passes at unity.
        for (auto& s : side)
            s *= 0.5 / sum;
        for (int i = 0; i < kSide; ++i)
        {
            taps[(size_t) (kSide - 1 - i)] = (float) side[(size_t) i];
            taps[(size_t) (kSide + i)] = (float) side[(size_t) i];
        }
    }
};

const HalfBand& halfBand()
{
    static const HalfBand h;
    return h;
}

int64_t floorHalf (int64_t v) noexcept
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

/** out[q] for q < m: the odd taps over evens[q .. q + kDotTaps - 1] plus half the centre,
    odds[q + reach / 2]. V is the vector the lane sums are carried in (see KaiserSinc). */
template <typename V>
VELLARIN_ALWAYS_INLINE void filterPass (const float* taps, const float* evens, const float* odds, float* out, int m) noexcept
{
    using Sums = KaiserSinc::LaneSums<V>;
    constexpr int w = Sums::kWidth;
    for (int q = 0; q < m; ++q)
    {
        Sums acc;
        const float* x = evens + q;
        for (int j = 0; j < kDotTaps; j += KaiserSinc::kLanes)
            for (int p = 0; p < Sums::kParts; ++p)
                acc.part[p] += Sums::load (taps + j + p * w).v * Sums::load (x + j + p * w).v;
        out[q] = KaiserSinc::sumLanes (acc) + 0.5f * odds[q + HalfBandLevels::kHalfBandReach / 2];
    }
}

void filterPassPlain (const float* taps, const float* evens, const float* odds, float* out, int m) noexcept
{
    filterPass<KaiserSinc::Half> (taps, evens, odds, out, m);
}

#if VELLARIN_HAS_AVX2_BUILD
VELLARIN_TARGET_AVX2 void filterPassAvx2 (const float* taps, const float* evens, const float* odds, float* out, int m) noexcept
{
    filterPass<KaiserSinc::Lanes> (taps, evens, odds, out, m);
}
#endif
} // namespace

float HalfBandLevels::coefficient (int i) noexcept
{
    return i >= 0 && i < kSide ? (float) halfBand().side[(size_t) i] : 0.0f;
}

HalfBandLevels::Read HalfBandLevels::levelFor (int64_t base, double offset, double speed) noexcept
{
    return at (speed >= 4.0 ? 2 : (speed >= 2.0 ? 1 : 0), base, offset, speed);
}

HalfBandLevels::Read HalfBandLevels::at (int level, int64_t base, double offset, double speed) noexcept
{
    Read r;
    r.level = level < 0 ? 0 : (level >= kLevels ? kLevels - 1 : level);
    const int scale = 1 << r.level;
    // The clock's remainder below the level's spacing moves into the offset, so the level's
    // whole position stays an integer.
    const int64_t wholeLevel = base >= 0 ? base / scale : -((-base + scale - 1) / scale);
    r.base = wholeLevel;
    r.offset = ((double) (base - wholeLevel * scale) + offset) / scale;
    r.speed = speed / scale;
    return r;
}

void HalfBandLevels::prepare (int historyLength)
{
    (void) halfBand();
    for (int level = 1; level < kLevels; ++level)
    {
        const int scale = 1 << level;
        rings[(size_t) level].assign ((size_t) std::max (1, (historyLength + scale - 1) / scale), 0.0f);
    }
    evens.assign ((size_t) (kChunk + kDotTaps + 1), 0.0f);
    odds.assign ((size_t) (kChunk + kDotTaps + 1), 0.0f);
    pass.assign ((size_t) kChunk, 0.0f);
    reset (0);
}

void HalfBandLevels::reset (int64_t clock) noexcept
{
    for (int level = 1; level < kLevels; ++level)
    {
        std::fill (rings[(size_t) level].begin(), rings[(size_t) level].end(), 0.0f);
        // The first sample at or after the clock, in the level's own clock.
        const int scale = 1 << level;
        const int64_t c = clock >= 0 ? (clock + scale - 1) / scale : -((-clock) / scale);
        made[(size_t) level] = c;
    }
}

void HalfBandLevels::update (const float* history, int historyLength, int64_t end) noexcept
{
    if (rings[1].empty() || historyLength < 1)
        return;
    makeLevel (1, history, historyLength, end);
    for (int level = 2; level < kLevels; ++level)
        makeLevel (level, ring (level - 1), length (level - 1), made[(size_t) level - 1]);
}

int64_t HalfBandLevels::madeTarget (int64_t sourceEnd) noexcept
{
    // Sample m needs source samples 2m - reach .. 2m + reach, all before sourceEnd.
    return floorHalf (sourceEnd - 1 - kHalfBandReach) + 1;
}

void HalfBandLevels::skipTo (int64_t end) noexcept
{
    for (int level = 1; level < kLevels; ++level)
    {
        auto& next = made[(size_t) level];
        next = std::max (next, madeTarget (level == 1 ? end : made[(size_t) level - 1]));
    }
}

void HalfBandLevels::makeLevel (int level, const float* source, int sourceLength, int64_t sourceEnd) noexcept
{
    auto& out = rings[(size_t) level];
    const int h = (int) out.size();
    const int64_t target = madeTarget (sourceEnd);
    auto& next = made[(size_t) level];
    // After a long gap only the ring's worth can matter, and the source holds no more either.
    next = std::max (next, target - std::min (h, sourceLength / 2));

    const auto& taps = halfBand().taps;
    while (next < target)
    {
        const int m = (int) std::min<int64_t> (kChunk, target - next);
        // This pass's source: 2 next - reach .. 2 (next + m - 1) + reach, split into evens and
        // odds, so every output is one contiguous dot product plus the centre.
        const int64_t first = 2 * next - kHalfBandReach;
        const int span = 2 * (m - 1) + kHalfBandTaps;
        for (int done = 0, i = ringIndexOf (first, sourceLength); done < span;)
        {
            // A stretch of the ring up to its end; the parity of a sample is its place in the span's.
            const int run = std::min (span - done, sourceLength - i);
            const float* src = source + i;
            int s = done, end = done + run;
            if ((s & 1) != 0)
                odds[(size_t) (s++ >> 1)] = *src++;
            // Whole pairs, an even and an odd at a time: a loop GCC vectorises as one interleaved load.
            float* e = evens.data() + (s >> 1);
            float* o = odds.data() + (s >> 1);
            const int pairs = (end - s) >> 1;
            for (int k = 0; k < pairs; ++k)
            {
                e[k] = src[2 * k];
                o[k] = src[2 * k + 1];
            }
            if (s + 2 * pairs < end)
                e[pairs] = src[2 * pairs];
            done += run;
            i = 0;
        }
        // Output q sits at source offset 2q + reach (odd); its odd-offset neighbours are
        // evens[q .. q + kDotTaps - 1] and the centre is odds[q + reach / 2]. They are made in a
        // row, into pass (the ring may wrap within them), then copied to the ring.
        float* fresh = pass.data();
#if VELLARIN_HAS_AVX2_BUILD
        if (KaiserSinc::hasAvx2Fma())
            filterPassAvx2 (taps.data(), evens.data(), odds.data(), fresh, m);
        else
#endif
            filterPassPlain (taps.data(), evens.data(), odds.data(), fresh, m);
        for (int done = 0, o = ringIndexOf (next, h); done < m;)
        {
            const int run = std::min (m - done, h - o);
            std::copy (fresh + done, fresh + done + run, out.data() + o);
            done += run;
            o = 0;
        }
        next += m;
    }
}

} // namespace Vellarin
