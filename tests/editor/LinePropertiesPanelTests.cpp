// The line properties strip: it shows the selected line, writes back only the control the user
// moved, never publishes on refresh, and lays out its four visible fields.
#include "CanvasTestSupport.h"
#include "canvas/LinePropertiesPanel.h"

namespace Vellarin::EditorTest
{
namespace
{

class LinePanel : public CanvasFixture
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i)
        {
            LineProps props;
            props.pitchOffset = (float) i - 2.0f;
            props.velocityScale = 0.5f + 0.1f * (float) i;
            props.probability = 1.0f - 0.1f * (float) i;
            props.channel = i + 1;
            props.pan = -0.5f + 0.2f * (float) i;
            props.altPan = i % 2 == 1;
            addLine (physics.initial, 100.0f, 60.0f + 50.0f * (float) i, 700.0f, 60.0f + 50.0f * (float) i, 0, props);
        }
        // Values the sliders cannot show exactly.
        physics.initial.props[2].pitchOffset = 3.7f;
        physics.initial.props[2].velocityScale = 1.234f;
        makeCanvas();
        panel = std::make_unique<LinePropertiesPanel> (*canvas);
        dress (*panel, 1000, 44);
    }

    void select (int line)
    {
        canvas->selectedLine = line;
        panel->refresh();
    }

    std::unique_ptr<LinePropertiesPanel> panel;
};

TEST_F (LinePanel, WithoutASelectionTheControlsAreDisabledAndShowDefaults)
{
    select (-1);
    EXPECT_EQ (panel->headerLabel.getText(), "LINE PROPERTIES  -  select a line to edit");
    EXPECT_FALSE (panel->pitchSlider.isEnabled());
    EXPECT_FALSE (panel->panLabel.isEnabled());
    EXPECT_EQ (panel->pitchSlider.getValue(), 0.0);
    EXPECT_EQ (panel->velSlider.getValue(), 1.0);
    EXPECT_EQ (panel->probSlider.getValue(), 1.0);
    EXPECT_EQ (panel->chSlider.getValue(), 1.0);
    EXPECT_EQ (panel->panSlider.getValue(), 0.0);
    EXPECT_FALSE (panel->altPanToggle.getToggleState());
}

TEST_F (LinePanel, ASelectedLineIsShownAndRefreshNeverPublishes)
{
    const auto published = physics.published.size();
    select (4);
    EXPECT_EQ (panel->headerLabel.getText(), "LINE PROPERTIES  -  Line 5");
    EXPECT_TRUE (panel->pitchSlider.isEnabled());
    EXPECT_EQ (panel->pitchSlider.getValue(), 2.0);
    EXPECT_NEAR (panel->velSlider.getValue(), 0.9, 1e-6);
    EXPECT_NEAR (panel->probSlider.getValue(), 0.6, 1e-6);
    EXPECT_EQ (panel->chSlider.getValue(), 5.0);
    EXPECT_NEAR (panel->panSlider.getValue(), 0.3, 1e-6);
    EXPECT_FALSE (panel->altPanToggle.getToggleState());
    select (-1);
    select (2);
    EXPECT_EQ (physics.published.size(), published);
    EXPECT_EQ (canvas->geometry, physics.initial);
}

struct EditCase
{
    const char* name;
    int field; // 0 pitch, 1 vel, 2 prob, 3 pan, 4 channel, 5 alt pan
    double value;
};

class LinePanelEdit : public LinePanel, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (LinePanelEdit, OnlyTheMovedPropertyOfTheSelectedLineChanges)
{
    const auto& tc = GetParam();
    canvas->pushUndo(); // an earlier undoable edit
    const int undoDepth = canvas->getUndoDepth();
    const int edits = editsBegun;
    select (2);

    const auto before = canvas->geometry;
    switch (tc.field)
    {
        case 0: panel->pitchSlider.setValue (tc.value, juce::sendNotificationSync); break;
        case 1: panel->velSlider.setValue (tc.value, juce::sendNotificationSync); break;
        case 2: panel->probSlider.setValue (tc.value, juce::sendNotificationSync); break;
        case 3: panel->panSlider.setValue (tc.value, juce::sendNotificationSync); break;
        case 4: panel->chSlider.setValue (tc.value, juce::sendNotificationSync); break;
        default: panel->altPanToggle.setToggleState (true, juce::sendNotificationSync); break;
    }

