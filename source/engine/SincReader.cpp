/*
 * Resamples a ring buffer at a fractional offset and speed through a tabulated sinc kernel.
 * readRun chooses the plain interpolator (speed at most 1, undecimated source) or a
 * speed-dependent anti-alias kernel, cuts the output into chunks whose input fits one window, and
 * hands each chunk's input, read in place or copied across the ring's wrap, to readChunk, which
 * blends two kernel rows per output and takes one dot product per channel.
 */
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
static_assert (SincKernel::kPad == KaiserSinc::kLanes, "kernel rows are padded to whole lanes");

/** The kernel for one fraction: the two tabulated rows either side, blended. */
inline void blendRows (const float* __restrict a, const float* __restrict b, float t, float* __restrict k,
                       int stride) noexcept
{
    for (int j = 0; j < stride; ++j)
        k[j] = a[j] + t * (b[j] - a[j]);
}

} // namespace

int SincReader::lookAhead (double speed, bool decimated) noexcept
{
    // The same choice readRun makes, so the reach reported matches the kernel the read actually
    // uses.
    const auto table = speed <= 1.0 && ! decimated ? SincKernel::interpolator() : SincKernel::antiAlias (speed);
    return table.stride - table.centre;
}

void SincReader::readRun (const float* const* rings, int numChannels, int h, int64_t base, double offset,
                          double speed, float* const* out, int n) noexcept
{
    // A channel count above kMaxChannels is clamped; with no samples, channels or ring, out is
    // left untouched.
    numChannels = std::clamp (numChannels, 0, kMaxChannels);
    if (n < 1 || numChannels < 1 || h < 1)
        return;

    // Whole samples of the offset join the clock, so the fraction keeps full precision.
    const double whole = std::floor (offset);
    base += (int64_t) whole;
    // Offset 3.25 moves base on by 3, leaving 0.25; offset -0.5 moves it back by 1, leaving 0.5.
    offset -= whole;

    // Whole-sample reads at unit speed need no kernel: copy the ring in runs, each stopping at the
    // ring's end.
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

    // Chunks whose input span fits the window: m outputs span (m - 1) * speed + stride + 1.
    const int room = kWindow - table.stride - 2;
    // At least one output per chunk; at speed 0 every output reads one spot, so all n form one
    // chunk.
    const int chunk = speed > 0.0 ? std::max (1, (int) std::min ((double) n, room / speed)) : n;

    for (int k0 = 0; k0 < n; k0 += chunk)
    {
        const int m = std::min (chunk, n - k0);
        const double pos0 = offset + k0 * speed;
        const auto first = (int64_t) std::floor (pos0) - table.centre; // window[0], relative to base
        const auto last = (int64_t) std::floor (offset + (k0 + m - 1) * speed) - table.centre + table.stride;
        const int span = (int) (last - first); // samples the chunk touches, below kWindow
        const float* windows[kMaxChannels] {};
        float* outs[kMaxChannels] {};

        const int start = ringIndexOf (base + first, h);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            outs[ch] = out[ch] + k0;
            // The rings share length h, so start serves every channel; a span crossing the ring's
            // end is copied into the channel's window in wrapped runs.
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
    alignas (32) float kernel[SincKernel::kMaxTaps];
    for (int k = 0; k < n; ++k)
    {
        const double pos = pos0 + k * speed;
        const double whole = std::floor (pos);
        const double phase = (pos - whole) * SincKernel::kPhases;
        // Held below kPhases in case rounding turns a fraction just under 1 into a full phase; row
        // p + 1 is read too. If kPhases were 4, fraction 0.3 gives phase 1.2: rows 1 and 2 blended
        // with t 0.2.
        const int p = std::min ((int) phase, SincKernel::kPhases - 1);
        const auto t = (float) (phase - p);
        const float* a = table.rows + p * table.stride;
        blendRows (a, a + table.stride, t, kernel, table.stride);

        const auto at = (int) whole;
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][k] = KaiserSinc::laneDot (kernel, windows[ch] + at, table.stride);
    }
}

} // namespace Vellarin
