#include "Physics.h"

#include "BpmSync.h"
#include "PhysicsHost.h"

#include <algorithm>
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

BlockPhysics computeBlockPhysics (const EngineParams& params, const Geometry& g, double hostBpm, int divAnchor) noexcept
{
    using P = EngineParams;
    BlockPhysics out;
    out.synced = params.isOn (P::gravitySync);

    // Unbound and synced, gravity is the 1/4 division's own, so no offset is applied to it.
    const double gravityParam = out.synced && ! params.isBound (P::gravity) ? (double) BpmSync::kRateGravity[6]
                                                                             : (double) params.get (P::gravity);
    const int division = params.choice (P::gravityDivision);
    out.gravity = (float) PhysicsKernel::gravity (gravityParam, out.synced, division, divAnchor, hostBpm,
                                                  (double) g.canvasHeight);
    out.stepSeconds = PhysicsKernel::stepSeconds (out.synced, division, hostBpm);

    if (! out.synced)
    {
        out.restitution = params.get (P::bounce);
    }
    else
    {
        // The bounce control maps to an apex speed; the restitution is then chosen so a ball
        // keeps bouncing at the division's period.
        const double v = 0.15 * std::pow (2.0, 7.7 * std::clamp ((double) params.get (P::bounce), 0.0, 1.0));
        const double t = PhysicsKernel::divisionFallSeconds (division, hostBpm);
        out.restitution = (float) std::clamp ((v - t) / (v + t), 0.05, 0.985);
    }
    return out;
}

bool segmentsCross (float qx, float qy, float px, float py, float ax, float ay, float bx, float by) noexcept
{
    const float o1 = cross (px - qx, py - qy, ax - qx, ay - qy);
    const float o2 = cross (px - qx, py - qy, bx - qx, by - qy);
    const float o3 = cross (bx - ax, by - ay, qx - ax, qy - ay);
    const float o4 = cross (bx - ax, by - ay, px - ax, py - ay);

    if (o1 * o2 < 0.0f && o3 * o4 < 0.0f)
        return true;

    // An end point lying on the other segment counts as a crossing too.
    return (std::abs (o1) < kEps && withinBox (ax, ay, qx, qy, px, py))
           || (std::abs (o2) < kEps && withinBox (bx, by, qx, qy, px, py))
           || (std::abs (o3) < kEps && withinBox (qx, qy, ax, ay, bx, by))
           || (std::abs (o4) < kEps && withinBox (px, py, ax, ay, bx, by));
}

BallPool::StepSettings BallPool::readSettings (const EngineParams& params, bool frozen, float patternLength) noexcept
{
    using P = EngineParams;
    StepSettings s;
    s.radius = params.get (P::ballRadius);
    s.wrap = params.isOn (P::wrap);
    s.cooldown = params.get (P::cooldown);
    s.velocityDamping = params.get (P::velocityDamping);
    s.minVelocity = params.get (P::minVelocity);
    const bool delayMode = params.get (P::engineMode) > 0.5f;
    s.maxAgeForPattern = delayMode && patternLength > 0.0f ? patternLength + 0.06f : 0.0f;
    s.frozen = frozen;
    return s;
}

void BallPool::killAll() noexcept
{
    for (auto& b : balls)
        b.alive = false;
    orderHead = orderCount = 0;
    publishDisplay();
}

void BallPool::resetClock() noexcept
{
    killAll();
    reached = -1;
}

void BallPool::insertInOrder (int slot) noexcept
{
    // Usually the new time is the latest, so the walk back from the tail stops at once.
    int k = orderCount;
    while (k > 0 && nextStep[(size_t) orderAt (k - 1)] > nextStep[(size_t) slot])
    {
        orderAt (k) = orderAt (k - 1);
        --k;
    }
    orderAt (k) = slot;
    ++orderCount;
}

void BallPool::removeFromOrder (int slot) noexcept
{
    for (int k = 0; k < orderCount; ++k)
    {
        if (orderAt (k) != slot)
            continue;
        for (int j = k; j + 1 < orderCount; ++j)
            orderAt (j) = orderAt (j + 1);
        --orderCount;
        return;
    }
}

int BallPool::aliveCount() const noexcept
{
    return (int) std::count_if (balls.begin(), balls.end(), [] (const Ball& b) { return b.alive; });
}

void BallPool::beginBlock (const Geometry& g, const BlockPhysics& blockPhysics, const StepSettings& blockSettings,
                           double sampleRate, EngineRandom& blockRandom, CollisionListener& blockListener) noexcept
{
    geometry = &g;
    physics = blockPhysics;
    settings = blockSettings;
    for (size_t j = 0; j < reach.size(); ++j)
        reach[j] = lineReach (g.lines[j], settings.radius);
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    random = &blockRandom;
    listener = &blockListener;
}

