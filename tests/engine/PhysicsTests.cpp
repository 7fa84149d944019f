// Ball physics: gravity and restitution per block, the crossing test, and scenarios run
// through the engine (a geometry, parameters and launches, then blocks of silence).
#include "EngineRig.h"
#include "TestSupport.h"

#include "content/Presets.h"
#include "engine/AudioEngine.h"
#include "engine/core/ParamIds.h"
#include "engine/core/BpmSync.h"
#include "engine/core/PhysicsHost.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace Vellarin;
using PhysicsRig = TestUtil::EngineRig;
using TestUtil::kRate;

// Each given line goes into the next slot of g.lines with numLines counting up, so lines keep
// their order; 240 is the height at which the gravity cases expect no canvas scaling.
Geometry withLines (std::initializer_list<Line> lines, float height = 240.0f)
{
    Geometry g;
    g.canvasHeight = height;
    for (const auto& l : lines)
        g.lines[(size_t) g.numLines++] = l;
    return g;
}

// ---- per-block gravity and restitution ------------------------------------------------------

struct GravityCase
{
    // Becomes the instance's test name through the naming lambda below, so it must stay a valid
    // identifier.
    const char* name;
    bool synced;
    float gravity;
    // The division indexes BpmSync::kRateGravity; at the anchor division the synced gravity equals
    // the parameter, and another division scales it by kRateGravity[division] /
    // kRateGravity[anchor].
    int division, anchor;
    double bpm;
    float canvasHeight;
    // Compared with a relative tolerance of 1e-3 of itself, so large values like the 100000 limit
    // get a wide absolute margin.
    double expected;
};

class BlockGravity : public ::testing::TestWithParam<GravityCase> {};

TEST_P (BlockGravity, FollowsTempoDivisionAndCanvas)
{
    const auto& c = GetParam();
    // Starts from the defaults and overrides only the three values a case varies, so anything else
    // that feeds computeBlockPhysics stays at its default.
    const TestUtil::TestParameters values { TestUtil::TestParameters::Start::defaults,
                                            { { ParamIds::gravitySync, c.synced ? 1.0f : 0.0f },
                                              { ParamIds::gravity, c.gravity },
                                              { ParamIds::gravityDivision, (float) c.division } } };
    const auto& params = values.params();
    Geometry g;
    g.canvasHeight = c.canvasHeight;

    const auto physics = computeBlockPhysics (params, g, c.bpm, c.anchor);
    EXPECT_NEAR (physics.gravity, c.expected, 1e-3 * c.expected);
    EXPECT_EQ (physics.synced, c.synced);
}

