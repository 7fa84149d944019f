// The Shape menu's content: stamps (small figures added to the canvas as one new group) and
// canvas designs (a whole canvas with its droppers and the parameter settings it needs).
// Both lists are constant data, built on first use and kept for the life of the process.
#pragma once

#include "engine/core/Geometry.h"
#include "Presets.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Vellarin::Shapes
{

/** One stamp. Line coordinates are pixels relative to the canvas centre and are never scaled. */
struct ShapeDef
{
    juce::String name;
    std::vector<Line> lines;
};

/** One canvas design, authored on the 480 x 240 reference canvas. */
struct CanvasDesign
{
    struct DesignLine
    {
        float x1, y1, x2, y2;
        float pitch; // semitones
        float pan; // -1 .. 1
        float probability; // 0 .. 1
        float velocity; // velocity scale
    };

    struct DesignDropper
    {
        float xNorm;
        float angleNorm;
        bool enabled;
    };

    /** The same record as a preset's setting, so both go through one application path. */
    using ParamValue = Presets::ParamValue;

    juce::String name;
    juce::String description;
    std::vector<DesignLine> lines;
    std::vector<DesignDropper> droppers; // at most 4 are used
    std::vector<ParamValue> settings; // applied in list order
};

/** The 9 stamps in menu order. */
const std::vector<ShapeDef>& all();

/** The 16 canvas designs in menu order. */
const std::vector<CanvasDesign>& canvasDesigns();

/** The canvas after a design replaces its lines: the design's lines scaled from the reference
    canvas to current's size with the margin-anchored rule, each with the design line's pitch,
    pan, probability and velocity and the group id given; the design's droppers in the first
    dropper slots and the remaining droppers disabled in place. Everything else (canvas size,
    launch angle) is kept from current. A design without lines or droppers leaves those alone. */
Geometry designGeometry (const CanvasDesign& design, const Geometry& current, float ballRadius, int32_t groupId);

} // namespace Vellarin::Shapes
