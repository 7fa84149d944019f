#include "FreezeLooper.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kHalfPi = 1.5707963267948966;
}

void FreezeLooper::prepare (double sampleRate, int maxBlock)
{
    fs = sampleRate;

    // Room for the longest loop plus its crossfade tail, and a block more.
    ringLength = std::max (1, maxBlock + (int) std::ceil (2.02 * fs));
    for (auto* v : { &ringL, &ringR, &loopL, &loopR })
        v->assign ((size_t) ringLength, 0.0f);

    crossfadeLength = (int) std::lround (0.01 * fs);
    reset();
}

void FreezeLooper::reset() noexcept
{
    for (auto* v : { &ringL, &ringR })
        std::fill (v->begin(), v->end(), 0.0f);
    writePosition = 0;
    loopLength = loopPosition = 0;
    copySource = copied = 0;
    frozen = false;
}

void FreezeLooper::capture (float effectiveGravity) noexcept
{
    loopLength = loopPosition = 0;

    // Twice the time a ball takes to fall 390 px from rest: one bounce cycle.
    double period = 2.0 * std::sqrt (390.0 / std::max (effectiveGravity, 1.0f));
    if (period > 0.0001 && period < 0.25)
    {
        // Whole bounce cycles, as few as reach a quarter second.
        double cycles = std::ceil (0.25 / period);
        if (cycles > 1.0 && (cycles - 1.0) * period >= 0.25)
            cycles -= 1.0;
        period *= cycles;
    }

    int L = (int) std::lround (std::clamp (period, 0.25, 2.0) * fs);
    int X = std::min (L / 2, crossfadeLength);
    const int available = (int) std::min ((int64_t) ringLength, writePosition);
    const int shortest = (int) (0.25 * fs);
    if (available < shortest)
        return;

    // Not enough recorded yet: halve the loop until it fits, but never below a quarter second.
    while (available < L + X)
    {
        if (L <= shortest)
            return;
        L /= 2;
        X = std::min (L / 2, X);
    }

    // The loop is copied out of the ring over the next blocks, never more than a few blocks'
    // worth at once: the seam's tail now (the first samples play against it), the rest ahead of
    // both the loop's read position and the recording that will overwrite the ring.
    loopLength = L;
    crossfadeLength = X;
    copySource = (int) ((writePosition - (L + X)) % ringLength);
    copied = 0;
    copyRange (L, L + X);
}

void FreezeLooper::copyRange (int from, int to) noexcept
{
    // At most two straight runs: up to the ring's end, then from its start.
    for (int j = from; j < to;)
    {
        int at = copySource + j;
        if (at >= ringLength)
            at -= ringLength;
        const int run = std::min (to - j, ringLength - at);
        std::copy_n (ringL.begin() + at, run, loopL.begin() + j);
        std::copy_n (ringR.begin() + at, run, loopR.begin() + j);
        j += run;
    }
}

void FreezeLooper::copyAhead (int n) noexcept
{
    // Twice a block per block keeps ahead of the loop's read position and of the recording,
    // which reaches the loop's source only more than a block after the capture.
    if (copied >= loopLength)
        return;
    const int next = std::min (loopLength, copied + 2 * std::max (n, kLeastCopy));
    copyRange (copied, next);
    copied = next;
}

float FreezeLooper::loopSample (const std::vector<float>& loop, int i) const noexcept
{
    if (crossfadeLength == 0 || i >= crossfadeLength)
        return loop[(size_t) i];

    // Over the first X samples the audio that followed the loop's end fades into its start.
    const double th = (double) i / crossfadeLength * kHalfPi;
    return (float) (std::cos (th) * loop[(size_t) (i + loopLength)] + std::sin (th) * loop[(size_t) i]);
}

void FreezeLooper::process (float* left, float* right, int n, float freezeParameter, float effectiveGravity,
                            SmoothedControl& freezeGain, float* gains) noexcept
{
    if (n < 1 || ringLength < 1)
        return;

    const bool nowFrozen = freezeParameter > 0.5f;
    if (nowFrozen && ! frozen)
        capture (effectiveGravity);
    frozen = nowFrozen;
    copyAhead (n);

    freezeGain.setTarget (frozen && loopLength >= 1 ? 1.0f : 0.0f);
    for (int k = 0; k < n; ++k)
        gains[k] = freezeGain.next();

    // Record the wet as it was before the loop replaces it.
    const float* recordR = right != nullptr ? right : left;
    for (int k = 0, at = (int) (writePosition % ringLength); k < n; ++k)
    {
        ringL[(size_t) at] = std::isfinite (left[k]) ? left[k] : 0.0f;
        ringR[(size_t) at] = std::isfinite (recordR[k]) ? recordR[k] : 0.0f;
        if (++at == ringLength)
            at = 0;
    }
    writePosition += n;

    if (loopLength < 1 || ! (gains[0] > 0.0f || gains[n - 1] > 0.0f))
        return;

    int i = loopPosition;
    for (int k = 0; k < n; ++k)
    {
        const float g = gains[k];
        left[k] = loopSample (loopL, i) * g + (1.0f - g) * left[k];
        if (right != nullptr)
            right[k] = loopSample (loopR, i) * g + (1.0f - g) * right[k];
        if (++i >= loopLength)
            i = 0;
    }
    loopPosition = (int) ((loopPosition + (int64_t) n) % loopLength);
}

} // namespace Vellarin
