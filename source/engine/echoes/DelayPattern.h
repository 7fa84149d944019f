// The Delay-mode tap pattern (audio thread): one ball per enabled dropper is simulated through
// the working geometry ahead of time, and its bounces become up to 200 fixed taps (delay,
// stereo gains, semitones). The pattern is regenerated only when one of its inputs changes,
// with a 25 ms crossfade from the old pattern to the new one; both pattern arrays are reserved
// at prepare so regeneration never allocates.
//
// Units: delays in samples at the engine's rate; the simulation in canvas pixels and seconds.
#pragma once

#include "engine/core/DelayTap.h"
#include "engine/core/EchoSpan.h"
#include "engine/core/EngineParams.h"
#include "engine/core/Geometry.h"
#include "engine/input/InputHistory.h"
#include "PatternBuilder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vellarin
{

class PitchVoices;

class DelayPattern
{
public:
    static constexpr int kMaxTaps = PatternBuilder::kMaxTaps;

    /** Physics steps a pattern being rebuilt takes per sample of the block: a new pattern from a
        drag is complete within a few tens of milliseconds, and no block pays for all of it. */
    static constexpr int64_t kStepsPerSample = 16;

    /** Message side: maxBlock is the longest span render() will get. */
    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    /** A 64-bit change key over every input of the pattern: the geometry, the context and the
        parameter rows the table marks as shaping the pattern. */
    static uint64_t computeKey (const Geometry& g, const EngineParams& params, const PatternContext& ctx) noexcept;

    /** Simulates the pattern into out (cleared first; never grows past kMaxTaps). */
    static void generate (const Geometry& g, const EngineParams& params, const PatternContext& ctx,
                          std::vector<DelayTap>& out) noexcept;

    /** Once per Delay-mode block of n samples: when an input changed and no crossfade is running,
        starts building the new pattern, and moves a build on by its share of the block (the first
        pattern after a reset is built at once). Returns true when a new pattern took over. */
    bool update (const Geometry& g, const EngineParams& params, const PatternContext& ctx, int n) noexcept;

    /** The longest span from the next sample, at most maxLength, in which no tap of either
        pattern reads history written at or after the span's first sample (margin: samples the
        tape age and the interpolation reach forward). Within it the span's own feedback cannot
        be heard, so render() may run the whole span before the feedback is written. */
    int feedbackSafeSpan (const PitchVoices& voices, int maxLength, double margin) const noexcept;

    /** The span's wet and feedback send (unshifted taps only) of the current pattern into out
        (cleared first), crossfaded from the previous one while a crossfade runs; while the tape
        is still every read falls on whole samples. Advances the crossfade by the span. The
        same sums, in the same order, as rendering sample by sample. */
    void render (const InputHistory& history, const PitchVoices& voices, const EchoSpan& span,
                 const EchoOutputs& out) noexcept;

    /** n samples pass unheard: a running crossfade moves on by n. */
    void skip (int n) noexcept { crossfadeCounter = std::max (0, crossfadeCounter - std::max (n, 0)); }

    const std::vector<DelayTap>& current() const noexcept { return pattern; }
    const std::vector<DelayTap>& previousPattern() const noexcept { return previous; }
    double lengthSeconds() const noexcept { return length; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    int crossfadeRemaining() const noexcept { return crossfadeCounter; }
    bool needsRegeneration() const noexcept { return ! keyValid; }
    bool isBuilding() const noexcept { return building; }

private:
    /** Adds every tap's n samples into the outputs, tap by tap in pattern order. */
    static void sumTaps (const std::vector<DelayTap>& taps, const InputHistory& history, const PitchVoices& voices,
                         int64_t clock, const float* m, int n, float* wetL, float* wetR, float* sendL,
                         float* sendR) noexcept;

    void adoptPending (double sampleRate) noexcept;

    std::vector<DelayTap> pattern, previous, pending;
    PatternBuilder builder;
    bool building = false;
    uint64_t key = 0;
    bool keyValid = false;
    double fs = 48000.0;
    double length = 0.0;
    int crossfadeLength = 1;
    int crossfadeCounter = 0;
    std::vector<float> oldWetL, oldWetR, oldSendL, oldSendR; // the previous pattern during a crossfade
};

} // namespace Vellarin
