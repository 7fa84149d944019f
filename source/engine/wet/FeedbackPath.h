// The feedback path (audio thread, both modes): echoes are fed back by adding them into the
// input history, so later echoes of echoes come from the same reader as the first ones.
//
// Per channel: a 15 Hz DC blocker, a -8 dB high shelf at 4500 Hz blended in by the square of
// the feedback amount (long tails darken, short ones stay bright), and a one-pole damping
// low-pass at the fbDamp frequency. A soft clip keeps the loop bounded. A non-finite input
// clears every state and feeds back silence, so one bad sample cannot poison the history.
#pragma once

#include "engine/input/InputHistory.h"
#include "engine/core/SmoothedControl.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

class FeedbackPath
{
public:
    /** Passes |x| <= 0.7 and bends larger values smoothly towards +-0.98. */
    static float softClip (float x) noexcept;

    /** A pattern tap's share of the unshifted loop gain: the mean of its absolute stereo
        gains when it carries no pitch shift, else 0 (shifted copies do not build up). */
    static float unshiftedTapGain (float gainL, float gainR, int semitones) noexcept;

    /** The Delay-mode loop-gain guard: with S the sum of unshiftedTapGain over the pattern,
        P = S clamp (feedback, 0, 0.95) patternNorm; returns 0.85 / P above 0.85, else 1. */
    static float loopGainNorm (float unshiftedGainSum, float feedback, float patternNorm) noexcept;

    void prepare (double sampleRate) noexcept;

    /** Clears the DC, shelf and damping states of both channels. */
    void reset() noexcept;

    /** Trigger mode, once per block. fbL/fbR are the taps' feedback sends and fbCount how many
        taps contributed per sample. Advances feedback once per sample and fbDamp by the whole
        block, and adds the soft-clipped result into the history at writePosition + k. */
    void processTriggerBlock (const float* fbL, const float* fbR, const float* fbCount, int n,
                              SmoothedControl& feedback, SmoothedControl& fbDamp, InputHistory& history,
                              int64_t writePosition) noexcept;

    /** Delay mode, once per block before the samples: advances fbDamp by n for this block's
        damping and keeps fbNorm (from loopGainNorm) for the samples that follow. */
    void beginDelayBlock (int n, SmoothedControl& fbDamp, float fbNorm) noexcept;

    /** Delay mode, after the block's echoes: for each of n samples advances feedback by one
        sample and adds the processed send (send x scale) into the history at position + k. */
    void processDelayBlock (const float* sendL, const float* sendR, float scale, int n, SmoothedControl& feedback,
                            InputHistory& history, int64_t position) noexcept;

private:
    struct Channel
    {
        float dcX1 = 0.0f, dcY1 = 0.0f;
        float shelf1 = 0.0f, shelf2 = 0.0f;
        float damp = 0.0f;
    };

    static constexpr int kChunk = 64;

    float processChannel (Channel& c, float x, float shelfBlend) noexcept;
    void processDelayChunk (const float* sendL, const float* sendR, float scale, int n, SmoothedControl& feedback,
                            InputHistory& history, int64_t position) noexcept;
    void setDamping (float frequency) noexcept;

    double fs = 44100.0;
    float dcPole = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float dampCoeff = 1.0f;
    float delayNorm = 1.0f;
    std::array<Channel, 2> channels {};
};

} // namespace Vellarin
