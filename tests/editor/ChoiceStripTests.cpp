// The panel's own choice controls: segment and arrow clicks write the right values, the stepper
// walks the division table in index order and stops at its ends, the shown selection follows the
// parameter only (on the next tick), hover zones, and the shape selector's cells and glyphs.
#include "editor/PanelTestSupport.h"
#include "engine/core/BpmSync.h"

namespace Vellarin::EditorTest
{
namespace
{

using LAF = VellarinLookAndFeel;
namespace P = ParamIds;
using Strip = ParamsPanel::ChoiceStrip;

using ChoiceStripTest = PanelFixture;
using LfoShapeSelectorTest = PanelFixture;

std::unique_ptr<Strip> engineStrip (juce::AudioProcessorValueTreeState& tree)
{
    return std::make_unique<Strip> (tree, P::engineMode, juce::StringArray { "DELAY", "TRIGGER" }, false,
                                    juce::Array<float> { 1.0f, 0.0f });
}

std::unique_ptr<Strip> gravityStepper (juce::AudioProcessorValueTreeState& tree)
{
    return std::make_unique<Strip> (tree, P::gravityDivision, BpmSync::divisionLabels(), true);
}

TEST_F (ChoiceStripTest, SegmentClicksWriteTheSegmentsValues)
{
    setParam (P::engineMode, 0.0f);
    auto strip = engineStrip (tree());
    dress (*strip, 92, 26);
    ASSERT_FALSE (strip->isStepper());
    EXPECT_EQ (strip->getSelected(), 1); // TRIGGER holds value 0

    const struct
    {
        float x;
        float expectedValue;
        int expectedSelected;
    } clicks[] = {
        { 1.0f, 1.0f, 0 },   // DELAY writes index 1
        { 45.9f, 1.0f, 0 },
        { 46.0f, 0.0f, 1 },  // TRIGGER writes index 0
        { 91.9f, 0.0f, 1 },
        { 30.0f, 1.0f, 0 },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.x);
        const auto before = strip->getSelected();
        click (*strip, { c.x, 13.0f });
        EXPECT_EQ (valueOf (P::engineMode), c.expectedValue);
        EXPECT_EQ (strip->getSelected(), before); // only the parameter callback, picked up by the timer, moves it
        tick (*strip);
        EXPECT_EQ (strip->getSelected(), c.expectedSelected);
    }
}

TEST_F (ChoiceStripTest, GravityStepperWalksIndexOrderAndStopsAtBothEnds)
{
    setParam (P::gravityDivision, 12.0f); // "2 bar"
    auto strip = gravityStepper (tree());
    dress (*strip, 114, 28);
    ASSERT_TRUE (strip->isStepper());
    ASSERT_FLOAT_EQ (strip->arrowZoneWidth(), 20.0f);

    const auto labelOf = [&] { return strip->getLabels()[strip->getSelected()]; };
    EXPECT_EQ (labelOf(), "2 bar");

    const juce::Point<float> right { 105.0f, 14.0f }, left { 5.0f, 14.0f }, middle { 57.0f, 14.0f };
    const struct
    {
        juce::Point<float> where;
        int expected;
        const char* label;
    } steps[] = {
        { right, 13, "1/8T" }, // next index, not the next longer division
        { right, 14, "1/8D" },  { right, 15, "1/16T" },
        { right, 15, "1/16T" }, // the end: no wrap to "1/64"
        { middle, 15, "1/16T" }, { left, 14, "1/8D" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.label);
        click (*strip, s.where);
        EXPECT_EQ (valueOf (P::gravityDivision), (float) s.expected);
        tick (*strip);
        EXPECT_EQ (strip->getSelected(), s.expected);
        EXPECT_EQ (labelOf(), s.label);
    }

    setParam (P::gravityDivision, 0.0f);
    tick (*strip);
    click (*strip, left);
    EXPECT_EQ (valueOf (P::gravityDivision), 0.0f);
}

TEST_F (ChoiceStripTest, EndArrowIsDimmedAndHoverShowsOnlyOnAnEnabledArrow)
{
    setParam (P::gravityDivision, 15.0f);
    auto strip = gravityStepper (tree());
    dress (*strip, 114, 28);

    // The brightest chevron pixel in each zone: the right arrow at the end is at 0.3 alpha.
    const auto brightest = [] (const juce::Image& image, int x0, int x1) {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    strip->mouseMove (mouseEventAt (*strip, { 105.0f, 14.0f }));
    EXPECT_EQ (strip->getHovered(), 2);
    auto image = snapshot (*strip, "end");
    EXPECT_GT (brightest (image, 0, 20), 200);
    EXPECT_LT (brightest (image, 94, 114), 120); // dim chevron, and no hover fill on a disabled arrow

    strip->mouseMove (mouseEventAt (*strip, { 5.0f, 14.0f }));
    EXPECT_EQ (strip->getHovered(), 0);
    strip->mouseMove (mouseEventAt (*strip, { 57.0f, 14.0f }));
    EXPECT_EQ (strip->getHovered(), 1);
    strip->mouseExit (mouseEventAt (*strip, { 200.0f, 14.0f }));
    EXPECT_EQ (strip->getHovered(), -1);

    // An enabled hovered arrow gets the faint fill behind it.
    setParam (P::gravityDivision, 6.0f);
    tick (*strip);
    strip->mouseMove (mouseEventAt (*strip, { 105.0f, 14.0f }));
    image = snapshot (*strip, "middle-hover-right");
    const auto strip12 = composite ({ juce::Colours::white.withAlpha ((juce::uint8) 12) });
    const auto hoverFill = composite ({ juce::Colours::white.withAlpha ((juce::uint8) 12),
                                        juce::Colours::white.withAlpha ((juce::uint8) 24) });
    EXPECT_TRUE (pixelIs (image, 97, 5, hoverFill, 2));
    EXPECT_TRUE (pixelIs (image, 3, 5, strip12, 2));
}

TEST_F (ChoiceStripTest, SegmentHoverAndConstructionRules)
{
    setParam (P::engineMode, 1.0f);
    auto strip = engineStrip (tree());
    dress (*strip, 92, 26);
    strip->mouseMove (mouseEventAt (*strip, { 60.0f, 10.0f }));
    EXPECT_EQ (strip->getHovered(), 1);
    strip->mouseMove (mouseEventAt (*strip, { 200.0f, 10.0f }));
    EXPECT_EQ (strip->getHovered(), 1); // kept in range
    strip->mouseMove (mouseEventAt (*strip, { 0.0f, 10.0f }));
    EXPECT_EQ (strip->getHovered(), 0);

    const auto image = snapshot (*strip, "delay-selected-hovered");
    EXPECT_TRUE (pixelIs (image, 5, 13, composite ({ LAF::kAccent.withAlpha ((juce::uint8) 217) })));
    EXPECT_TRUE (pixelIs (image, 50, 4, composite ({ juce::Colours::white.withAlpha ((juce::uint8) 10) }), 2));

    // More than three labels always step; missing values count up from zero.
    Strip many (tree(), P::dropperMode, { "A", "B", "C", "D" }, false);
    EXPECT_TRUE (many.isStepper());
    EXPECT_EQ (many.getValues(), (juce::Array<float> { 0.0f, 1.0f, 2.0f, 3.0f }));

    // Ties go to the first index: 1 is as near to 0 as to 2.
    setParam (P::lfoDivision, 1.0f);
    Strip tie (tree(), P::lfoDivision, { "even", "odd" }, false, { 0.0f, 2.0f });
    EXPECT_EQ (tie.getSelected(), 0);
}

TEST_F (ChoiceStripTest, MissingParameterShowsNothingSelectedAndIgnoresClicks)
{
    Strip strip (tree(), "noSuchParameter", { "ONE", "TWO" }, false);
    dress (strip, 92, 26);
    EXPECT_EQ (strip.getSelected(), -1);
    click (strip, { 10.0f, 10.0f });
    tick (strip);
    EXPECT_EQ (strip.getSelected(), -1);
    render (strip);
}

TEST_F (LfoShapeSelectorTest, CellClicksWriteTheShapeAndTheTickShowsIt)
{
    setParam (P::lfoShape, 0.0f);
    ParamsPanel::LfoShapeSelector selector (tree(), P::lfoShape);
    dress (selector, 300, 34);
    EXPECT_EQ (selector.getSelected(), 0);

    const struct
    {
        float x;
        int shape;
    } clicks[] = { { 0.0f, 0 }, { 49.9f, 0 }, { 50.0f, 1 }, { 260.0f, 5 }, { 299.9f, 5 }, { 210.0f, 4 } };
    for (const auto& c : clicks)
    {
        click (selector, { c.x, 17.0f });
        EXPECT_EQ (valueOf (P::lfoShape), (float) c.shape) << c.x;
        tick (selector);
        EXPECT_EQ (selector.getSelected(), c.shape) << c.x;
    }

    selector.mouseMove (mouseEventAt (selector, { 120.0f, 10.0f }));
    EXPECT_EQ (selector.getHovered(), 2);
    selector.mouseExit (mouseEventAt (selector, { 120.0f, 40.0f }));
    EXPECT_EQ (selector.getHovered(), -1);

    EXPECT_EQ (ParamsPanel::LfoShapeSelector::shapeIndex (2.5f), 3);
    EXPECT_EQ (ParamsPanel::LfoShapeSelector::shapeIndex (9.0f), 5);
    EXPECT_EQ (ParamsPanel::LfoShapeSelector::shapeIndex (-1.0f), 0);
}

TEST_F (LfoShapeSelectorTest, EachSelectedShapeIsDrawn)
{
    ParamsPanel::LfoShapeSelector selector (tree(), P::lfoShape);
    dress (selector, 300, 34);
    for (int shape = 0; shape < 6; ++shape)
    {
        setParam (P::lfoShape, (float) shape);
        tick (selector);
        const auto image = snapshot (selector, "shape-" + juce::String (shape));
        // The selected cell's corner area carries the accent fill; its neighbours do not.
        EXPECT_TRUE (pixelIs (image, shape * 50 + 4, 4, composite ({ LAF::kAccent.withAlpha ((juce::uint8) 217) }), 4));
        const auto other = (shape + 1) % 6;
        EXPECT_EQ (image.getPixelAt (other * 50 + 4, 4).getAlpha(), 0);
    }
}

} // namespace
} // namespace Vellarin::EditorTest
