// The parameter panel: its integer layout at the editor's size in both TIME sync states and on
// every tab, tab selection, the Delay/Trigger and sync dimming (from construction and after a
// change), changes arriving from another thread, and pictures of every tab in both engine modes.
#include "editor/PanelTestSupport.h"
#include "panel/PanelTooltips.h"
#include "processor/ParameterLayout.h"

#include <atomic>
#include <map>
#include <thread>

namespace Vellarin::EditorTest
{
namespace
{

using LAF = VellarinLookAndFeel;
using R = juce::Rectangle<int>;
namespace P = ParamIds;

using ParamsPanelLayout = PanelFixture;
using ParamsPanelTabs = PanelFixture;
using ParamsPanelDimming = PanelFixture;
using ParamsPanelThreads = PanelFixture;
using ParamsPanelPictures = PanelFixture;
using ParamsPanelKnobs = PanelFixture;

// A component keeps its alpha as a byte.
constexpr float kAlphaStep = 1.0f / 255.0f;

// Knob names as findKnob takes them: the top row, then the PHYSICS (tab 0), CHARACTER (tab 2) and
// SPACE (tab 3) knobs.
const char* const kTopKnobs[] = { "WET", "FEEDBACK", "HI CUT", "TONE", "BOUNCE" };
const char* const kPhysicsKnobs[] = { "TAP LEN", "DAMPING", "SPEED", "RADIUS", "COOLDOWN" };
const char* const kCharacterKnobs[] = { "AGE", "DIFFUSE", "FB DAMP", "THRESHOLD", "IN GAIN" };
const char* const kSpaceKnobs[] = { "DUCK", "DUCK REL", "OUT TRIM" };

// At the default 1000 × 230 the top row is fixed to the pixel, and only the TIME column changes
// with the gravity sync.
TEST_F (ParamsPanelLayout, TopRowAndTimeColumnAtEditorSizeInBothSyncStates)
{
    const struct
    {
        bool gravitySync;
        // With sync on, the TIME slider shrinks to 58 × 58 at x = 220 and the division strip takes
        // 106..220 to its left.
        R timeSlider;
        bool textBox;
        // The synced alpha of 0.55 is kept as the byte 140, about 0.549, hence the one-step
        // tolerance.
        float timeAlpha;
        R divisionStrip; // empty when hidden
    } cases[] = {
        { false, { 106, 22, 172, 54 }, true, 1.0f, {} },
        { true, { 220, 22, 58, 58 }, true, 0.55f, { 106, 37, 114, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gravitySync ? "sync on" : "sync off");
        // Set before the panel exists, so this layout comes from construction, not from a tick.
        setParam (P::gravitySync, c.gravitySync ? 1.0f : 0.0f);
        auto panel = makePanel();

        EXPECT_EQ (panel->getEngineLabel().getBounds(), R (10, 6, 92, 14));
        EXPECT_EQ (panel->getEngineStrip().getBounds(), R (10, 41, 92, 26));
        EXPECT_EQ (panel->getTimeLabel().getBounds(), R (106, 6, 172, 14));
        EXPECT_EQ (panel->getGravitySyncToggle().getBounds(), R (132, 81, 120, 16));
        // 984 wide from x = 8 gives four tabs of 246 each, ending at 992.
        EXPECT_EQ (panel->getTabBarBounds(), R (8, 104, 984, 22));

        auto& time = *panel->findKnob ("TIME");
        EXPECT_EQ (time.slider.getBounds(), c.timeSlider);
        EXPECT_EQ (time.slider.getTextBoxPosition() == juce::Slider::TextBoxBelow, c.textBox);
        EXPECT_NEAR (time.slider.getAlpha(), c.timeAlpha, kAlphaStep);
        EXPECT_TRUE (time.slider.isEnabled()); // a live fine offset even while synced
        // The knob's own label stays hidden; the TIME heading is the separate label checked above.
        EXPECT_FALSE (time.label.isVisible());

        auto& strip = panel->getGravityDivisionStrip();
        // An empty expected rectangle means the strip must be hidden.
        EXPECT_EQ (strip.isVisible(), ! c.divisionStrip.isEmpty());
        if (! c.divisionStrip.isEmpty())
        {
            EXPECT_EQ (strip.getBounds(), c.divisionStrip);
        }

        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE (kTopKnobs[i]);
            auto* k = panel->findKnob (kTopKnobs[i]);
            ASSERT_NE (k, nullptr);
            // Columns are 108 apart and 104 wide, leaving 4 between. i = 4 starts at 714 and ends
            // at 818, 8 short of the KEY group at 826.
            EXPECT_EQ (k->label.getBounds(), R (282 + 108 * i, 6, 104, 14));
            EXPECT_EQ (k->slider.getBounds(), R (282 + 108 * i, 22, 104, 68));
            EXPECT_TRUE (k->slider.isVisible());
        }

        // The KEY group closes the row.
        EXPECT_EQ (panel->getKeyLabel().getBounds(), R (826, 6, 164, 14));
        EXPECT_EQ (panel->getQuantizeToggle().getBounds(), R (848, 22, 120, 18));
        EXPECT_EQ (panel->getRootLabel().getBounds(), R (826, 44, 40, 22));
        EXPECT_EQ (panel->getRootStrip().getBounds(), R (866, 44, 124, 22));
        EXPECT_EQ (panel->getScaleLabel().getBounds(), R (826, 70, 40, 22));
        EXPECT_EQ (panel->getScaleStrip().getBounds(), R (866, 70, 124, 22));
    }
}

TEST_F (ParamsPanelLayout, TheTimeValueBoxKeepsClearOfSync)
{
    setParam (P::gravitySync, 0.0f);
    for (const int width : { 1000, 1500 })
    {
        SCOPED_TRACE (width);
        auto panel = makePanel (width);
        auto& time = panel->findKnob ("TIME")->slider;
        // The value box is taken as the slider's bottom 14 pixels. If the box sits elsewhere, the
        // empty rectangle fails the assert.
        const auto box = time.getTextBoxPosition() == juce::Slider::TextBoxBelow
                             ? time.getBounds().removeFromBottom (14)
                             : juce::Rectangle<int>();
        ASSERT_FALSE (box.isEmpty());
        // At width 1000 the slider spans 22..76, so the box is 62..76 and the toggle at y = 81
        // leaves 5 pixels.
        EXPECT_GE (panel->getGravitySyncToggle().getY() - box.getBottom(), 4) << box.toString();
        snapshot (*panel, juce::String (width));
    }
}

TEST_F (ParamsPanelLayout, SyncChangeMovesTheTimeKnobOnTheNextTick)
{
    setParam (P::gravitySync, 0.0f);
    auto panel = makePanel();
    setParam (P::gravitySync, 1.0f);
    // The parameter has changed, but the layout does not move until the panel's timer ticks.
    EXPECT_EQ (panel->findKnob ("TIME")->slider.getBounds(), R (106, 22, 172, 54));

    tick (*panel);
    EXPECT_EQ (panel->findKnob ("TIME")->slider.getBounds(), R (220, 22, 58, 58));
    // Sync on shows the division strip; turning it off hides it again on the next tick.
    EXPECT_TRUE (panel->getGravityDivisionStrip().isVisible());

    setParam (P::gravitySync, 0.0f);
    tick (*panel);
    EXPECT_EQ (panel->findKnob ("TIME")->slider.getBounds(), R (106, 22, 172, 54));
    EXPECT_FALSE (panel->getGravityDivisionStrip().isVisible());
}

TEST_F (ParamsPanelLayout, KnobTabsLayOutTheirColumnsAndHideTheRest)
{
    const struct
    {
        int tab;
        std::vector<const char*> shown;
        int columnWidth;
    } cases[] = {
        { 0, { std::begin (kPhysicsKnobs), std::end (kPhysicsKnobs) }, 196 },
        { 2, { std::begin (kCharacterKnobs), std::end (kCharacterKnobs) }, 196 },
        { 3, { std::begin (kSpaceKnobs), std::end (kSpaceKnobs) }, 328 },
    };

    auto panel = makePanel();
    const auto tabBar = panel->getTabBarBounds();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab);
        // 246 is one tab's width, so +100 lands well inside tab c.tab on the bar's middle row.
        click (*panel, { (float) tabBar.getX() + 246.0f * (float) c.tab + 100.0f, (float) tabBar.getCentreY() });
        ASSERT_EQ (panel->getCurrentTab(), c.tab);

