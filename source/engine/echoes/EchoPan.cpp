/*
 * Works out where an echo sits in the stereo field, from the dropper or from the edge zone the
 * ball is in, moved by the line's pan, which flips side on alternate hits, and turns that position
 * into equal-power gains.
 */
#include "EchoPan.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

float echoPanPosition (float dropperXNorm, float ballX, float canvasWidth, const LineProps& line,
                       const PanZones& zones, bool& altToggle) noexcept
{
    float base = std::clamp (dropperXNorm, 0.0f, 1.0f);

    if (zones.enabled && canvasWidth > 1.0f)
    {
        // Balls inside an edge zone pan by how deep they are in it; elsewhere they sit centred.
        const float zl = std::clamp (zones.left, 0.0f, 0.5f);
        const float zr = std::clamp (zones.right, 0.0f, 0.5f);
        const float xn = std::clamp (ballX / canvasWidth, 0.0f, 1.0f);
        float z = 0.0f;
        if (zl > 1e-4f && xn < zl)
            z = -(zl - xn) / zl;
        else if (zr > 1e-4f && xn > 1.0f - zr)
            z = (xn - (1.0f - zr)) / zr;
        // With a 0.25 zone and the ball at 0.1 of the width, z = -0.6, and 1.8 × z clamps to -1,
        // so the base is 0 (full left) before the edge.
        base = (std::clamp (1.8f * z, -1.0f, 1.0f) + 1.0f) * 0.5f;
    }

    float offset = std::clamp (line.pan, -1.0f, 1.0f);
    if (line.altPan)
    {
        if (altToggle)
            offset = -offset;
        altToggle = ! altToggle;
    }

    const float p = std::clamp (base + offset * 0.5f, 0.0f, 1.0f);
    return std::isfinite (p) ? p : 0.5f;
}

void equalPowerGains (float position, float& gainL, float& gainR) noexcept
{
    // Position 0..1 maps to 0..π/2, so at 0.5 both gains are about 0.707.
    const float angle = position * 1.57079632679f;
    gainL = std::cos (angle);
    gainR = std::sin (angle);
}

} // namespace Vellarin
