/*
 * Rescales line positions between canvas sizes, stretching only the part of each y below the drop
 * margin so touch times survive the gravity scaling; rescaleAnchored applies scaleLineAnchored to
 * every stored line and records the new canvas size.
 */
#include "GeometryScaling.h"

#include <cstddef>

namespace Vellarin
{

float dropMargin (float ballRadius) noexcept
{
    const float r = ballRadius > 0.0f ? ballRadius : 9.0f;
    return 2.0f * r + 2.0f;
}

Line scaleLineAnchored (const Line& line, float fromWidth, float fromHeight, float toWidth, float toHeight,
                        float ballRadius) noexcept
{
    const float sx = toWidth / (fromWidth > 0.0f ? fromWidth : 480.0f);
    const float sy = toHeight / (fromHeight > 0.0f ? fromHeight : 240.0f);
    const float m = dropMargin (ballRadius);
    // With r = 9 the margin is 20, so going from 240 to 480 high (sy = 2) a line at y = 140 lands
    // at (140 - 20) * 2 + 20 = 260.
    return { line.x1 * sx, (line.y1 - m) * sy + m, line.x2 * sx, (line.y2 - m) * sy + m };
}

Geometry rescaleAnchored (const Geometry& g, float toWidth, float toHeight, float ballRadius) noexcept
{
    Geometry out = g;
    for (int i = 0; i < g.numLines && i < Geometry::kMaxLines; ++i)
        out.lines[(std::size_t) i]
            = scaleLineAnchored (g.lines[(std::size_t) i], g.canvasWidth, g.canvasHeight, toWidth, toHeight, ballRadius);
    out.canvasWidth = toWidth;
    out.canvasHeight = toHeight;
    return out;
}

} // namespace Vellarin