        for (size_t i = 0; i < c.shown.size(); ++i)
        {
            SCOPED_TRACE (c.shown[i]);
            auto& k = *panel->findKnob (c.shown[i]);
            // Columns are columnWidth apart from x = 10, each control 4 narrower. The last ends at
            // 986 for five columns of 196 and at 990 for three of 328.
            const auto x = 10 + c.columnWidth * (int) i;
            EXPECT_EQ (k.label.getBounds(), R (x, 132, c.columnWidth - 4, 14));
            EXPECT_EQ (k.slider.getBounds(), R (x, 148, c.columnWidth - 4, 68));
            EXPECT_TRUE (k.label.isVisible());
            EXPECT_TRUE (k.slider.isVisible());
        }

        // Physics and character knobs not on the open tab must be hidden and also have empty
        // bounds.
        for (const auto* list : { &kPhysicsKnobs, &kCharacterKnobs })
            for (const auto* name : *list)
                if (std::find (c.shown.begin(), c.shown.end(), name) == c.shown.end())
                {
                    auto& k = *panel->findKnob (name);
                    EXPECT_FALSE (k.slider.isVisible()) << name;
                    EXPECT_TRUE (k.slider.getBounds().isEmpty()) << name;
                }

        // The MOTION controls stay hidden on each of the three knob tabs.
        EXPECT_FALSE (panel->getAimSwayToggle().isVisible());
        EXPECT_FALSE (panel->getShapeSelector().isVisible());
        EXPECT_FALSE (panel->getLfoDivisionStrip().isVisible());
        EXPECT_FALSE (panel->findKnob ("RATE")->slider.isVisible());
    }
}

TEST_F (ParamsPanelLayout, MotionTabShowsRateKnobOrDivisionStripByLfoSync)
{
    for (const bool lfoSync : { false, true })
    {
        SCOPED_TRACE (lfoSync ? "lfo sync on" : "lfo sync off");
        setParam (P::lfoSync, lfoSync ? 1.0f : 0.0f);
        auto panel = makePanel();
        // 400 − 8 = 392 pixels into the bar falls in 246..492, the second tab.
        click (*panel, { 400.0f, 115.0f });
        ASSERT_EQ (panel->getCurrentTab(), 1);

        EXPECT_EQ (panel->getAimSwayToggle().getBounds(), R (12, 149, 112, 26));
        EXPECT_EQ (panel->getLfoSyncToggle().getBounds(), R (12, 181, 112, 26));
        auto& rate = *panel->findKnob ("RATE");
        EXPECT_EQ (rate.label.getBounds(), R (138, 132, 146, 14));
        EXPECT_EQ (rate.slider.getBounds(), R (138, 148, 146, 76));
        // The division strip shares RATE's column, 138..284, and lies within the slider's vertical
        // span 148..224, so the two swap in place.
        EXPECT_EQ (panel->getLfoDivisionStrip().getBounds(), R (138, 172, 146, 28));
        auto& depth = *panel->findKnob ("DEPTH");
        EXPECT_EQ (depth.label.getBounds(), R (296, 132, 116, 14));
        EXPECT_EQ (depth.slider.getBounds(), R (296, 148, 116, 68));
        EXPECT_EQ (panel->getShapeLabel().getBounds(), R (422, 132, 570, 14));
        EXPECT_EQ (panel->getShapeSelector().getBounds(), R (422, 150, 570, 34));

        // Exactly one of RATE and the LFO division strip shows, chosen by the LFO sync.
        EXPECT_EQ (rate.slider.isVisible(), ! lfoSync);
        EXPECT_EQ (rate.label.isVisible(), ! lfoSync);
        EXPECT_EQ (panel->getLfoDivisionStrip().isVisible(), lfoSync);
        EXPECT_TRUE (depth.slider.isVisible());
        EXPECT_TRUE (panel->getShapeSelector().isVisible());
        for (const auto* name : kPhysicsKnobs)
            EXPECT_FALSE (panel->findKnob (name)->slider.isVisible()) << name;

        // Flipping the sync while the tab is open swaps the two on the next tick.
        setParam (P::lfoSync, lfoSync ? 0.0f : 1.0f);
        tick (*panel);
        EXPECT_EQ (rate.slider.isVisible(), lfoSync);
        EXPECT_EQ (panel->getLfoDivisionStrip().isVisible(), ! lfoSync);
    }
}

