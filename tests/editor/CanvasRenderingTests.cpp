// The canvas's animation tick over scripted ball snapshots (trails, flashes, sparkles, the
// repaint-skipping rule) and pictures of a few scenes with pixel spot checks.
#include "CanvasTestSupport.h"
#include "canvas/BeatGrid.h"
#include "canvas/CanvasVisuals.h"
#include "content/Presets.h"

#include <cmath>

namespace Vellarin::EditorTest
{
namespace
{

// Every test here drives the canvas through the fixture's scripted physics snapshots and its tick,
// render and snapshot helpers; this class adds only the settled-canvas shortcut that the
// subclasses below also use.
class CanvasRendering : public CanvasFixture
{
protected:
    // Ticks once to take in the beat grid's first state, which always repaints.
    CanvasComponent& makeSettledCanvas (int width = kWidth, int height = kHeight)
    {
        auto& c = makeCanvas (width, height);
        // Tests that assert didLastTickRepaint then start from a state where only their own change
        // can cause a repaint, not the grid's first appearance.
        tick (c);
        return c;
    }
};

TEST_F (CanvasRendering, AnIdleCanvasAsksForNoRepaint)
{
    addLine (physics.initial, 100.0f, 300.0f, 700.0f, 300.0f);
    auto& c = makeCanvas();
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint()) << "the first tick sees the beat grid for the first time";
    tick (c);
    // Nothing moves and the grid is unchanged since the first tick, so the second tick may skip
    // the repaint.
    EXPECT_FALSE (c.didLastTickRepaint());

    // Each of these makes the next tick repaint.
    physics.setBall (0, 400.0f, 100.0f);
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint());
    // The first tick after the kill may still repaint for the ball's disappearance, so the idle
    // check waits for the second tick.
    physics.killBall (0);
    tick (c);
    tick (c);
    EXPECT_FALSE (c.didLastTickRepaint());

    c.tameFlash = 1.0f;
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint());
    // Sixty more ticks outlast the decay: at 0.88 per tick, 1.0 falls to or below 0.001 within 55
    // ticks and is then snapped to exactly zero, leaving nothing to animate.
    tick (c, 60);
    EXPECT_EQ (c.tameFlash, 0.0f);
    EXPECT_FALSE (c.didLastTickRepaint());

    // SYNC changes the gravity the beat grid is laid out from, so the grid moves with no ball in
    // flight.
    setParam (processor(), ParamIds::gravitySync, 1.0f);
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint()) << "the grid changed";
    tick (c);
    EXPECT_FALSE (c.didLastTickRepaint());

    setParam (processor(), ParamIds::freeze, 1.0f);
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint()) << "freeze turned on";
    EXPECT_TRUE (c.isShowingFrozen());

    down ({ 400.0f, 300.0f });
    tick (c);
    // A held press counts as activity even though nothing else changed since the freeze tick.
    EXPECT_TRUE (c.didLastTickRepaint()) << "a drag is in progress";
    up ({ 400.0f, 300.0f });
}

