// Ball physics (audio thread): the 128-slot ball pool, launching, gravity and restitution per
// block (free or tempo locked), and every ball's steps in time order.
//
// Units: canvas pixels, seconds, pixels per second (squared); times on the engine sample clock.
// Each ball moves in fixed time steps from its own onset's sample, whatever the host's block:
// a step that starts at clock T (fractional samples) is taken once the engine has reached the
// sample ceil(T), and the steps of all balls are taken in the order of their start times (a
// launch before a later one on ties), so the collisions, the numbers drawn for them and their
// order are the same at every block size. Each step is BallStepper's, under the live FlightRules
// (liveRules), so given the pattern's rules a live ball flies exactly the path the Delay pattern
// simulates for it. A collision fires at the first sample at or after the moment the ball met
// the line.
//
// The pool is plain data touched only by the audio thread. After each block the fields the
// editor draws are copied into relaxed atomics, so snapshotBalls on the message thread is
// well defined without a lock; a snapshot may mix two consecutive blocks.
#pragma once

#include "BallStepper.h"
#include "engine/core/EngineParams.h"
#include "engine/core/EngineRandom.h"
#include "engine/core/Geometry.h"
#include "PhysicsKernel.h"
#include "engine/core/PhysicsHost.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vellarin
{

/** Gravity and restitution for one block, from the parameters, the tempo and the canvas. */
struct BlockPhysics
{
    float gravity = 1500.0f;    // px/s^2, at least 1
    float restitution = 0.82f;
    bool synced = false;
    double stepSeconds = 0.0005; // the fixed simulation step
};

BlockPhysics computeBlockPhysics (const EngineParams& params, const Geometry& g, double hostBpm, int divAnchor) noexcept;

/** What a fired collision is handed to: echo creation and capture. */
class CollisionListener
{
public:
    virtual ~CollisionListener() = default;

    /** Ball slot, struck line, engine clock of the sample the step was taken at (at or before
        the hit), and the hit's offset from it in samples. The ball may be changed (its pending
        pitch filled in) before the echo is made. */
    virtual void collisionFired (Ball& ball, int ballIndex, int lineIndex, int64_t stepSample,
                                 int hitOffset) noexcept = 0;
};

class BallPool : private CollisionHandler
{
public:
    /** The per-block settings the simulation reads besides gravity and restitution. */
    struct StepSettings
    {
        float radius = 9.0f;
        bool wrap = true;
        FlightRules rules;
        bool frozen = false;
    };

    static StepSettings readSettings (const EngineParams& params, bool frozen, float patternLength) noexcept;

    /** The live balls' rules: the Cooldown, Velocity Damping and Min Velocity parameters as set; a
        line in its cooldown still bounces the ball; the restitution is the Bounce parameter's even
        above 1; a ball resting for 0.5 s, older than 8 s or, in Delay mode, older than the
        pattern (patternLength seconds) plus 60 ms is culled. */
    static FlightRules liveRules (const EngineParams& params, float patternLength) noexcept;

    void killAll() noexcept;

    /** Forgets every ball's steps (after a reset the engine clock starts again at 0). */
    void resetClock() noexcept;

    /** What the steps of one block read: set once per block before any launch or advance. */
    void beginBlock (const Geometry& g, const BlockPhysics& physics, const StepSettings& settings, double sampleRate,
                     EngineRandom& random, CollisionListener& listener) noexcept;

    /** Takes every step, of every ball, that starts at or before engine clock `clock`. */
    void advanceTo (int64_t clock) noexcept;

    /** Places a ball as dropper d launches it: at the dropper's x just below the top, aimed at
        angleNorm (0..1, 80 degrees either side of straight down), with the given speed. Its first
        step starts at the onset's sample (or, for an onset the physics has already passed, at
        the next sample it reaches). Returns the slot. */
    int launch (int dropperIndex, int note, bool pitched, float strength, int64_t onsetSample,
                const Geometry& g, float angleNorm, float radius, float speed) noexcept;

    /** Moves a ball that is still in free flight as if it had been released from another dropper
        (the pitch it was waiting for picks the dropper): the motion is linear in the release
        state, so shifting by the change of release position and velocity is exact. */
    void rehome (int slot, const Geometry& g, int dropperIndex, float angleNorm, float radius, float speed) noexcept;

    /** Engine clock (fractional samples) at which a slot's next step starts. */
    double nextStepTime (int slot) const noexcept { return nextStep[(size_t) slot]; }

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
    /** The step's collision: drawn against the line's probability, then handed to the listener. */
    void collided (Ball& ball, int lineIndex, float hitFraction) noexcept override;

    // The alive balls' slots in the order of their next step times, as a ring.
    void insertInOrder (int slot) noexcept;
    void removeFromOrder (int slot) noexcept;
    int& orderAt (int k) noexcept { return order[(size_t) ((orderHead + k) % kMaxBalls)]; }

    // The block's context (beginBlock).
    const Geometry* geometry = nullptr;
    BlockPhysics physics;
    bool frozen = false;
    BallStepper stepper;
    double fs = 48000.0;
    EngineRandom* random = nullptr;
    CollisionListener* listener = nullptr;

    // The step being taken: its ball's slot, its start (engine clock, fractional samples) and
    // the sample it is taken at.
    int stepSlot = 0;
    double stepStart = 0.0;
    int64_t stepSample = 0;

    int64_t reached = -1; // the latest clock advanced to
    std::array<double, kMaxBalls> nextStep {};
    std::array<int, kMaxBalls> order {};
    int orderHead = 0, orderCount = 0;
    std::array<PhysicsKernel::Release, kMaxBalls> released {}; // each slot's release state

    struct Shown
    {
        std::atomic<float> x { 0.0f }, y { 0.0f }, velocity { 0.0f };
        std::atomic<int> note { 60 };
        std::atomic<bool> alive { false };
    };

    std::array<Ball, kMaxBalls> balls {};
    std::array<int64_t, kMaxBalls> stamps {};
    std::array<Shown, kMaxBalls> shown;
    std::size_t shownLimit = kMaxBalls; // slots from here on were all shown dead
};

} // namespace Vellarin