TEST_F (ParamsPanelLayout, TinyPanelsGetNoNegativeBounds)
{
    // Sizes from zero up to far below the normal 1000 × 230.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (10, 8), juce::Point<int> (120, 40) })
    {
        auto panel = makePanel (size.x, size.y);
        for (int tab = 0; tab < 4; ++tab)
        {
            // Aims at the middle of each quarter of the actual bar width, starting from x = 8.
            click (*panel, { 8.0f + (float) panel->getTabBarBounds().getWidth() * ((float) tab + 0.5f) / 4.0f,
                             (float) panel->getTabBarBounds().getCentreY() });
            for (auto* child : panel->getChildren())
            {
                // No child may get a negative width or height on any tab.
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
            }
        }
        render (*panel);
    }
}

TEST_F (ParamsPanelTabs, PressesInTheBarPickTheTabUnderTheMouseAndTheRightEdgeIsTheLast)
{
    auto panel = makePanel();
    const float y = 115.0f;
    const struct
    {
        float x;
        int tab;
    } presses[] = {
        { 8.0f, 0 },     { 253.9f, 0 }, { 254.0f, 1 }, { 499.0f, 1 }, { 500.0f, 2 },
        { 746.0f, 3 },   { 991.0f, 3 }, { 991.9f, 3 }, { 992.0f, 3 }, // the bar's right edge: the last tab
        { 300.0f, 1 },
    };
    // Tab boundaries lie at 8 + 246k, so 253.9 is still tab 0 and 254.0 is tab 1. The bar's right
    // edge, 992, counts as the last tab.
    for (const auto& p : presses)
    {
        click (*panel, { p.x, y });
        EXPECT_EQ (panel->getCurrentTab(), p.tab) << "x " << p.x;
    }

    // Outside the bar nothing changes.
    for (const auto& outside : { juce::Point<float> (500.0f, 50.0f), juce::Point<float> (993.0f, y),
                                 juce::Point<float> (7.0f, y), juce::Point<float> (500.0f, 180.0f) })
    {
        // The last press, at 300, left tab 1. Clicks above the bar, below it, at 993 and at 7 must
        // all keep it there.
        click (*panel, outside);
        EXPECT_EQ (panel->getCurrentTab(), 1);
    }
}

// A panel closed on tab 3 does not pass that tab on to the next panel.
TEST_F (ParamsPanelTabs, EveryNewPanelStartsOnPhysics)
{
    {
        auto panel = makePanel();
        click (*panel, { 900.0f, 115.0f });
        ASSERT_EQ (panel->getCurrentTab(), 3);
    }
    auto panel = makePanel();
    EXPECT_EQ (panel->getCurrentTab(), 0);
    EXPECT_TRUE (panel->findKnob ("TAP LEN")->slider.isVisible());
}

/** What one dimmed control should look like. */
struct Look
{
    bool enabled;
    // Here 1 stands for active and 0.45 for dimmed.
    float alpha;
};

void expectLook (const juce::Component& c, Look look, const char* what)
{
    EXPECT_EQ (c.isEnabled(), look.enabled) << what;
    EXPECT_NEAR (c.getAlpha(), look.alpha, kAlphaStep) << what;
}

/** A dimmed control's tooltip starts by saying what it needs; an active one never says so. */
void expectReason (juce::Component& c, const char* needs, const char* what)
{
    // Each checked control must be a SettableTooltipClient; otherwise the assert ends this check.
    auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c);
    ASSERT_NE (client, nullptr) << what;
    const auto tip = client->getTooltip();
    // A null need means the control is active, so "Inactive" may not appear anywhere in its text.
    if (needs == nullptr)
    {
        EXPECT_FALSE (tip.contains ("Inactive")) << what << ": " << tip;
    }
    else
    {
        // A dimmed tooltip opens with "Inactive: needs " followed by the requirement, such as "AIM
        // SWAY on".
        EXPECT_TRUE (tip.startsWith (juce::String ("Inactive: needs ") + needs)) << what << ": " << tip;
    }
}

