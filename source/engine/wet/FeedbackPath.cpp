/*
 * Shapes the signal fed back into the input history: a 15 Hz DC blocker, a -8 dB high shelf
 * blended in by feedback squared, an optional one-pole damping lowpass, and a soft clip. Trigger
 * mode clips after filtering. Delay mode needs beginDelayBlock before processDelayBlock and clips
 * the send before filtering. Both modes share the per-channel filter states, which a non-finite
 * input clears.
 */
#include "FeedbackPath.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// A non-finite sample adds nothing, so the history never takes in a NaN or infinity.
void addFinite (float* __restrict to, const float* __restrict x, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        to[k] += std::isfinite (x[k]) ? x[k] : 0.0f;
}

void addInto (InputHistory& history, int64_t position, float l, float r) noexcept
{
    const int i = history.indexOf (position);
    history.channel (0)[i] += std::isfinite (l) ? l : 0.0f;
    history.channel (1)[i] += std::isfinite (r) ? r : 0.0f;
}
} // namespace

// The output matches the input up to 0.7. Above that, a tanh curve starts with slope 1 and
// approaches 0.98: an input of 1.0 gives about 0.921.
float FeedbackPath::softClip (float x) noexcept
{
    const float m = std::abs (x);
    if (m <= 0.7f)
        return x;
    return std::copysign (0.7f + 0.28f * std::tanh ((m - 0.7f) / 0.28f), x);
}

float FeedbackPath::unshiftedTapGain (float gainL, float gainR, int semitones) noexcept
{
    // Only an unshifted tap counts toward the loop gain. Its gain is the mean of the two channels'
    // magnitudes.
    return semitones == 0 ? 0.5f * (std::abs (gainL) + std::abs (gainR)) : 0.0f;
}

float FeedbackPath::loopGainNorm (float unshiftedGainSum, float feedback, float patternNorm) noexcept
{
    const float p = unshiftedGainSum * std::clamp (feedback, 0.0f, 0.95f) * patternNorm;
    // For example, a sum of 1.2, feedback 0.9 and norm 1 give p = 1.08, so the factor is about
    // 0.787, which brings the product back to 0.85.
    return p > 0.85f ? 0.85f / p : 1.0f;
}

void FeedbackPath::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    // This is a one-pole high-pass pole. At 48 kHz it is about 0.998037.
    dcPole = (float) (1.0 - kTwoPi * 15.0 / fs);

    // Audio-EQ-cookbook high shelf, 4500 Hz, -8 dB, shelf slope 1.
    const double A = std::pow (10.0, -8.0 / 40.0);
    const double w0 = kTwoPi * 4500.0 / fs;
    const double cw = std::cos (w0);
    // With a shelf slope of 1, the cookbook's alpha reduces to sin(w0) / sqrt(2).
    const double alpha = std::sin (w0) / 1.414;
    const double sa = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * cw + sa;
    b0 = (float) (A * ((A + 1.0) + (A - 1.0) * cw + sa) / a0);
    b1 = (float) (-2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / a0);
    b2 = (float) (A * ((A + 1.0) + (A - 1.0) * cw - sa) / a0);
    a1 = (float) (2.0 * ((A - 1.0) - (A + 1.0) * cw) / a0);
    a2 = (float) (((A + 1.0) - (A - 1.0) * cw - sa) / a0);

    // Until they are set, neither the delay-mode scale nor the damping has any effect.
    delayNorm = 1.0f;
    dampCoeff = 1.0f;
    reset();
}

void FeedbackPath::reset() noexcept
{
    channels = {};
}

void FeedbackPath::setDamping (float frequency) noexcept
{
    // At or above 0.45 of the rate the coefficient is 1, which processChannel treats as bypass.
    // For example, 2000 Hz at 48 kHz gives about 0.230.
    dampCoeff = frequency < 0.45 * fs ? (float) (1.0 - std::exp (-kTwoPi * frequency / fs)) : 1.0f;
}

