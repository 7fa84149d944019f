#include "Physics.h"

#include "engine/core/BpmSync.h"
#include "engine/core/PhysicsHost.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{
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

BallPool::StepSettings BallPool::readSettings (const EngineParams& params, bool frozen, float patternLength) noexcept
{
    using P = EngineParams;
    StepSettings s;
    s.radius = params.get (P::ballRadius);
    s.wrap = params.isOn (P::wrap);
    s.rules = liveRules (params, patternLength);
    s.frozen = frozen;
    return s;
}

FlightRules BallPool::liveRules (const EngineParams& params, float patternLength) noexcept
{
    using P = EngineParams;
    FlightRules rules;
    rules.cooldown = params.get (P::cooldown);
    rules.coolingLinesVanish = false;
    rules.restitutionCap = 0.0f;
    rules.damping = params.get (P::velocityDamping);
    rules.minLoudness = params.get (P::minVelocity);
    // In Delay mode the live balls only show the pattern: none outlives it by much.
    const bool delayMode = params.get (P::engineMode) > 0.5f;
    rules.maxAge = delayMode && patternLength > 0.0f ? std::min (patternLength + 0.06f, 8.0f) : 8.0f;
    rules.cullStalled = true;
    rules.cullNonFinite = false;
    return rules;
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
    frozen = blockSettings.frozen;
    stepper.setUp (g, physics.gravity, physics.restitution, (float) physics.stepSeconds, blockSettings.radius,
                   blockSettings.wrap, blockSettings.rules);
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
        if (! frozen)
        {
            stepSlot = slot;
            stepStart = start;
            stepSample = (int64_t) std::ceil (start);
            stepper.step (b, *geometry, *this);
        }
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

void BallPool::collided (Ball& b, int lineIndex, float hitFraction) noexcept
{
    const float probability = geometry->props[(size_t) lineIndex].probability;
    if (probability >= 0.999f || probability > random->nextUniform())
    {
        // The first sample at or after the moment the ball met the line.
        const double stepSamples = (double) stepper.stepSeconds() * fs;
        const auto hitSample = std::max (stepSample, (int64_t) std::ceil (stepStart + (double) hitFraction * stepSamples));
        listener->collisionFired (b, stepSlot, lineIndex, stepSample, (int) (hitSample - stepSample));
    }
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
