/*
 * Computes where the beat grid's lines sit, snaps a height to the nearest line, and chooses which
 * lines get a label. lineHeight is the base for the rest: it places a ball's bottom where it lands
 * after one division's fall time from the drop height. gravity forwards to the physics kernel, so
 * callers pass the engine's own acceleration into lineHeight and nearestLine. placeLabels works
 * only on heights and drawn flags that the caller has already computed, and returns label tops in
 * the order they were granted.
 */
#include "BeatGrid.h"

#include "engine/physics/PhysicsKernel.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::BeatGrid
{

float lineHeight (int division, float ballRadius, double bpm, float gravity) noexcept
{
    const double t = PhysicsKernel::divisionFallSeconds (division, bpm);
    // The drop height r + 2, plus the free-fall distance g·t²/2, plus r more so that the ball's
    // bottom, not its centre, meets the line. With r = 6, g = 1000 and t = 0.1 s this gives 8 + 5
    // + 6 = 19 px.
    return (float) ((ballRadius + 2.0) + gravity * t * t * 0.5 + ballRadius);
}

float gravity (float gravityParam, bool sync, int division, int anchor, double bpm, float canvasHeight) noexcept
{
    // Exactly the engine's gravity, so the grid shows where the balls really bounce.
    return (float) PhysicsKernel::gravity (gravityParam, sync, division, anchor, bpm, canvasHeight);
}

float nearestLine (float y, float height, float ballRadius, double bpm, float gravity) noexcept
{
    float best = y;
    // A value of -1 means no candidate yet. Distances are never negative, so the first line that
    // qualifies always wins, and the strict < keeps the earlier division on a tie.
    float bestDistance = -1.0f;
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
    {
        const float yi = lineHeight (i, ballRadius, bpm, gravity);
        // This is written as a negation so that a NaN height, for which both comparisons are
        // false, is skipped along with heights off the canvas.
        if (! (yi >= 0.0f && yi <= height))
            continue;
        const float distance = std::abs (yi - y);
        if (bestDistance < 0.0f || distance < bestDistance)
        {
            best = yi;
            bestDistance = distance;
        }
    }
    return best;
}

namespace
{
// Divisions in the order their labels win a crowded spot: the common ones first.
constexpr int kLabelPriority[] = { 6, 3, 9, 10, 2, 14, 13, 5, 4, 12, 8, 7, 11, 15, 1, 0 };
// Two lines closer than this many pixels compete for one label spot.
constexpr float kCrowded = 16.0f;
} // namespace

std::vector<LabelPlacement> placeLabels (const std::array<float, BpmSync::kNumDivisions>& heights,
                                         const std::array<bool, BpmSync::kNumDivisions>& drawn, int current,
                                         float canvasHeight)
{
    std::vector<LabelPlacement> placed;
    std::vector<float> claimed; // lines labelled or turned down
    const auto place = [&] (int i) {
        const float y = heights[(size_t) i];
        // The 13-px box sits 14 px above its line, or 2 px below it when the line is within 16 px
        // of the top. A line at y = 10 gives top 12; a line at y = 100 gives top 86.
        float top = y < 16.0f ? y + 2.0f : y - 14.0f;
        // Keeps the box between 2 px and 14 px above the bottom. On a canvas shorter than 16 px
        // the max wins and the top is 2.
        top = std::max (std::min (top, canvasHeight - 14.0f), 2.0f);
        placed.push_back ({ i, top });
    };

    // The current division is labelled before any crowding check, and its height is claimed so
    // that neighbours yield to it.
    if (current >= 0 && current < BpmSync::kNumDivisions && drawn[(size_t) current])
    {
        place (current);
        claimed.push_back (heights[(size_t) current]);
    }
    for (const int i : kLabelPriority)
    {
        // The current division is skipped here so it never gets a second label.
        if (i == current || ! drawn[(size_t) i])
            continue;
        const float y = heights[(size_t) i];
        const bool crowded = std::any_of (claimed.begin(), claimed.end(),
                                          [y] (float other) { return std::abs (y - other) < kCrowded; });
        if (! crowded)
            place (i);
        claimed.push_back (y);
    }
    return placed;
}

} // namespace Vellarin::BeatGrid
