// The aim sway (audio thread): a slow oscillator added to every dropper's launch angle.
//
// The phase advances once per block, free-running in Hz or locked to the host tempo. Each wrap
// of the phase draws the next sample-and-hold value whatever shape is selected, so a seeded
// engine consumes the same random sequence whichever shape the user picks.
#pragma once

#include "EngineParams.h"
#include "EngineRandom.h"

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

    /** Moves the phase on by rate x n / sampleRate; every wrap past 1 draws a new held value. */
    void advance (double rate, int n, double sampleRate, EngineRandom& random) noexcept;

    /** This block's offset to the launch angle: 0 while lfoEnabled is off, otherwise the shape
        scaled by lfoDepth x 0.5 (so full depth swings half the angle range either way). */
    float offset (const EngineParams& params) const noexcept;

    void resetPhase() noexcept { phase = 0.0; }

    double getPhase() const noexcept { return phase; }
    float getHeldValue() const noexcept { return heldValue; }

private:
    double phase = 0.0;
    float heldValue = 0.0f;
};

} // namespace Vellarin
