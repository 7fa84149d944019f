// Where the beat grid's lines lie on the canvas. A ball dropped from the dropper height touches a
// line at height y after falling for t seconds, so each beat division gives one height; drawn end
// points snap to those heights, and the grid draws them. Message thread, pure functions.
#pragma once

#include "../processor/BpmSync.h"

namespace Vellarin::BeatGrid
{

/** Height at which the bottom of a ball of the given radius, released at r + 2, touches a line
    after one division's fall time at the tempo (bpm <= 1 counts as 120) under the gravity. */
float lineHeight (int division, float ballRadius, double bpm, float gravity) noexcept;

/** The gravity, in px/s^2 on a canvas of the given height, that the engine would use: free
    gravity or the tempo-locked one relative to the division anchor, scaled by height / 240. */
float gravity (float gravityParam, bool sync, int division, int anchor, double bpm, float canvasHeight) noexcept;

/** The beat-line height nearest to y among those within 0..height (first on ties); y itself when
    none qualifies. */
float nearestLine (float y, float height, float ballRadius, double bpm, float gravity) noexcept;

} // namespace Vellarin::BeatGrid
