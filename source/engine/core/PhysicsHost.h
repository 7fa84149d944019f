// What the editor may ask of the engine from the message thread: the canvas it plays, where the
// balls are, and a few live values to draw. Every record is a plain value copied out, so the
// editor never holds a pointer into audio-thread state.
#pragma once

#include "Geometry.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

struct BallSnapshot
{
    float x = 0.0f, y = 0.0f;
    int32_t note = 60;
    float velocity = 0.0f; // 0..127
    bool alive = false;
};

static constexpr int kMaxBalls = 128;
using BallSnapshotArray = std::array<BallSnapshot, kMaxBalls>;

/** What the editor may ask of the engine: geometry exchange, ball positions and a few live values. */
class PhysicsHost
{
public:
    virtual ~PhysicsHost() = default;

    virtual Geometry getGeometrySnapshot() const = 0;
    virtual void publishGeometry (const Geometry&) = 0;
    virtual void snapshotBalls (BallSnapshotArray& out, int& aliveCount) const = 0;
    virtual float getEffectiveDropperAngle (int dropperIndex) const = 0;
    virtual float getBallRadius() const = 0;
    virtual bool isLfoEnabled() const = 0;
    virtual float getBaseLaunchAngle() const = 0;
    virtual float getSustainVis() const = 0;
    virtual double getHostBpm() const = 0;
    virtual int getDivAnchor() const = 0;
};

} // namespace Vellarin
