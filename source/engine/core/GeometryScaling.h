// Bringing a geometry from one canvas size to another without moving its echoes in time.
//
// A ball is released with its centre at y = r + 2 and touches a horizontal line at y when its
// centre reaches y - r, so it falls y - (2 r + 2) before the touch. The engine scales gravity
// with the canvas height; scaling that fall distance by the same factor (and not the margin
// above it) keeps every touch at the same time after release on any canvas size.
#pragma once

#include "Geometry.h"

namespace Vellarin
{

/** The height above which no line can be touched by a dropped ball: 2 r + 2, with r = 9 when
    the radius given is not above 0. */
float dropMargin (float ballRadius) noexcept;

/** One line from a canvas of fromWidth x fromHeight to one of toWidth x toHeight:
    x' = x sx, y' = (y - m) sy + m with m = dropMargin (ballRadius). */
Line scaleLineAnchored (const Line& line, float fromWidth, float fromHeight, float toWidth, float toHeight,
                        float ballRadius) noexcept;

/** The whole geometry moved to a toWidth x toHeight canvas with scaleLineAnchored; droppers keep
    their normalised positions and everything else is copied. A stored size that is not above 0
    counts as the 480 x 240 reference canvas. */
Geometry rescaleAnchored (const Geometry& g, float toWidth, float toHeight, float ballRadius) noexcept;

} // namespace Vellarin
