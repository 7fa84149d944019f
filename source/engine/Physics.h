// Ball physics (audio thread): the 128-slot ball pool, launching, gravity (free or tempo
// locked), collisions with the canvas lines, cooldowns, damping and culling.
//
// The pool is plain data touched only by the audio thread. After each block the fields the
// editor draws are copied into relaxed atomics, so snapshotBalls on the message thread is
// well defined without a lock; a snapshot may mix two consecutive blocks.
#pragma once

#include "Geometry.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace Vellarin
{

struct Ball
{
    float x = 0.0f, y = 0.0f;
    float prevX = 0.0f, prevY = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    int note = 60;
    float velocity = 0.0f; // 0..127
    bool alive = false;
};

class BallPool
{
public:
    void killAll() noexcept;

    std::array<Ball, kMaxBalls>& slots() noexcept { return balls; }
    const std::array<Ball, kMaxBalls>& slots() const noexcept { return balls; }

    /** Audio side: makes the current ball fields visible to snapshot(). */
    void publishDisplay() noexcept;

    /** Any thread: copies all slots in order; aliveCount gets the number alive. */
    void snapshot (BallSnapshotArray& out, int& aliveCount) const noexcept;

private:
    struct Shown
    {
        std::atomic<float> x { 0.0f }, y { 0.0f }, velocity { 0.0f };
        std::atomic<int> note { 60 };
        std::atomic<bool> alive { false };
    };

    std::array<Ball, kMaxBalls> balls {};
    std::array<Shown, kMaxBalls> shown;
};

} // namespace Vellarin