// Worked cases: "TempoSquared" doubles 120 to 240 BPM and expects 1500 × 2² = 6000;
// "FreeScalesWithTheCanvas" halves the height to 120 and expects 1000 × 120 / 240 = 500;
// "NeverBelowOne" turns a gravity of 0 into 1; tempos 0 and 1 both leave the parameter unscaled.
INSTANTIATE_TEST_SUITE_P (
    Cases, BlockGravity,
    ::testing::Values (
        GravityCase { "SyncedAtTheAnchorAt120IsTheParameter", true, 1500, 6, 6, 120, 240, 1500 },
        GravityCase { "CanvasHeightScales", true, 1500, 6, 6, 120, 300, 1500 * 300.0 / 240.0 },
        GravityCase { "TempoSquared", true, 1500, 6, 6, 240, 240, 6000 },
        GravityCase { "TempoZeroKeepsTheFactorAtOne", true, 1500, 6, 6, 0, 240, 1500 },
        GravityCase { "TempoOneKeepsTheFactorAtOne", true, 1500, 6, 6, 1, 240, 1500 },
        GravityCase { "OtherDivisionScalesByTheTable", true, 1500, 2, 6, 120, 240,
                      1500.0 * BpmSync::kRateGravity[2] / BpmSync::kRateGravity[6] },
        GravityCase { "SyncedIsLimited", true, 4000, 0, 6, 300, 240, 100000 },
        GravityCase { "FreeIgnoresTempoAndDivision", false, 1100, 2, 6, 240, 240, 1100 },
        GravityCase { "FreeScalesWithTheCanvas", false, 1000, 6, 6, 120, 120, 500 },
        GravityCase { "NeverBelowOne", false, 0, 6, 6, 120, 240, 1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (UnboundGravity, IsTheFreeDefaultOrTheQuarterDivisionsOwn)
{
    Geometry g;
    g.canvasHeight = 240.0f;
    const TestUtil::TestParameters free {}, synced { { ParamIds::gravitySync, 1.0f } };
    // With nothing set, free gravity comes out at 1500, the value the later scenarios use for
    // their fall times.
    EXPECT_FLOAT_EQ (computeBlockPhysics (free.params(), g, 120.0, 6).gravity, 1500.0f);
    // Synced, at 120 BPM, division 6 and a 240 px canvas, the result is the table entry itself
    // rather than a multiple of the free default.
    EXPECT_FLOAT_EQ (computeBlockPhysics (synced.params(), g, 120.0, 6).gravity, BpmSync::kRateGravity[6]);
}

TEST (BlockRestitution, FreeIsTheBounceAndSyncedKeepsTheDivisionPeriod)
{
    TestUtil::TestParameters values (TestUtil::TestParameters::Start::defaults, { { ParamIds::bounce, 1.1f } });
    const auto& params = values.params();
    EXPECT_FLOAT_EQ (computeBlockPhysics (params, Geometry {}, 120, 6).restitution, 1.1f) << "free: may add energy";

    values.set (ParamIds::gravitySync, 1.0f);
    values.set (ParamIds::bounce, 0.5f);
    // v grows exponentially with bounce and t doubles when the tempo halves; for bounce 0.5 at 120
    // BPM, v = 0.15 × 2^3.85 ≈ 2.163, so restitution ≈ (2.163 − 0.25) / (2.413) ≈ 0.793.
    const double v = 0.15 * std::pow (2.0, 7.7 * 0.5), t = 0.25;
    EXPECT_NEAR (computeBlockPhysics (params, Geometry {}, 120, 6).restitution, (v - t) / (v + t), 1e-5);
    values.set (ParamIds::bounce, 0.0f);
    // Bounce 0 gives v = 0.15 and (0.15 − 0.25) / 0.4 = −0.25, which is lifted to the 0.05 floor.
    EXPECT_FLOAT_EQ (computeBlockPhysics (params, Geometry {}, 120, 6).restitution, 0.05f) << "lower limit";
    values.set (ParamIds::bounce, 1.2f);
    // The exponent uses 7.7 rather than 7.7 × 1.2, so a bounce above 1 counts as 1; at 60 BPM t is
    // 0.5, giving about (31.19 − 0.5) / 31.69 ≈ 0.968.
    EXPECT_FLOAT_EQ (computeBlockPhysics (params, Geometry {}, 60, 6).restitution,
                     (float) ((0.15 * std::pow (2.0, 7.7) - 0.5) / (0.15 * std::pow (2.0, 7.7) + 0.5)));
}

TEST (SegmentCrossing, ProperCrossingsAndTouchingEnds)
{
    struct Case
    {
        const char* name;
        float q[2], p[2], a[2], b[2];
        bool crosses;
    };
    // The first two points are the path from q to p and the last two are the line from a to b;
    // touching at an end or overlapping collinearly counts as a crossing, while a parallel line or
    // a still point off the line does not.
    const Case cases[] = {
        { "Through", { 0, -1 }, { 0, 1 }, { -1, 0 }, { 1, 0 }, true },
        { "Short", { 0, -1 }, { 0, -0.5f }, { -1, 0 }, { 1, 0 }, false },
        { "Beside", { 2, -1 }, { 2, 1 }, { -1, 0 }, { 1, 0 }, false },
        { "EndsOnTheLine", { 0, -1 }, { 0, 0 }, { -1, 0 }, { 1, 0 }, true },
        { "LineEndOnThePath", { 0, -1 }, { 0, 1 }, { 0, 0 }, { 1, 0 }, true },
        { "Parallel", { -1, 1 }, { 1, 1 }, { -1, 0 }, { 1, 0 }, false },
        { "CollinearOverlap", { -2, 0 }, { 0, 0 }, { -1, 0 }, { 1, 0 }, true },
        { "StillPointAway", { 0, 1 }, { 0, 1 }, { -1, 0 }, { 1, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (segmentsCross (c.q[0], c.q[1], c.p[0], c.p[1], c.a[0], c.a[1], c.b[0], c.b[1]), c.crosses) << c.name;
}

// ---- scenarios ----------------------------------------------------------------------------------

TEST (PhysicsScenario, SyncedLaunchHasNoSpeed)
{
    PhysicsRig rig;
    rig.set (ParamIds::gravitySync, 1.0f);
    rig.set (ParamIds::launchSpeed, 900.0f);
    rig.set (ParamIds::launchAngle, 0.9f);
    rig.useGeometry (Geometry {});
    // The ball starts at rest under sync; x 240 is the middle of the 480 px canvas and y 11 is the
    // launch height the landing times below start from.
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    EXPECT_EQ (rig.ball().vx, 0.0f);
    EXPECT_EQ (rig.ball().vy, 0.0f);
    EXPECT_FLOAT_EQ (rig.ball().x, 240.0f);
    EXPECT_FLOAT_EQ (rig.ball().y, 11.0f);

    rig.set (ParamIds::gravitySync, 0.0f);
    // Slot 0 is still alive, so this second launch fills slot 1.
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    // The launch angle maps 0..1 onto −80..80 degrees, so 0.9 gives 64 degrees; sin takes the
    // horizontal part and cos the downward one.
    const float angle = (0.9f * 160.0f - 80.0f) * 3.14159265f / 180.0f;
    EXPECT_NEAR (rig.ball (1).vx, 900.0f * std::sin (angle), 1e-2f);
    EXPECT_NEAR (rig.ball (1).vy, 900.0f * std::cos (angle), 1e-2f);
}

TEST (PhysicsScenario, BeatHeightLineIsHitOnTheBeat)
{
    // A preset line at a beat height, gravity sync on: the first echo lands one division after
    // the drop, at any tempo, within a simulation step (0.5 ms) or two, whatever the block.
    const std::tuple<int, double, double> cases[] = {
        { 0, 120.0, 0.25 },         // Quarter Echo, 1/4 at 120 BPM
        { 0, 90.0, 0.25 * 120 / 90 },
        { 4, 120.0, 0.0625 },       // 16th Sparkle
        { 15, 150.0, 0.5 * 120 / 150 }, // Drifting Halo, 1/2
    };
    // Each case holds a preset index, a tempo and the expected seconds to the first echo, which
    // scale by 120 / bpm.
    for (const auto& [preset, bpm, expected] : cases)
    {
        PhysicsRig rig (512);
        rig.set (ParamIds::gravitySync, 1.0f);
        rig.set (ParamIds::bounce, 1.0f);
        rig.engine.setHostBpm (bpm);
        rig.useGeometry (Presets::all()[(size_t) preset].geometry);
        const int64_t dropAt = rig.engine.getSampleClock();
        rig.engine.launchBallFromDropper (0, 60, false, 1.0f, dropAt);
        // Runs 50 ms past the expected hit so that a slightly late echo would still be captured
        // and fail the bound.
        rig.runSeconds (expected + 0.05);

        // The stepped fall runs slightly ahead of the exact parabola, and the ball touches the
        // line (within its radius) a step before its centre would be there.
        ASSERT_FALSE (rig.events.empty()) << preset;
        const double step = 0.0005;
        const double hit = (double) (rig.events.front().samplePosition - dropAt) / kRate;
        EXPECT_LE (hit, expected + 1e-9) << preset << " at " << bpm;
        // The hit may come up to two 0.5 ms steps early but never after the exact time.
        EXPECT_GT (hit, expected - 2.0 * step) << preset << " at " << bpm;
    }
}

TEST (PhysicsScenario, WrapReentersWithoutAPhantomCollision)
{
    PhysicsRig rig (64);
    rig.set (ParamIds::gravity, 1.0f);
    rig.set (ParamIds::launchSpeed, 1500.0f);
    // With the launch angle at 0 the ball leaves at about 1477 px/s leftward, and gravity 1 keeps
    // it nearly level.
    rig.set (ParamIds::launchAngle, 0.0f); // 80 degrees to the left
    Geometry g = withLines ({ { 240, 0, 240, 240 } });
    g.droppers[0].xNorm = 0.0f;
    g.droppers[0].angleNorm = 0.5f;
    rig.useGeometry (g);
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    // Some 44 px of leftward travel should leave the ball past 430 on the right yet far from the
    // vertical line at 240.
    rig.runSeconds (0.03); // off the left edge after about 6 ms, still far from the line

    EXPECT_TRUE (rig.ball().alive);
    EXPECT_GT (rig.ball().x, 430.0f) << "re-entered on the right";
    // Treating the wrap as a move across the canvas would cross that line and log an echo; no
    // event may appear.
    EXPECT_TRUE (rig.events.empty()) << "the jump across the canvas crossed the line";
}

TEST (PhysicsScenario, WallWithoutBounceStopsHorizontalMotion)
{
    PhysicsRig rig (64);
    // Wrap off makes the left edge a wall, and bounce 0 gives no rebound off it.
    rig.set (ParamIds::wrap, 0.0f);
    rig.set (ParamIds::bounce, 0.0f);
    rig.set (ParamIds::gravity, 100.0f);
    rig.set (ParamIds::launchSpeed, 600.0f);
    rig.set (ParamIds::launchAngle, 0.0f);
    Geometry g;
    g.droppers[0].xNorm = 0.2f;
    rig.useGeometry (g);
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    rig.runSeconds (0.3);

    EXPECT_TRUE (rig.ball().alive);
    EXPECT_EQ (rig.ball().vx, 0.0f);
    // The ball rests with its centre one radius, 9 px, from the wall.
    EXPECT_FLOAT_EQ (rig.ball().x, 9.0f);
}

TEST (PhysicsScenario, RestingBallDiesHalfASecondLater)
{
    PhysicsRig rig (64);
    rig.set (ParamIds::bounce, 0.0f);
    rig.set (ParamIds::velocityDamping, 1.0f);
    rig.useGeometry (withLines ({ { 0, 100, 480, 100 } }));
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);

    // The ball falls from y 11 until its 9 px radius meets the line at 100: sqrt(2 × 80 / 1500) ≈
    // 0.327 s at the default gravity.
    const double landing = std::sqrt (2.0 * (100.0 - 9.0 - 11.0) / 1500.0);
    rig.runSeconds (landing + 0.45);
    EXPECT_TRUE (rig.ball().alive);
    EXPECT_NEAR (rig.ball().y, 91.0f, 0.5f) << "resting on the line";
    rig.runSeconds (0.1);
    // It must die between 0.45 and 0.55 s after coming to rest.
    EXPECT_FALSE (rig.ball().alive);
}

TEST (PhysicsScenario, NoBallOutlivesEightSeconds)
{
    PhysicsRig rig (512);
    rig.set (ParamIds::gravity, 0.0f); // falls at 1 px/s^2: stays on the canvas
    rig.set (ParamIds::launchSpeed, 100.0f);
    rig.set (ParamIds::launchAngle, 1.0f); // nearly sideways, fast enough never to stall
    rig.useGeometry (Geometry {});
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    rig.runSeconds (7.9);
    EXPECT_TRUE (rig.ball().alive);
    rig.runSeconds (0.2);
    // Alive at 7.9 s and dead by 8.1 s, so the limit sits in between.
    EXPECT_FALSE (rig.ball().alive);
}

TEST (PhysicsScenario, DelayModeCullsBallsPastThePatternLength)
{
    PhysicsRig rig (64);
    rig.set (ParamIds::engineMode, 1.0f);
    // Full bounce without damping keeps the ball bouncing on the line at 40, so the pattern-length
    // rule is what culls it.
    rig.set (ParamIds::bounce, 1.0f);
    rig.set (ParamIds::velocityDamping, 1.0f);
    rig.useGeometry (withLines ({ { 0, 40, 480, 40 } }));
    const double length = rig.engine.getDelayPattern().lengthSeconds();
    ASSERT_GT (length, 0.0);
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, rig.engine.getSampleClock());
    rig.runSeconds (length + 0.05);
    EXPECT_TRUE (rig.ball().alive);
    rig.runSeconds (0.02);
    // The ball's age crosses the pattern length plus 60 ms between the two checks.
    EXPECT_FALSE (rig.ball().alive) << "older than the pattern plus 60 ms";
}

TEST (PhysicsScenario, FreezeHoldsEveryBall)
{
    PhysicsRig rig;
    rig.useGeometry (withLines ({ { 0, 200, 480, 200 } }));
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    rig.run (10);

    rig.set (ParamIds::freeze, 1.0f);
    BallSnapshotArray first {}, later {};
    int alive = 0;
    // One block after setting freeze lets it take effect before the reference snapshot.
    rig.run (1);
    rig.engine.snapshotBalls (first, alive);
    ASSERT_EQ (alive, 1);
    rig.run (50);
    rig.engine.snapshotBalls (later, alive);
    EXPECT_EQ (later[0].x, first[0].x);
    EXPECT_EQ (later[0].y, first[0].y);

    rig.set (ParamIds::freeze, 0.0f);
    rig.run (1);
    rig.engine.snapshotBalls (later, alive);
    // The line at 200 is far below, so after unfreezing the ball falls freely and y grows.
    EXPECT_GT (later[0].y, first[0].y);
}

TEST (PhysicsScenario, TheDisplayShowsEveryLiveBallAsItIsWhileBallsComeAndGo)
{
    // Balls in high slots die while lower ones live on, slots are taken again, and in the end
    // every ball dies: after each block the display must match the pool ball for ball.
    PhysicsRig rig (64);
    rig.useGeometry (withLines ({ { 0, 200, 480, 230 } }));
    const auto& pool = rig.engine.getBallPool().slots();
    BallSnapshotArray shown {};
    int alive = 0;
    for (int block = 0; block < 1200; ++block)
    {
        // Launches every seventh block for the first 600 blocks, cycling droppers, notes and two
        // levels, so slots fill, empty and get reused.
        if (block < 600 && block % 7 == 0)
            rig.engine.launchBallFromDropper (block % 4, 40 + block % 30, false, block % 3 == 0 ? 1.0f : 0.2f,
                                              rig.engine.getSampleClock());
        rig.run (1);
        rig.engine.snapshotBalls (shown, alive);
        int expectedAlive = 0;
        for (size_t i = 0; i < pool.size(); ++i)
        {
            // Slots are compared by index, so the display must keep each ball in its pool slot.
            ASSERT_EQ (shown[i].alive, pool[i].alive) << "block " << block << " slot " << i;
            if (! pool[i].alive)
                continue;
            ++expectedAlive;
            ASSERT_EQ (shown[i].x, pool[i].x);
            ASSERT_EQ (shown[i].y, pool[i].y);
            ASSERT_EQ (shown[i].velocity, pool[i].velocity);
            ASSERT_EQ (shown[i].note, pool[i].note);
        }
        ASSERT_EQ (alive, expectedAlive);
    }
    ASSERT_GT (alive, 0);

    // Once launches have stopped, 9 s outlasts the 8 s limit.
    rig.runSeconds (9.0); // no ball lives longer than 8 s
    rig.engine.snapshotBalls (shown, alive);
    EXPECT_EQ (alive, 0);
    for (const auto& b : shown)
        ASSERT_FALSE (b.alive);
}

TEST (PhysicsScenario, CooldownGivesOneEchoForTwoBounces)
{
    for (const auto& [cooldown, echoes] : { std::pair { 0.5f, 1 }, std::pair { 0.01f, 2 } })
    {
        PhysicsRig rig (64);
        rig.set (ParamIds::bounce, 1.0f);
        rig.set (ParamIds::velocityDamping, 1.0f);
        rig.set (ParamIds::cooldown, cooldown);
        // A fall of 20 px to contact takes sqrt(40 / 1500) ≈ 0.163 s, so bounces come near 0.16
        // and 0.49 s, both inside the 0.55 s loop.
        rig.useGeometry (withLines ({ { 0, 40, 480, 40 } })); // bounces about every 0.33 s
        rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);

        int bounces = 0;
        float lastVy = 0.0f;
        for (int i = 0; i < (int) (0.55 * kRate / 64); ++i)
        {
            rig.run (1);
            // y grows downward, so the vertical speed turning from positive to negative marks a
            // bounce.
            if (lastVy > 0.0f && rig.ball().vy < 0.0f)
                ++bounces;
            lastVy = rig.ball().vy;
        }
        EXPECT_EQ (bounces, 2) << cooldown;
        // A 0.5 s cooldown silences the second bounce, about 0.33 s after the first; 0.01 s lets
        // both sound.
        EXPECT_EQ ((int) rig.events.size(), echoes) << cooldown;
    }
}

TEST (PhysicsScenario, FullPoolRecyclesTheOldestBall)
{
    PhysicsRig rig;
    // Gravity clamps to 1 and the sideways launch keeps every ball alive while the pool fills.
    rig.set (ParamIds::gravity, 0.0f);
    rig.set (ParamIds::launchSpeed, 100.0f);
    rig.set (ParamIds::launchAngle, 1.0f);
    rig.useGeometry (Geometry {});
    for (int i = 0; i < kMaxBalls; ++i)
    {
        rig.engine.launchBallFromDropper (0, i % 128, false, 1.0f, 0);
        rig.run (1); // each ball one block younger than the one before
    }
    ASSERT_EQ (rig.engine.getBallPool().aliveCount(), kMaxBalls);

    rig.engine.launchBallFromDropper (0, 99, true, 1.0f, 1234);
    EXPECT_EQ (rig.engine.getBallPool().aliveCount(), kMaxBalls);
    EXPECT_EQ (rig.ball (0).note, 99) << "slot 0 held the oldest ball";
    EXPECT_EQ (rig.ball (0).age, 0.0f);
    EXPECT_EQ (rig.engine.getBallPool().launchStamp (0), 1234);
    // Slot 1 keeps its note 1 from i % 128, so only the oldest slot was taken.
    EXPECT_EQ (rig.ball (1).note, 1);
}

TEST (PhysicsScenario, ProbabilityZeroBouncesSilentlyAndDampsAnyway)
{
    PhysicsRig rig (64);
    rig.set (ParamIds::bounce, 1.0f);
    Geometry g = withLines ({ { 0, 60, 480, 60 } });
    g.props[0].probability = 0.0f;
    rig.useGeometry (g);
    rig.engine.launchBallFromDropper (0, 60, false, 1.0f, 0);
    rig.runSeconds (0.3);

    EXPECT_TRUE (rig.events.empty());
    EXPECT_LT (rig.ball().vy, 0.0f) << "it bounced";
    // From a launch level of 1.0, or 127, one bounce gives 127 × 0.9 ≈ 114.3 even though no echo
    // sounded.
    EXPECT_NEAR (rig.ball().velocity, 127.0f * 0.9f, 1e-3f);
}

TEST (PhysicsScenario, CapturedEventCarriesTheEchoNoteLevelAndChannel)
{
    PhysicsRig rig (64);
    rig.set (ParamIds::scaleType, 1.0f); // Major, root C
    Geometry g = withLines ({ { 0, 60, 480, 60 } });
    g.props[0].pitchOffset = 4.0f;
    g.props[0].velocityScale = 0.5f;
    g.props[0].channel = 10;
    rig.useGeometry (g);
    rig.engine.launchBallFromDropper (0, 62, true, 1.0f, 0);
    // The fall to contact on the line at 60 takes about sqrt(80 / 1500) ≈ 0.231 s, so 0.25 s
    // catches exactly one echo.
    rig.runSeconds (0.25);

    ASSERT_EQ (rig.events.size(), 1u);
    EXPECT_EQ (rig.events[0].note, 66 - 1) << "D + 4 = F#, snapped to F in C major";
    EXPECT_EQ (rig.events[0].velocity, 50);
    EXPECT_EQ (rig.events[0].channel, 10);
}

} // namespace