void expectDimming (ParamsPanel& panel, bool delayMode, bool gravitySync, bool swayOn)
{
    // Only Delay mode dims the trigger-only controls, TAP LEN and the AIM SWAY toggle.
    const char* const needsTrigger = delayMode ? "ENGINE on TRIGGER" : nullptr;
    // The sway's own controls: Delay mode first, then AIM SWAY.
    const char* const needsSway = delayMode ? "ENGINE on TRIGGER" : (swayOn ? nullptr : "AIM SWAY on");
    expectReason (panel.findKnob ("TAP LEN")->slider, needsTrigger, "TAP LEN");
    for (const auto* name : { "RATE", "DEPTH" })
        expectReason (panel.findKnob (name)->slider, needsSway, name);
    expectReason (panel.getAimSwayToggle(), needsTrigger, "AIM SWAY");
    expectReason (panel.getLfoSyncToggle(), needsSway, "lfo SYNC");
    expectReason (panel.getLfoDivisionStrip(), needsSway, "lfo division strip");
    expectReason (panel.getShapeSelector(), needsSway, "shape selector");
    // SPEED depends only on the gravity sync, not on the engine mode.
    expectReason (panel.findKnob ("SPEED")->slider, gravitySync ? "TIME's SYNC off" : nullptr, "SPEED");
    expectReason (panel.findKnob ("DAMPING")->slider, nullptr, "DAMPING");

    // Each rule becomes an enabled flag and an alpha: active is enabled at 1, dimmed is disabled
    // at 0.45.
    const Look mode { ! delayMode, delayMode ? 0.45f : 1.0f };
    // The sway controls are live only in Trigger mode with AIM SWAY on, so Delay mode dims them
    // even with sway on.
    const bool swaying = ! delayMode && swayOn;
    const Look sway { swaying, swaying ? 1.0f : 0.45f };
    const Look speed { ! gravitySync, gravitySync ? 0.45f : 1.0f };

    auto& tapLen = *panel.findKnob ("TAP LEN");
    expectLook (tapLen.slider, mode, "TAP LEN slider");
    // Labels are checked by alpha only; the enabled flag is checked on the controls.
    EXPECT_NEAR (tapLen.label.getAlpha(), mode.alpha, kAlphaStep) << "TAP LEN label";
    for (const auto* name : { "RATE", "DEPTH" })
    {
        auto& k = *panel.findKnob (name);
        expectLook (k.slider, sway, name);
        EXPECT_NEAR (k.label.getAlpha(), sway.alpha, kAlphaStep) << name;
    }
    expectLook (panel.getAimSwayToggle(), mode, "AIM SWAY");
    expectLook (panel.getLfoSyncToggle(), sway, "lfo SYNC");
    expectLook (panel.getLfoDivisionStrip(), sway, "lfo division strip");
    expectLook (panel.getShapeSelector(), sway, "shape selector");
    EXPECT_NEAR (panel.getShapeLabel().getAlpha(), sway.alpha, kAlphaStep) << "SHAPE label";

    auto& speedKnob = *panel.findKnob ("SPEED");
    expectLook (speedKnob.slider, speed, "SPEED slider");
    EXPECT_NEAR (speedKnob.label.getAlpha(), speed.alpha, kAlphaStep) << "SPEED label";

    // Never dimmed by any rule.
    expectLook (panel.findKnob ("DAMPING")->slider, { true, 1.0f }, "DAMPING");
    expectLook (panel.getGravitySyncToggle(), { true, 1.0f }, "gravity SYNC");
}

// Six states, each checked twice: from a panel built in that state, and from one built in the
// opposite state that then ticks.
TEST_F (ParamsPanelDimming, EngineModeAndGravitySyncFromConstructionAndAfterChanges)
{
    const struct
    {
        bool delayMode, gravitySync, swayOn;
    } states[] = { { false, false, true }, { false, true, true }, { true, false, true }, { true, true, true },
                   { false, false, false }, { true, true, false } };

    for (const auto& s : states)
    {
        SCOPED_TRACE (juce::String (s.delayMode ? "Delay" : "Trigger") + (s.gravitySync ? ", sync on" : ", sync off")
                      + (s.swayOn ? ", sway on" : ", sway off"));
        // Writes the three parameters behind the dimming: engine mode, gravity sync and sway.
        const auto setState = [this] (bool delayMode, bool gravitySync, bool swayOn)
        {
            setParam (P::engineMode, delayMode ? 1.0f : 0.0f);
            setParam (P::gravitySync, gravitySync ? 1.0f : 0.0f);
            setParam (P::lfoEnabled, swayOn ? 1.0f : 0.0f);
        };

        // A panel opened while the state already holds.
        setState (s.delayMode, s.gravitySync, s.swayOn);
        {
            // This panel is destroyed at the end of the block, before the second panel is made.
            auto panel = makePanel();
            expectDimming (*panel, s.delayMode, s.gravitySync, s.swayOn);
        }

        // A panel that sees the state arrive from the opposite one.
        setState (! s.delayMode, ! s.gravitySync, ! s.swayOn);
        auto panel = makePanel();
        expectDimming (*panel, ! s.delayMode, ! s.gravitySync, ! s.swayOn);
        setState (s.delayMode, s.gravitySync, s.swayOn);
        // One tick of the panel's own timer is enough to bring all of these looks over.
        tick (*panel);
        expectDimming (*panel, s.delayMode, s.gravitySync, s.swayOn);
    }
}

