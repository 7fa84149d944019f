// One ball's fixed time step (audio thread): the struck lines' cooldowns count down, the ball
// moves (gravity, the side edges), meets the lines it reaches and bounces off them, is damped at
// each collision that counts, and is culled when a rule says it is done.
//
// The live balls (BallPool) and the Delay pattern's simulated ball (PatternBuilder) both fly by
// this one step. Where the two differ, FlightRules names the difference and each caller sets it
// (BallPool::liveRules, PatternBuilder::patternRules), so a live ball given the pattern's rules
// flies the pattern's path step for step. What a collision makes (a live echo at the sample the
// line was met, a pattern tap at the step's time) is the caller's, through CollisionHandler.
//
// Units: canvas pixels, seconds, pixels per second (squared).
#pragma once

#include "engine/core/Geometry.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Vellarin
{

struct Ball
{
    float x = 0.0f, y = 0.0f;
    float prevX = 0.0f, prevY = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    int32_t note = 60;
    float velocity = 0.0f;  // loudness: a live ball's 0..127, the pattern's 0..1
    float age = 0.0f;       // seconds since launch
    float stallTime = 0.0f; // seconds spent slower than 30 px/s
    int32_t dropperIndex = 0;
    bool alive = false;
    bool pitched = false;
    std::array<float, Geometry::kMaxLines> lineCooldown {};
    uint32_t cooling = 0; // bit j: lineCooldown[j] > 0
    bool pitchPending = false; // note and pitched are filled in once the onset's pitch is heard
};

/** Where the live balls and the pattern's simulated ball differ. */
struct FlightRules
{
    /** Seconds after a collision in which the same line makes no other. */
    float cooldown = 0.04f;

    /** A line in its cooldown is not there at all (the ball passes through it), instead of
        bouncing the ball without a collision. */
    bool coolingLinesVanish = false;

    /** When above 0, the restitution is held within 0..restitutionCap. */
    float restitutionCap = 0.0f;

    /** The ball's loudness is multiplied by this at each collision that counts. */
    float damping = 0.9f;

    /** Culling, any rule that applies: quieter than minLoudness, below the canvas, older than
        maxAge seconds (0: no limit), slower than 30 px/s for 0.5 s (cullStalled), a position
        that is not finite (cullNonFinite). */
    float minLoudness = 1.0f;
    float maxAge = 8.0f;
    bool cullStalled = true;
    bool cullNonFinite = false;
};

static_assert (Geometry::kMaxLines <= 32, "the lines a ball is cooling down from are one bit each");

/** The index of the lowest set bit of a non-zero word. */
inline int lowestSetBit (uint32_t bits) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz (bits);
#else
    int j = 0;
    for (; (bits & 1u) == 0; bits >>= 1)
        ++j;
    return j;
#endif
}

/** True when the segment q-p crosses (or, within 1e-6, touches) the segment a-b. */
bool segmentsCross (float qx, float qy, float px, float py, float ax, float ay, float bx, float by) noexcept;

/** A line's box widened by a ball's radius: a step whose path box misses it can neither touch
    nor cross the line, which is how most lines are passed over. */
struct LineReach
{
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
};
LineReach lineReach (const Line& line, float radius) noexcept;

/** The box of a step's path, from (prevX, prevY) to (x, y). */
struct PathBox
{
    float minX, maxX, minY, maxY;
};
inline PathBox pathBox (float x, float y, float prevX, float prevY) noexcept
{
    return { std::min (x, prevX), std::max (x, prevX), std::min (y, prevY), std::max (y, prevY) };
}
inline bool misses (const PathBox& p, const LineReach& l) noexcept
{
    return p.maxX < l.minX || p.minX > l.maxX || p.maxY < l.minY || p.minY > l.maxY;
}

/** One ball against one line: the touch or crossing test, the position correction and the
    bounce with restitution e. Returns true when the ball bounced; hitFraction gets where along
    the path from (prevX, prevY) the line was met (0 when touching). */
bool bounceOffLine (float& x, float& y, float prevX, float prevY, float& vx, float& vy, const Line& line,
                    float radius, float restitution, float& hitFraction) noexcept;

/** What a collision that counts is handed to, before the ball is damped for it. */
class CollisionHandler
{
public:
    virtual ~CollisionHandler() = default;

    /** The ball has just bounced off line lineIndex, which it met hitFraction (0..1) of the way
        through the step. */
    virtual void collided (Ball& ball, int lineIndex, float hitFraction) noexcept = 0;
};

class BallStepper
{
public:
    /** What every step reads besides the ball: set once per block (live) or per pattern. */
    void setUp (const Geometry& g, float gravity, float restitution, float stepSeconds, float radius, bool wrap,
                const FlightRules& rules) noexcept;

    /** One step of a ball through g (the geometry setUp was given); clears ball.alive when a
        culling rule applies. */
    void step (Ball& ball, const Geometry& g, CollisionHandler& handler) const noexcept;

    float stepSeconds() const noexcept { return dt; }
    float radius() const noexcept { return r; }

private:
    FlightRules flight;
    float gravity = 1500.0f, restitution = 0.82f, dt = 0.0005f, r = 9.0f;
    bool wrap = true;
    std::array<LineReach, Geometry::kMaxLines> reach {}; // each line's box at this radius
};

} // namespace Vellarin
