// The aim sway (audio thread): a slow oscillator added to every dropper's launch angle.
//
// The phase advances once per block, free-running in Hz or locked to the host tempo; a launch
// reads the sway at its own sample inside the block. Each wrap of the phase draws the next
// sample-and-hold value whatever shape is selected, from a generator of the sway's own, so the
// values do not depend on the shape, the block size or anything else that draws numbers.
#pragma once

#include "engine/core/EngineParams.h"
#include "engine/core/EngineRandom.h"

#include <array>

namespace Vellarin
{

class AimSway
{
public:
    enum Shape
    {
        sine,
        triangle,
        sawUp,
        sawDown,
        square,
        sampleAndHold,
        numShapes
    };

    static constexpr int kNumDivisions = 10;

    /** Cycles per second: the lfoDivision note length at the host tempo (120 BPM when the host
        gives none) while lfoSync is on, otherwise lfoRate clamped to 0..30 Hz. */
    static double rateHz (const EngineParams& params, double hostBpm) noexcept;

    /** The raw shape (-1..+1) at phase 0..1; heldValue is what Random S&H returns. */
    static float shapeValue (int shape, double phase, float heldValue) noexcept;

    /** Moves the phase on by rate x n / sampleRate; every wrap past 1 draws a new held value.
        The block's starting phase and its draws are kept for offsetAt. */
    void advance (double rate, int n, double sampleRate, EngineRandom& random) noexcept;

    /** The offset to the launch angle at the end of the block: 0 while lfoEnabled is off,
        otherwise the shape scaled by lfoDepth x 0.5 (so full depth swings half the angle range
        either way). */
    float offset (const EngineParams& params) const noexcept;

    /** The same offset at sample i of the block last advanced over. */
    float offsetAt (const EngineParams& params, int i) const noexcept;

    void resetPhase() noexcept { phase = 0.0; }

    double getPhase() const noexcept { return phase; }
    float getHeldValue() const noexcept { return heldValue; }

private:
    static constexpr int kKeptDraws = 16;
    float scaled (const EngineParams& params, double at, float held) const noexcept;

    double phase = 0.0;
    float heldValue = 0.0f;

    // The last block: its starting phase, phase per sample, the held value before it and the
    // values drawn at its first wraps.
    double blockPhase = 0.0, blockStep = 0.0;
    float heldBefore = 0.0f;
    std::array<float, kKeptDraws> blockDraws {};
};

} // namespace Vellarin
