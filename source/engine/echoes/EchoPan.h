// Where an echo sits in the stereo field (audio thread), shared by the live taps and the Delay
// pattern: the dropper's position or the pan zone the ball is in, moved by the line's pan, which
// may alternate sides on successive hits.
#pragma once

#include "engine/core/Geometry.h"

namespace Vellarin
{

struct PanZones
{
    bool enabled = false;
    float left = 0.25f, right = 0.25f; // widths as fractions of the canvas, 0..0.5
};

/** Pan position 0 (left) .. 1 (right). altToggle is the line's alternate-pan state; it flips on
    every hit of a line with alternate pan on. */
float echoPanPosition (float dropperXNorm, float ballX, float canvasWidth, const LineProps& line,
                       const PanZones& zones, bool& altToggle) noexcept;

/** Equal-power gains for a pan position. */
void equalPowerGains (float position, float& gainL, float& gainR) noexcept;

} // namespace Vellarin
