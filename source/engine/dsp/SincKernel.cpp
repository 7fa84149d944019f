#include "SincKernel.h"

#include "KaiserSinc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vellarin
{
namespace
{
constexpr double kInterpolatorBeta = 9.0;
constexpr double kAntiAliasBeta = 8.6;
constexpr double kAntiAliasCutoff = 0.43; // of the output rate; Nyquist is 0.5

struct Built
{
    int taps = 0, stride = 0;
    std::vector<float> storage;
    const float* pairs = nullptr; // storage's first cache-line boundary, so no group splits a line
};

/** A windowed sinc of the given cutoff (cycles per input sample) over `taps` input samples,
    tabulated at every phase, each row scaled to unit gain at DC, laid out as Table describes. */
Built makeTable (double cutoff, int taps, double beta)
{
    constexpr int kPad = SincKernel::kPad;
    constexpr int kPhases = SincKernel::kPhases;
    Built b;
    b.taps = taps;
    b.stride = (taps + kPad - 1) / kPad * kPad;

    const int centre = taps / 2 - 1;
    const double half = 0.5 * taps;
    std::vector<float> rows ((size_t) (b.stride * (kPhases + 1)), 0.0f);
    std::vector<double> row ((size_t) taps);
    for (int p = 0; p <= kPhases; ++p)
    {
        const double frac = (double) p / kPhases;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            const double t = (double) (j - centre) - frac;
            const double x = 2.0 * cutoff * t;
            // Exact zeros where the sinc crosses them, so a half-rate cutoff at a whole fraction
            // is exactly an impulse.
            const double sinc = x == 0.0 ? 1.0 : (x == std::round (x) ? 0.0 : std::sin (KaiserSinc::kPi * x) / (KaiserSinc::kPi * x));
            const double r = std::min (1.0, std::abs (t) / half);
            row[(size_t) j] = sinc * KaiserSinc::window (r, beta);
            sum += row[(size_t) j];
        }
        for (int j = 0; j < taps; ++j)
            rows[(size_t) (p * b.stride + j)] = (float) (row[(size_t) j] / sum);
    }

    constexpr size_t lineFloats = 64 / sizeof (float);
    b.storage.assign ((size_t) (2 * b.stride * kPhases) + lineFloats, 0.0f);
    const auto misalign = (reinterpret_cast<uintptr_t> (b.storage.data()) / sizeof (float)) % lineFloats;
    float* pairs = b.storage.data() + (lineFloats - misalign) % lineFloats;
    b.pairs = pairs;
    for (int p = 0; p < kPhases; ++p)
        for (int j = 0; j < b.stride; ++j)
        {
            // The difference is rounded to float as blending the two float rows would round it,
            // so value + t * difference is that blend exactly.
            const float value = rows[(size_t) (p * b.stride + j)];
            float* group = pairs + 2 * (p * b.stride + j / kPad * kPad);
            group[j % kPad] = value;
            group[kPad + j % kPad] = rows[(size_t) ((p + 1) * b.stride + j)] - value;
        }
    return b;
}

struct Tables
{
    Built interpolator;
    std::array<Built, SincKernel::kStretches> antiAlias;

    Tables()
    {
        interpolator = makeTable (0.5, SincKernel::kInterpolatorTaps, kInterpolatorBeta);
        for (int k = 0; k < SincKernel::kStretches; ++k)
        {
            const double speed = std::pow (2.0, k / 12.0);
            const int taps = 2 * (int) std::ceil (0.5 * SincKernel::kAntiAliasTaps * speed);
            antiAlias[(size_t) k] = makeTable (kAntiAliasCutoff / speed, taps, kAntiAliasBeta);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

SincKernel::Table view (const Built& b) noexcept
{
    return { b.pairs, b.taps, b.stride, b.taps / 2 - 1 };
}
} // namespace

SincKernel::Table SincKernel::interpolator() noexcept
{
    return view (tables().interpolator);
}

SincKernel::Table SincKernel::antiAlias (double speed) noexcept
{
    // A speed a hair over a semitone (rounding in 2^(n/12)) still gets that semitone's kernel.
    const double semis = 12.0 * std::log2 (std::clamp (speed, 1.0, 2.0));
    const int k = std::clamp ((int) std::ceil (semis - 1.0e-6), 0, kStretches - 1);
    return view (tables().antiAlias[(size_t) k]);
}

void SincKernel::build()
{
    (void) tables();
}

} // namespace Vellarin
