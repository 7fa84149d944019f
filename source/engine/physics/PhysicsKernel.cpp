/*
 * Implements the kernel's stateless functions; gravity and the simulation step both look up
 * BpmSync's per-division tables through clampDivision, so any division or anchor index is valid.
 */
#include "PhysicsKernel.h"

#include "engine/core/BpmSync.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::PhysicsKernel
{
namespace
{
constexpr float kPi = 3.14159265358979f;

// An out-of-range index reads the first or last table entry instead of past the table's end.
int clampDivision (int d) noexcept { return std::clamp (d, 0, BpmSync::kNumDivisions - 1); }
} // namespace

double gravity (double g, bool synced, int division, int anchor, double hostBpm, double canvasHeight) noexcept
{
    if (synced)
    {
        const int d = clampDivision (division), a = clampDivision (anchor);
        if (d != a)
            g *= (double) BpmSync::kRateGravity[d] / (double) BpmSync::kRateGravity[a];
        // Gravity goes with the tempo squared, so fall times go with 1/tempo: at 240 BPM the
        // factor is 2, gravity grows fourfold and each fall takes half as long.
        const double f = tempoFactor (hostBpm);
        g *= f * f;
    }

    // A 480 px canvas doubles gravity; a height of 1 or less leaves it unscaled.
    if (canvasHeight > 1.0)
        g *= canvasHeight / 240.0;

    if (synced)
        g = std::min (g, 100000.0);

    return std::max (g, 1.0);
}

double divisionFallSeconds (int division, double hostBpm) noexcept
{
    return (double) BpmSync::kRateT1At120[clampDivision (division)] / tempoFactor (hostBpm);
}

double stepSeconds (bool synced, int division, double hostBpm) noexcept
{
    // A fast tempo-locked fall is short; sixty steps per fall keep its bounce times exact enough.
    return synced ? std::clamp (divisionFallSeconds (division, hostBpm) / 60.0, 0.0000625, 0.0005) : 0.0005;
}

float launchAim (float dropperAngleNorm, float baseOffset, float sway) noexcept
{
    return std::clamp (std::clamp (dropperAngleNorm, 0.0f, 1.0f) + baseOffset + sway, 0.0f, 1.0f);
}

Release release (float dropperXNorm, float canvasWidth, float radius, float aimNorm, float speed) noexcept
{
    // aimNorm 0 maps to -80 degrees, 0.5 to 0 and 1 to +80; with vy = speed * cos, 0.5 sends the
    // ball straight down.
    const float angle = (aimNorm * 160.0f - 80.0f) * kPi / 180.0f;
    return { std::clamp (dropperXNorm, 0.0f, 1.0f) * canvasWidth, radius + 2.0f, speed * std::sin (angle),
             speed * std::cos (angle) };
}

void move (float& x, float& y, float& prevX, float& prevY, float& vx, float& vy, float g, float dt, float width,
           float r, bool wrap, float e) noexcept
{
    vy += g * dt;
    prevX = x;
    prevY = y;
    x += vx * dt;
    y += vy * dt;

    if (wrap)
    {
        if (x < -r)
            x = prevX = width + r;
        else if (x > width + r)
            x = prevX = -r;
    }
    else if (x < r)
    {
        x = r;
        // Taking abs points vx away from the wall whatever its sign, so a ball clamped to the edge
        // always leaves it.
        vx = std::abs (vx) * e;
    }
    else if (x > width - r)
    {
        x = width - r;
        vx = -std::abs (vx) * e;
    }
}

} // namespace Vellarin::PhysicsKernel
