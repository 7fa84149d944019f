// The help overlay: how it is shown and dismissed, its animation clock, card layout, whole and
// truthful texts at the window's smallest and largest sizes, and pictures at a few animation phases.
#include "editor/EditorTestSupport.h"
#include "editor/HelpOverlay.h"

namespace Vellarin::EditorTest
{
namespace
{

using HelpOverlayTest = EditorFixture;

/** An overlay shown inside a parent the size of the editor. */
struct ShownOverlay
{
    // The overlay is added hidden, sized to fill the parent and only then shown, so the change to
    // visible happens with its final bounds.
    explicit ShownOverlay (int w = 1000, int h = 600)
    {
        parent.setSize (w, h);
        parent.addChildComponent (overlay);
        overlay.setBounds (parent.getLocalBounds());
        overlay.setVisible (true);
    }

    // Members are destroyed in reverse order, so the overlay goes before the parent that holds it.
    juce::Component parent;
    HelpOverlay overlay;
};

TEST_F (HelpOverlayTest, HiddenAtConstructionWithItsFlags)
{
    HelpOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.isOpaque());
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getPhase(), 0.0f);
    EXPECT_EQ (overlay.getTitle(), "How Vellarin works");
    EXPECT_EQ (overlay.getDescription(),
               "Notes drop balls. Balls bounce off lines you draw. Each collision plays an echo.");
}

// Each point gets a fresh overlay, so the corners and the middle each have to hide it on their
// own.
TEST_F (HelpOverlayTest, AClickAnywhereHidesIt)
{
    const juce::Point<float> points[] = { { 5.0f, 5.0f }, { 500.0f, 150.0f }, { 999.0f, 599.0f } };
    for (const auto p : points)
    {
        ShownOverlay s;
        ASSERT_TRUE (s.overlay.isVisible());
        click (s.overlay, p);
        EXPECT_FALSE (s.overlay.isVisible()) << p.toString();
    }
}

