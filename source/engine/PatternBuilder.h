// Building a Delay pattern (audio thread): the simulation of one ball per enabled dropper
// through the geometry, taken in slices of physics steps, so that a pattern rebuilt every block
// while a line is dragged costs each block a bounded share instead of the whole simulation.
//
// begin() reads every input (the geometry is copied, the parameters are read once), so later
// changes cannot reach a pattern half built; run() takes up to a budget of steps and says when
// the pattern is complete. Run to completion in one call, it is the pattern generate() gives.
#pragma once

#include "EchoPan.h"
#include "EngineParams.h"
#include "Geometry.h"
#include "Physics.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vellarin
{

struct DelayTap;
struct PatternContext;

class PatternBuilder
{
public:
    static constexpr int kMaxTaps = 200;
    static constexpr int kMaxTapsPerBall = 24;

    /** Starts a pattern into out (cleared now; never grows past kMaxTaps). */
    void begin (const Geometry& g, const EngineParams& params, const PatternContext& ctx,
                std::vector<DelayTap>& out) noexcept;

    /** Takes up to budget physics steps; true once the pattern is complete. */
    bool run (int64_t budget) noexcept;

private:
    void startDropper() noexcept;
    void finish() noexcept;

    std::vector<DelayTap>* out = nullptr;
    Geometry g;
    BlockPhysics physics {};
    double rate = 48000.0, maxTime = 0.0;
    int historyLength = 0, numLines = 0, scaleType = 0, root = 0;
    float dt = 0.0f, e = 0.0f, r = 0.0f, speed = 0.0f, baseAngle = 0.5f, damping = 1.0f, cooldownTime = 0.0f,
          width = 0.0f;
    bool wrap = true, quantize = true, done = true;
    PanZones zones {};
    std::array<LineReach, Geometry::kMaxLines> reach {};

    // The ball in flight: its dropper, state and what it has struck.
    int dropper = -1;
    bool flying = false;
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f, energy = 1.0f;
    double t = 0.0;
    int taps = 0;
    std::array<float, Geometry::kMaxLines> cooldowns {};
    uint32_t cooling = 0; // bit j: cooldowns[j] > 0
    std::array<bool, Geometry::kMaxLines> toggles {};
};

} // namespace Vellarin
