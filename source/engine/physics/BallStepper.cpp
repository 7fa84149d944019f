/*
 * Tests whether one fixed step's path meets a line, and bounces the ball when it does. Each line's
 * reach box and each step's path box reject most lines before the exact tests. segmentsCross gives
 * the crossing test and bounceOffLine the position correction and reflection. setUp caches the
 * rules, the clamped restitution and every line's reach for the radius, so it must run with the
 * same geometry step is later given. step counts down cooldowns, moves the ball, tries the lines
 * in index order, reports counted collisions to the handler and culls.
 */
#include "BallStepper.h"

#include "PhysicsKernel.h"

#include <cmath>

namespace Vellarin
{
namespace
{
constexpr float kEps = 1.0e-6f;

float cross (float ax, float ay, float bx, float by) noexcept { return ax * by - ay * bx; }

bool withinBox (float x, float y, float x1, float y1, float x2, float y2) noexcept
{
    return x >= std::min (x1, x2) - kEps && x <= std::max (x1, x2) + kEps
           && y >= std::min (y1, y2) - kEps && y <= std::max (y1, y2) + kEps;
}

} // namespace


bool segmentsCross (float qx, float qy, float px, float py, float ax, float ay, float bx, float by) noexcept
{
    // o1 and o2 give the sides of a and b relative to q-p; o3 and o4 give the sides of q and p
    // relative to a-b.
    const float o1 = cross (px - qx, py - qy, ax - qx, ay - qy);
    const float o2 = cross (px - qx, py - qy, bx - qx, by - qy);
    const float o3 = cross (bx - ax, by - ay, qx - ax, qy - ay);
    const float o4 = cross (bx - ax, by - ay, px - ax, py - ay);

    // A strictly negative product on both pairs is a proper crossing; collinear and end-on cases
    // fall to the tolerance tests below.
    if (o1 * o2 < 0.0f && o3 * o4 < 0.0f)
        return true;

    // An end point lying on the other segment counts as a crossing too.
    return (std::abs (o1) < kEps && withinBox (ax, ay, qx, qy, px, py))
           || (std::abs (o2) < kEps && withinBox (bx, by, qx, qy, px, py))
           || (std::abs (o3) < kEps && withinBox (qx, qy, ax, ay, bx, by))
           || (std::abs (o4) < kEps && withinBox (px, py, ax, ay, bx, by));
}

LineReach lineReach (const Line& line, float r) noexcept
{
    const float margin = r + kEps;
    return { std::min (line.x1, line.x2) - margin, std::max (line.x1, line.x2) + margin,
             std::min (line.y1, line.y2) - margin, std::max (line.y1, line.y2) + margin };
}

bool bounceOffLine (float& x, float& y, float prevX, float prevY, float& vx, float& vy, const Line& line,
                    float r, float e, float& hitFraction) noexcept
{
    // Neither a touch (within r of the segment) nor a crossing is possible unless the path's box
    // meets the line's box widened by r: most lines are rejected here, cheaply and exactly.
    if (misses (pathBox (x, y, prevX, prevY), lineReach (line, r)))
        return false;

    const float dx = line.x2 - line.x1, dy = line.y2 - line.y1;
    const float len2 = dx * dx + dy * dy;

    float cx = line.x1, cy = line.y1;
    if (len2 > kEps)
    {
        // Projects the ball onto the segment, clamped to its ends. For a line from (0,0) to (10,0)
        // and a ball at (15,3), t = 1.5 is clamped to 1, so the closest point is (10,0). A line of
        // near-zero length keeps its first end.
        const float t = std::clamp (((x - line.x1) * dx + (y - line.y1) * dy) / len2, 0.0f, 1.0f);
        cx += t * dx;
        cy += t * dy;
    }

    const float dist = std::sqrt ((x - cx) * (x - cx) + (y - cy) * (y - cy));
    // A centre exactly on the line has no touch normal, so only the crossing test can catch it.
    const bool touching = dist > kEps && dist < r;
    const bool crossed = segmentsCross (prevX, prevY, x, y, line.x1, line.y1, line.x2, line.y2);
    if (! touching && ! crossed)
        return false;

    // Where along the path the line was met, for the echo's sample offset.
    hitFraction = 0.0f;
    if (crossed && ! touching)
    {
        // The cross product of the path and the line directions; when it is near zero the paths
        // are parallel and hitFraction stays 0.
        const float den = (x - prevX) * dy - (y - prevY) * dx;
        if (std::abs (den) > kEps)
            hitFraction = std::clamp (((line.x1 - prevX) * dy - (line.y1 - prevY) * dx) / den, 0.0f, 1.0f);
    }

    // A crossed line of near-zero length keeps this upward normal.
    float nx = 0.0f, ny = -1.0f;
    if (touching)
    {
        nx = (x - cx) / dist;
        ny = (y - cy) / dist;
        // Pushes the centre out to exactly r from the closest point.
        x += nx * (r - dist);
        y += ny * (r - dist);
        if (nx * vx + ny * vy >= 0.0f)
            return false; // already moving away: resting contact, no bounce
    }
    else
    {
        const float len = std::sqrt (len2);
        if (len > kEps)
        {
            nx = -dy / len;
            ny = dx / len;
            // Turns the normal against the velocity, so the ball is sent back to the side it came
            // from.
            if (nx * vx + ny * vy > 0.0f)
            {
                nx = -nx;
                ny = -ny;
            }
        }
        if (nx * vx + ny * vy >= 0.0f)
            return false;
        // Moves the ball r along the normal from where it ended the step.
        x += nx * r;
        y += ny * r;
    }

    const float vn = nx * vx + ny * vy;
    // The normal speed becomes -e·vn. With vn = -100 and e = 0.8, the new normal speed is -100 +
    // 1.8·100 = 80.
    vx -= (1.0f + e) * vn * nx;
    vy -= (1.0f + e) * vn * ny;
    return true;
}

void BallStepper::setUp (const Geometry& g, float gravityNow, float restitutionNow, float stepSeconds, float radius,
                         bool wrapNow, const FlightRules& rulesNow) noexcept
{
    flight = rulesNow;
    gravity = gravityNow;
    // With a cap of 0.95, a restitution of 1.2 becomes 0.95; a cap of 0 passes the value through.
    restitution = flight.restitutionCap > 0.0f ? std::clamp (restitutionNow, 0.0f, flight.restitutionCap) : restitutionNow;
    dt = stepSeconds;
    r = radius;
    wrap = wrapNow;
    // Fills every slot, including those beyond the geometry's current line count.
    for (size_t j = 0; j < reach.size(); ++j)
        reach[j] = lineReach (g.lines[j], r);
}

void BallStepper::step (Ball& b, const Geometry& g, CollisionHandler& handler) const noexcept
{
    b.age += dt;
    // Only the lines still cooling down count down (most lines never are).
    for (uint32_t bits = b.cooling; bits != 0; bits &= bits - 1)
    {
        // Clearing the lowest set bit each pass visits only the cooling lines.
        const int j = lowestSetBit (bits);
        auto& c = b.lineCooldown[(size_t) j];
        c = std::max (0.0f, c - dt);
        // The negated test also clears the bit for a NaN cooldown.
        if (! (c > 0.0f))
            b.cooling &= ~(1u << j);
    }

    PhysicsKernel::move (b.x, b.y, b.prevX, b.prevY, b.vx, b.vy, gravity, dt, g.canvasWidth, r, wrap, restitution);

    const int numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    auto path = pathBox (b.x, b.y, b.prevX, b.prevY);
    for (int j = 0; j < numLines; ++j)
    {
        auto& cooldown = b.lineCooldown[(size_t) j];
        const bool cooling = cooldown > 0.0f;
        // A cooling line that does not vanish still bounces the ball but makes no collision.
        if ((cooling && flight.coolingLinesVanish) || misses (path, reach[(size_t) j]))
            continue;
        float f = 0.0f;
        const bool bounced = bounceOffLine (b.x, b.y, b.prevX, b.prevY, b.vx, b.vy, g.lines[(size_t) j], r,
                                            restitution, f);
        path = pathBox (b.x, b.y, b.prevX, b.prevY); // a touch moves the ball, bounce or not

        // One collision per line per cooldown, however many bounces happen inside it.
        if (! bounced || cooling)
            continue;
        // A cooldown of 0 leaves the bit clear, so the next step can count this line again.
        cooldown = flight.cooldown;
        if (cooldown > 0.0f)
            b.cooling |= 1u << j;

        handler.collided (b, j, f);
        b.velocity *= flight.damping;
    }

    // Culling.
    if (b.velocity < flight.minLoudness || b.y - r > g.canvasHeight || (flight.maxAge > 0.0f && b.age > flight.maxAge)
        || (flight.cullNonFinite && ! std::isfinite (b.x + b.y)))
    {
        b.alive = false;
        return;
    }
    if (flight.cullStalled)
    {
        // 900 is 30 px/s squared.
        if (b.vx * b.vx + b.vy * b.vy < 900.0f)
        {
            b.stallTime += dt;
            if (b.stallTime > 0.5f)
                b.alive = false;
        }
        else
        {
            // Any faster step restarts the 0.5 s stall count.
            b.stallTime = 0.0f;
        }
    }
}

} // namespace Vellarin