TEST_F (ParamsPanelKnobs, TheKeyGroupSetsQuantizeRootAndScale)
{
    // Starts with QUANTIZE on, root 0 and scale type 1, which the strip shows as Major.
    setParam (P::scaleEnabled, 1.0f);
    setParam (P::scaleRoot, 0.0f);
    setParam (P::scaleType, 1.0f);
    auto panel = makePanel();
    auto& root = panel->getRootStrip();
    auto& scale = panel->getScaleStrip();
    // ROOT is a stepper over 12 labels, and SCALE's label 2 is "Minor".
    EXPECT_TRUE (root.isStepper());
    EXPECT_EQ (root.getLabels().size(), 12);
    EXPECT_EQ (scale.getLabels()[2], "Minor");
    EXPECT_TRUE (panel->getQuantizeToggle().getToggleState());
    for (juce::Component* c : { static_cast<juce::Component*> (&panel->getQuantizeToggle()),
                                static_cast<juce::Component*> (&root), static_cast<juce::Component*> (&scale) })
        EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (panel->getQuantizeToggle().getTooltip().isNotEmpty());
    EXPECT_TRUE (root.getTooltip().isNotEmpty());
    EXPECT_TRUE (scale.getTooltip().isNotEmpty());

    // Right arrow of ROOT: C to C#, twice to D; right arrow of SCALE: Major to Minor.
    const auto rightArrow = [] (ParamsPanel::ChoiceStrip& strip) {
        // The click point for the forward arrow: 5 pixels in from the strip's right edge, at half
        // height.
        return juce::Point<float> ((float) strip.getWidth() - 5.0f, (float) strip.getHeight() / 2.0f);
    };
    click (root, rightArrow (root));
    tickAll (*panel); // the strip shows the new root before the next click, as its timer would
    click (root, rightArrow (root));
    // Two steps from root 0 give 2 (D).
    EXPECT_EQ (valueOf (P::scaleRoot), 2.0f);
    click (scale, rightArrow (scale));
    // One step from scale type 1 (Major) gives 2 (Minor).
    EXPECT_EQ (valueOf (P::scaleType), 2.0f);
    tickAll (*panel);
    EXPECT_EQ (root.getSelected(), 2);
    // After the tick each strip shows index 2, matching its parameter.
    EXPECT_EQ (scale.getSelected(), 2);

    clickButton (panel->getQuantizeToggle());
    // Clicking QUANTIZE turns the snapping off.
    EXPECT_EQ (valueOf (P::scaleEnabled), 0.0f);

    // A host change shows in the group.
    setParam (P::scaleRoot, 9.0f);
    tickAll (*panel);
    EXPECT_EQ (root.getSelected(), 9);
    setParam (P::scaleEnabled, 1.0f);
    tickAll (*panel);
    EXPECT_TRUE (panel->getQuantizeToggle().getToggleState());
}

TEST_F (ParamsPanelDimming, RootAndScaleDimWhenTheSnappingIgnoresThem)
{
    const struct
    {
        bool quantize;
        int scaleType;
        bool scaleActive, rootActive;
    } states[] = {
        { true, 1, true, true },    // Major in C: both matter
        { true, 0, true, false },   // Chromatic: every key is the same
        { false, 1, false, false }, // no snapping at all
        { false, 0, false, false },
    };
    // SCALE and ROOT each dim under their own rule, while QUANTIZE stays enabled at 1.
    const auto expectKeyLook = [] (ParamsPanel& panel, bool scaleActive, bool rootActive) {
        const Look scale { scaleActive, scaleActive ? 1.0f : 0.45f };
        const Look root { rootActive, rootActive ? 1.0f : 0.45f };
        expectLook (panel.getScaleStrip(), scale, "SCALE strip");
        expectLook (panel.getScaleLabel(), scale, "SCALE label");
        expectLook (panel.getRootStrip(), root, "ROOT strip");
        expectLook (panel.getRootLabel(), root, "ROOT label");
        expectLook (panel.getQuantizeToggle(), { true, 1.0f }, "QUANTIZE");
        expectReason (panel.getScaleStrip(), scaleActive ? nullptr : "QUANTIZE on", "SCALE strip");
        // ROOT asks for QUANTIZE first; with snapping on but Chromatic, it asks for another scale
        // instead.
        expectReason (panel.getRootStrip(),
                      rootActive ? nullptr : (scaleActive ? "a SCALE other than Chromatic" : "QUANTIZE on"),
                      "ROOT strip");
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (juce::String (s.quantize ? "quantize on, scale " : "quantize off, scale ")
                      + juce::String (s.scaleType));
        // scaleEnabled carries QUANTIZE; scaleType 0 is Chromatic and 1 is Major.
        setParam (P::scaleEnabled, s.quantize ? 1.0f : 0.0f);
        setParam (P::scaleType, (float) s.scaleType);
        {
            auto panel = makePanel();
            expectKeyLook (*panel, s.scaleActive, s.rootActive);
        }

        // From the opposite state, on the next tick after the change.
        setParam (P::scaleEnabled, s.quantize ? 0.0f : 1.0f);
        setParam (P::scaleType, s.scaleType == 0 ? 1.0f : 0.0f);
        auto panel = makePanel();
        setParam (P::scaleEnabled, s.quantize ? 1.0f : 0.0f);
        setParam (P::scaleType, (float) s.scaleType);
        // tickAll is needed because the strips poll on their own timers as well as the panel's.
        tickAll (*panel);
        expectKeyLook (*panel, s.scaleActive, s.rootActive);
        snapshot (*panel, juce::String (s.quantize ? "quantize-on-" : "quantize-off-") + juce::String (s.scaleType));
    }
}

TEST_F (ParamsPanelDimming, EngineStripClicksDimAndRestoreTheTriggerOnlyControls)
{
    setParam (P::engineMode, 0.0f);
    auto panel = makePanel();
    auto& strip = panel->getEngineStrip();

    // x = 10 hits the DELAY end. engineMode becomes 1, and the strip shows that as index 0.
    click (strip, { 10.0f, 13.0f }); // "DELAY"
    EXPECT_EQ (valueOf (P::engineMode), 1.0f);
    tickAll (*panel);
    EXPECT_EQ (strip.getSelected(), 0);
    // Sync and sway are read back from the parameters, so the check fits whatever state they hold.
    expectDimming (*panel, true, valueOf (P::gravitySync) > 0.5f, valueOf (P::lfoEnabled) > 0.5f);

    // x = 80 hits TRIGGER, giving engineMode 0 and index 1, so the strip's order runs opposite to
    // the parameter's values.
    click (strip, { 80.0f, 13.0f }); // "TRIGGER"
    EXPECT_EQ (valueOf (P::engineMode), 0.0f);
    tickAll (*panel);
    EXPECT_EQ (strip.getSelected(), 1);
    expectDimming (*panel, false, valueOf (P::gravitySync) > 0.5f, valueOf (P::lfoEnabled) > 0.5f);
    // Active again, each control has exactly its own text back.
    EXPECT_EQ (panel->findKnob ("TAP LEN")->slider.getTooltip(), PanelTooltips::forParameter (P::noteLength));
    EXPECT_EQ (panel->getAimSwayToggle().getTooltip(), PanelTooltips::forParameter (P::lfoEnabled));
}

