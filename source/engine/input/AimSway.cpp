/*
 * Runs the aim-sway oscillator. rateHz picks a rate from the host tempo or the rate parameter.
 * advance moves the phase once per block, remembering where the block started and what it drew.
 * offset reads the result at the block's end, and offsetAt rebuilds the phase and held value at
 * any sample of that block. So advance must run before any offsetAt for the same block.
 */
#include "AimSway.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Vellarin
{
// The enums name the choices the table lists.
static_assert (kParameters[EngineParams::lfoShape].numChoices == AimSway::numShapes);
static_assert (kParameters[EngineParams::lfoDivision].numChoices == AimSway::kNumDivisions);

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// Beats per cycle of each lfoDivision choice: 1/32, 1/16, 1/8T, 1/8, 1/4T, 1/4, 1/2, 1 bar,
// 2 bars, 4 bars.
constexpr std::array<double, AimSway::kNumDivisions> kDivisionBeats { 0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0,
                                                                      1.0,   2.0,  4.0,       8.0, 16.0 };

// A wrap count this large only comes from a nonsense tempo; the cap keeps the block bounded.
constexpr double kMaxWrapsPerBlock = 4096.0;
} // namespace

double AimSway::rateHz (const EngineParams& params, double hostBpm) noexcept
{
    if (params.isOn (EngineParams::lfoSync))
    {
        const double beatsPerSecond = hostBpm > 1.0 ? hostBpm / 60.0 : 2.0;
        const int d = params.choice (EngineParams::lfoDivision);
        // At 120 BPM, 1/8T gives 2 / (1/3) = 6 Hz; a tempo of 1 BPM or less counts as 120.
        return beatsPerSecond / kDivisionBeats[(size_t) d];
    }

    return (double) std::clamp (params.get (EngineParams::lfoRate), 0.0f, 30.0f);
}

float AimSway::shapeValue (int shape, double phase, float held) noexcept
{
    const double u = phase;
    switch (shape)
    {
        case sine:
            return (float) std::sin (kTwoPi * u);
        case triangle:
            // Starts at +1, reaches -1 at phase 0.5, and is back to +1 at phase 1.
            return (float) (4.0 * std::abs (u - 0.5) - 1.0);
        case sawUp:
            return (float) (2.0 * u - 1.0);
        case sawDown:
            return (float) (1.0 - 2.0 * u);
        case square:
            return u < 0.5 ? 1.0f : -1.0f;
        case sampleAndHold:
            return held;
        default:
            return 0.0f;
    }
}

void AimSway::advance (double rate, int n, double sampleRate, EngineRandom& random) noexcept
{
    double perSample = rate / sampleRate;
    // A NaN rate or a zero sample rate would spread non-finite phase everywhere; a zero step
    // freezes the sway instead.
    if (! std::isfinite (perSample) || perSample < 0.0)
        perSample = 0.0;

    // Taken before the phase moves, so offsetAt can retrace this block from its first sample.
    blockPhase = phase;
    blockStep = perSample;
    heldBefore = heldValue;

    phase += perSample * (double) n;
    if (phase < 1.0)
        return;

    // Subtracting the whole part at once equals subtracting 1 per wrap (each is exact).
    const double wraps = std::floor (phase);
    phase -= wraps;

    // Phase 0.9 plus 2.3 reaches 3.2: three wraps, three draws, the first at index 0, and the
    // phase ends at 0.2. Draws past kKeptDraws still change heldValue but are not stored.
    for (int w = 0, count = (int) std::min (wraps, kMaxWrapsPerBlock); w < count; ++w)
    {
        heldValue = 2.0f * random.nextUniform() - 1.0f;
        if (w < kKeptDraws)
            blockDraws[(size_t) w] = heldValue;
    }
}

float AimSway::scaled (const EngineParams& params, double at, float held) const noexcept
{
    if (! params.isOn (EngineParams::lfoEnabled))
        return 0.0f;

    const int shape = params.choice (EngineParams::lfoShape);
    const float depth = std::clamp (params.get (EngineParams::lfoDepth), 0.0f, 1.0f);
    // Full depth on a sine peaks at 0.5.
    return shapeValue (shape, at, held) * depth * 0.5f;
}

float AimSway::offset (const EngineParams& params) const noexcept
{
    return scaled (params, phase, heldValue);
}

float AimSway::offsetAt (const EngineParams& params, int i) const noexcept
{
    // With blockPhase 0.9 and step 0.1, sample 3 lands at 1.2: one wrap, so it takes blockDraws[0]
    // at phase 0.2.
    const double at = blockPhase + blockStep * (double) std::max (i, 0);
    const double wraps = std::floor (at);
    // Samples past the sixteenth wrap reuse the last kept draw.
    const float held = wraps < 1.0 ? heldBefore : blockDraws[(size_t) std::min (wraps, (double) kKeptDraws) - 1];
    return scaled (params, at - wraps, held);
}

} // namespace Vellarin
