// Roll: template choice and repeat avoidance, the order of random draws, the lines and droppers
// each template lays, the last-roll record, and lines that stay on the beat at any canvas size.
#include "content/Generator.h"
#include "engine/core/EngineParams.h"
#include "engine/core/GeometryScaling.h"
#include "engine/physics/Physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace
{
using namespace Vellarin;

Geometry canvasOf (float w, float h)
{
    Geometry g;
    g.canvasWidth = w;
    g.canvasHeight = h;
    return g;
}

/** A seed whose first nextInt (20) is wanted, so a roll with no previous pick builds it. */
juce::int64 seedPicking (int wanted, juce::int64 from = 1)
{
    for (juce::int64 seed = from;; ++seed)
        if (juce::Random (seed).nextInt (Generator::kNumTemplates) == wanted)
            return seed;
}

/** Seconds from release until a ball dropped from a dropper (radius 9, no launch speed) touches
    a horizontal line at y, under the engine's gravity for this canvas (free gravity 1500). */
double firstContact (float y, const Geometry& g)
{
    const EngineParams unbound; // every value at its fallback: free gravity 1500
    // Gravity comes from computeBlockPhysics for this canvas, so any scaling it applies for canvas
    // size enters the timing.
    const double gravity = computeBlockPhysics (unbound, g, 120.0, 6).gravity;
    const double r = 9.0;
    // The ball's centre starts r + 2 from the top and touches the line when it is r above it, so
    // it falls y - 2r - 2; for y 31.71875 that is 11.71875 px.
    const double fall = (double) y - r - (r + 2.0);
    // From y = g t^2 / 2 with no launch speed: with gravity 1500, 11.71875 px takes sqrt (2 ·
    // 11.71875 / 1500) = 0.125 s.
    return std::sqrt (2.0 * fall / gravity);
}

TEST (RollChoice, SameSeedSamePattern)
{
    for (juce::int64 seed : { 1, 42, 9000 })
    {
        juce::Random a (seed), b (seed);
        for (int i = 0; i < 10; ++i)
        {
            // Both generators get the same seed and the same previous index at each step, so every
            // roll must match; previous runs from -1 (no previous pick) up to 8.
            const auto ra = Generator::roll (canvasOf (984, 440), a, i - 1);
            const auto rb = Generator::roll (canvasOf (984, 440), b, i - 1);
            EXPECT_EQ (ra.geometry, rb.geometry);
            EXPECT_EQ (ra.name, rb.name);
        }
    }
}

TEST (RollChoice, NeverTheSameTemplateTwiceInARow)
{
    juce::Random random (7);
    int previous = -1;
    std::map<int, int> seen;
    for (int i = 0; i < 400; ++i)
    {
        // Each roll is told the last index, so repeat avoidance is exercised along a chain of 400
        // picks.
        const int idx = Generator::roll (Geometry {}, random, previous).templateIndex;
        ASSERT_GE (idx, 0);
        ASSERT_LT (idx, 20);
        EXPECT_NE (idx, previous);
        ++seen[idx];
        previous = idx;
    }
    // Over 400 rolls, a template that never appears would mean some index is unreachable.
    EXPECT_EQ (seen.size(), 20u) << "every template comes up";
}

TEST (RollChoice, ADrawOfThePreviousIndexMovesToTheNext)
{
    struct Case
    {
        int previous, expected;
    };
    // Each case forces the first draw to equal previous; the pick then steps to the next index,
    // wrapping from 19 back to 0.
    for (const auto c : { Case { 19, 0 }, Case { 4, 5 }, Case { 0, 1 } })
    {
        juce::Random random (seedPicking (c.previous));
        EXPECT_EQ (Generator::roll (Geometry {}, random, c.previous).templateIndex, c.expected);
    }
}

TEST (RollRecord, TellsTheTemplatesNameHintAndTip)
{
    struct Case
    {
        int idx;
        const char* name;
        float tone, age;
        const char* tip;
    };
    const Case cases[] = {
        { 0, "Eighth Slap", 0.1f, 0.05f, "Drop Bounce to 0.55 for a true single slap" },
        { 4, "Sub-Octave Echo", 0.45f, 0.1f, "Try Duck so it sits under the source" },
        { 12, "Pentatonic Cradle", 0.35f, 0.2f, "Set Scale to Pent. Major + Root C/F/G" },
        { 15, "Reverse Cascade", 0.45f, 0.2f, "Drop a Long Note for a vocal-fall feel" },
        { 16, "Call & Response", 0.25f, 0.1f, "Mode = Random so the dialogue varies" },
        { 19, "Haas Widener", 0.1f, 0.05f, "Use 100% wet on a parallel bus" },
    };
    for (const auto& c : cases)
    {
        // With previous -1 no draw is rejected, so the seed alone decides the template.
        juce::Random random (seedPicking (c.idx));
        const auto rolled = Generator::roll (Geometry {}, random, -1);
        EXPECT_EQ (rolled.templateIndex, c.idx);
        EXPECT_EQ (rolled.name, c.name);
        EXPECT_EQ (rolled.characterHint.tone, c.tone);
        EXPECT_EQ (rolled.characterHint.age, c.age);
        EXPECT_EQ (rolled.followupHint, c.tip);
    }

    // Every template's hint is a target for both parameters.
    for (int idx = 0; idx < 20; ++idx)
    {
        juce::Random random (seedPicking (idx));
        const auto rolled = Generator::roll (Geometry {}, random, -1);
        EXPECT_GE (rolled.characterHint.tone, 0.0f) << idx;
        EXPECT_GE (rolled.characterHint.age, 0.0f) << idx;
        EXPECT_TRUE (rolled.followupHint.isNotEmpty()) << idx;
    }
}

/** Templates with variants: each rolled pattern's name agrees with its lines, and rolling on
    reaches every variant. A variant is named by what tells it apart. */
struct VariantCase
{
    const char* name;
    int templateIndex;
    // Turns a roll into the text that tells its variant apart; the test collects these texts and
    // compares them with expected.
    std::function<juce::String (const Generator::Rolled&)> variant;
    std::set<juce::String> expected;
};

juce::String pitchOf (const Generator::Rolled& r, int line)
{
    // Text of the pitch offset on the given line, used inside the variant keys below.
    return juce::String (r.geometry.props[(size_t) line].pitchOffset);
}

// Each key joins whatever distinguishes the variant, the template name, a pitch offset or both; a
// Sus4 Cradle, for example, must carry offset 5 on its second line.
const VariantCase kVariantCases[] = {
    { "TriadCascade", 13, [] (const auto& r) { return r.name + " " + pitchOf (r, 2); },
      { "Major Triad Cascade 7", "Minor Triad Cascade 7", "Sus4 Cascade 7", "Quartal Cascade 10" } },
    { "CallAndResponse", 16, [] (const auto& r) { return pitchOf (r, 0) + " " + pitchOf (r, 1); },
      { "12 -12", "12 -5", "7 -12", "7 -5" } },
    { "SusCradle", 9, [] (const auto& r) { return r.name + " " + pitchOf (r, 1); },
      { "Sus4 Cradle 5", "Sus2 Cradle 2" } },
    { "PentatonicCascade", 14, [] (const auto& r) { return r.name + " " + pitchOf (r, 0); },
      { "Pentatonic Cascade Down 12", "Pentatonic Cascade Up 0" } },
};

class RollVariants : public testing::TestWithParam<VariantCase>
{
};

TEST_P (RollVariants, NamesAgreeWithTheLinesAndEveryVariantComesUp)
{
    const auto& c = GetParam();
    std::set<juce::String> seen;
    // Walks 40 successive seeds that each draw this template, finding the next one by restarting
    // seedPicking just past the current seed.
    for (juce::int64 seed = seedPicking (c.templateIndex), n = 0; n < 40;
         seed = seedPicking (c.templateIndex, seed + 1), ++n)
    {
        juce::Random random (seed);
        const auto rolled = Generator::roll (Geometry {}, random, -1);
        const auto variant = c.variant (rolled);
        // Each roll's key must be one of the expected variants, so a name that disagrees with its
        // lines fails here.
        EXPECT_EQ (c.expected.count (variant), 1u) << "seed " << seed << ": " << variant;
        seen.insert (variant);
    }
    // Equality also proves that the 40 rolls reached every variant.
    EXPECT_EQ (seen, c.expected);
}

// The case name becomes the test name, so each template shows as its own test.
INSTANTIATE_TEST_SUITE_P (Templates, RollVariants, testing::ValuesIn (kVariantCases),
                          [] (const testing::TestParamInfo<VariantCase>& info) { return std::string (info.param.name); });

TEST (RollLayout, LinesAndDroppersOfEachKind)
{
    struct Case
    {
        int idx;
        int lines;
        std::array<bool, 4> enabled;
        Line first;
        float firstPan;
    };
    // First-line heights follow 20 + 750 t^2 on the 480 x 240 canvas: 31.71875 gives t 0.125,
    // 66.875 gives 0.25, 22.9296875 gives 0.0625, and template 11 spells the rule out with t
    // 0.16667.
    const Case cases[] = {
        { 0, 1, { true, false, false, false }, { 40, 31.71875f, 440, 31.71875f }, 0.0f },
        { 3, 1, { true, false, false, false }, { 40, 25.208542f, 440, 25.208542f }, 0.0f },
        { 7, 3, { true, true, true, false }, { 100 - 200.0f / 3 + 4, 66.875f, 100 + 200.0f / 3 - 4, 66.875f }, -0.45f },
        { 11,
          2,
          { true, true, false, false },
          { 44, (float) (750.0 * 0.16667 * 0.16667 + 20.0), 236, (float) (750.0 * 0.16667 * 0.16667 + 20.0) },
          -0.35f },
        { 12, 4, { true, true, true, true }, { 44, 66.875f, 136, 66.875f }, -0.6f },
        { 16, 2, { true, true, false, false }, { 44, 31.71875f, 236, 31.71875f }, -0.55f },
        { 19, 2, { true, true, false, false }, { 60, 22.9296875f, 220, 22.9296875f }, -0.95f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.idx);
        // The starting canvas has five lines, an off-centre launch angle and every dropper
        // enabled, so the checks below show that a roll replaces all of it.
        Geometry current = canvasOf (480, 240);
        current.numLines = 5;
        current.launchAngleNorm = 0.1f;
        for (auto& d : current.droppers)
            d = { 0.33f, 0.2f, true };

        juce::Random random (seedPicking (c.idx));
        const auto g = Generator::roll (current, random, -1).geometry;
        // The line count comes from the template, not from the five lines already there.
        ASSERT_EQ (g.numLines, c.lines);
        // The launch angle is reset to 0.5 whatever it was before.
        EXPECT_EQ (g.launchAngleNorm, 0.5f);
        EXPECT_FLOAT_EQ (g.lines[0].x1, c.first.x1);
        EXPECT_FLOAT_EQ (g.lines[0].x2, c.first.x2);
        EXPECT_FLOAT_EQ (g.lines[0].y1, c.first.y1);
        EXPECT_FLOAT_EQ (g.lines[0].y2, c.first.y2);
        EXPECT_EQ (g.props[0].pan, c.firstPan);
        EXPECT_EQ (g.groupIds[0], 0);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (g.droppers[i].enabled, c.enabled[i]) << "dropper " << i;
            if (! c.enabled[i])
            {
                // A dropper the template leaves off is not only disabled but reset to the default
                // geometry's dropper in that slot.
                EXPECT_EQ (g.droppers[i], (Geometry {}.droppers[i])) << "disabled in place";
            }
        }
    }

    // A two-lane cradle puts its droppers over the lane centres (reference width divisor).
    juce::Random random (seedPicking (17));
    const auto g = Generator::roll (canvasOf (984, 440), random, -1).geometry;
    // Positions are divided by the 480 reference width even though this canvas is 984 wide.
    EXPECT_EQ (g.droppers[0].xNorm, 140.0f / 480.0f);
    EXPECT_EQ (g.droppers[1].xNorm, 340.0f / 480.0f);
}

