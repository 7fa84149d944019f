#include "BeatGrid.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::BeatGrid
{

float lineHeight (int division, float ballRadius, double bpm, float gravity) noexcept
{
    const int d = std::clamp (division, 0, BpmSync::kNumDivisions - 1);
    const double tempo = bpm > 1.0 ? bpm : 120.0;
    const double t = (double) BpmSync::kRateT1At120[d] * 120.0 / tempo;
    return (float) ((ballRadius + 2.0) + gravity * t * t * 0.5 + ballRadius);
}

float gravity (float gravityParam, bool sync, int division, int anchor, double bpm, float canvasHeight) noexcept
{
    double g = gravityParam;
    if (sync)
    {
        const int d = std::clamp (division, 0, BpmSync::kNumDivisions - 1);
        const int a = std::clamp (anchor, 0, BpmSync::kNumDivisions - 1);
        if (d != a)
            g *= (double) BpmSync::kRateGravity[d] / (double) BpmSync::kRateGravity[a];
        if (bpm > 1.0)
            g *= (bpm / 120.0) * (bpm / 120.0);
    }
    if (canvasHeight >= 2.0f)
        g *= canvasHeight / 240.0;
    if (sync)
        g = std::min (g, 100000.0);
    return (float) g;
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
