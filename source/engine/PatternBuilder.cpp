/*
 * Produces a Delay pattern by flying one simulated ball from each enabled dropper in index order,
 * turning each bounce off a line into a DelayTap of delay, left/right gain and semitone shift.
 * begin() snapshots the geometry and parameters and clears the output. run() then steps the
 * current ball and starts the next dropper's ball when one stops, keeping the in-flight state
 * between calls so a budget can end mid-flight. Once no enabled dropper is left, finish() marks
 * the pattern done and shifts synced patterns.
 */
#include "PatternBuilder.h"

#include "DelayPattern.h"
#include "PhysicsKernel.h"
#include "ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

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
    flying = false;
    // With nothing to simulate (no lines, no sample rate or an empty history), the pattern is done
    // at once, so run() returns true with an empty pattern.
    done = numLines < 1 || rate <= 0.0 || historyLength < 1;
    if (done)
        return;

    physics = computeBlockPhysics (params, g, ctx.hostBpm, ctx.divAnchor);
    dt = (float) physics.stepSeconds;
    // Synced, the restitution comes from the block physics; otherwise it is the bounce control
    // clamped to 0..0.99.
    e = physics.synced ? physics.restitution : std::clamp (params.get (P::bounce), 0.0f, 0.99f);
    // A ball's flight is capped at 6 s or 45% of the history, whichever is shorter; a 10 s history
    // gives 4.5 s.
    maxTime = std::min (6.0, 0.45 * (double) historyLength / rate);

    r = params.get (P::ballRadius);
    wrap = params.isOn (P::wrap);
    speed = physics.synced ? 0.0f : params.get (P::launchSpeed);
    baseAngle = std::clamp (params.get (P::launchAngle), 0.0f, 1.0f);
    damping = std::clamp (params.get (P::velocityDamping), 0.05f, 1.0f);
    // The cooldown is at least 3 ms, so every bounce starts one and sets its bit in cooling.
    cooldownTime = std::max (params.get (P::cooldown), 0.003f);
    quantize = params.isOn (P::scaleEnabled);
    scaleType = params.choice (P::scaleType);
    root = params.choice (P::scaleRoot);
    zones = { params.isOn (P::panZones), params.get (P::panZoneL), params.get (P::panZoneR) };
    width = g.canvasWidth;
    for (int j = 0; j < numLines; ++j)
        reach[(size_t) j] = lineReach (g.lines[(size_t) j], r);
}

void PatternBuilder::startDropper() noexcept
{
    // The live balls' release, without the aim sway.
    const auto& d = g.droppers[(size_t) dropper];
    const auto start = PhysicsKernel::release (d.xNorm, width, r,
                                               PhysicsKernel::launchAim (d.angleNorm, baseAngle - 0.5f, 0.0f), speed);
    x = start.x;
    y = start.y;
    vx = start.vx;
    vy = start.vy;
    energy = 1.0f;
    t = 0.0;
    taps = 0;
    cooldowns = {};
    cooling = 0;
    toggles = {};
    flying = true;
}

bool PatternBuilder::run (int64_t budget) noexcept
{
    while (! done && budget > 0)
    {
        if (! flying)
        {
            // The next enabled dropper, while there is room for taps.
            do
                ++dropper;
            while (dropper < Geometry::kNumDroppers
                   && (! g.droppers[(size_t) dropper].enabled || (int) out->size() >= kMaxTaps));
            if (dropper >= Geometry::kNumDroppers)
            {
                finish();
                break;
            }
            startDropper();
        }

        const auto& d = g.droppers[(size_t) dropper];
        for (; budget > 0; --budget)
        {
            // Only the lines still cooling down count down (most lines never are).
            for (uint32_t bits = cooling; bits != 0; bits &= bits - 1)
            {
                const int j = lowestSetBit (bits);
                auto& c = cooldowns[(size_t) j];
                // The !(c > 0) test also clears the bit if the count has become NaN.
                c -= dt;
                if (! (c > 0.0f))
                    cooling &= ~(1u << j);
            }

            float prevX = x, prevY = y;
            PhysicsKernel::move (x, y, prevX, prevY, vx, vy, physics.gravity, dt, width, r, wrap, e);

            auto path = pathBox (x, y, prevX, prevY);
            for (int j = 0; j < numLines; ++j)
            {
                // A line in its cooldown is not there for the simulated ball.
                if (cooldowns[(size_t) j] > 0.0f || misses (path, reach[(size_t) j]))
                    continue;
                float f = 0.0f;
                const bool bounced = bounceOffLine (x, y, prevX, prevY, vx, vy, g.lines[(size_t) j], r, e, f);
                path = pathBox (x, y, prevX, prevY); // a touch moves the ball, bounce or not
                if (! bounced)
                    continue;

                // The delay is the time at the start of this step: at 48 kHz, t = 0.25 s gives
                // 12000 samples. A zero delay adds no tap, but the bounce still damps the energy
                // and starts the cooldown.
                const auto delay = (int64_t) std::llround (rate * t);
                if (delay >= 1 && (int) out->size() < kMaxTaps)
                {
                    const auto& props = g.props[(size_t) j];
                    // The gain is the ball's remaining energy times the line's velocity scale
                    // (0..2), then split by equal-power panning.
                    const float gain = std::clamp (energy, 0.0f, 1.0f) * std::clamp (props.velocityScale, 0.0f, 2.0f);
                    float gainL = 0.0f, gainR = 0.0f;
                    equalPowerGains (echoPanPosition (d.xNorm, x, width, props, zones, toggles[(size_t) j]), gainL,
                                     gainR);

                    // The offset is snapped as a note relative to the root; whole octaves, and
                    // unshifted lines above all, stay as drawn whatever the root.
                    int semitones = std::isfinite (props.pitchOffset)
                                        ? (int) std::lround (std::clamp (props.pitchOffset, -96.0f, 96.0f))
                                        : 0;
                    if (quantize && scaleType != 0 && semitones % 12 != 0)
                        semitones = snapToScale (semitones, root, scaleType);

                    out->push_back ({ delay, gain * gainL, gain * gainR, semitones });
                    ++taps;
                }
                energy *= damping;
                cooldowns[(size_t) j] = cooldownTime;
                if (cooldownTime > 0.0f)
                    cooling |= 1u << j;
            }

            t += dt;
            // The ball stops when its energy drops below 0.02 (with damping 0.5, after six
            // bounces: 0.5⁶ ≈ 0.016). It also stops when it falls below the canvas, its time runs
            // out, it reaches its own tap limit or the pattern's, or its position goes non-finite.
            if (energy < 0.02f || y - r > g.canvasHeight || t >= maxTime || taps >= kMaxTapsPerBall
                || (int) out->size() >= kMaxTaps || ! std::isfinite (x + y))
            {
                flying = false;
                // The break skips the loop's own decrement, so the stopping step is still charged
                // to the budget.
                --budget;
                break;
            }
        }
    }
    return done;
}

void PatternBuilder::finish() noexcept
{
    done = true;

    // Tempo-locked patterns start one whole division after the input: the first fall takes half.
    if (physics.synced && ! out->empty())
    {
        int64_t shortest = out->front().delay;
        for (const auto& tap : *out)
            shortest = std::min (shortest, tap.delay);
        // Each tap moves later by the shortest delay, clamped to stay inside the history: taps at
        // 12000 and 36000 samples become 24000 and 48000.
        for (auto& tap : *out)
            tap.delay = std::min (tap.delay + shortest, (int64_t) historyLength - 1);
    }
}

} // namespace Vellarin