TEST_F (ParamsPanelThreads, ChangesFromAnotherThreadWaitForTheMessageThreadsTimer)
{
    setParam (P::engineMode, 0.0f);
    setParam (P::gravitySync, 0.0f);
    setParam (P::lfoSync, 0.0f);
    // Starting values chosen so each later check can tell old from new: Trigger, no syncs,
    // division 6, shape 0.
    setParam (P::gravityDivision, 6.0f);
    setParam (P::lfoShape, 0.0f);
    auto panel = makePanel();
    // Opens the MOTION tab so RATE and the LFO division strip are on show.
    click (*panel, { 400.0f, 115.0f }); // MOTION
    // With every poll timer stopped, only the tickAll below can bring the changes over.
    stopAllTimers (*panel);

    // Stands in for the audio thread: it writes each parameter the panel watches, then joins.
    std::thread audio ([this] {
        setParam (P::engineMode, 1.0f);
        setParam (P::gravitySync, 1.0f);
        setParam (P::lfoSync, 1.0f);
        setParam (P::gravityDivision, 13.0f);
        setParam (P::lfoShape, 4.0f);
    });
    audio.join();

    // Whatever the other thread's changes posted has run, and none of it touched the panel.
    TestUtil::deliverPostedMessages();
    // Delivering the posted messages changed nothing: still Trigger (index 1), no sync, division
    // 6, shape 0 and RATE shown.
    expectDimming (*panel, false, false, valueOf (P::lfoEnabled) > 0.5f);
    EXPECT_EQ (panel->getEngineStrip().getSelected(), 1);
    EXPECT_EQ (panel->getGravityDivisionStrip().getSelected(), 6);
    EXPECT_EQ (panel->getShapeSelector().getSelected(), 0);
    EXPECT_FALSE (panel->getGravityDivisionStrip().isVisible());
    EXPECT_TRUE (panel->findKnob ("RATE")->slider.isVisible());

    // One tick of each timer applies everything: Delay at index 0, division 13, shape 4, the
    // gravity division strip shown, and RATE replaced by the LFO division strip.
    tickAll (*panel);
    expectDimming (*panel, true, true, valueOf (P::lfoEnabled) > 0.5f);
    EXPECT_EQ (panel->getEngineStrip().getSelected(), 0);
    EXPECT_EQ (panel->getGravityDivisionStrip().getSelected(), 13);
    EXPECT_EQ (panel->getShapeSelector().getSelected(), 4);
    EXPECT_TRUE (panel->getGravityDivisionStrip().isVisible());
    EXPECT_FALSE (panel->findKnob ("RATE")->slider.isVisible());
    EXPECT_TRUE (panel->getLfoDivisionStrip().isVisible());
}

TEST_F (ParamsPanelThreads, ChangesAroundAndAfterDeletionAreHarmless)
{
    // Writes v to six watched parameters from a thread that is joined before returning.
    const auto changeAll = [this] (float v) {
        std::thread audio ([this, v] {
            for (const auto* id : { P::engineMode, P::gravitySync, P::lfoSync, P::gravityDivision, P::lfoDivision,
                                    P::lfoShape })
                setParam (id, v);
        });
        audio.join();
    };

    // Changed while alive, deleted before its timer ran.
    auto panel = makePanel();
    changeAll (1.0f);
    // The panel is destroyed while the changes are still waiting, and delivering the posted
    // messages afterwards must not reach it.
    panel.reset();
    TestUtil::deliverPostedMessages();

    // Changed after deletion.
    panel = makePanel();
    panel.reset();
    // These changes come after the panel is gone, followed by a short run of the message loop for
    // anything they scheduled.
    changeAll (0.0f);
    EditorTest::runMessageLoopFor (50);

    // A new panel starts from the values as they are now.
    panel = makePanel();
    // All six parameters are now 0, read at construction: Trigger (engine strip index 1), no
    // syncs, division index 0.
    expectDimming (*panel, false, false, valueOf (P::lfoEnabled) > 0.5f);
    EXPECT_EQ (panel->getGravityDivisionStrip().getSelected(), 0);
    EXPECT_EQ (panel->getEngineStrip().getSelected(), 1);
}

TEST_F (ParamsPanelThreads, HammeringFromAThreadWhilePanelsComeAndGo)
{
    auto& params = tree();
    std::atomic<bool> stop { false };
    std::thread audio ([&params, &stop] {
        // Seed 7 fixes the sequence of ids and normalised values, though its timing against the
        // main loop still varies.
        juce::Random r (7);
        const char* const ids[] = { P::engineMode, P::gravitySync, P::lfoSync, P::gravityDivision, P::lfoDivision,
                                    P::lfoShape };
        while (! stop.load())
        {
            const auto* id = ids[r.nextInt (6)];
            // Any normalised value 0..1 on one of the six watched parameters, as fast as the loop
            // runs.
            params.getParameter (id)->setValueNotifyingHost (r.nextFloat());
        }
    });

    // Forty panels are made and destroyed while the writes go on. Each opens tab round % 4, ticks,
    // paints and ticks again.
    for (int round = 0; round < 40; ++round)
    {
        auto panel = makePanel();
        click (*panel, { 8.0f + 246.0f * (float) (round % 4) + 50.0f, 115.0f });
        tickAll (*panel);
        TestUtil::deliverPostedMessages();
        render (*panel);
        tickAll (*panel);
    }
    // Stops the writer, joins it, then flushes what it posted, so the values read below are final.
    stop = true;
    audio.join();
    TestUtil::deliverPostedMessages();

    // After the storm, one tick brings a panel in line with the final values.
    auto panel = makePanel();
    tickAll (*panel);
    // The final state depends on the random writes, so the expectations are built from the
    // parameters' values.
    expectDimming (*panel, valueOf (P::engineMode) > 0.5f, valueOf (P::gravitySync) > 0.5f, valueOf (P::lfoEnabled) > 0.5f);
    // The strips match the final choice values, truncated to int.
    EXPECT_EQ (panel->getGravityDivisionStrip().getSelected(), (int) valueOf (P::gravityDivision));
    EXPECT_EQ (panel->getShapeSelector().getSelected(), (int) valueOf (P::lfoShape));
}

