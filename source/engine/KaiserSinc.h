// The pieces the band-limited kernels share (built once, off the audio thread, except laneDot):
// the Kaiser window and a dot product the compiler may vectorise without reassociating.
#pragma once

#include <cmath>

namespace Vellarin::KaiserSinc
{

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr int kLanes = 8;

/** The modified Bessel function of the first kind, order zero, by its power series. */
inline double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-21 * sum; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        sum += term;
    }
    return sum;
}

/** The Kaiser window at r, the distance from its centre as a fraction of its half-width. */
inline double window (double r, double beta) noexcept
{
    return besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
}

/** Dot product in kLanes separate sums, so the result does not depend on the vector width.
    n is a multiple of kLanes. */
inline float laneDot (const float* __restrict k, const float* __restrict x, int n) noexcept
{
    float acc[kLanes] = {};
    for (int j = 0; j < n; j += kLanes)
        for (int l = 0; l < kLanes; ++l)
            acc[l] += k[j + l] * x[j + l];
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

} // namespace Vellarin::KaiserSinc
