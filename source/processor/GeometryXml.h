// The Geometry element: the canvas content as XML attributes and children. One reader and one
// writer serve both the host project state and the user preset files; the two differ only in
// the order the Line attributes are written and in what a missing Droppers element means.
//
// Readers look attributes up by name, so either order reads back. Floats are widened to double
// when written and narrowed back when read.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Vellarin::GeometryXml
{

/** Which file writes the Line attributes. */
enum class LineOrder
{
    projectState, // x1 y1 x2 y2 pitchOffset velocityScale pan altPan probability channel groupId
    userPreset    // x1 y1 x2 y2 pitchOffset velocityScale probability channel pan altPan groupId
};

/** What a Geometry element without a Droppers child stands for. */
enum class MissingDroppers
{
    aimFromLaunchAngle, // written before droppers existed: dropper 0 aims at launchAngleNorm
    defaults
};

/** The Geometry element for g: its four attributes, numLines Line children, then Droppers. */
juce::ValueTree write (const Geometry& g, LineOrder order);

/** Reads a Geometry element. Missing or unreadable values take their defaults; the line count,
    channels, group ids and the number of droppers are limited to their ranges. */
Geometry read (const juce::ValueTree& element, MissingDroppers missingDroppers);

} // namespace Vellarin::GeometryXml
