// The line properties strip: it shows the selected line, writes back only the control the user
// moved as an undo step of its own, never publishes on refresh, and lays out its four visible
// fields.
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
        // For i = 4 this gives pitch 2, velocity 0.9, probability 0.6, channel 5, pan 0.3 and
        // altPan false (4 is even). The line runs from x 100 to 700 at y 260. These are the values
        // the selected-line test expects.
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

    // Pairs the canvas selection with an explicit refresh, so the panel's fields match the
    // selection before a test reads them. Passing -1 clears the selection.
    void select (int line)
    {
        canvas->select (line);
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
    // With nothing selected the fields show pitch 0, velocity 1, probability 1, channel 1 and pan
    // 0.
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
    EXPECT_EQ (canvas->getGeometry(), physics.initial);
}

struct EditCase
{
    const char* name;
    int field; // 0 pitch, 1 vel, 2 prob, 3 pan, 4 channel, 5 alt pan
    // Unused for the alt pan case, which always switches the toggle on.
    double value;
};

class LinePanelEdit : public LinePanel, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P (LinePanelEdit, OnlyTheMovedPropertyOfTheSelectedLineChanges)
{
    const auto& tc = GetParam();
    // Leaves a step on the stack first, so the test can tell that the edit adds exactly one step
    // and that undo returns to this depth rather than to an empty stack.
    canvas->pushUndo(); // an earlier undoable edit
    const int undoDepth = canvas->getUndoDepth();
    const int edits = editsBegun;
    select (2);

    const auto before = canvas->getGeometry();
    // Each case moves one control with a synchronous notification. The alt pan toggle is driven
    // even though the layout test shows it hidden.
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
    EXPECT_EQ (canvas->getUndoDepth(), undoDepth + 1) << "the edit is an undo step of its own";
    EXPECT_EQ (editsBegun, edits + 1);

    // Undo takes back the property change only: every line as it was just before it.
    EXPECT_TRUE (command ('Z'));
    EXPECT_EQ (canvas->getGeometry().numLines, before.numLines);
    for (int i = 0; i < before.numLines; ++i)
        EXPECT_EQ (canvas->getGeometry().props[(size_t) i], before.props[(size_t) i]) << "line " << i;
    EXPECT_EQ (canvas->getUndoDepth(), undoDepth);
}