void BallPool::advanceTo (int64_t clock) noexcept
{
    if (geometry == nullptr)
        return;

    reached = std::max (reached, clock);
    const double stepSamples = std::max (physics.stepSeconds * fs, 1.0e-3);
    const auto dt = (float) physics.stepSeconds;
    while (orderCount > 0)
    {
        const int slot = orderAt (0);
        const double start = nextStep[(size_t) slot];
        if (start > (double) clock)
            break;
        orderHead = (orderHead + 1) % kMaxBalls;
        --orderCount;

        // Frozen, the clock runs on but no ball moves, ages or dies.
        auto& b = balls[(size_t) slot];
        if (! settings.frozen)
            stepBall (b, slot, dt, start, (int64_t) std::ceil (start));
        if (b.alive)
        {
            nextStep[(size_t) slot] = start + stepSamples;
            insertInOrder (slot);
        }
    }
}

int BallPool::launch (int dropperIndex, int note, bool pitched, float strength, int64_t onsetSample,
                      const Geometry& g, float angleNorm, float radius, float speed) noexcept
{
    // The first free slot, or else the oldest ball (the lower index on equal ages).
    size_t slot = balls.size();
    for (size_t i = 0; i < balls.size() && slot == balls.size(); ++i)
        if (! balls[i].alive)
            slot = i;
    if (slot == balls.size())
    {
        slot = 0;
        for (size_t i = 1; i < balls.size(); ++i)
            if (balls[i].age > balls[slot].age)
                slot = i;
        removeFromOrder ((int) slot);
    }

    const auto d = (size_t) std::clamp (dropperIndex, 0, Geometry::kNumDroppers - 1);
    auto& b = balls[slot];
    const auto start = PhysicsKernel::release (g.droppers[d].xNorm, g.canvasWidth, radius, angleNorm, speed);
    released[slot] = start;
    b.x = b.prevX = start.x;
    b.y = b.prevY = start.y;
    b.vx = start.vx;
    b.vy = start.vy;

    b.note = note;
    b.pitched = pitched;
    b.pitchPending = false;
    b.dropperIndex = (int32_t) d;
    b.velocity = std::clamp (127.0f * strength, 0.0f, 127.0f);
    b.age = 0.0f;
    b.stallTime = 0.0f;
    b.lineCooldown.fill (0.0f);
    b.cooling = 0;
    b.alive = true;
    stamps[slot] = onsetSample;

    // The ball's own steps start at its onset; an onset the physics has already passed (a
    // launch from outside the block loop) starts at the next sample it reaches.
    nextStep[slot] = onsetSample >= reached ? (double) onsetSample : (double) (reached + 1);
    insertInOrder ((int) slot);
    return (int) slot;
}

void BallPool::rehome (int slot, const Geometry& g, int dropperIndex, float angleNorm, float radius, float speed) noexcept
{
    if (slot < 0 || slot >= (int) balls.size() || ! balls[(size_t) slot].alive)
        return;

    auto& b = balls[(size_t) slot];
    const auto d = (size_t) std::clamp (dropperIndex, 0, Geometry::kNumDroppers - 1);
    const auto from = released[(size_t) slot];
    const auto to = PhysicsKernel::release (g.droppers[d].xNorm, g.canvasWidth, radius, angleNorm, speed);
    const float dx = to.x - from.x + (to.vx - from.vx) * b.age;
    const float dy = to.y - from.y + (to.vy - from.vy) * b.age;
    b.x += dx;
    b.prevX += dx;
    b.y += dy;
    b.prevY += dy;
    b.vx += to.vx - from.vx;
    b.vy += to.vy - from.vy;
    b.dropperIndex = (int32_t) d;
    released[(size_t) slot] = to;
}