TEST_F (CanvasRendering, TheGridMovesAtOnceWithEverythingThatSetsTheFallTime)
{
    // Each change moves the beat lines: an idle canvas must repaint on the next tick (it used to
    // wait for something else to move, so the grid showed the old echo times).
    addLine (physics.initial, 100.0f, 300.0f, 700.0f, 300.0f);
    auto& c = makeSettledCanvas();
    // bpm and anchor are written to the physics snapshot on every step, so a row changes them only
    // where its values differ from the previous row's.
    const struct
    {
        const char* change;
        const char* id; // a parameter, or null for the host's tempo and the division anchor
        float value;
        double bpm;
        int anchor;
    } steps[] = {
        { "TIME, free", ParamIds::gravity, 2400.0f, 120.0, 6 },
        { "the tempo, free", nullptr, 0.0f, 96.0, 6 },
        { "SYNC on", ParamIds::gravitySync, 1.0f, 96.0, 6 },
        { "TIME's fine offset, synced", ParamIds::gravity, 1800.0f, 96.0, 6 },
        { "the division, synced", ParamIds::gravityDivision, 4.0f, 96.0, 6 },
        { "the tempo, synced", nullptr, 0.0f, 140.0, 6 },
        { "the division anchor, synced", nullptr, 0.0f, 140.0, 8 },
    };
    for (const auto& step : steps)
    {
        const float before = c.beatGridGravity();
        const auto heightBefore = c.beatGridLayout().heights[6];
        // Rows with a null id change only the tempo or anchor, which are written just below.
        if (step.id != nullptr)
            setParam (processor(), step.id, step.value);
        physics.bpm = step.bpm;
        physics.anchor = step.anchor;
        tick (c);
        EXPECT_TRUE (c.didLastTickRepaint()) << step.change;
        EXPECT_TRUE (c.beatGridGravity() != before || c.beatGridLayout().heights[6] != heightBefore)
            << step.change << " moves the lines";
        // A second tick with no further change must be idle again, which proves the repaint came
        // from the change and not from a lasting condition.
        tick (c);
        EXPECT_FALSE (c.didLastTickRepaint()) << "settled after " << step.change;
    }
    snapshot (c, "grid-after-tempo-anchor-and-time-changes");
}

TEST_F (CanvasRendering, SyncedAimBeadsAreFaintAndSayWhyAimingDoesNothing)
{
    auto& c = makeSettledCanvas();
    const auto dot = c.dropperPosition (0);
    const auto bead = dot + (c.aimTip (0) - dot) * 0.5f; // the third of the five beads
    // The score weights brightness by alpha (alpha times the sum of red, green and blue), so a
    // bead scores lower whether it fades by transparency or by a darker colour. An opaque white
    // pixel scores 255 × 765 = 195075.
    const auto beadLevel = [&] (const juce::Image& image)
    {
        const auto px = image.getPixelAt (juce::roundToInt (bead.x), juce::roundToInt (bead.y));
        return px.getAlpha() * (px.getRed() + px.getGreen() + px.getBlue());
    };

    EXPECT_TRUE (c.tooltipAt (bead).isEmpty()) << "free: aiming works, nothing to explain";
    const auto free = beadLevel (snapshot (c, "aim-beads-free"));

    setParam (processor(), ParamIds::gravitySync, 1.0f);
    tick (c);
    EXPECT_TRUE (c.didLastTickRepaint()) << "the beads change with SYNC";
    const auto tip = c.tooltipAt (bead);
    EXPECT_TRUE (tip.startsWith ("Inactive: needs TIME's SYNC off.")) << tip;
    EXPECT_TRUE (c.tooltipAt ({ 400.0f, 300.0f }).isEmpty()) << "only over an aim";
    // A synced bead must lose more than half its alpha-weighted brightness compared with the free
    // picture.
    EXPECT_LT (beadLevel (snapshot (c, "aim-beads-synced")), free / 2) << "the beads fade";
}

TEST_F (CanvasRendering, ARestingBallLightsItsLineEveryTickButSparklesOnce)
{
    addLine (physics.initial, 100.0f, 300.0f, 700.0f, 300.0f);
    auto& c = makeSettledCanvas();
    // A fixed seed makes the sparkle positions repeat from run to run.
    c.setSparkleSeed (7);
    physics.setBall (3, 400.0f, 300.0f - 9.0f - 2.0f); // within radius + 3 of the line
    tick (c);
    // While the ball touches, the line's flash is held at full each tick instead of decaying.
    EXPECT_EQ (c.getLineFlash (0), 1.0f);
    EXPECT_EQ (c.countActiveSparkles(), 6);
    const auto& s = c.getSparkle (0);
    // Sparkles take the ball's colour. The expected colour is ballColour for note 60 at velocity
    // 100, the ball setBall places here.
    EXPECT_EQ (juce::Colour (s.colour), CanvasVisuals::ballColour (60, 100.0f));

    for (int i = 0; i < 5; ++i)
    {
        tick (c);
        EXPECT_EQ (c.getLineFlash (0), 1.0f);
    }
    EXPECT_EQ (c.countActiveSparkles(), 6) << "no new sparkles while the contact lasts";

    // Leaving and touching again is a new contact.
    physics.setBall (3, 400.0f, 200.0f);
    tick (c);
    // One tick out of contact, the flash is no longer held and decays once: 1.0 × 0.92.
    EXPECT_FLOAT_EQ (c.getLineFlash (0), 0.92f);
    physics.setBall (3, 400.0f, 291.0f);
    tick (c);
    // Only eight ticks have passed since the first six sparkles were born, fewer than their
    // 15-tick minimum life. Any count above 6 therefore proves that the new contact spawned
    // sparkles.
    EXPECT_GE (c.countActiveSparkles(), 7);
}

