#include "PitchEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr int kWindow = 1024;
} // namespace

PitchResult estimatePitch (const InputHistory& history, int64_t onsetSample, double sampleRate) noexcept
{
    const PitchResult none;

    // Lags for 1400 Hz down to 55 Hz. At very low rates the lag range is kept at 64 so the
    // search still spans something; the window plus the longest lag must already be written.
    const int minLag = std::max ((int) std::lround (sampleRate / 1400.0), 8);
    int maxLag = (int) std::lround (sampleRate / 55.0);
    int need = maxLag + kWindow;
    if (maxLag < 65)
    {
        maxLag = 64;
        need = 1088;
    }

    if (history.length() < need || onsetSample < need)
        return none;

    std::array<float, kWindow> x;
    const float* left = history.channel (0);
    const float* right = history.channel (1);
    const int h = history.length();
    double energy = 0.0;

    for (int m = 0, idx = history.indexOf (onsetSample - kWindow); m < kWindow; ++m)
    {
        const float v = 0.5f * (left[idx] + right[idx]);
        x[(size_t) m] = v;
        energy += (double) v * (double) v;
        if (++idx == h)
            idx = 0;
    }

    if (energy < 1.0e-5)
        return none;

    // The unbiased average of each lag; a later lag has to beat the best strictly. Above
    // 56 kHz the longest lags reach past the window; with no products they cannot win, so the
    // search stops at the last lag that has any.
    double bestR = 0.0;
    int bestLag = 0;
    const int lastLag = std::min (std::max (minLag, maxLag), kWindow - 1);
    for (int lag = minLag; lag <= lastLag; ++lag)
    {
        const int terms = kWindow - lag;
        double sum = 0.0;
        for (int m = 0; m < terms; ++m)
            sum += (double) x[(size_t) m] * (double) x[(size_t) (m + lag)];

        const double r = sum / (double) terms;
        if (r > bestR)
        {
            bestR = r;
            bestLag = lag;
        }
    }

    if (bestLag < 1 || bestR < 0.3 * energy / (double) kWindow)
        return none;

    const double note = 12.0 * std::log2 (sampleRate / (double) bestLag / 440.0) + 69.0;
    return { (int) std::clamp (std::lround (note), 0L, 127L), true };
}

} // namespace Vellarin