void BallPool::stepBall (Ball& b, int index, float dt, double stepStart, int64_t stepSample) noexcept
{
    const Geometry& g = *geometry;
    const StepSettings& s = settings;

    b.age += dt;
    // Only the lines still cooling down count down (most lines never are).
    for (uint32_t bits = b.cooling; bits != 0; bits &= bits - 1)
    {
        const int j = lowestSetBit (bits);
        auto& c = b.lineCooldown[(size_t) j];
        c = std::max (0.0f, c - dt);
        if (! (c > 0.0f))
            b.cooling &= ~(1u << j);
    }

    const float r = s.radius;
    PhysicsKernel::move (b.x, b.y, b.prevX, b.prevY, b.vx, b.vy, physics.gravity, dt, g.canvasWidth, r, s.wrap,
                         physics.restitution);

    const int numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    const double stepSamples = (double) dt * fs;
    auto path = pathBox (b.x, b.y, b.prevX, b.prevY);
    for (int j = 0; j < numLines; ++j)
    {
        float f = 0.0f;
        if (misses (path, reach[(size_t) j]))
            continue;
        const bool bounced = bounceOffLine (b.x, b.y, b.prevX, b.prevY, b.vx, b.vy, g.lines[(size_t) j], r,
                                            physics.restitution, f);
        path = pathBox (b.x, b.y, b.prevX, b.prevY); // a touch moves the ball, bounce or not
        if (! bounced)
            continue;

        // One echo per line per cooldown, however many bounces happen inside it.
        auto& cooldown = b.lineCooldown[(size_t) j];
        if (cooldown > 0.0f)
            continue;
        cooldown = s.cooldown;
        if (cooldown > 0.0f)
            b.cooling |= 1u << j;

        const float probability = g.props[(size_t) j].probability;
        const bool fires = probability >= 0.999f || probability > random->nextUniform();
        if (fires)
        {
            // The first sample at or after the moment the ball met the line.
            const auto hitSample = std::max (stepSample, (int64_t) std::ceil (stepStart + (double) f * stepSamples));
            listener->collisionFired (b, index, j, stepSample, (int) (hitSample - stepSample));
        }
        b.velocity *= s.velocityDamping;
    }

    // Culling, first rule that applies.
    const float speed2 = b.vx * b.vx + b.vy * b.vy;
    if (b.velocity < s.minVelocity || b.y - r > g.canvasHeight
        || (s.maxAgeForPattern > 0.0f && b.age > s.maxAgeForPattern))
    {
        b.alive = false;
        return;
    }
    if (speed2 < 900.0f)
    {
        b.stallTime += dt;
        if (b.stallTime > 0.5f)
        {
            b.alive = false;
            return;
        }
    }
    else
    {
        b.stallTime = 0.0f;
    }
    if (b.age > 8.0f)
        b.alive = false;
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
        const float t = std::clamp (((x - line.x1) * dx + (y - line.y1) * dy) / len2, 0.0f, 1.0f);
        cx += t * dx;
        cy += t * dy;
    }

    const float dist = std::sqrt ((x - cx) * (x - cx) + (y - cy) * (y - cy));
    const bool touching = dist > kEps && dist < r;
    const bool crossed = segmentsCross (prevX, prevY, x, y, line.x1, line.y1, line.x2, line.y2);
    if (! touching && ! crossed)
        return false;

    // Where along the path the line was met, for the echo's sample offset.
    hitFraction = 0.0f;
    if (crossed && ! touching)
    {
        const float den = (x - prevX) * dy - (y - prevY) * dx;
        if (std::abs (den) > kEps)
            hitFraction = std::clamp (((line.x1 - prevX) * dy - (line.y1 - prevY) * dx) / den, 0.0f, 1.0f);
    }

    float nx = 0.0f, ny = -1.0f;
    if (touching)
    {
        nx = (x - cx) / dist;
        ny = (y - cy) / dist;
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
            if (nx * vx + ny * vy > 0.0f)
            {
                nx = -nx;
                ny = -ny;
            }
        }
        if (nx * vx + ny * vy >= 0.0f)
            return false;
        x += nx * r;
        y += ny * r;
    }

    const float vn = nx * vx + ny * vy;
    vx -= (1.0f + e) * vn * nx;
    vy -= (1.0f + e) * vn * ny;
    return true;
}

void BallPool::publishDisplay() noexcept
{
    // Launches take the lowest free slot, so the balls crowd the start of the pool. Past both the
    // last ball alive now (the step order holds exactly the live ones) and the last one shown
    // alive, every slot is dead and already shown dead (the display reads nothing else of a dead
    // ball).
    std::size_t limit = shownLimit;
    for (int k = 0; k < orderCount; ++k)
        limit = std::max (limit, (std::size_t) orderAt (k) + 1);

    constexpr auto relaxed = std::memory_order_relaxed;
    shownLimit = 0;
    for (std::size_t i = 0; i < limit; ++i)
    {
        const auto& b = balls[i];
        if (b.alive)
            shownLimit = i + 1;
        auto& s = shown[i];
        s.x.store (b.x, relaxed);
        s.y.store (b.y, relaxed);
        s.velocity.store (b.velocity, relaxed);
        s.note.store (b.note, relaxed);
        s.alive.store (b.alive, relaxed);
    }
}

void BallPool::snapshot (BallSnapshotArray& out, int& aliveCount) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    aliveCount = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto& s = shown[i];
        auto& o = out[i];
        o.x = s.x.load (relaxed);
        o.y = s.y.load (relaxed);
        o.velocity = s.velocity.load (relaxed);
        o.note = s.note.load (relaxed);
        o.alive = s.alive.load (relaxed);
        aliveCount += o.alive ? 1 : 0;
    }
}

} // namespace Vellarin
