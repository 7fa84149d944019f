// The canvas content: lines, their properties and the droppers.
//
// Everything here is a plain fixed-size value with no pointers, so it can be copied whole
// across threads (one memcpy under the engine's lock) and serialised field by field.
// Coordinates are canvas pixels; x grows to the right, y grows downward.
#pragma once

#include <array>
#include <cstdint>

namespace Vellarin
{

struct Line
{
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

struct LineProps
{
    float pitchOffset = 0.0f;   // semitones, rounded when used
    float velocityScale = 1.0f; // echo level multiplier, clamped 0..2 when used
    float probability = 1.0f;   // chance a collision fires; >= 0.999 always fires
    int32_t channel = 1;        // carried into captured events only
    float pan = 0.0f;           // -1..+1 when used
    bool altPan = false;        // alternate the pan's sign on successive hits
};

struct Dropper
{
    float xNorm = 0.5f;     // fraction of the canvas width
    float angleNorm = 0.5f; // 0 = 80 degrees left of straight down, 0.5 = down, 1 = 80 degrees right
    bool enabled = false;
};

struct Geometry
{
    static constexpr int kMaxLines = 32;
    static constexpr int kNumDroppers = 4;

    std::array<Line, kMaxLines> lines {};
    std::array<LineProps, kMaxLines> props {};
    std::array<int32_t, kMaxLines> groupIds {};
    int32_t numLines = 0;
    float launchAngleNorm = 0.5f; // stored and saved; the engine aims with the launchAngle parameter
    float canvasWidth = 480.0f;
    float canvasHeight = 240.0f;
    std::array<Dropper, kNumDroppers> droppers { { { 0.5f, 0.5f, true },
                                                    { 0.25f, 0.5f, false },
                                                    { 0.75f, 0.5f, false },
                                                    { 0.1f, 0.5f, false } } };
};

bool operator== (const Line&, const Line&);
bool operator== (const LineProps&, const LineProps&);
bool operator== (const Dropper&, const Dropper&);
bool operator== (const Geometry&, const Geometry&);
inline bool operator!= (const Geometry& a, const Geometry& b) { return ! (a == b); }

} // namespace Vellarin