// The 21 knobs: five in the top row, TIME, five each of PHYSICS and CHARACTER, three of SPACE,
// then RATE and DEPTH.
const char* const kAllKnobs[] = { "WET", "FEEDBACK", "HI CUT", "TONE", "BOUNCE", "TIME", "TAP LEN", "DAMPING",
                                 "SPEED", "RADIUS", "COOLDOWN", "AGE", "DIFFUSE", "FB DAMP", "THRESHOLD",
                                 "IN GAIN", "DUCK", "DUCK REL", "OUT TRIM", "RATE", "DEPTH" };

TEST_F (ParamsPanelKnobs, EveryKnobCarriesItsTooltipAndReturnsToItsDefault)
{
    setParam (P::gravitySync, 0.0f); // synced, TIME is a fine offset with its own feel and text
    auto panel = makePanel();
    // Each knob needs a tooltip, an attachment, drag sensitivity 550 and double-click return.
    for (const auto* name : kAllKnobs)
    {
        auto* k = panel->findKnob (name);
        ASSERT_NE (k, nullptr) << name;
        EXPECT_TRUE (k->slider.getTooltip().isNotEmpty()) << name;
        EXPECT_NE (k->attachment, nullptr) << name;
        EXPECT_EQ (k->slider.getMouseDragSensitivity(), 550) << name;
        EXPECT_TRUE (k->slider.isDoubleClickReturnEnabled()) << name;
    }

    // The tap length text keeps its two line breaks, after the reason it is inactive in Delay mode.
    const auto tapLength = PanelTooltips::forParameter (P::noteLength);
    // retainCharacters keeps only the newlines, so the length counts them, which must be exactly
    // 2.
    EXPECT_EQ (tapLength.retainCharacters ("\n").length(), 2);
    // endsWith allows a prefix before the table text, as when the knob is dimmed.
    EXPECT_TRUE (panel->findKnob ("TAP LEN")->slider.getTooltip().endsWith (tapLength));

    const struct
    {
        const char* knob;
        double defaultValue;
    } defaults[] = { { "TIME", 1500.0 }, { "HI CUT", 8000.0 }, { "DUCK REL", 150.0 }, { "RATE", 0.5 } };
    for (const auto& d : defaults)
        EXPECT_NEAR (panel->findKnob (d.knob)->slider.getDoubleClickReturnValue(), d.defaultValue, 1e-3) << d.knob;

    // The TIME knob shows gravity as a bounce period, through the parameter's own text.
    EXPECT_EQ (panel->findKnob ("TIME")->slider.getTextFromValue (1500.0), "1020 ms");
}

