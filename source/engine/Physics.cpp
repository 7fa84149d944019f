#include "Physics.h"

namespace Vellarin
{

void BallPool::killAll() noexcept
{
    for (auto& b : balls)
        b.alive = false;
    publishDisplay();
}

void BallPool::publishDisplay() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (std::size_t i = 0; i < balls.size(); ++i)
    {
        const auto& b = balls[i];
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