TEST_F (CanvasRendering, FlashesDecayAndStopBelowTheFloor)
{
    addLine (physics.initial, 100.0f, 300.0f, 700.0f, 300.0f);
    auto& c = makeSettledCanvas();
    // At 295 the ball is within touching distance of the line at 300, so this tick sets the line's
    // flash to 1.
    physics.setBall (0, 400.0f, 295.0f);
    tick (c);
    physics.killBall (0);
    c.tameFlash = 1.0f;
    float line = 1.0f, tame = 1.0f;
    for (int k = 1; k <= 100; ++k)
    {
        tick (c);
        // The expected values replay the decay rule: multiply each tick while the value is above
        // 0.001, otherwise snap to 0. For the line, 0.92^83 ≈ 0.00099 on tick 83, so it reads
        // exactly zero from tick 84.
        line = line > 0.001f ? line * 0.92f : 0.0f;
        // The tame flash crosses sooner: 0.88^55 ≈ 0.00088 on tick 55, then zero from tick 56.
        tame = tame > 0.001f ? tame * 0.88f : 0.0f;
        ASSERT_FLOAT_EQ (c.getLineFlash (0), line) << "tick " << k;
        ASSERT_FLOAT_EQ (c.tameFlash, tame) << "tick " << k;
    }
    EXPECT_EQ (c.getLineFlash (0), 0.0f);
    EXPECT_EQ (c.tameFlash, 0.0f);
}

struct TrailCase
{
    const char* name;
    float noteLength; // seconds
    float sustain;
    int aliveBalls;
    // The trail length in points, after rounding; the instantiation's comments give the unrounded
    // frame counts.
    int expectedMaxLength;
};

class CanvasTrailLength : public CanvasRendering, public ::testing::WithParamInterface<TrailCase>
{
};

TEST_P (CanvasTrailLength, FollowsNoteLengthSustainAndBallCount)
{
    const auto& tc = GetParam();
    auto& c = makeSettledCanvas();
    setParam (processor(), ParamIds::noteLength, tc.noteLength);
    physics.sustain = tc.sustain;
    // No lines are added and the balls sit a pixel apart, so each slot is a separate ball in free
    // flight.
    for (int i = 0; i < tc.aliveBalls; ++i)
        physics.setBall (i, 20.0f + (float) i, 50.0f);
    tick (c);
    EXPECT_EQ (c.getActiveBallCount(), tc.aliveBalls);
    EXPECT_EQ (c.getTrail (0).maxLength, tc.expectedMaxLength);
}