    ASSERT_FALSE (physics.published.empty());
    const auto& after = lastPublished();
    auto expected = before;
    auto& p = expected.props[2];
    switch (tc.field)
    {
        case 0: p.pitchOffset = (float) tc.value; break;
        case 1: p.velocityScale = (float) tc.value; break;
        case 2: p.probability = (float) tc.value; break;
        case 3: p.pan = (float) tc.value; break;
        case 4: p.channel = (int) tc.value; break;
        default: p.altPan = true; break;
    }
    for (int i = 0; i < Geometry::kMaxLines; ++i)
    {
        EXPECT_EQ (after.lines[(size_t) i], expected.lines[(size_t) i]) << "line " << i;
        const auto &a = after.props[(size_t) i], &e = expected.props[(size_t) i];
        EXPECT_EQ (a.pitchOffset, e.pitchOffset) << "line " << i;
        EXPECT_EQ (a.velocityScale, e.velocityScale) << "line " << i;
        EXPECT_FLOAT_EQ (a.probability, e.probability) << "line " << i;
        EXPECT_EQ (a.channel, e.channel) << "line " << i;
        EXPECT_FLOAT_EQ (a.pan, e.pan) << "line " << i;
        EXPECT_EQ (a.altPan, e.altPan) << "line " << i;
    }
    EXPECT_EQ (canvas->getUndoDepth(), undoDepth) << "property edits take no undo snapshot";
    EXPECT_EQ (editsBegun, edits);

    // Undo goes back to the last undoable canvas edit, before the property change.
    EXPECT_TRUE (command ('Z'));
    EXPECT_EQ (canvas->geometry.props[2], physics.initial.props[2]);
}

INSTANTIATE_TEST_SUITE_P (Cases, LinePanelEdit,
                          ::testing::Values (EditCase { "PitchUpAFifth", 0, 7.0 }, EditCase { "Velocity", 1, 1.5 },
                                             EditCase { "Probability", 2, 0.25 }, EditCase { "PanKeepsOddPitch", 3, -0.75 },
                                             EditCase { "HiddenChannel", 4, 10.0 }, EditCase { "HiddenAltPan", 5, 1.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (LinePanel, NoSelectionMeansEditsGoNowhere)
{
    select (-1);
    const auto published = physics.published.size();
    panel->panSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (physics.published.size(), published);
}

TEST_F (LinePanel, LayoutFillsFourOfFiveColumns)
{
    // Content 988 x 36: header 16 high, then 197-wide columns with 60-wide labels.
    const struct
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    } expected[] = {
        { &panel->headerLabel, { 6, 4, 988, 16 } },  { &panel->pitchLabel, { 6, 20, 60, 20 } },
        { &panel->pitchSlider, { 66, 20, 137, 20 } }, { &panel->velLabel, { 203, 20, 60, 20 } },
        { &panel->probSlider, { 460, 20, 137, 20 } }, { &panel->panLabel, { 597, 20, 60, 20 } },
        { &panel->panSlider, { 657, 20, 137, 20 } },
    };
    for (const auto& e : expected)
        EXPECT_EQ (e.c->getBounds(), e.bounds) << e.c->getName();
    EXPECT_FALSE (panel->chSlider.isVisible());
    EXPECT_FALSE (panel->altPanToggle.isVisible());
    EXPECT_TRUE (panel->panSlider.isVisible());

    // Narrow: the columns shrink with the integer division and labels keep at most 60 px.
    panel->setSize (200, 44);
    EXPECT_EQ (panel->pitchLabel.getBounds(), juce::Rectangle<int> (6, 20, 37, 20));
    EXPECT_EQ (panel->panSlider.getBounds().getRight(), 6 + 4 * 37);
}

TEST_F (LinePanel, TheAttentionFlashFadesInTwentyNineTicks)
{
    select (1);
    panel->flash = 1.0f;
    panel->startTimer (33);
    const auto image = snapshot (*panel, "flash");
    EXPECT_TRUE (pixelIs (image, 500, 1, juce::Colour (0xFFFFD926), 60)) << "the gold outline";
    int ticks = 0;
    while (panel->isTimerRunning() && ticks < 100)
    {
        panel->timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 29);
    EXPECT_EQ (panel->flash, 0.0f);
    snapshot (*panel, "line-2");
}

} // namespace
} // namespace Vellarin::EditorTest
