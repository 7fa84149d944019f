// The one ball step the live balls and the Delay pattern share: each rule in which the two
// differ, on and off, changes the flight the way it says.
#include "engine/physics/BallStepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using namespace Vellarin;

constexpr float kGravity = 1500.0f, kStep = 0.0005f, kRadius = 9.0f;

/** A ball dropped from (240, 20) onto a flat full-width line at y = 100. */
struct Drop
{
    Geometry g;
    float restitution = 1.0f;
    FlightRules rules;
    Ball ball;
};

struct Flight
{
    int collisions = 0;
    int bounces = 0; // the times the ball turned upward, collision or not
    float lastImpactVy = 0.0f, lastReboundVy = 0.0f;
    double diedAt = -1.0; // seconds, -1 while alive
    Ball end;
};

struct Counter : CollisionHandler
{
    void collided (Ball&, int, float) noexcept override { ++count; }
    int count = 0;
};

Drop drop (const FlightRules& rules)
{
    Drop d;
    d.g.numLines = 1;
    d.g.lines[0] = { 0, 100, 480, 100 };
    d.rules = rules;
    d.ball.x = d.ball.prevX = 240.0f;
    d.ball.y = d.ball.prevY = 20.0f;
    d.ball.velocity = 1.0f;
    d.ball.alive = true;
    return d;
}

Flight fly (Drop d, double seconds)
{
    BallStepper stepper;
    stepper.setUp (d.g, kGravity, d.restitution, kStep, kRadius, true, d.rules);
    Counter counter;
    Flight f;
    for (int k = 0; k < (int) std::lround (seconds / kStep) && d.ball.alive; ++k)
    {
        const float vy = d.ball.vy + kGravity * kStep; // what the step's move makes of it
        stepper.step (d.ball, d.g, counter);
        if (vy > 0.0f && d.ball.vy < 0.0f)
        {
            ++f.bounces;
            f.lastImpactVy = vy;
            f.lastReboundVy = d.ball.vy;
        }
        if (! d.ball.alive)
            f.diedAt = (k + 1) * (double) kStep;
    }
    f.collisions = counter.count;
    f.end = d.ball;
    return f;
}

/** Rules under which nothing but the floor of the canvas ends a flight. */
FlightRules plain()
{
    FlightRules r;
    r.cooldown = 0.0f;
    r.coolingLinesVanish = false;
    r.restitutionCap = 0.0f;
    r.damping = 1.0f;
    r.minLoudness = 0.0f;
    r.maxAge = 0.0f;
    r.cullStalled = false;
    r.cullNonFinite = false;
    return r;
}

struct RuleCase
{
    const char* name;
    std::function<void (Drop&)> setUp;  // the scene, with the rule off
    std::function<void (Drop&)> ruleOn; // the rule turned on
    double seconds;
    std::function<void (const Flight& off, const Flight& on)> check;
};

// The ball falls 80 - 9 px to the line: it meets it after about 0.31 s and, at restitution 1,
// every 0.62 s after that.
const RuleCase ruleCases[] = {
    { "CooldownMakesOneCollisionOfTwoBounces",
      [] (Drop&) {}, [] (Drop& d) { d.rules.cooldown = 0.7f; }, 1.0,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.bounces, 2);
          EXPECT_EQ (on.bounces, 2) << "a cooling line still bounces the ball";
          EXPECT_EQ (off.collisions, 2);
          EXPECT_EQ (on.collisions, 1);
      } },
    { "ACoolingLineThatVanishesLetsTheBallThrough",
      [] (Drop& d) { d.rules.cooldown = 0.7f; }, [] (Drop& d) { d.rules.coolingLinesVanish = true; }, 1.0,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.bounces, 2);
          EXPECT_EQ (on.bounces, 1);
          EXPECT_EQ (on.collisions, 1);
          EXPECT_LT (off.end.y, 100.0f);
          EXPECT_GT (on.end.y, 100.0f) << "fell through the line";
      } },
    { "TheRestitutionCapKeepsABallFromGainingEnergy",
      [] (Drop& d) { d.restitution = 1.2f; }, [] (Drop& d) { d.rules.restitutionCap = 0.99f; }, 0.4,
      [] (const Flight& off, const Flight& on)
      {
          ASSERT_EQ (off.bounces, 1);
          ASSERT_EQ (on.bounces, 1);
          EXPECT_NEAR (-off.lastReboundVy / off.lastImpactVy, 1.2f, 1e-4f);
          EXPECT_NEAR (-on.lastReboundVy / on.lastImpactVy, 0.99f, 1e-4f);
      } },
    { "DampingAndTheQuietestLoudnessEndTheFlight",
      [] (Drop& d) { d.rules.minLoudness = 0.3f; }, [] (Drop& d) { d.rules.damping = 0.5f; }, 1.5,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.diedAt, -1.0);
          EXPECT_EQ (off.end.velocity, 1.0f);
          EXPECT_EQ (on.collisions, 2);
          EXPECT_EQ (on.end.velocity, 0.25f);
          EXPECT_FALSE (on.end.alive) << "culled at its second collision";
          EXPECT_NEAR (on.diedAt, 0.93, 0.02);
      } },
    { "AMaximumAgeEndsTheFlight",
      [] (Drop&) {}, [] (Drop& d) { d.rules.maxAge = 0.1f; }, 0.5,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.diedAt, -1.0);
          EXPECT_NEAR (on.diedAt, 0.1, 2.0 * kStep);
      } },
    { "AStalledBallIsCulledHalfASecondAfterItStops",
      [] (Drop& d) { d.restitution = 0.0f; }, [] (Drop& d) { d.rules.cullStalled = true; }, 1.5,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.diedAt, -1.0);
          EXPECT_NEAR (off.end.y, 91.0f, 0.5f) << "resting on the line";
          EXPECT_NEAR (on.diedAt, 0.31 + 0.5, 0.02);
      } },
    { "ANonFinitePositionEndsTheFlight",
      [] (Drop& d) { d.ball.vx = std::numeric_limits<float>::quiet_NaN(); },
      [] (Drop& d) { d.rules.cullNonFinite = true; }, 0.01,
      [] (const Flight& off, const Flight& on)
      {
          EXPECT_EQ (off.diedAt, -1.0);
          EXPECT_EQ (on.diedAt, (double) kStep);
      } },
};

class FlightRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P (FlightRule, OnAndOffChangeTheFlightAsItSays)
{
    const auto& c = GetParam();
    Drop off = drop (plain());
    c.setUp (off);
    Drop on = off;
    c.ruleOn (on);
    c.check (fly (off, c.seconds), fly (on, c.seconds));
}

INSTANTIATE_TEST_SUITE_P (Cases, FlightRule, ::testing::ValuesIn (ruleCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (FlightRule, ABallBelowTheCanvasIsCulledWhateverTheRules)
{
    Drop d = drop (plain());
    d.g.numLines = 0;
    d.g.canvasHeight = 240.0f;
    const auto f = fly (d, 1.0);
    // From y = 20 at rest it passes 240 + 9 after sqrt (2 x 229 / 1500) s.
    EXPECT_NEAR (f.diedAt, std::sqrt (2.0 * 229.0 / kGravity), 0.002);
}

} // namespace
