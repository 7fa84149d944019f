// The canvas's animation records and images: collision sparkles, ball trails, the ball colour
// rule, and the grain and ball-mask images built once per canvas. Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace Vellarin::CanvasVisuals
{

inline constexpr int kNumSparkles = 384;
inline constexpr int kTrailCapacity = 400;
inline constexpr int kImageSize = 128;

struct Sparkle
{
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f; // px/s
    float life = 0.0f;          // 1 down to 0
    float decay = 0.0f;         // life lost per tick
    juce::uint32 colour = 0;    // ARGB
    bool active = false;
};

struct BallTrail
{
    std::array<juce::Point<float>, kTrailCapacity> points {};
    int head = 0;  // next write position
    int count = 0; // points in use; the oldest is at (head - count) mod capacity
    int maxLength = 2;
    int note = 60;
    float velocity = 0.0f;
    bool active = false;

    /** Point i counted from the oldest (0 .. count - 1). */
    juce::Point<float> fromOldest (int i) const noexcept
    {
        return points[(size_t) (((head - count + i) % kTrailCapacity + kTrailCapacity) % kTrailCapacity)];
    }
};

/** Hue from the pitch class, brightness from the velocity (0..127), opaque. */
juce::Colour ballColour (int note, float velocity);

/** Opaque greys 80..199 from a fixed seed: the same grain on every run. */
juce::Image buildNoiseTexture();

/** White disc, alpha round (255 (1 - d^2)^2) with d the distance from the centre over 64. */
juce::Image buildGlowMask();

/** Black disc, alpha round (110 (1 - d)). */
juce::Image buildShadowMask();

} // namespace Vellarin::CanvasVisuals