// press returns whether the overlay consumed the key. Only an Escape with no modifiers is
// consumed, and only that one hides the overlay.
TEST_F (HelpOverlayTest, OnlyPlainEscapeHidesIt)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const struct
    {
        const char* name;
        KeyPress key;
        bool consumedAndHidden;
    } cases[] = {
        { "Escape", KeyPress (KeyPress::escapeKey), true },
        { "Shift-Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false },
        { "Ctrl-Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), false },
        { "Alt-Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::altModifier, 0), false },
        { "Cmd-Escape", KeyPress (KeyPress::escapeKey, ModifierKeys::commandModifier, 0), false },
        { "Return", KeyPress (KeyPress::returnKey), false },
        { "Space", KeyPress (KeyPress::spaceKey), false },
        { "Q", KeyPress ('q'), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShownOverlay s;
        EXPECT_EQ (press (s.overlay, c.key), c.consumedAndHidden);
        EXPECT_EQ (s.overlay.isVisible(), ! c.consumedAndHidden);
    }
}

// The timer follows visibility: Escape and a click both stop it, and showing the overlay again
// restarts it.
TEST_F (HelpOverlayTest, TimerRunsOnlyWhileVisible)
{
    ShownOverlay s;
    EXPECT_TRUE (s.overlay.isTimerRunning());
    EXPECT_EQ (s.overlay.getTimerInterval(), 33);
    press (s.overlay, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (s.overlay.isTimerRunning());
    s.overlay.setVisible (true);
    EXPECT_TRUE (s.overlay.isTimerRunning());
    click (s.overlay, { 10.0f, 10.0f });
    EXPECT_FALSE (s.overlay.isTimerRunning());
}

// Each tick adds 1/120 to the phase. The tick counts add up: after 1, 30, 90 and 119 ticks in
// total, the phase is that count over 120.
TEST_F (HelpOverlayTest, PhaseAdvancesPerTickWrapsAfter120AndSurvivesHiding)
{
    ShownOverlay s;
    const struct
    {
        int ticks;
        float phase;
    } cases[] = { { 1, 1.0f / 120.0f }, { 29, 30.0f / 120.0f }, { 60, 90.0f / 120.0f }, { 29, 119.0f / 120.0f } };
    for (const auto& c : cases)
    {
        tick (s.overlay, c.ticks);
        EXPECT_NEAR (s.overlay.getPhase(), c.phase, 1.0e-4f);
    }
    // Float steps of 1/120 land just short of 1 after 120 ticks; the wrap comes on the next one.
    tick (s.overlay, 2);
    EXPECT_LT (s.overlay.getPhase(), 2.0f / 120.0f);
    for (int i = 0; i < 300; ++i)
    {
        tick (s.overlay);
        ASSERT_GE (s.overlay.getPhase(), 0.0f);
        ASSERT_LT (s.overlay.getPhase(), 1.0f);
    }

    // Hiding and showing again keeps the phase: the demos continue where they stopped.
    tick (s.overlay, 10);
    const auto before = s.overlay.getPhase();
    click (s.overlay, { 1.0f, 1.0f });
    s.overlay.setVisible (true);
    EXPECT_EQ (s.overlay.getPhase(), before);
}

// Card width is (w - 134) / 4, kept between 200 and 260: four cards, three 18-pixel gaps and two
// 40-pixel margins. For 1000 that gives 216.5. The row is centred, so 1400 gives (1400 - 1094) / 2
// = 153, and 800 gives -27, with the cards running past the edge.
TEST_F (HelpOverlayTest, CardWidthFollowsTheWindowWidth)
{
    const struct
    {
        float width, card, left;
    } cases[] = {
        { 1000.0f, 216.5f, 40.0f }, { 1174.0f, 260.0f, 40.0f }, { 1400.0f, 260.0f, 153.0f },
        { 934.0f, 200.0f, 40.0f },  { 800.0f, 200.0f, -27.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (HelpOverlay::cardWidth (c.width), c.card, 1.0e-4f) << c.width;
        EXPECT_NEAR (HelpOverlay::cardsLeft (c.width), c.left, 1.0e-4f) << c.width;
    }
}

TEST_F (HelpOverlayTest, ZeroSizedOverlayPaintsNothing)
{
    HelpOverlay overlay;
    overlay.setSize (0, 0);
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    overlay.paint (g);
    EXPECT_TRUE (isFullyTransparent (image));
}

// bounceX is 40 + 234.5 + 10 + 98.25 = 382.75, read as 382. The ball falls from y = 116 as the
// square of phase / 0.45 times 63, so phase 0.25 gives 116 + 19 = 135.
TEST_F (HelpOverlayTest, PicturesAtAnimationPhases)
{
    // At 1000 x 600 the cards are 216.5 wide from x = 40; the bounce demo (card 2) has its ball on
    // the centre line cx = 40 + 234.5 + 10 + 98.25; at rest its centre is at y = 179, at the top 116.
    const auto card = HelpOverlay::cardWidth (1000.0f);
    const auto cardX = [card] (int i) { return 40.0f + (float) i * (card + 18.0f); };
    const auto bounceX = (int) (cardX (1) + 10.0f + (card - 20.0f) / 2.0f);
    const auto dim = composite ({ juce::Colour (HelpOverlay::kBackdrop) });
    const auto cardFill = composite ({ juce::Colour (HelpOverlay::kBackdrop), juce::Colour (0xF0141416) });
    const auto ball = juce::Colour (0xFF6EDC82);

    const struct
    {
        const char* name;
        int ticks; // from phase 0
        int ballY, notBallY;
    } cases[] = {
        { "phase-0.00", 0, 116, 179 },
        { "phase-0.25", 30, 116 + (int) (std::pow (0.25f / 0.45f, 2.0f) * 63.0f), 179 },
        { "phase-0.46", 55, 179, 116 }, // at rest on the line, during the flash
        { "phase-0.70", 84, -1, 179 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShownOverlay s;
        tick (s.overlay, c.ticks);
        const auto image = snapshot (s.overlay, c.name);

        // The dim backdrop is checked at a corner and near the right edge, and the card fill a
        // little inside each of the four cards.
        EXPECT_TRUE (pixelIs (image, 5, 5, dim));
        EXPECT_TRUE (pixelIs (image, 995, 300, dim));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (pixelIs (image, (int) cardX (i) + 5, 150, cardFill)) << "card " << i;
        // A ballY of -1 skips the position check; at phase 0.70 only the ball's absence from its
        // resting point is tested.
        if (c.ballY >= 0)
        {
            EXPECT_TRUE (pixelIs (image, bounceX, c.ballY, ball));
        }
        // The looser tolerance of 30 means a nearly matching colour also counts as the ball being
        // there.
        EXPECT_FALSE (pixelIs (image, bounceX, c.notBallY, ball, 30));
    }
}

// x is the left edge of the bounce demo's inner area, and the line lies at y = 186. After 30 more
// ticks the phase is about 0.71, where the line is back to plain light grey and the glow has
// faded.
TEST_F (HelpOverlayTest, ImpactFlashJustAfterTheHit)
{
    ShownOverlay s;
    tick (s.overlay, 55); // about 0.458: the flash at about 72% strength
    const auto image = snapshot (s.overlay);
    const auto card = HelpOverlay::cardWidth (1000.0f);
    const auto x = 40.0f + card + 18.0f + 10.0f;
    const auto lineY = 212 - 26;
    // On the line, away from the ball: the flash whitens it towards 0xFFFFFFF0.
    const auto onLine = image.getPixelAt ((int) (x + 20.0f), lineY);
    EXPECT_GT (onLine.getBlue(), 0xE6) << onLine.toDisplayString (true);
    EXPECT_GT (onLine.getRed(), 0xEC) << onLine.toDisplayString (true);
    // Two pixels beyond the 2-pixel line, the 6-pixel glow is still lit.
    const auto glow = image.getPixelAt ((int) (x + 20.0f), lineY + 2);
    EXPECT_GT (glow.getRed(), 0x48) << glow.toDisplayString (true);

    // Later in the cycle the line is plain again and the glow is gone.
    tick (s.overlay, 30);
    const auto later = render (s.overlay);
    EXPECT_TRUE (pixelIs (later, (int) (x + 20.0f), lineY, juce::Colour (0xFFE6E6E6), 8));
    EXPECT_LT (later.getPixelAt ((int) (x + 20.0f), lineY + 2).getRed(), 0x30);
}

// In each size, every step text must fit its body area. Reference items sit in two columns: odd
// items lie right of their left neighbour, each row lies below the one before, all of them stay
// inside the 40-pixel margins, and the last row stays above the footer.
TEST_F (HelpOverlayTest, EveryTextFitsWholeFromTheSmallestWindowToTheLargest)
{
    const struct
    {
        const char* name;
        int width, height;
    } sizes[] = { { "smallest", 1000, 734 }, { "default", 1000, 834 }, { "largest", 1500, 1034 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        const auto w = (float) size.width;
        for (int i = 0; i < HelpOverlay::kNumSteps; ++i)
        {
            const auto body = HelpOverlay::stepBodyArea (i, w);
            EXPECT_LE (HelpOverlay::stepBodyTextHeight (i, w), body.getHeight()) << "step " << i;
        }
        float bottom = 0.0f;
        for (int k = 0; k < HelpOverlay::kNumReferenceItems; ++k)
        {
            SCOPED_TRACE (HelpOverlay::referenceItem (k));
            const auto area = HelpOverlay::referenceArea (k, w);
            EXPECT_LE (HelpOverlay::referenceTextHeight (k, w), area.getHeight());
            EXPECT_GE (area.getX(), 40.0f);
            EXPECT_LE (area.getRight(), w - 40.0f);
            if (k % 2 == 1)
            {
                EXPECT_GE (area.getX(), HelpOverlay::referenceArea (k - 1, w).getRight()) << "columns overlap";
            }
            if (k >= 2)
            {
                EXPECT_GE (area.getY(), HelpOverlay::referenceArea (k - 2, w).getBottom()) << "rows overlap";
            }
            bottom = juce::jmax (bottom, area.getBottom());
        }
        EXPECT_LE (bottom, (float) size.height - HelpOverlay::kFooterHeight) << "the footer covers the last row";

        ShownOverlay s (size.width, size.height);
        snapshot (s.overlay, size.name);
    }
}

// Shortcut names follow the platform: Cmd on macOS; Ctrl and no "Cmd" elsewhere.
TEST_F (HelpOverlayTest, TheTextsSayWhatThisWindowAndThisKeyboardHave)
{
    juce::StringArray texts;
    for (int k = 0; k < HelpOverlay::kNumReferenceItems; ++k)
        texts.add (HelpOverlay::referenceItem (k));
    for (int i = 0; i < HelpOverlay::kNumSteps; ++i)
        texts.add (HelpOverlay::stepBody (i));
    const auto all = texts.joinIntoString ("\n");

#if JUCE_MAC
    EXPECT_TRUE (all.contains ("Cmd-Z"));
#else
    EXPECT_TRUE (all.contains ("Ctrl-Z undo")) << all;
    EXPECT_TRUE (all.contains ("Ctrl-Shift-Z redo"));
    EXPECT_TRUE (all.contains ("Ctrl-D duplicate"));
    EXPECT_FALSE (all.contains ("Cmd")) << "macOS key names on another system";
#endif
    EXPECT_TRUE (all.containsIgnoreCase ("MIDI channel")) << "the strip sets each line's channel";
    EXPECT_FALSE (all.contains ("below the canvas")) << "the line strip sits above it";
    EXPECT_TRUE (HelpOverlay::stepBody (3).contains ("SYNC off")) << "aim does nothing while TIME is synced";
}

// The still part of the overlay is drawn once into a layer and reused. Seventeen timer callbacks
// may change only pixels inside the demos' animated areas, and resizing is what draws the layer
// again.
TEST_F (HelpOverlayTest, AFrameChangesOnlyTheDemosAndTheStillPartIsDrawnOnce)
{
    for (const int width : { 1000, 1500 })
    {
        SCOPED_TRACE (width);
        ShownOverlay s (width, 600);
        const auto before = render (s.overlay);
        for (int tick = 0; tick < 17; ++tick)
            s.overlay.timerCallback();
        const auto after = render (s.overlay);
        EXPECT_EQ (s.overlay.getStaticLayerRenders(), 1) << "the still part is drawn again for a frame";

        // What a frame repaints is enough: every pixel that changed lies in a demo's area.
        int changed = 0, outside = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changed;
                    bool inside = false;
                    for (int i = 0; i < HelpOverlay::kNumSteps; ++i)
                        inside = inside || HelpOverlay::animatedArea (i, (float) width).contains (x, y);
                    outside += inside ? 0 : 1;
                }
        EXPECT_GT (changed, 0) << "the demos did not move";
        EXPECT_EQ (outside, 0);

        // And it is a small part of the window.
        int animated = 0;
        for (int i = 0; i < HelpOverlay::kNumSteps; ++i)
            animated += HelpOverlay::animatedArea (i, (float) width).getWidth() * HelpOverlay::animatedArea (i, (float) width).getHeight();
        EXPECT_LT (animated, width * 600 / 5);

        s.overlay.setSize (width, 700);
        render (s.overlay);
        EXPECT_EQ (s.overlay.getStaticLayerRenders(), 2) << "a new size draws the still part afresh";
    }
}

// A bright green ball under the backdrop must come out with green below 0x10.
TEST_F (HelpOverlayTest, BallsUnderneathDoNotShowThroughTheText)
{
    // A bright ball colour under the backdrop stays close to black.
    const auto through = composite ({ juce::Colour (0xFF6EDC82), juce::Colour (HelpOverlay::kBackdrop) });
    EXPECT_LT (through.getGreen(), 0x10) << through.toDisplayString (true);
}

} // namespace
} // namespace Vellarin::EditorTest