TEST (RollScaling, ACanvasWithNoSizeRollsAsTheReferenceCanvas)
{
    juce::Random a (seedPicking (0)), b (seedPicking (0));
    // A canvas of width 0 and height -5 rolls as 480 x 240, matching a roll on that canvas with
    // the same seed.
    const auto zero = Generator::roll (canvasOf (0, -5), a, -1).geometry;
    const auto reference = Generator::roll (canvasOf (480, 240), b, -1).geometry;
    EXPECT_EQ (zero, reference);
    EXPECT_EQ (zero.canvasWidth, 480.0f);
    EXPECT_EQ (zero.canvasHeight, 240.0f);
}

TEST (RollScaling, EighthSlapOnADoubleSizeCanvasKeepsTheDropMargin)
{
    juce::Random random (seedPicking (0));
    const auto g = Generator::roll (canvasOf (960, 480), random, -1).geometry;
    ASSERT_EQ (g.numLines, 1);
    // x doubles from 40 and 440; y keeps the 20 px drop margin and doubles only the rest:
    // (31.71875 - 20) · 2 + 20 = 43.4375.
    EXPECT_EQ (g.lines[0], (Line { 80, 43.4375f, 880, 43.4375f }));
    EXPECT_EQ (g.canvasWidth, 960.0f);
    EXPECT_EQ (g.canvasHeight, 480.0f);
}