TEST_F (ParamsPanelKnobs, EveryControlCarriesItsParametersTooltipFromTheTable)
{
    auto panel = makePanel();
    std::map<juce::String, juce::String> shown; // parameter ID -> the control's tooltip
    for (const auto* name : kAllKnobs)
    {
        auto* k = panel->findKnob (name);
        ASSERT_NE (k, nullptr) << name;
        ASSERT_NE (k->attachment, nullptr) << name;
        // The attachment's parameter is cast to read its ID; a parameter without an ID fails here.
        const auto* param = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&k->attachment->link().getParameter());
        ASSERT_NE (param, nullptr) << name;
        shown[param->paramID] = k->slider.getTooltip();
    }
    const std::pair<const char*, juce::SettableTooltipClient*> others[] = {
        { P::lfoEnabled, &panel->getAimSwayToggle() },       { P::lfoSync, &panel->getLfoSyncToggle() },
        { P::lfoShape, &panel->getShapeSelector() },         { P::gravitySync, &panel->getGravitySyncToggle() },
        { P::engineMode, &panel->getEngineStrip() },         { P::gravityDivision, &panel->getGravityDivisionStrip() },
        { P::lfoDivision, &panel->getLfoDivisionStrip() },   { P::scaleEnabled, &panel->getQuantizeToggle() },
        { P::scaleRoot, &panel->getRootStrip() },            { P::scaleType, &panel->getScaleStrip() },
    };
    // The non-knob controls join the map under the parameter each one drives.
    for (const auto& [id, control] : others)
        shown[id] = control->getTooltip();

    // A dimmed control puts why it is inactive first, then its own text.
    for (const auto& row : parameterTable())
    {
        const juce::String tip (row.tooltip);
        const auto it = shown.find (row.id);
        EXPECT_EQ (it != shown.end(), tip.isNotEmpty()) << row.id << ": a panel control exactly where the table has a text";
        if (it != shown.end())
        {
            EXPECT_TRUE (it->second.endsWith (tip) && tip.isNotEmpty()) << row.id << ": " << it->second;
        }
    }

    // Written out here: the parameter each knob drives and how its text starts.
    const struct
    {
        const char* knob;
        const char* id;
        const char* opening;
    } knobs[] = {
        { "WET", "wetMix", "Dry/wet crossfade." },
        { "FEEDBACK", "feedback", "Tap output re-injected" },
        { "HI CUT", "highCut", "Low-pass filter on the wet echoes." },
        { "TONE", "tone", "Morphs from clean to tape character." },
        { "BOUNCE", "bounce", "SYNC off: energy retained per collision" },
        { "TIME", "gravity", "Echo SPACING." },
        { "TAP LEN", "noteLength", "Echo duration." },
        { "DAMPING", "velocityDamping", "Per-collision velocity multiplier." },
        { "SPEED", "launchSpeed", "Initial velocity of each spawned ball." },
        { "RADIUS", "ballRadius", "Visual + physical size of balls." },
        { "COOLDOWN", "cooldown", "Minimum time between consecutive collisions" },
        { "AGE", "age", "Wow and flutter modulation." },
        { "DIFFUSE", "diffusion", "Smears the echoes into a reverb-like bloom" },
        { "FB DAMP", "fbDamp", "High-cut inside the feedback loop" },
        { "THRESHOLD", "threshold", "Onset detection threshold." },
        { "IN GAIN", "inputGain", "Gain trim for the audio input" },
        { "DUCK", "duckAmount", "Ducks the wet output while the dry input is loud" },
        { "DUCK REL", "duckRelease", "How quickly the duck recovers" },
        { "OUT TRIM", "outputTrim", "Makeup gain on the wet output" },
        { "RATE", "lfoRate", "Free-running Aim Sway speed" },
        { "DEPTH", "lfoDepth", "How far Aim Sway sweeps the launch angle." },
    };
    for (const auto& k : knobs)
    {
        auto* knob = panel->findKnob (k.knob);
        ASSERT_NE (knob, nullptr) << k.knob;
        const auto* param = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&knob->attachment->link().getParameter());
        ASSERT_NE (param, nullptr) << k.knob;
        // Checks the knob-to-parameter wiring by ID, then that knobFor finds the same knob from
        // that ID.
        EXPECT_EQ (param->paramID, juce::String (k.id)) << k.knob;
        EXPECT_EQ (panel->knobFor (k.id), knob) << k.knob << ": the panel finds its knobs by parameter ID";
        EXPECT_TRUE (knob->slider.getTooltip().contains (k.opening)) << k.knob << ": " << knob->slider.getTooltip();
    }
    // launchAngle has no knob on this panel, so knobFor returns null.
    EXPECT_EQ (panel->knobFor (P::launchAngle), nullptr);
    const std::pair<juce::SettableTooltipClient*, const char*> controls[] = {
        { &panel->getAimSwayToggle(), "Turn Aim Sway on." },
        { &panel->getLfoSyncToggle(), "Lock the Aim Sway rate to the host BPM." },
        { &panel->getShapeSelector(), "Aim Sway waveform." },
        { &panel->getGravitySyncToggle(), "Lock echo spacing to host BPM." },
        { &panel->getEngineStrip(), "ENGINE - Delay:" },
        { &panel->getGravityDivisionStrip(), "Echo spacing as a beat division" },
        { &panel->getLfoDivisionStrip(), "Aim Sway beat division" },
        { &panel->getQuantizeToggle(), "Snap echo pitches to the scale" },
        { &panel->getRootStrip(), "ROOT: the key the echo pitches snap to." },
        { &panel->getScaleStrip(), "SCALE: the notes echo pitches snap to." },
    };
    // contains rather than startsWith, since a dimmed control puts its reason first.
    for (const auto& [control, opening] : controls)
        EXPECT_TRUE (control->getTooltip().contains (opening)) << opening << " in: " << control->getTooltip();
}

TEST_F (ParamsPanelPictures, EveryTabInDelayAndTriggerMode)
{
    const struct
    {
        const char* mode;
        // engineMode 1 is Delay and 0 is Trigger; syncs drives both the gravity and the LFO sync.
        float engineMode, syncs;
    } modes[] = { { "delay", 1.0f, 0.0f }, { "trigger-synced", 0.0f, 1.0f } };
    const char* const tabs[] = { "physics", "motion", "character", "space" };

    for (const auto& m : modes)
    {
        setParam (P::engineMode, m.engineMode);
        setParam (P::gravitySync, m.syncs);
        setParam (P::lfoSync, m.syncs);
        // One panel per mode, reused across its four tabs.
        auto panel = makePanel();
        for (int tab = 0; tab < 4; ++tab)
        {
            // Clicks 20 pixels into tab t, on the bar's middle row.
            click (*panel, { 8.0f + 246.0f * (float) tab + 20.0f, 115.0f });
            ASSERT_EQ (panel->getCurrentTab(), tab);
            const auto image = snapshot (*panel, juce::String (m.mode) + "-" + tabs[tab]);

            // The current tab is filled with the accent, the others with a faint white.
            const auto panelFill = LAF::kPanel;
            for (int t = 0; t < 4; ++t)
            {
                // The open tab is kPanel composited with the accent at alpha 217; the others are
                // kPanel composited with white at alpha 12.
                const auto expected = t == tab ? composite ({ panelFill, LAF::kAccent.withAlpha ((juce::uint8) 217) })
                                               : composite ({ panelFill, juce::Colours::white.withAlpha ((juce::uint8) 12) });
                // Sampled 8 pixels into each tab, at 8 + 246t + 8, on row 115.
                EXPECT_TRUE (pixelIs (image, 8 + 246 * t + 8, 115, expected)) << "tab " << t;
            }
            // The top row at x = 500 is the border composited over the panel colour.
            EXPECT_TRUE (pixelIs (image, 500, 0, composite ({ panelFill, LAF::kBorder })));
        }
    }
}

} // namespace
} // namespace Vellarin::EditorTest
