// Ball physics (audio thread): the 128-slot ball pool, launching, gravity (free or tempo
// locked), collisions with the canvas lines, cooldowns, damping and culling.
//
// Units: canvas pixels, seconds, pixels per second (squared). Each block is simulated in two
// sub-steps of half the block; collisions report the sub-step's first sample and the hit's
// offset inside it, so echoes land on the sample where the ball met the line.
//
// The pool is plain data touched only by the audio thread. After each block the fields the
// editor draws are copied into relaxed atomics, so snapshotBalls on the message thread is
// well defined without a lock; a snapshot may mix two consecutive blocks.
#pragma once

#include "EngineParams.h"
#include "EngineRandom.h"
#include "Geometry.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vellarin
{

struct Ball
{
    float x = 0.0f, y = 0.0f;
    float prevX = 0.0f, prevY = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    int32_t note = 60;
    float velocity = 0.0f;  // loudness 0..127, damped at every collision past the cooldown
    float age = 0.0f;       // seconds since launch
    float stallTime = 0.0f; // seconds spent slower than 30 px/s
    int32_t dropperIndex = 0;
    bool alive = false;
    bool pitched = false;
    std::array<float, Geometry::kMaxLines> lineCooldown {};
};

/** Gravity and restitution for one block, from the parameters, the tempo and the canvas. */
struct BlockPhysics
{
    float gravity = 1500.0f;    // px/s^2, at least 1
    float restitution = 0.82f;
    bool synced = false;
};

/** How much faster than 120 BPM the host plays; 1 when it reports no usable tempo (1 BPM or less). */
inline double tempoFactor (double hostBpm) noexcept { return hostBpm > 1.0 ? hostBpm / 120.0 : 1.0; }

BlockPhysics computeBlockPhysics (const EngineParams& params, const Geometry& g, double hostBpm, int divAnchor) noexcept;

/** True when the segment q-p crosses (or, within 1e-6, touches) the segment a-b. */
bool segmentsCross (float qx, float qy, float px, float py, float ax, float ay, float bx, float by) noexcept;

/** One ball against one line: the touch or crossing test, the position correction and the
    bounce with restitution e. Returns true when the ball bounced; hitFraction gets where along
    the path from (prevX, prevY) the line was met (0 when touching). */
bool bounceOffLine (float& x, float& y, float prevX, float prevY, float& vx, float& vy, const Line& line,
                    float radius, float restitution, float& hitFraction) noexcept;

/** What a fired collision is handed to: echo creation and capture. */
class CollisionListener
{
public:
    virtual ~CollisionListener() = default;

    /** Ball slot, struck line, engine clock of the sub-step's first sample, hit offset in it. */
    virtual void collisionFired (const Ball& ball, int ballIndex, int lineIndex, int64_t subStepStart,
                                 int hitOffset) noexcept = 0;
};

class BallPool
{
public:
    /** The per-block settings the simulation reads besides gravity and restitution. */
    struct StepSettings
    {
        float radius = 9.0f;
        bool wrap = true;
        float cooldown = 0.04f;
        float velocityDamping = 0.9f;
        float minVelocity = 1.0f;
        float maxAgeForPattern = 0.0f; // Delay mode: pattern length + 0.06 s; 0 = no such limit
        bool frozen = false;
    };

    static StepSettings readSettings (const EngineParams& params, bool frozen, float patternLength) noexcept;

    void killAll() noexcept;

    /** Places a ball as dropper d launches it: at the dropper's x just below the top, aimed at
        angleNorm (0..1, 80 degrees either side of straight down), with the given speed. */
    void launch (int dropperIndex, int note, bool pitched, float strength, int64_t onsetSample,
                 const Geometry& g, float angleNorm, float radius, float speed) noexcept;

    /** Simulates one block of n samples starting at engine clock blockStart. */
    void simulate (const Geometry& g, const BlockPhysics& physics, const StepSettings& settings, int n,
                   double sampleRate, int64_t blockStart, EngineRandom& random,
                   CollisionListener& listener) noexcept;

    std::array<Ball, kMaxBalls>& slots() noexcept { return balls; }
    const std::array<Ball, kMaxBalls>& slots() const noexcept { return balls; }

    /** Engine clock of the onset that launched each slot's ball. */
    int64_t launchStamp (int slot) const noexcept { return stamps[(size_t) slot]; }

    int aliveCount() const noexcept;

    /** Audio side: makes the current ball fields visible to snapshot(). */
    void publishDisplay() noexcept;

    /** Any thread: copies all slots in order; aliveCount gets the number alive. */
    void snapshot (BallSnapshotArray& out, int& aliveCount) const noexcept;

private:
    void stepBall (Ball& b, int index, const Geometry& g, const BlockPhysics& physics, const StepSettings& s,
                   float dt, int64_t subStart, int subLength, EngineRandom& random,
                   CollisionListener& listener) noexcept;

    struct Shown
    {
        std::atomic<float> x { 0.0f }, y { 0.0f }, velocity { 0.0f };
        std::atomic<int> note { 60 };
        std::atomic<bool> alive { false };
    };

    std::array<Ball, kMaxBalls> balls {};
    std::array<int64_t, kMaxBalls> stamps {};
    std::array<Shown, kMaxBalls> shown;
};

} // namespace Vellarin