float FeedbackPath::processChannel (Channel& c, float x, float shelfBlend) noexcept
{
    const float y = x - c.dcX1 + dcPole * c.dcY1;
    c.dcX1 = x;
    c.dcY1 = y;

    // Transposed direct form II.
    const float shelved = b0 * y + c.shelf1;
    c.shelf1 = b1 * y - a1 * shelved + c.shelf2;
    c.shelf2 = b2 * y - a2 * shelved;

    // A blend of 0 is unshelved and 1 is fully shelved. Feedback 0.5 gives a quarter of the
    // shelf's effect.
    float z = y + shelfBlend * (shelved - y);
    if (dampCoeff < 0.999f)
        z = c.damp + dampCoeff * (z - c.damp);
    // The damping state also tracks the output while bypassed, so damping that comes back on
    // starts without a step.
    c.damp = z;
    return z;
}

void FeedbackPath::processTriggerBlock (const float* fbL, const float* fbR, const float* fbCount, int n,
                                        SmoothedControl& feedback, SmoothedControl& fbDamp, InputHistory& history,
                                        int64_t writePosition) noexcept
{
    setDamping (fbDamp.skip (n));
    // With an empty history the block returns early, and the feedback control is not advanced.
    if (history.length() < 1)
        return;

    for (int k = 0; k < n; ++k)
    {
        const float fb = feedback.next();
        // The feedback is shared among the taps feeding back. For example, fb 0.6 over 3 taps
        // gives 0.2 each.
        const float norm = fb / std::max (1.0f, fbCount[k]);
        float xL = fbL[k] * norm;
        float xR = fbR[k] * norm;
        if (! std::isfinite (xL) || ! std::isfinite (xR))
        {
            reset();
            xL = xR = 0.0f;
        }

        // Nothing reads the history during this call, so adding sample by sample is the same
        // as adding the finished block.
        const float blend = fb * fb;
        addInto (history, writePosition + k, softClip (processChannel (channels[0], xL, blend)),
                 softClip (processChannel (channels[1], xR, blend)));
    }
}

void FeedbackPath::beginDelayBlock (int n, SmoothedControl& fbDamp, float fbNorm) noexcept
{
    setDamping (fbDamp.skip (n));
    delayNorm = fbNorm;
}

void FeedbackPath::processDelayBlock (const float* sendL, const float* sendR, float scale, int n,
                                      SmoothedControl& feedback, InputHistory& history, int64_t position) noexcept
{
    for (int off = 0; off < n; off += kChunk)
        processDelayChunk (sendL + off, sendR + off, scale, std::min (kChunk, n - off), feedback, history,
                           position + off);
}

void FeedbackPath::processDelayChunk (const float* sendL, const float* sendR, float scale, int n,
                                      SmoothedControl& feedback, InputHistory& history, int64_t position) noexcept
{
    float f[kChunk], xL[kChunk], xR[kChunk];
    bool finite = true;
    for (int k = 0; k < n; ++k)
    {
        // Here delayNorm carries the loop gain limit, and the clip acts on the send before the
        // feedback scale.
        f[k] = feedback.next() * delayNorm;
        xL[k] = softClip (sendL[k] * scale) * f[k];
        xR[k] = softClip (sendR[k] * scale) * f[k];
        finite = finite && std::isfinite (xL[k]) && std::isfinite (xR[k]);
    }

    // Both channels side by side so their recursions overlap, the states held in registers. A
    // non-finite send clears every state at its own sample and feeds back silence there.
    auto stateL = channels[0], stateR = channels[1];
    for (int k = 0; k < n; ++k)
    {
        if (! finite && (! std::isfinite (xL[k]) || ! std::isfinite (xR[k])))
        {
            stateL = stateR = {};
            xL[k] = xR[k] = 0.0f;
        }
        const float blend = f[k] * f[k];
        xL[k] = processChannel (stateL, xL[k], blend);
        xR[k] = processChannel (stateR, xR[k], blend);
    }
    channels = { stateL, stateR };

    // Even with an empty history the filter states have already advanced.
    const int h = history.length();
    if (h < 1)
        return;
    float* const left = history.channel (0);
    float* const right = history.channel (1);
    // Each run stops at the end of the history's ring, and later runs start again at slot 0.
    for (int k = 0, i = history.indexOf (position); k < n;)
    {
        const int run = std::min (n - k, h - i);
        addFinite (left + i, xL + k, run);
        addFinite (right + i, xR + k, run);
        k += run;
        i = 0;
    }
}

} // namespace Vellarin
