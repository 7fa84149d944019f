/*
 * Field-by-field equality for the canvas types. Floats compare with ==, so a NaN field never
 * matches and 0.0 matches -0.0.
 */
#include "Geometry.h"

namespace Vellarin
{

bool operator== (const Line& a, const Line& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool operator== (const LineProps& a, const LineProps& b)
{
    return a.pitchOffset == b.pitchOffset && a.velocityScale == b.velocityScale
           && a.probability == b.probability && a.channel == b.channel && a.pan == b.pan
           && a.altPan == b.altPan;
}

bool operator== (const Dropper& a, const Dropper& b)
{
    return a.xNorm == b.xNorm && a.angleNorm == b.angleNorm && a.enabled == b.enabled;
}

bool operator== (const Geometry& a, const Geometry& b)
{
    // Whole arrays are compared, so lines and props past numLines still count toward inequality.
    return a.lines == b.lines && a.props == b.props && a.groupIds == b.groupIds
           && a.numLines == b.numLines && a.launchAngleNorm == b.launchAngleNorm
           && a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight
           && a.droppers == b.droppers;
}

} // namespace Vellarin
