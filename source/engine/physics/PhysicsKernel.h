// The ball physics as pure functions (any thread): where a dropper releases a ball, the aim
// mapping, the gravity of a block, the simulation step and the motion step with the side
// edges. The live balls, the Delay pattern's simulated balls and the canvas's beat grid all call
// these, so a change here changes every one of them alike.
//
// Units: canvas pixels, seconds, pixels per second (squared).
#pragma once

namespace Vellarin::PhysicsKernel
{

/** How much faster than 120 BPM the host plays; 1 when it reports no usable tempo (1 BPM or less). */
inline double tempoFactor (double hostBpm) noexcept { return hostBpm > 1.0 ? hostBpm / 120.0 : 1.0; }

/** Gravity in px/s^2 (at least 1): the gravity parameter, when tempo locked moved from the
    anchor division to this one and scaled by the tempo squared (at most 100000), and scaled by
    the canvas height / 240. */
double gravity (double gravityParam, bool synced, int division, int anchor, double hostBpm,
                double canvasHeight) noexcept;

/** Seconds a tempo-locked ball takes to fall one division's apex height at this tempo. */
double divisionFallSeconds (int division, double hostBpm) noexcept;

/** The simulation's time step: 0.5 ms, finer when tempo locked to a short division at a fast
    tempo (a sixtieth of the fall, at least 62.5 us). */
double stepSeconds (bool synced, int division, double hostBpm) noexcept;

/** The launch aim 0..1 of a dropper: its own angle, the base angle offset (launchAngle - 0.5)
    and the sway. */
float launchAim (float dropperAngleNorm, float baseOffset, float sway) noexcept;

/** A released ball: at the dropper's x just below the top, moving at speed along the aim
    (0 is 80 degrees to the left of straight down, 1 is 80 degrees to the right). */
struct Release
{
    float x, y, vx, vy;
};
Release release (float dropperXNorm, float canvasWidth, float radius, float aimNorm, float speed) noexcept;

/** One semi-implicit Euler step: the velocity takes gravity, then the position moves with the
    new velocity; prevX/prevY keep where it started. Then the side edges: with wrap a ball
    leaving one side by more than its radius comes back on the other (prevX follows the jump, so
    it is not taken for a crossing); without wrap it bounces off walls with restitution e. */
void move (float& x, float& y, float& prevX, float& prevY, float& vx, float& vy, float gravity, float dt,
           float canvasWidth, float radius, bool wrap, float e) noexcept;

} // namespace Vellarin::PhysicsKernel