// Default is 0.18 s × 60 = 10.8, rounded to 11. Sustained multiplies by 1.8, and four or twelve
// live balls scale by 0.75 or 0.35. LongCapped would reach 5 × 60 × 1.8 = 540 but stops at 150.
INSTANTIATE_TEST_SUITE_P (
    Cases, CanvasTrailLength,
    ::testing::Values (TrailCase { "VeryShortNotes", 0.02f, 0.0f, 1, 2 },       // 2.4 frames, at least 2
                       TrailCase { "Default", 0.18f, 0.0f, 1, 11 },            // 10.8
                       TrailCase { "Sustained", 0.5f, 1.0f, 2, 54 },           // 30 x 1.8
                       TrailCase { "Crowded", 1.0f, 0.0f, 12, 21 },            // 60 x 0.35
                       TrailCase { "FourBalls", 1.0f, 0.0f, 4, 45 },           // 60 x 0.75
                       TrailCase { "LongCapped", 5.0f, 1.0f, 1, 150 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CanvasRendering, TrailsGrowShrinkRestartAndWrapTheRing)
{
    auto& c = makeSettledCanvas();
    setParam (processor(), ParamIds::noteLength, 2.0f); // 120 frames
    // x is set to the tick number, so each stored point can be traced to the frame that wrote it.
    for (int t = 0; t < 450; ++t)
    {
        physics.setBall (0, (float) t, 100.0f);
        tick (c);
    }
    const auto& trail = c.getTrail (0);
    ASSERT_EQ (trail.count, 120);
    // head advances on every push, modulo the ring's capacity, not just over the 120 points kept.
    EXPECT_EQ (trail.head, 450 % CanvasVisuals::kTrailCapacity);
    for (int i = 0; i < trail.count; ++i)
        ASSERT_EQ (trail.fromOldest (i).x, (float) (450 - 120 + i)) << "oldest first, across the ring's end";

    // A dead ball's trail loses one point per tick, 120 → 117 over three ticks, and is marked
    // inactive.
    physics.killBall (0);
    tick (c, 3);
    EXPECT_EQ (trail.count, 117);
    EXPECT_FALSE (trail.active);

    physics.setBall (0, 5.0f, 5.0f, 64);
    tick (c);
    EXPECT_EQ (trail.count, 1) << "a new ball in the slot starts a new trail";
    physics.setBall (0, 6.0f, 6.0f, 65);
    tick (c);
    EXPECT_EQ (trail.count, 1) << "a different note starts a new trail";
    EXPECT_EQ (trail.note, 65);
}

TEST_F (CanvasRendering, TheSparkleRingOverwritesTheOldest)
{
    addLine (physics.initial, 0.0f, 300.0f, 800.0f, 300.0f);
    auto& c = makeSettledCanvas();
    // 65 balls each beginning a contact: 390 sparkles into 384 slots.
    for (int i = 0; i < 65; ++i)
        physics.setBall (i, 10.0f + (float) i * 12.0f, 295.0f, i);
    tick (c);
    // 6 × 65 = 390 writes wrap the 384-slot ring by six, so the last ball's six sparkles land in
    // slots 0 to 5.
    EXPECT_EQ (c.countActiveSparkles(), CanvasVisuals::kNumSparkles);
    EXPECT_EQ (juce::Colour (c.getSparkle (0).colour), CanvasVisuals::ballColour (64, 100.0f))
        << "slot 0 holds the last ball's sparkles";
    // Sparkles die in 15 to 25 ticks.
    for (int i = 0; i < 65; ++i)
        physics.killBall (i);
    // Twenty-six ticks are one more than the longest sparkle life.
    tick (c, 26);
    EXPECT_EQ (c.countActiveSparkles(), 0);
}

TEST_F (CanvasRendering, BallColourFollowsPitchClassAndVelocity)
{
    // Notes an octave apart get the same colour because the hue follows the pitch class only.
    EXPECT_EQ (CanvasVisuals::ballColour (60, 127.0f), CanvasVisuals::ballColour (72, 127.0f));
    // Note −1 folds to pitch class 11 instead of being clamped.
    EXPECT_EQ (CanvasVisuals::ballColour (-1, 127.0f), CanvasVisuals::ballColour (11, 127.0f));
    // Each semitone steps the hue by 1/12, so pitch class 2 sits at 2/12.
    EXPECT_NEAR (CanvasVisuals::ballColour (62, 127.0f).getHue(), 2.0f / 12.0f, 0.01f);
    // Velocity sets brightness from 0.4 at velocity 0, and an out-of-range 500 is held at the top
    // value of 1.0.
    EXPECT_NEAR (CanvasVisuals::ballColour (60, 0.0f).getBrightness(), 0.4f, 0.01f);
    EXPECT_NEAR (CanvasVisuals::ballColour (60, 500.0f).getBrightness(), 1.0f, 0.01f);
}

TEST_F (CanvasRendering, ImagesAreFixedAndMasksFollowTheirFormulas)
{
    // Two separate builds are compared pixel by pixel, so the texture must not depend on a random
    // seed or on time.
    const auto a = CanvasVisuals::buildNoiseTexture(), b = CanvasVisuals::buildNoiseTexture();
    int lowest = 255, highest = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y));
            lowest = juce::jmin (lowest, (int) a.getPixelAt (x, y).getRed());
            highest = juce::jmax (highest, (int) a.getPixelAt (x, y).getRed());
        }
    // The grey values stay between 80 and 199 but still span more than 100 levels.
    EXPECT_GE (lowest, 80);
    EXPECT_LE (highest, 199);
    EXPECT_GT (highest - lowest, 100);

    const auto glow = CanvasVisuals::buildGlowMask(), shadow = CanvasVisuals::buildShadowMask();
    EXPECT_EQ (glow.getPixelAt (64, 64).getAlpha(), 255);
    EXPECT_EQ (shadow.getPixelAt (64, 64).getAlpha(), 110);
    // 32 px from the centre the glow keeps 0.75² of full alpha: lround(255 × 0.5625) = 143. The
    // shadow halves from 110 to 55 at the same distance.
    EXPECT_EQ (glow.getPixelAt (64 + 32, 64).getAlpha(), (int) std::lround (255.0 * 0.75 * 0.75));
    EXPECT_EQ (shadow.getPixelAt (64 + 32, 64).getAlpha(), 55);
    EXPECT_EQ (glow.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (CanvasRendering, LinesShowProbabilityPitchAndSelection)
{
    LineProps faint, up, down;
    faint.probability = 0.2f;
    up.pitchOffset = 3.7f;
    down.pitchOffset = -0.5f;
    addLine (physics.initial, 100.0f, 150.0f, 700.0f, 150.0f);
    addLine (physics.initial, 100.0f, 250.0f, 700.0f, 250.0f, 0, faint);
    addLine (physics.initial, 100.0f, 320.0f, 300.0f, 320.0f, 0, up);
    addLine (physics.initial, 500.0f, 320.0f, 700.0f, 320.0f, 0, down);
    auto& c = makeSettledCanvas();
    c.beatGridEnabled = false;
    const auto image = snapshot (c);

    // A solid line is drawn in its light grey wherever it runs.
    int lit = 0;
    // Sampling every 7 px from 120 to 679 gives 80 samples, and all 80 must be bright.
    for (int x = 120; x < 680; x += 7)
        lit += image.getPixelAt (x, 150).getRed() > 180 ? 1 : 0;
    EXPECT_EQ (lit, 80);

    // Probability 0.2 is dashed (6 on, 4 off) at 45 % opacity.
    int on = 0, off = 0, brightest = 0;
    // Over 560 px, a 6-on, 4-off dash is about 336 px on and 224 px off. The looser bounds leave
    // room for anti-aliased dash ends.
    for (int x = 120; x < 680; ++x)
    {
        const int red = image.getPixelAt (x, 250).getRed();
        brightest = juce::jmax (brightest, red);
        (red > 60 ? on : off) += 1;
    }
    EXPECT_GT (off, 150);
    EXPECT_GT (on, 250);
    // At 45 % opacity even the dash centres stay below the solid line's brightness.
    EXPECT_LT (brightest, 140);

    // +3.7 gets a dark label box at its midpoint; -0.5 truncates to 0 and gets none.
    EXPECT_LT (image.getPixelAt (200 - 12, 320 - 6).getRed(), 20);
    // The second line's midpoint is 600. At this offset, on the line's own row, only the line's
    // grey should show.
    EXPECT_GT (image.getPixelAt (600 - 12, 320).getRed(), 150) << "no box over the second line";

    clickAt ({ 400.0f, 150.0f });
    const auto selected = snapshot (c, "selected");
    // Clicking on the first line selects it, and the next picture draws it in yellow within a
    // tolerance of 30.
    EXPECT_TRUE (pixelIs (selected, 400, 150, juce::Colour (0xFFFFD926), 30)) << "the selection is yellow";
}

TEST_F (CanvasRendering, PanZonesAndFrozenOverlaysAreDrawn)
{
    auto& c = makeSettledCanvas();
    setParam (processor(), ParamIds::panZones, 1.0f);
    setParam (processor(), ParamIds::panZoneL, 0.25f);
    setParam (processor(), ParamIds::panZoneR, 0.15f);
    setParam (processor(), ParamIds::freeze, 1.0f);
    tick (c);
    const auto image = snapshot (c);

    // The handles: blue L centred at 0.25 of the width, orange R at 0.15 from the right.
    EXPECT_TRUE (pixelIs (image, 200 - 7, kHeight - 20, juce::Colour (0xFF5A96FF), 4));
    EXPECT_TRUE (pixelIs (image, 680 + 7, kHeight - 20, juce::Colour (0xFFFFA050), 4));
    // The zone edges are drawn 2 px wide at L and w - R.
    EXPECT_GT (image.getPixelAt (200, 200).getBlue(), 150);
    EXPECT_GT (image.getPixelAt (680, 200).getRed(), 150);
    // The frozen frame runs along the edge in the accent colour.
    EXPECT_GT (image.getPixelAt (kWidth / 2, 1).getRed(), 150);
    EXPECT_GT (image.getPixelAt (kWidth / 2, 1).getGreen(), 120);
}

struct PanHandleCase
{
    const char* name;
    float left, right;
    // Whether a hint area should be reported for this pair of zones.
    bool hint;
};

class CanvasPanHandles : public CanvasRendering, public ::testing::WithParamInterface<PanHandleCase>
{
};

TEST_P (CanvasPanHandles, BothHandlesShowAndTheHintNeverSitsUnderOne)
{
    const auto& tc = GetParam();
    auto& c = makeSettledCanvas();
    setParam (processor(), ParamIds::panZones, 1.0f);
    setParam (processor(), ParamIds::panZoneL, tc.left);
    setParam (processor(), ParamIds::panZoneR, tc.right);
    const auto image = snapshot (c);

    // Boxes 0 and 1 are the L and R handles. They must stay apart even when both zones meet at the
    // centre.
    const auto l = c.panHandleBox (0), r = c.panHandleBox (1);
    EXPECT_FALSE (l.intersects (r)) << l.toString() << " / " << r.toString();
    // Only the bottom strip is searched, so the zone edges drawn above it cannot add to the
    // counts.
    const auto strip = image.getClippedImage ({ 0, kHeight - CanvasComponent::kPanStripHeight, kWidth, CanvasComponent::kPanStripHeight });
    // More than 250 pixels near each handle's colour means neither handle is drawn over by the
    // other.
    EXPECT_GT (countPixelsNear (strip, juce::Colour (0xFF5A96FF), 6), 250) << "L is not hidden";
    EXPECT_GT (countPixelsNear (strip, juce::Colour (0xFFFFA050), 6), 250) << "R is not hidden";

    const auto hint = c.panHintArea();
    EXPECT_EQ (! hint.isEmpty(), tc.hint);
    EXPECT_FALSE (hint.intersects (l) || hint.intersects (r));
}

// BothCentred is the only case where no hint area is expected.
INSTANTIATE_TEST_SUITE_P (Zones, CanvasPanHandles,
                          ::testing::Values (PanHandleCase { "Default", 0.25f, 0.25f, true },
                                             PanHandleCase { "BothCentred", 0.5f, 0.5f, false },
                                             PanHandleCase { "RightCentred", 0.0f, 0.5f, true },
                                             PanHandleCase { "LeftCentred", 0.5f, 0.0f, true },
                                             PanHandleCase { "BothAtTheEdges", 0.0f, 0.0f, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CanvasRendering, AnEmptyCanvasShowsTheGridAndTheHint)
{
    // Dropper B is enabled as well, so two dots share the top of the canvas.
    physics.initial.droppers[1].enabled = true;
    auto& c = makeSettledCanvas (984, 440);
    setParam (processor(), ParamIds::gravitySync, 1.0f);
    setParam (processor(), ParamIds::gravityDivision, 6.0f);
    tick (c);
    const auto image = snapshot (c);
    EXPECT_FALSE (isFullyTransparent (image));
    // The current division's beat line is drawn in the accent colour across the width.
    const float y = BeatGrid::lineHeight (6, 9.0f, 120.0, c.beatGridGravity());
    EXPECT_GT (image.getPixelAt (700, (int) y).getRed(), 90);
    // Dropper A's dot at the top centre.
    const auto dot = c.dropperPosition (0);
    EXPECT_GT (image.getPixelAt ((int) dot.x, (int) dot.y).getRed(), 200);
}

struct GridLabelCase
{
    const char* name;
    int width, height; // the canvas at the window's smallest, default and largest sizes
    const char* topLabel;
};

class CanvasGridLabels : public CanvasRendering, public ::testing::WithParamInterface<GridLabelCase>
{
};

TEST_P (CanvasGridLabels, EachLabelNamesTheLineItSits)
{
    const auto& tc = GetParam();
    auto& c = makeSettledCanvas (tc.width, tc.height);
    setParam (processor(), ParamIds::gravitySync, 1.0f);
    setParam (processor(), ParamIds::gravityDivision, 6.0f); // 1/4 at 120 BPM, as the presets start
    tick (c);
    snapshot (c);

    const auto grid = c.beatGridLayout();
    ASSERT_FALSE (grid.labels.empty());
    const BeatGrid::LabelPlacement* top = nullptr;
    for (const auto& label : grid.labels)
    {
        // Each failure is tagged with the division name of the label being checked.
        SCOPED_TRACE (BpmSync::kRateLabels[label.division]);
        const float y = grid.heights[(size_t) label.division];
        EXPECT_TRUE (grid.drawn[(size_t) label.division]);
        // Between the text and its own line, and across the text, no other labelled (bright)
        // line runs: the eye gives a label to the bright line beside it.
        const float from = std::min (label.top, y), to = std::max (label.top + 13.0f, y);
        for (const auto& other : grid.labels)
        {
            const float oy = grid.heights[(size_t) other.division];
            if (other.division != label.division)
            {
                EXPECT_FALSE (oy > from && oy < to) << BpmSync::kRateLabels[other.division] << " at " << oy;
            }
        }
        // The label with the smallest top is the highest on screen.
        if (top == nullptr || label.top < top->top)
            top = &label;
    }
    // With the 340 px height the top label is 1/8; the 440 and 640 px heights both reach 1/16.
    EXPECT_STREQ (BpmSync::kRateLabels[top->division], tc.topLabel);
}

INSTANTIATE_TEST_SUITE_P (Sizes, CanvasGridLabels,
                          ::testing::Values (GridLabelCase { "Smallest", 984, 340, "1/8" },
                                             GridLabelCase { "Default", 984, 440, "1/16" },
                                             GridLabelCase { "Largest", 1484, 640, "1/16" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CanvasRendering, AFactoryPresetWithBallsInFlight)
{
    auto& p = processor();
    p.prepareToPlay (48000.0, 512);
    const int index = Presets::indexOf ("Octave Sparkle");
    ASSERT_GE (index, 0);
    p.loadPreset (index);
    // Freeze is set to 0 after loading so that balls move whatever the preset stored.
    setParam (p, ParamIds::freeze, 0.0f);

    // This canvas reads the processor's own physics host rather than the fixture's scripted
    // snapshots.
    CanvasComponent c (p.getPhysicsHost(), p.getAPVTS());
    dress (c, 984, 440);
    c.setSparkleSeed (3);

    juce::MidiBuffer midi;
    int maxAlive = 0;
    // 90 frames of 800 samples is 72000 samples, 1.5 s at 48 kHz, and every 15th frame starts a
    // burst 12000 samples (0.25 s) apart.
    for (int frame = 0; frame < 90; ++frame)
    {
        // A short noise burst every quarter second makes the onsets that launch balls.
        auto buffer = frame % 15 == 0 ? TestUtil::noiseBlock (2, 800, 0.5f, frame) : juce::AudioBuffer<float> (2, 800);
        // Each burst holds full level for samples 0 to 199, ramps down to about two thirds by
        // sample 399, and is silent from sample 400.
        if (frame % 15 == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.applyGainRamp (ch, 200, 600, 1.0f, 0.0f), buffer.clear (ch, 400, 400);
        for (int start = 0; start < 800; start += 400)
        {
            // Each frame goes in as two 400-sample blocks that refer to the buffer's own channels,
            // within the 512-sample block size prepared above.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 400);
            p.processBlock (block, midi);
        }
        tick (c);
        maxAlive = juce::jmax (maxAlive, c.getActiveBallCount());
    }
    EXPECT_GT (maxAlive, 0) << "the input launched balls";
    // The engine's geometry snapshot must report the width the canvas was given.
    EXPECT_EQ (p.getPhysicsHost().getGeometrySnapshot().canvasWidth, 984.0f) << "the canvas size reached the engine";
    snapshot (c);
    p.releaseResources();
}

} // namespace
} // namespace Vellarin::EditorTest

namespace Vellarin::EditorTest
{
namespace
{
TEST_F (CanvasRendering, AHighDensityScreenGetsAFrameAtItsOwnResolution)
{
    addLine (physics.initial, 100.0f, 200.0f, 700.0f, 200.0f);
    auto& c = makeSettledCanvas();
    physics.setBall (0, 400.0f, 120.0f, 62);
    tick (c, 3);

    // A cleared image at twice each dimension, with a 2× transform, makes the canvas paint at
    // screen density.
    juce::Image image (juce::Image::ARGB, 2 * kWidth, 2 * kHeight, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        c.paintEntireComponent (g, true);
    }
    writePng (image, "2x");
    EXPECT_EQ (c.getFrameBounds(), juce::Rectangle<int> (0, 0, 2 * kWidth, 2 * kHeight));

    // The 2 px line is 4 screen pixels thick with hard edges: an upscaled 1x frame would smear
    // each edge over two pixels.
    int solid = 0, partial = 0;
    // The line at canvas y 200 covers screen rows 400 to 403. Rows 390 to 409 are scanned at
    // screen x 800, away from the ball at y 120.
    for (int y = 390; y < 410; ++y)
    {
        const int red = image.getPixelAt (800, y).getRed();
        solid += red > 200 ? 1 : 0;
        partial += (red > 60 && red <= 200) ? 1 : 0;
    }
    EXPECT_GE (solid, 3);
    EXPECT_LE (partial, 2);

    // At 1x the frame is the component's size again.
    render (c);
    EXPECT_EQ (c.getFrameBounds(), juce::Rectangle<int> (0, 0, kWidth, kHeight));
}
} // namespace
} // namespace Vellarin::EditorTest

namespace Vellarin::EditorTest
{
namespace
{
TEST_F (CanvasRendering, TheAnimationRunsOnlyWhileTheCanvasIsVisible)
{
    auto& c = makeCanvas();
    // The timer already runs before any visibility change.
    EXPECT_TRUE (c.isTimerRunning()) << "started by the constructor";
    c.setVisible (true);
    EXPECT_TRUE (c.isTimerRunning());
    c.setVisible (false);
    EXPECT_FALSE (c.isTimerRunning());
    c.setVisible (true);
    EXPECT_TRUE (c.isTimerRunning());
    // A 16 ms interval gives about 60 ticks a second, the rate the trail lengths are counted in.
    EXPECT_EQ (c.getTimerInterval(), 16);
}
} // namespace
} // namespace Vellarin::EditorTest
