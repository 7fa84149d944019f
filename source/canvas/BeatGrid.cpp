#include "BeatGrid.h"

#include "../engine/PhysicsKernel.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::BeatGrid
{

float lineHeight (int division, float ballRadius, double bpm, float gravity) noexcept
{
    const double t = PhysicsKernel::divisionFallSeconds (division, bpm);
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
    float bestDistance = -1.0f;
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
    {
        const float yi = lineHeight (i, ballRadius, bpm, gravity);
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

} // namespace Vellarin::BeatGrid