TEST (RollScaling, EveryTemplatesLinesLandOnTheBeatOnAnyCanvas)
{
    // First-contact times in seconds that count as on the beat; 0.125 is the Eighth Slap line
    // traced in firstContact.
    const double beats[] = { 0.0625, 0.0745, 1.0 / 12.0, 0.125, 0.16667, 0.1875, 0.25, 0.375, 0.5 };
    struct Size
    {
        float w, h;
    };

    for (int idx = 0; idx < 20; ++idx)
    {
        // Two seeds per template, so both sides of its random choice are likely covered.
        for (juce::int64 seed : { seedPicking (idx), seedPicking (idx, seedPicking (idx) + 1) })
        {
            // The reference canvas and a wider, taller one, so scaling must keep each line's
            // timing and not just its shape.
            for (const auto size : { Size { 480, 240 }, Size { 984, 440 } })
            {
                SCOPED_TRACE (juce::String (idx) + " on " + juce::String (size.w) + " x " + juce::String (size.h));
                juce::Random random (seed);
                const auto g = Generator::roll (canvasOf (size.w, size.h), random, -1).geometry;
                ASSERT_GE (g.numLines, 1);
                for (int i = 0; i < g.numLines; ++i)
                {
                    const auto& l = g.lines[(size_t) i];
                    // Only flat lines can be timed this way, since firstContact measures the fall
                    // to y1 alone.
                    EXPECT_EQ (l.y1, l.y2);
                    const double t = firstContact (l.y1, g);
                    const auto nearest
                        = *std::min_element (std::begin (beats), std::end (beats),
                                             [t] (double a, double b) { return std::abs (a - t) < std::abs (b - t); });
                    EXPECT_NEAR (t, nearest, 0.001) << "line " << i << " at y " << l.y1;
                }
            }
        }
    }
}

TEST (RollScaling, PlainScalingWouldMissTheBeat)
{
    // The rule the engine applies: the same line scaled plainly to 984 x 440 lands late.
    Geometry g = canvasOf (984, 440);
    // Scaling y straight by 440/240 gives about 58.15, which the ball reaches after more than 0.16
    // s.
    const float plain = 31.71875f * 440.0f / 240.0f;
    EXPECT_GT (firstContact (plain, g), 0.16);
    // Anchored scaling keeps the 20 px margin, (31.71875 - 20) · 440/240 + 20 ≈ 41.48, and its
    // contact time stays at 0.125 s.
    EXPECT_NEAR (firstContact (scaleLineAnchored ({ 0, 31.71875f, 1, 31.71875f }, 480, 240, 984, 440, 9).y1, g), 0.125,
                 1e-4);
}

} // namespace
