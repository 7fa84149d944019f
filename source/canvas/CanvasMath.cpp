/*
 * Measures how far a point lies from a segment by clamped projection, and removes or appends lines
 * in a Geometry whose segments, properties and group ids sit in three parallel fixed arrays that
 * are always shifted or filled together at the same index.
 */
#include "CanvasMath.h"

namespace Vellarin::CanvasMath
{

float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept
{
    const auto d = b - a;
    const float lengthSquared = d.x * d.x + d.y * d.y;
    if (lengthSquared < 1.0e-6f)
        return p.getDistanceFrom (a);
    // t is where p projects onto a-b, as a fraction of its length, clamped so that points past
    // either end measure to that end: for a=(0,0), b=(10,0), p=(15,3), t clamps to 1 and the
    // distance is to (10,0), about 5.83.
    const float t = juce::jlimit (0.0f, 1.0f, ((p - a).x * d.x + (p - a).y * d.y) / lengthSquared);
    return p.getDistanceFrom (a + d * t);
}

float distanceToLine (juce::Point<float> p, const Geometry& g, int index) noexcept
{
    const auto& l = g.lines[(size_t) index];
    return distanceToSegment (p, { l.x1, l.y1 }, { l.x2, l.y2 });
}

void removeLine (Geometry& g, int index) noexcept
{
    if (! isLiveLine (g, index))
        return;
    for (int i = index; i + 1 < g.numLines; ++i)
    {
        g.lines[(size_t) i] = g.lines[(size_t) i + 1];
        g.props[(size_t) i] = g.props[(size_t) i + 1];
        g.groupIds[(size_t) i] = g.groupIds[(size_t) i + 1];
    }
    --g.numLines;
    // The freed slot holds nothing: a later append must not inherit stale properties.
    g.lines[(size_t) g.numLines] = {};
    g.props[(size_t) g.numLines] = {};
    g.groupIds[(size_t) g.numLines] = 0;
}

int appendLine (Geometry& g, const Line& line, const LineProps& props, int groupId) noexcept
{
    if (g.numLines < 0 || g.numLines >= Geometry::kMaxLines)
        return -1;
    const int index = g.numLines++;
    g.lines[(size_t) index] = line;
    g.props[(size_t) index] = props;
    g.groupIds[(size_t) index] = groupId;
    return index;
}

} // namespace Vellarin::CanvasMath
