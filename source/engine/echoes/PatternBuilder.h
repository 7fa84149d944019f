// Building a Delay pattern (audio thread): the simulation of one ball per enabled dropper
// through the geometry, taken in slices of physics steps, so that a pattern rebuilt every block
// while a line is dragged costs each block a bounded share instead of the whole simulation.
//
// begin() reads every input (the geometry is copied, the parameters are read once), so later
// changes cannot reach a pattern half built; run() takes up to a budget of steps and says when
// the pattern is complete. Run to completion in one call, it is the pattern generate() gives.
#pragma once

#include "engine/physics/BallStepper.h"
#include "engine/core/DelayTap.h"
#include "EchoPan.h"
#include "engine/core/EngineParams.h"
#include "engine/core/Geometry.h"
#include "engine/physics/Physics.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vellarin
{

class PatternBuilder : private CollisionHandler
{
public:
    static constexpr int kMaxTaps = 200;
    static constexpr int kMaxTapsPerBall = 24;

    /** The pattern's rules: a cooldown of at least 3 ms, in which the struck line is not there
        for the ball; the restitution at most 0.99, so no simulated ball gains energy; the
        damping at least 0.05; the ball (loudness 1 at release) ends below 0.02 or once its
        position is no longer finite. Its length limit is the pattern's own (on the clock the
        delays are rounded from), as are its limits on taps. */
    static FlightRules patternRules (const EngineParams& params) noexcept;

    /** Starts a pattern into out (cleared now; never grows past kMaxTaps). */
    void begin (const Geometry& g, const EngineParams& params, const PatternContext& ctx,
                std::vector<DelayTap>& out) noexcept;

    /** Takes up to budget physics steps; true once the pattern is complete. */
    bool run (int64_t budget) noexcept;

private:
    void startDropper() noexcept;
    void finish() noexcept;

    /** A collision of the simulated ball: a tap at the step's time. */
    void collided (Ball& ball, int lineIndex, float hitFraction) noexcept override;

    std::vector<DelayTap>* out = nullptr;
    Geometry g;
    BlockPhysics physics {};
    BallStepper stepper;
    double rate = 48000.0, maxTime = 0.0;
    int historyLength = 0, numLines = 0, scaleType = 0, root = 0;
    float speed = 0.0f, baseAngle = 0.5f;
    bool quantize = true, done = true;
    PanZones zones {};

    // The ball in flight: its dropper, state, the time its step started and what it has struck.
    int dropper = -1;
    Ball ball;
    double t = 0.0;
    int taps = 0;
    std::array<bool, Geometry::kMaxLines> toggles {};
};

} // namespace Vellarin
