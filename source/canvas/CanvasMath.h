// Small geometry helpers the canvas's editing and its animation share: the distance from a point
// to a drawn line, and removing a line while keeping each remaining line's properties and group.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_graphics/juce_graphics.h>

namespace Vellarin::CanvasMath
{

/** Distance from p to the segment a-b; a segment shorter than 1e-3 px counts as the point a. */
float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept;

/** Distance from p to live line `index` of the geometry. */
float distanceToLine (juce::Point<float> p, const Geometry& g, int index) noexcept;

/** Removes line `index` (ignored when out of the live range): later lines move down one place
    with their segment, properties and group id together. */
void removeLine (Geometry& g, int index) noexcept;

/** Appends a line (ignored at kMaxLines); returns its index or -1. */
int appendLine (Geometry& g, const Line& line, const LineProps& props, int groupId) noexcept;

inline bool isLiveLine (const Geometry& g, int index) noexcept
{
    return index >= 0 && index < g.numLines && index < Geometry::kMaxLines;
}

/** The ball radius the canvas draws and snaps with: the engine's when above 0, else 9. */
inline float effectiveRadius (float engineRadius) noexcept { return engineRadius > 0.0f ? engineRadius : 9.0f; }

} // namespace Vellarin::CanvasMath
