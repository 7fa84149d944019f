// Canvas geometries of the factory presets, one builder per preset shape.
// Every builder starts from a default geometry (480 x 240 canvas, dropper A on) and sets only
// the lines and droppers of its shape. Coordinates are pixels on the 480 x 240 reference canvas.
#pragma once

#include "engine/core/Geometry.h"

namespace Vellarin::Presets
{

/** Heights at which a ball of radius 9 dropped under gravity 1500 meets a line after one
    division at 120 BPM; with gravity sync on, a line there echoes on that division. */
namespace BeatHeight
{
    constexpr float sixteenth = 22.9296875f;         // 1/16
    constexpr float eighthTriplet = 25.208542f;      // 1/8T
    constexpr float eighth = 31.71875f;              // 1/8
    constexpr float dottedEighth = 46.3671875f;      // 1/8D
    constexpr float quarter = 66.875f;               // 1/4
    constexpr float halfTriplet = 103.331665f;       // 1/2T
    constexpr float dottedQuarter = 125.46875f;      // 1/4D
    constexpr float half = 207.5f;                   // 1/2
} // namespace BeatHeight

Geometry quarterPulseLocked();
Geometry edgeDottedEighthLocked();
Geometry tripletPulseLocked();
Geometry tresilloLocked();
Geometry sixteenthPulseLocked();
Geometry pingPongDub();
Geometry polyThreeTwo();
Geometry slapbackEcho();
Geometry tresilloThrow();
Geometry edgeCathedral();
Geometry bellRoll();
Geometry pendulumSettle();
Geometry ghostGroove();
Geometry auroraDrift();
Geometry cathedralBloom();
Geometry halfTimePulseLocked();
Geometry droneBed();
Geometry shimmerCloud();
Geometry pyramid();
Geometry octaveShimmer();
Geometry octaveTower();
Geometry callResponse();
Geometry pendulum();
Geometry stairCascadeLocked();
Geometry fractalWedge();
Geometry metastaseisFan();
Geometry pinball();
Geometry breakoutBricks();
Geometry cometStreak();
Geometry tumblingBells();
Geometry skid();

} // namespace Vellarin::Presets
