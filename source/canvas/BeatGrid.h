// Where the beat grid's lines lie on the canvas. A ball dropped from the dropper height touches a
// line at height y after falling for t seconds, so each beat division gives one height; drawn end
// points snap to those heights, and the grid draws them. Message thread, pure functions.
#pragma once

#include "engine/core/BpmSync.h"

#include <array>
#include <vector>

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

/** A division's label and the top of its 13-px text box. */
struct LabelPlacement
{
    int division;
    float top;
};

/** Which drawn lines get a label, and where: the current division first, then the common ones,
    each only where no line already labelled, or turned down for lack of room, lies within 16 px.
    A line turned down keeps its neighbours unlabelled too, so a rarer division's label never
    lands where the crowded common one belongs. A label sits above its line, below it near the top. */
std::vector<LabelPlacement> placeLabels (const std::array<float, BpmSync::kNumDivisions>& heights,
                                         const std::array<bool, BpmSync::kNumDivisions>& drawn, int current,
                                         float canvasHeight);

} // namespace Vellarin::BeatGrid