INSTANTIATE_TEST_SUITE_P (Cases, LinePanelEdit,
                          ::testing::Values (EditCase { "PitchUpAFifth", 0, 7.0 }, EditCase { "Velocity", 1, 1.5 },
                                             EditCase { "Probability", 2, 0.25 }, EditCase { "PanKeepsOddPitch", 3, -0.75 },
                                             EditCase { "Channel", 4, 10.0 }, EditCase { "HiddenAltPan", 5, 1.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (LinePanel, NoSelectionMeansEditsGoNowhere)
{
    select (-1);
    const auto published = physics.published.size();
    // With no line selected, moving pan must publish nothing.
    panel->panSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (physics.published.size(), published);
}

// Content is 988 by 36: 1000 wide less 6 px on each side, and 44 high less 4 px top and bottom.
// Pitch takes two shares less one 12 px gap, 2 x 197 - 12 = 382, which is a 44 px label plus a 338
// px slider. Velocity therefore starts at 388 + 12 = 400. The channel slider ends at 852 + 142 =
// 994, which is 6 + 988.
TEST_F (LinePanel, PitchTakesTwoOfFiveSharesAndTheRowIsFilled)
{
    // Content 988 x 36: header 16 high with the channel at its right end, then shares of 197 px;
    // labels 44 wide, 12 px between fields.
    const struct
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    } expected[] = {
        { &panel->headerLabel, { 6, 4, 818, 16 } },  { &panel->pitchLabel, { 6, 20, 44, 20 } },
        { &panel->chLabel, { 824, 4, 28, 16 } },     { &panel->chSlider, { 852, 4, 142, 16 } },
        { &panel->pitchSlider, { 50, 20, 338, 20 } }, { &panel->velLabel, { 400, 20, 44, 20 } },
        { &panel->probSlider, { 641, 20, 141, 20 } }, { &panel->panLabel, { 794, 20, 44, 20 } },
        { &panel->panSlider, { 838, 20, 144, 20 } },
    };
    for (const auto& e : expected)
        EXPECT_EQ (e.c->getBounds(), e.bounds) << e.c->getName();
    EXPECT_TRUE (panel->chSlider.isVisible()) << "each line's notes go out on its MIDI channel";
    EXPECT_FALSE (panel->altPanToggle.isVisible());
    EXPECT_TRUE (panel->panSlider.isVisible());

    // Narrow: the shares shrink with the integer division and the row still ends at the edge.
    panel->setSize (200, 44);
    EXPECT_EQ (panel->pitchLabel.getBounds(), juce::Rectangle<int> (6, 20, 44, 20));
    EXPECT_LE (panel->panSlider.getBounds().getRight(), 6 + 188);
}

class LinePanelPitchAtWidth : public LinePanel, public ::testing::WithParamInterface<int>
{
};

TEST_P (LinePanelPitchAtWidth, EverySemitoneCanBeHitByADragAndTheArrowKeys)
{
    // The strip at the window's width (8 px margins), 48 high as the window gives it.
    panel->setSize (GetParam() - 16, 48);
    select (2);
    auto& pitch = panel->pitchSlider;
    // The distance in pixels between 0 and 1 semitone, which must be at least 5.
    const double spacing = pitch.getPositionOfValue (1.0) - pitch.getPositionOfValue (0.0);
    EXPECT_GE (spacing, 5.0) << "pixels per semitone";

    // A drag lands on whole semitones, even when the pointer is a little off the step.
    for (const double target : { -24.0, -12.0, -5.0, 0.0, 7.0, 12.0, 24.0 })
    {
        SCOPED_TRACE (target);
        // The pointer stops 0.3 of a semitone past the target, for example at 7.3 for target 7,
        // and the stored pitch must still be exactly 7. That holds for both the canvas and the
        // last published geometry.
        const auto x = (float) pitch.getPositionOfValue (target) + (float) spacing * 0.3f;
        const auto y = (float) pitch.getHeight() / 2.0f;
        pitch.mouseDown (mouseEventAt (pitch, { (float) pitch.getPositionOfValue (0.0), y }));
        pitch.mouseDrag (mouseEventAt (pitch, { x, y }));
        pitch.mouseUp (mouseEventAt (pitch, { x, y }, juce::ModifierKeys()));
        EXPECT_EQ (canvas->getGeometry().props[2].pitchOffset, (float) target);
        EXPECT_EQ (lastPublished().props[2].pitchOffset, (float) target);
    }

    // The arrow keys move one semitone and stop at the ends.
    pitch.setValue (22.0, juce::sendNotificationSync);
    const struct
    {
        int key;
        float expected;
    } keys[] = { { juce::KeyPress::rightKey, 23.0f }, { juce::KeyPress::upKey, 24.0f }, { juce::KeyPress::rightKey, 24.0f },
                 { juce::KeyPress::leftKey, 23.0f }, { juce::KeyPress::downKey, 22.0f } };
    for (const auto& k : keys)
    {
        EXPECT_TRUE (pitch.keyPressed (juce::KeyPress (k.key)));
        EXPECT_EQ (canvas->getGeometry().props[2].pitchOffset, k.expected);
    }
    EXPECT_TRUE (pitch.getWantsKeyboardFocus()) << "a click gives it the focus the arrows need";
}

INSTANTIATE_TEST_SUITE_P (Widths, LinePanelPitchAtWidth, ::testing::Values (1000, 1500),
                          [] (const auto& testInfo) { return std::to_string (testInfo.param); });

TEST_F (LinePanel, EachGestureOnTheStripIsOneUndoStep)
{
    select (2);
    auto& pitch = panel->pitchSlider;
    const float original = canvas->getGeometry().props[2].pitchOffset;
    // Presses at the pitch position of from, drags to to and releases there: one gesture.
    const auto drag = [&] (double from, double to)
    {
        const auto y = (float) pitch.getHeight() / 2.0f;
        pitch.mouseDown (mouseEventAt (pitch, { (float) pitch.getPositionOfValue (from), y }));
        pitch.mouseDrag (mouseEventAt (pitch, { (float) pitch.getPositionOfValue (to), y }));
        pitch.mouseUp (mouseEventAt (pitch, { (float) pitch.getPositionOfValue (to), y }, juce::ModifierKeys()));
    };

    // Gestures, each followed by the pitch it leaves and the undo depth after it.
    const int depth0 = canvas->getUndoDepth();
    drag (3.0, 7.0);
    EXPECT_EQ (canvas->getUndoDepth(), depth0 + 1) << "a drag";
    drag (7.0, 9.0);
    EXPECT_EQ (canvas->getUndoDepth(), depth0 + 2) << "a second drag on the same control";
    for (int i = 0; i < 3; ++i)
        pitch.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (canvas->getGeometry().props[2].pitchOffset, 12.0f);
    EXPECT_EQ (canvas->getUndoDepth(), depth0 + 3) << "a run of arrow keys";
    panel->velSlider.setValue (0.25, juce::sendNotificationSync); // as a typed value arrives
    EXPECT_EQ (canvas->getUndoDepth(), depth0 + 4) << "another control";
    pitch.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (canvas->getUndoDepth(), depth0 + 4) << "a value that changes nothing is no step";

    // Undo walks back one gesture at a time, and the line stays.
    const struct
    {
        float pitch, velocity;
    } back[] = { { 12.0f, 1.234f }, { 9.0f, 1.234f }, { 7.0f, 1.234f }, { original, 1.234f } };
    for (const auto& b : back)
    {
        canvas->undo();
        ASSERT_EQ (canvas->getGeometry().numLines, 6);
        EXPECT_EQ (canvas->getGeometry().props[2].pitchOffset, b.pitch);
        EXPECT_EQ (canvas->getGeometry().props[2].velocityScale, b.velocity);
    }
    // After undoing back to the original pitch, one redo brings back the first drag's 7.
    canvas->redo();
    EXPECT_EQ (canvas->getGeometry().props[2].pitchOffset, 7.0f);
}

TEST_F (LinePanel, TracksAreVisibleAndPitchShowsItsSemitones)
{
    panel->setSize (984, 48);
    select (1); // pitch -1
    const auto image = snapshot (*panel, "selected");
    auto& pitch = panel->pitchSlider;
    const auto origin = pitch.getPosition();
    const int midY = origin.y + pitch.getHeight() / 2;
    // The background is sampled just inside the slider's top-left corner.
    const auto background = image.getPixelAt (origin.x + 2, origin.y + 1);

    // The bare track, right of the thumb, stands out from the strip by its rim.
    const int trackX = origin.x + (int) pitch.getPositionOfValue (18.0);
    int rimRows = 0;
    for (int y = midY - 6; y <= midY + 6; ++y)
        if (! coloursClose (image.getPixelAt (trackX, y), background, 10))
            ++rimRows;
    EXPECT_GE (rimRows, 5) << "track and rim";

    // Octave ticks (0, +-12, +-24) are longer than the semitone ticks between them.
    const auto tickLength = [&] (double value) {
        const int x = origin.x + (int) std::round (pitch.getPositionOfValue (value));
        int n = 0;
        for (int y = midY + 3; y < origin.y + pitch.getHeight(); ++y)
            if (! coloursClose (image.getPixelAt (x, y), background, 12))
                ++n;
        return n;
    };
    EXPECT_GT (tickLength (12.0), tickLength (13.0));
    EXPECT_GT (tickLength (-24.0), tickLength (-23.0));
    EXPECT_GT (tickLength (13.0), 0);
}

TEST_F (LinePanel, TheAttentionFlashFadesInTwentyNineTicks)
{
    select (1);
    panel->flash = 1.0f;
    // The timer is started so that isTimerRunning reports it. The callbacks are then called by
    // hand, up to 100 times, instead of waiting 33 ms for each.
    panel->startTimer (33);
    const auto image = snapshot (*panel, "flash");
    EXPECT_TRUE (pixelIs (image, 500, 1, juce::Colour (0xFFFFD926), 60)) << "the gold outline";
    int ticks = 0;
    while (panel->isTimerRunning() && ticks < 100)
    {
        panel->timerCallback();
        ++ticks;
    }
    // Exactly 29 callbacks run before the timer stops, and the flash must end at exactly 0.
    EXPECT_EQ (ticks, 29);
    EXPECT_EQ (panel->flash, 0.0f);
    snapshot (*panel, "line-2");
}

} // namespace
} // namespace Vellarin::EditorTest
