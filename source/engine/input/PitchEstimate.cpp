#include "PitchEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr int kWindow = kPitchWindow;
} // namespace

PitchResult estimatePitch (const InputHistory& history, int64_t windowStart, int windowLength,
                           double sampleRate) noexcept
{
    const PitchResult none;

    // Lags for 1400 Hz down to 55 Hz; at very low rates the range is kept at 64 so the search
    // still spans something.
    const int minLag = std::max ((int) std::lround (sampleRate / 1400.0), 8);
    const int maxLag = std::max ((int) std::lround (sampleRate / 55.0), 64);
    const int window = std::min (windowLength, kWindow);

    if (window < 2 * minLag + 2 || history.length() < window || windowStart < 0)
        return none;

    // As doubles (the products of two floats are exact in double), with room past the end for
    // the lanes below to read zeros.
    constexpr int kLanes = 8;
    std::array<double, kWindow + kLanes> x {};
    const float* left = history.channel (0);
    const float* right = history.channel (1);
    const int h = history.length();
    double energy = 0.0;

    for (int m = 0, idx = history.indexOf (windowStart); m < window; ++m)
    {
        const float v = 0.5f * (left[idx] + right[idx]);
        x[(size_t) m] = v;
        energy += (double) v * (double) v;
        if (++idx == h)
            idx = 0;
    }

    if (energy < 1.0e-5)
        return none;

    // The unbiased average of each lag. Above 56 kHz the longest lags reach past the window;
    // with no products they cannot win, so the search stops at the last lag that has any.
    // Eight lags are summed side by side, each still in the order of m (the same sums, bit for
    // bit, as one lag at a time), so their additions overlap instead of waiting on each other.
    std::array<double, kWindow> r {};
    double bestR = 0.0;
    int bestLag = 0;
    const int lastLag = std::min (std::max (minLag, maxLag), window - 1);
    for (int lag = minLag; lag <= lastLag; lag += kLanes)
    {
        const int lanes = std::min (kLanes, lastLag - lag + 1);
        const int shared = window - (lag + lanes - 1); // terms every lane has
        std::array<double, kLanes> sum {};
        for (int m = 0; m < shared; ++m)
        {
            const double a = x[(size_t) m];
            for (int k = 0; k < kLanes; ++k)
                sum[(size_t) k] += a * x[(size_t) (m + lag + k)];
        }
        for (int k = 0; k < lanes; ++k)
        {
            const int terms = window - (lag + k);
            for (int m = shared; m < terms; ++m)
                sum[(size_t) k] += x[(size_t) m] * x[(size_t) (m + lag + k)];
            r[(size_t) (lag + k)] = sum[(size_t) k] / (double) terms;
        }
    }

    // A period in range correlates smoothly around its lag. Where the neighbours of a lag
    // average below zero, its correlation comes from a much shorter period (a click, or a tone
    // near the top of the band, alternates from one lag to the next) and names no note.
    auto smooth = [&r] (int lag) { return r[(size_t) lag - 1] + r[(size_t) lag + 1] > 0.0; };
    for (int lag = minLag; lag <= lastLag; ++lag)
    {
        if (r[(size_t) lag] > bestR && (lag == lastLag || smooth (lag)))
        {
            bestR = r[(size_t) lag];
            bestLag = lag;
        }
    }

    // Every multiple of the period correlates as well as the period itself, and a lag average
    // over few products swings with where the window starts, so the raw best often names a
    // multiple (a pure tone read an octave or more low) or, for a low tone, the shortest lag.
    // Only peaks past the first fall below zero are candidates. Lags up to half the window
    // average enough products to compare, so the period is the shortest candidate among them
    // within 20 % of their best; a tone too low to peak there takes the best candidate overall.
    const int kSteadyLag = window / 2;
    int firstDip = minLag;
    while (firstDip < lastLag && r[(size_t) firstDip] > 0.0)
        ++firstDip;

    const int from = std::max (firstDip, minLag + 1);
    auto isPeak = [&r, &smooth] (int lag)
    {
        return r[(size_t) lag] > 0.0 && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1]
               && smooth (lag);
    };

    double steadyBest = 0.0, anyBest = 0.0;
    int anyLag = 0;
    for (int lag = from; lag < lastLag; ++lag)
    {
        if (! isPeak (lag))
            continue;
        if (lag <= kSteadyLag)
            steadyBest = std::max (steadyBest, r[(size_t) lag]);
        if (r[(size_t) lag] > anyBest)
        {
            anyBest = r[(size_t) lag];
            anyLag = lag;
        }
    }

    if (steadyBest > 0.0)
    {
        for (int lag = from; lag <= kSteadyLag && lag < lastLag; ++lag)
        {
            if (isPeak (lag) && r[(size_t) lag] >= 0.8 * steadyBest)
            {
                bestLag = lag;
                bestR = r[(size_t) lag];
                break;
            }
        }
    }
    else if (anyLag > 0)
    {
        bestLag = anyLag;
        bestR = anyBest;
    }
    else
    {
        // No period shows as a peak: a window too short for the tone's period, or no tone.
        return none;
    }

    if (bestLag < 1 || bestR < 0.3 * energy / (double) window)
        return none;

    const double note = 12.0 * std::log2 (sampleRate / (double) bestLag / 440.0) + 69.0;
    return { (int) std::clamp (std::lround (note), 0L, 127L), true };
}

} // namespace Vellarin
