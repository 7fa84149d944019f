/*
 * Builds the Delay pattern's tap list by flying one test ball from each enabled dropper through a
 * copy of the geometry, and turning each collision into a DelayTap: the flight time as its delay,
 * the line's level and pan as left and right gains, and the line's pitch offset, snapped to the
 * scale. begin() must come first. run() then advances the flight in slices of a step budget and
 * passes this builder to the stepper, which reports each collision back through collided().
 * finish() marks the build done and offsets tempo-locked delays.
 */
#include "PatternBuilder.h"

#include "engine/physics/PhysicsKernel.h"
#include "ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

FlightRules PatternBuilder::patternRules (const EngineParams& params) noexcept
{
    using P = EngineParams;
    FlightRules rules;
    rules.cooldown = std::max (params.get (P::cooldown), 0.003f);
    rules.coolingLinesVanish = true;
    rules.restitutionCap = 0.99f;
    rules.damping = std::clamp (params.get (P::velocityDamping), 0.05f, 1.0f);
    rules.minLoudness = 0.02f;
    rules.maxAge = 0.0f;
    rules.cullStalled = false;
    rules.cullNonFinite = true;
    return rules;
}

void PatternBuilder::begin (const Geometry& geometry, const EngineParams& params, const PatternContext& ctx,
                            std::vector<DelayTap>& into) noexcept
{
    using P = EngineParams;
    out = &into;
    out->clear();
    g = geometry;
    rate = ctx.sampleRate;
    historyLength = ctx.historyLength;
    numLines = std::clamp ((int) g.numLines, 0, Geometry::kMaxLines);
    dropper = -1;
    ball.alive = false;
    // With no lines, no sample rate or no history, nothing is built: run() returns true at once,
    // and the output stays empty.
    done = numLines < 1 || rate <= 0.0 || historyLength < 1;
    if (done)
        return;

    physics = computeBlockPhysics (params, g, ctx.hostBpm, ctx.divAnchor);
    stepper.setUp (g, physics.gravity, physics.restitution, (float) physics.stepSeconds, params.get (P::ballRadius),
                   params.isOn (P::wrap), patternRules (params));
    // Flights stop at 6 s or at 45 % of the history, whichever is shorter, so every delay stays
    // inside audio the history still holds. For example, 96000 history samples at 48 kHz give 0.9
    // s.
    maxTime = std::min (6.0, 0.45 * (double) historyLength / rate);

    speed = physics.synced ? 0.0f : params.get (P::launchSpeed);
    baseAngle = std::clamp (params.get (P::launchAngle), 0.0f, 1.0f);
    quantize = params.isOn (P::scaleEnabled);
    scaleType = params.choice (P::scaleType);
    root = params.choice (P::scaleRoot);
    zones = { params.isOn (P::panZones), params.get (P::panZoneL), params.get (P::panZoneR) };
}

void PatternBuilder::startDropper() noexcept
{
    // The live balls' release, without the aim sway.
    const auto& d = g.droppers[(size_t) dropper];
    const auto start = PhysicsKernel::release (d.xNorm, g.canvasWidth, stepper.radius(),
                                               PhysicsKernel::launchAim (d.angleNorm, baseAngle - 0.5f, 0.0f), speed);
    ball = {};
    ball.x = ball.prevX = start.x;
    ball.y = ball.prevY = start.y;
    ball.vx = start.vx;
    ball.vy = start.vy;
    ball.velocity = 1.0f;
    ball.dropperIndex = dropper;
    ball.alive = true;
    t = 0.0;
    taps = 0;
    // Each dropper's flight starts with its own clock, tap count and alternate-pan toggles.
    toggles = {};
}

bool PatternBuilder::run (int64_t budget) noexcept
{
    while (! done && budget > 0)
    {
        if (! ball.alive)
        {
            // The next enabled dropper, while there is room for taps.
            do
                ++dropper;
            // Disabled droppers are skipped. Once the list is full, the loop runs past the last
            // dropper, so finish() follows.
            while (dropper < Geometry::kNumDroppers
                   && (! g.droppers[(size_t) dropper].enabled || (int) out->size() >= kMaxTaps));
            if (dropper >= Geometry::kNumDroppers)
            {
                finish();
                break;
            }
            startDropper();
        }

        for (; budget > 0; --budget)
        {
            stepper.step (ball, g, *this);
            t += stepper.stepSeconds();
            if (! ball.alive || t >= maxTime || taps >= kMaxTapsPerBall || (int) out->size() >= kMaxTaps)
            {
                ball.alive = false;
                // The break skips the loop's own decrement, so the ending step is counted here.
                --budget;
                break;
            }
        }
    }
    return done;
}

void PatternBuilder::collided (Ball& b, int lineIndex, float) noexcept
{
    // The tap sounds at the step's start: the pattern's delays are whole steps.
    const auto delay = (int64_t) std::llround (rate * t);
    // t is advanced only after each step, so a collision in the first step has a delay of 0 and is
    // dropped.
    if (delay < 1 || (int) out->size() >= kMaxTaps)
        return;

    const auto& props = g.props[(size_t) lineIndex];
    const float gain = std::clamp (b.velocity, 0.0f, 1.0f) * std::clamp (props.velocityScale, 0.0f, 2.0f);
    float gainL = 0.0f, gainR = 0.0f;
    equalPowerGains (echoPanPosition (g.droppers[(size_t) dropper].xNorm, b.x, g.canvasWidth, props, zones,
                                      toggles[(size_t) lineIndex]),
                     gainL, gainR);

    // The offset is snapped as a note relative to the root; whole octaves, and unshifted lines
    // above all, stay as drawn whatever the root.
    int semitones = std::isfinite (props.pitchOffset) ? (int) std::lround (std::clamp (props.pitchOffset, -96.0f, 96.0f)) : 0;
    if (quantize && scaleType != 0 && semitones % 12 != 0)
        semitones = snapToScale (semitones, root, scaleType);

    out->push_back ({ delay, gain * gainL, gain * gainR, semitones });
    ++taps;
}

void PatternBuilder::finish() noexcept
{
    done = true;

    // Tempo-locked patterns start one whole division after the input: the first fall takes half.
    if (physics.synced && ! out->empty())
    {
        // Each delay gains the shortest delay, capped at the history length less one. For example,
        // delays of 100 and 300 become 200 and 400.
        int64_t shortest = out->front().delay;
        for (const auto& tap : *out)
            shortest = std::min (shortest, tap.delay);
        for (auto& tap : *out)
            tap.delay = std::min (tap.delay + shortest, (int64_t) historyLength - 1);
    }
}

} // namespace Vellarin
