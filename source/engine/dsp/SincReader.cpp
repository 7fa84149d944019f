#include "SincReader.h"

#include "Interpolation.h"
#include "KaiserSinc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin
{
namespace
{
using KaiserSinc::LaneSums;
constexpr int kLanes = KaiserSinc::kLanes;
static_assert (SincKernel::kPad == kLanes, "kernel rows are padded to whole lanes");

struct Chunk
{
    const float* pairs;
    int stride;
    const float* const* windows;
    double pos0, speed;
    float* const* out;
    int n;
};

/** Each output blends its kernel as it goes (value + t * difference, a group of lanes at a time)
    and applies it to both channels at once: one pass over the table and the input, no kernel
    written out. V is the vector the lane sums are carried in. */
template <typename V, int Channels>
VELLARIN_ALWAYS_INLINE void blendedReads (const Chunk& c) noexcept
{
    using Sums = LaneSums<V>;
    constexpr int w = Sums::kWidth;
    const float* wl = c.windows[0];
    const float* wr = c.windows[Channels - 1];
    // Positions in 32.32 fixed point, which costs a fraction of floor and conversions in double:
    // the speed rounded to 2^-32 moves a read by at most 2^-33 of a sample per output (a
    // millionth of a sample after 8192), and the top 7 bits of the fraction are the phase.
    constexpr double kOne = 4294967296.0;
    constexpr int kPhaseShift = 32 - 7;
    static_assert (SincKernel::kPhases == 1 << 7);
    const double whole0 = std::floor (c.pos0);
    const auto start = (int64_t) whole0 * ((int64_t) 1 << 32) + (int64_t) ((c.pos0 - whole0) * kOne);
    const auto step = (int64_t) std::llround (c.speed * kOne);
    struct Tap
    {
        const float* pair;
        int at;
        float t;
    };
    auto tapOf = [&] (int k) noexcept
    {
        const int64_t pos = start + k * step;
        const auto frac = (uint32_t) pos;
        const auto p = (int) (frac >> kPhaseShift);
        const auto t = (float) (int) (frac & ((1u << kPhaseShift) - 1)) * (1.0f / (float) (1 << kPhaseShift));
        return Tap { c.pairs + 2 * p * c.stride, (int) (pos >> 32), t };
    };

    int k = 0;
    if constexpr (Channels == 2)
    {
        // Two outputs at a time share the loop and the final sums.
        for (; k + 1 < c.n; k += 2)
        {
            const Tap a = tapOf (k), b = tapOf (k + 1);
            Sums accL, accR, accL2, accR2;
            for (int j = 0; j < c.stride; j += kLanes)
                for (int q = 0; q < Sums::kParts; ++q)
                {
                    const int g = 2 * j + q * w;
                    const V ka = Sums::load (a.pair + g).v + a.t * Sums::load (a.pair + kLanes + g).v;
                    accL.part[q] += ka * Sums::load (wl + a.at + j + q * w).v;
                    accR.part[q] += ka * Sums::load (wr + a.at + j + q * w).v;
                    const V kb = Sums::load (b.pair + g).v + b.t * Sums::load (b.pair + kLanes + g).v;
                    accL2.part[q] += kb * Sums::load (wl + b.at + j + q * w).v;
                    accR2.part[q] += kb * Sums::load (wr + b.at + j + q * w).v;
                }
            KaiserSinc::sumLanes (accL, accR, accL2, accR2, c.out[0][k], c.out[1][k], c.out[0][k + 1], c.out[1][k + 1]);
        }
    }
    for (; k < c.n; ++k)
    {
        const Tap a = tapOf (k);
        const float* pair = a.pair;
        const float* xl = wl + a.at;
        const float* xr = wr + a.at;
        Sums accL, accR;
        for (int j = 0; j < c.stride; j += kLanes, pair += 2 * kLanes)
            for (int q = 0; q < Sums::kParts; ++q)
            {
                const V kernel = Sums::load (pair + q * w).v + a.t * Sums::load (pair + kLanes + q * w).v;
                accL.part[q] += kernel * Sums::load (xl + j + q * w).v;
                if constexpr (Channels == 2)
                    accR.part[q] += kernel * Sums::load (xr + j + q * w).v;
            }
        if constexpr (Channels == 2)
            KaiserSinc::sumLanes (accL, accR, c.out[0][k], c.out[1][k]);
        else
            c.out[0][k] = KaiserSinc::sumLanes (accL);
    }
}

/** A whole-number speed keeps the fraction of its first read: blend once, then only dots. */
template <typename V, int Channels>
VELLARIN_ALWAYS_INLINE void fixedFractionReads (const Chunk& c) noexcept
{
    using Sums = LaneSums<V>;
    constexpr int w = Sums::kWidth;
    const double whole = std::floor (c.pos0);
    const double phase = (c.pos0 - whole) * SincKernel::kPhases;
    const int p = std::min ((int) phase, SincKernel::kPhases - 1);
    const auto t = (float) (phase - p);
    const float* pair = c.pairs + 2 * p * c.stride;
    alignas (32) float kernel[SincKernel::kMaxTaps];
    for (int j = 0; j < c.stride; j += kLanes, pair += 2 * kLanes)
        for (int l = 0; l < kLanes; ++l)
            kernel[j + l] = pair[l] + t * pair[kLanes + l];

    const auto step = (int) c.speed;
    const float* xl = c.windows[0] + (int) whole;
    const float* xr = c.windows[Channels - 1] + (int) whole;
    for (int k = 0; k < c.n; ++k, xl += step, xr += step)
    {
        Sums accL, accR;
        for (int j = 0; j < c.stride; j += kLanes)
            for (int q = 0; q < Sums::kParts; ++q)
            {
                const V kq = Sums::load (kernel + j + q * w).v;
                accL.part[q] += kq * Sums::load (xl + j + q * w).v;
                if constexpr (Channels == 2)
                    accR.part[q] += kq * Sums::load (xr + j + q * w).v;
            }
        if constexpr (Channels == 2)
            KaiserSinc::sumLanes (accL, accR, c.out[0][k], c.out[1][k]);
        else
            c.out[0][k] = KaiserSinc::sumLanes (accL);
    }
}

template <typename V>
VELLARIN_ALWAYS_INLINE void readChunkWith (const Chunk& c, int numChannels) noexcept
{
    const bool fixed = c.speed == std::floor (c.speed);
    if (numChannels == 2)
        fixed ? fixedFractionReads<V, 2> (c) : blendedReads<V, 2> (c);
    else
        fixed ? fixedFractionReads<V, 1> (c) : blendedReads<V, 1> (c);
}

void readChunkPlain (const Chunk& c, int numChannels) noexcept
{
    readChunkWith<KaiserSinc::Half> (c, numChannels);
}

#if VELLARIN_HAS_AVX2_BUILD
VELLARIN_TARGET_AVX2 void readChunkAvx2 (const Chunk& c, int numChannels) noexcept
{
    readChunkWith<KaiserSinc::Lanes> (c, numChannels);
}
#endif

} // namespace

int SincReader::lookAhead (double speed, bool decimated) noexcept
{
    const auto table = speed <= 1.0 && ! decimated ? SincKernel::interpolator() : SincKernel::antiAlias (speed);
    return table.stride - table.centre;
}

void SincReader::readRun (const float* const* rings, int numChannels, int h, int64_t base, double offset,
                          double speed, float* const* out, int n) noexcept
{
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (n < 1 || numChannels < 1 || h < 1)
        return;

    // Whole samples of the offset join the clock, so the fraction keeps full precision.
    const double whole = std::floor (offset);
    base += (int64_t) whole;
    offset -= whole;

    if (speed == 1.0 && offset == 0.0 && ! decimatedSource)
    {
        for (int done = 0; done < n;)
        {
            const int i = ringIndexOf (base + done, h);
            const int run = std::min (n - done, h - i);
            for (int ch = 0; ch < numChannels; ++ch)
                std::memcpy (out[ch] + done, rings[ch] + i, sizeof (float) * (size_t) run);
            done += run;
        }
        return;
    }

    speed = std::max (speed, 0.0);
    const auto table = speed <= 1.0 && ! decimatedSource ? SincKernel::interpolator() : SincKernel::antiAlias (speed);

    // Chunks whose input span fits the window: m outputs span (m - 1) * speed + stride + 1, and
    // one sample more, as the reads step in fixed point and one that lands a hair past a whole
    // sample where the double below is a hair short of it reads one sample further.
    const int room = kWindow - table.stride - 2;
    const int chunk = speed > 0.0 ? std::max (1, (int) std::min ((double) n, room / speed)) : n;

    for (int k0 = 0; k0 < n; k0 += chunk)
    {
        const int m = std::min (chunk, n - k0);
        const double pos0 = offset + k0 * speed;
        const auto first = (int64_t) std::floor (pos0) - table.centre; // window[0], relative to base
        const auto last = (int64_t) std::floor (offset + (k0 + m - 1) * speed) - table.centre + table.stride + 1;
        const int span = (int) (last - first); // samples the chunk may touch, at most kWindow
        const float* windows[kMaxChannels] {};
        float* outs[kMaxChannels] {};

        const int start = ringIndexOf (base + first, h);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            outs[ch] = out[ch] + k0;
            if (span <= h - start)
            {
                windows[ch] = rings[ch] + start; // no wrap: read the ring where it is
                continue;
            }
            auto* w = window[(size_t) ch].data();
            for (int done = 0; done < span;)
            {
                const int i = ringIndexOf (base + first + done, h);
                const int run = std::min (span - done, h - i);
                std::memcpy (w + done, rings[ch] + i, sizeof (float) * (size_t) run);
                done += run;
            }
            windows[ch] = w;
        }
        readChunk (windows, numChannels, table, pos0 - (double) (first + table.centre), speed, outs, m);
    }
}

void SincReader::readChunk (const float* const* windows, int numChannels, const SincKernel::Table& table,
                            double pos0, double speed, float* const* out, int n) noexcept
{
    // pos0 is the first read position with window[centre] at 0.
    const Chunk c { table.pairs, table.stride, windows, pos0, speed, out, n };
#if VELLARIN_HAS_AVX2_BUILD
    if (KaiserSinc::hasAvx2Fma())
        return readChunkAvx2 (c, numChannels);
#endif
    readChunkPlain (c, numChannels);
}

} // namespace Vellarin
