// The window from the keyboard: Tab reaches every control in the order the window reads, the
// focused control wears a ring while the keyboard is in use, Space and Return press buttons, and a
// window that has just opened takes the keys itself.
#include "EditorTestSupport.h"
#include "content/Presets.h"
#include "editor/PluginEditor.h"
#include "editor/WelcomeFlag.h"
#include "engine/core/ParamIds.h"
#include "panel/ChoiceStrip.h"
#include "panel/LfoShapeSelector.h"

#include <functional>

namespace Vellarin::EditorTest
{
namespace
{

// Drives the plugin editor from the keyboard and checks focus order, the focus ring, key presses
// on buttons and strips, and undo through the window. Each test gets a fresh PluginEditor, built
// only after the welcome is marked as shown and the processor's first open is flagged as handled.
// Helpers find components depth first by a predicate, decide what counts as a control and whether
// a person can reach it, and collect every reachable control. The Tab test checks that collection,
// and a hand-written reading order, against juce::KeyboardFocusTraverser. Tests that press keys
// through the window peer first put the editor on the desktop, and they skip when the display
// never grants focus.
class Keyboard : public EditorFixture
{
protected:
    // Lives as long as the fixture object, so it exists before SetUp runs and is destroyed only
    // after TearDown.
    PrivateHome home;

    // Both flags are set before the editor is constructed, and posted messages are delivered
    // afterwards, so anything queued during construction has run before a test looks at the
    // editor.
    void SetUp() override
    {
        markWelcomeShown();
        processor().firstOpenHandled = true;
        editor = std::make_unique<PluginEditor> (processor(), processor());
        TestUtil::deliverPostedMessages();
    }
    // The editor goes first and the message queue is drained after it, so messages posted while it
    // is destroyed run while the fixture is still alive.
    void TearDown() override
    {
        editor.reset();
        TestUtil::deliverPostedMessages();
    }

    /** Puts the editor on the desktop and waits for the window manager to give it the keys:
        on a loaded machine that takes longer than one short message loop. */
    bool showWithKeyboardFocus()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Polls in 50 ms rounds for at most 3000 ms, that is 60 rounds, and asks for focus again
        // after each round in case an earlier request was not yet honoured.
        for (int waited = 0; waited < 3000 && ! editor->hasKeyboardFocus (true); waited += 50)
        {
            runMessageLoopFor (50);
            if (! editor->hasKeyboardFocus (true))
                editor->grabKeyboardFocus();
        }
        // Callers skip on false instead of failing, because some displays never hand a window the
        // keys.
        return editor->hasKeyboardFocus (true);
    }

    /** The first component below the editor (depth first) that passes the test. */
    juce::Component* find (std::function<bool (juce::Component&)> test, juce::Component* root = nullptr)
    {
        // Pre-order search: each child is tested before its own subtree, so a match higher up wins
        // over one nested inside an earlier sibling. A null root means the editor, and the editor
        // itself is never tested.
        for (auto* c : (root != nullptr ? root : editor.get())->getChildren())
        {
            if (test (*c))
                return c;
            if (auto* inner = find (test, c))
                return inner;
        }
        return nullptr;
    }
    juce::Component* button (const juce::String& text)
    {
        // Matches on the visible text or on the title, so a button with no text but a title is
        // found too. Returns nullptr when nothing matches.
        return find ([&text] (juce::Component& c) {
            auto* b = dynamic_cast<juce::Button*> (&c);
            return b != nullptr && (b->getButtonText() == text || b->getTitle() == text);
        });
    }

    /** Visible and enabled up to the editor: what a person can reach. */
    bool reachable (juce::Component& c)
    {
        // Walks from c up to the editor but does not check the editor itself, so the answer does
        // not depend on whether the editor is on the desktop yet.
        for (auto* p = &c; p != nullptr && p != editor.get(); p = p->getParentComponent())
            if (! p->isVisible() || ! p->isEnabled())
                return false;
        return true;
    }

    static bool isControl (juce::Component& c)
    {
        // Sliders count first. Labels are turned away before the remaining casts, so a label never
        // counts whatever else it derives from. The four panel and canvas types count alongside
        // buttons and combo boxes.
        if (dynamic_cast<juce::Slider*> (&c) != nullptr)
            return true;
        if (dynamic_cast<juce::Label*> (&c) != nullptr)
            return false;
        return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
               || dynamic_cast<ParamsPanel::ChoiceStrip*> (&c) != nullptr
               || dynamic_cast<ParamsPanel::LfoShapeSelector*> (&c) != nullptr
               || dynamic_cast<CanvasComponent*> (&c) != nullptr || dynamic_cast<ParamsPanel::TabKeys*> (&c) != nullptr;
    }

    // Descends through every child, including hidden ones, because reachable() checks each
    // candidate's whole parent chain on its own.
    void collectControls (juce::Component& root, std::vector<juce::Component*>& out)
    {
        for (auto* c : root.getChildren())
        {
            if (isControl (*c) && reachable (*c))
                out.push_back (c);
            // Does not descend into sliders or combo boxes, so the pieces JUCE builds inside them,
            // such as a slider's inc/dec buttons, are not counted as separate controls.
            if (dynamic_cast<juce::Slider*> (c) == nullptr && dynamic_cast<juce::ComboBox*> (c) == nullptr)
                collectControls (*c, out);
        }
    }

    // Set in SetUp and reset in TearDown, so it is null outside a test body.
    std::unique_ptr<PluginEditor> editor;
};

struct TabCase
{
    const char* name;
    int width, height;
    bool lineSelected, triggerMode;
    int tab;
};

class KeyboardTab : public Keyboard, public ::testing::WithParamInterface<TabCase>
{
};

TEST_P (KeyboardTab, TabVisitsEveryControlInReadingOrder)
{
    const auto& tc = GetParam();
    // triggerMode true writes a normalized 0 to engineMode and false writes 1. The panel's timer
    // step is then run by hand so the panel reacts to the new mode without waiting for a real
    // tick.
    processor().getAPVTS().getParameter (ParamIds::engineMode)->setValueNotifyingHost (tc.triggerMode ? 0.0f : 1.0f);
    editor->getParamsPanel().timerCallback();
    editor->setSize (tc.width, tc.height);
    editor->getParamsPanel().selectTab (tc.tab);
    auto& canvas = editor->getCanvas();
    // Selection is only attempted when the canvas has at least one line.
    if (tc.lineSelected && canvas.getGeometry().numLines > 0)
        canvas.select (0);

    // Lists every focusable component under the editor in Tab order, whichever of them currently
    // has focus.
    const auto order = juce::KeyboardFocusTraverser().getAllComponents (editor.get());
    std::vector<juce::Component*> controls;
    collectControls (*editor, controls);
    // Each reachable control must appear somewhere in the Tab order. The failure message gives its
    // title, dynamic type and bounds so it can be located.
    for (auto* c : controls)
        EXPECT_NE (std::find (order.begin(), order.end(), c), order.end())
            << "Tab never reaches " << c->getTitle() << " " << typeid (*c).name() << " at " << c->getBounds().toString();

    // Reading order: the header left to right, the toolbar, the line strip, the canvas, FREEZE,
    // then the panel: its top row column by column, the tabs, the open tab.
    auto& panel = editor->getParamsPanel();
    // Written in reading order. The second combo box is found below as the first combo box in
    // depth-first order that is not the preset box.
    std::vector<juce::Component*> expected { &editor->getPresetBox(), &editor->getPresetArrow (-1),
                                             &editor->getPresetArrow (1) };
    for (const auto* text : { "Roll", "Tame", "Shape", "Save...", "Delete", "Clear All", "?" })
        expected.push_back (button (text));
    for (int i = 0; i < 4; ++i)
        expected.push_back (&editor->getDropperPin (i));
    expected.push_back (find ([this] (juce::Component& c) {
        return dynamic_cast<juce::ComboBox*> (&c) != nullptr && &c != &editor->getPresetBox();
    }));
    for (const auto* text : { "WRAP", "PAN", "Draw", "Select", "Erase", "Duplicate", "Beat grid" })
        expected.push_back (button (text));
    auto& strip = editor->getLinePropertiesPanel();
    for (auto* s : { &strip.chSlider, &strip.pitchSlider, &strip.velSlider, &strip.probSlider, &strip.panSlider })
        expected.push_back (s);
    expected.push_back (&canvas);
    expected.push_back (&editor->getFreezeButton());
    expected.push_back (&panel.getEngineStrip());
    expected.push_back (&panel.getGravityDivisionStrip());
    expected.push_back (&panel.findKnob ("TIME")->slider);
    expected.push_back (&panel.getGravitySyncToggle());
    for (const auto* k : { "WET", "FEEDBACK", "HI CUT", "TONE", "BOUNCE" })
        expected.push_back (&panel.findKnob (k)->slider);
    for (auto* c : std::initializer_list<juce::Component*> { &panel.getQuantizeToggle(), &panel.getRootStrip(),
                                                             &panel.getScaleStrip(), &panel.getTabKeys() })
        expected.push_back (c);
    for (const auto* k : { "TAP LEN", "DAMPING", "SPEED", "RADIUS", "COOLDOWN" })
        expected.push_back (&panel.findKnob (k)->slider);
    for (auto* c : std::initializer_list<juce::Component*> { &panel.getAimSwayToggle(), &panel.getLfoSyncToggle(),
                                                             &panel.findKnob ("RATE")->slider,
                                                             &panel.getLfoDivisionStrip(),
                                                             &panel.findKnob ("DEPTH")->slider,
                                                             &panel.getShapeSelector() })
        expected.push_back (c);
    for (const auto* k : { "AGE", "DIFFUSE", "FB DAMP", "THRESHOLD", "IN GAIN", "DUCK", "DUCK REL", "OUT TRIM" })
        expected.push_back (&panel.findKnob (k)->slider);

    // The list names controls that may be hidden or disabled in a given case. Filtering it through
    // reachable() lets one list serve all five cases. The assertion stops the test when a button
    // or find lookup returned null.
    std::vector<juce::Component*> expectedReachable;
    for (auto* c : expected)
    {
        ASSERT_NE (c, nullptr);
        if (reachable (*c))
            expectedReachable.push_back (c);
    }
    // Keeps the expected components in the order Tab visits them. Comparing that with
    // expectedReachable, which is in reading order, checks membership and order at once.
    std::vector<juce::Component*> visited;
    for (auto* c : order)
        if (std::find (expected.begin(), expected.end(), c) != expected.end())
            visited.push_back (c);
    EXPECT_EQ (visited, expectedReachable);
    // Every collected control was already shown to be in the Tab order. So if a new reachable
    // control is missing from the expected list, this count falls one short of controls.size().
    EXPECT_EQ (visited.size(), controls.size()) << "every control Tab reaches is in the reading order";
    if (tc.lineSelected)
    {
        EXPECT_TRUE (reachable (strip.pitchSlider));
    }
}

// 1000 by 734 is the smallest window and 1500 by 1034 the largest. Together the cases open tabs 0
// to 3 and cover both engine modes.
INSTANTIATE_TEST_SUITE_P (Windows, KeyboardTab,
                          ::testing::Values (TabCase { "DefaultDelayPhysics", 1000, 834, false, false, 0 },
                                             TabCase { "SmallestLineSelected", 1000, 734, true, false, 0 },
                                             TabCase { "LargestTriggerMotion", 1500, 1034, true, true, 1 },
                                             TabCase { "DefaultCharacter", 1000, 834, false, true, 2 },
                                             TabCase { "DefaultSpace", 1000, 834, false, false, 3 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (Keyboard, TabShowsARingAroundTheFocusedControlUntilAClick)
{
    // Both heights run on the same editor. The click at the end of the first round hides the ring,
    // so the second round starts from no ring again.
    for (const auto& size : { std::make_pair (1000, 834), std::make_pair (1000, 734) })
    {
        editor->setSize (size.first, size.second);
        auto& ring = editor->getFocusRing();
        EXPECT_FALSE (ring.isVisible()) << "no ring before the keyboard is used";

        // The window itself has the keys: Tab goes to its first control.
        EXPECT_TRUE (editor->handleKey (juce::KeyPress (juce::KeyPress::tabKey), editor.get()));
        ASSERT_TRUE (ring.isVisible());
        EXPECT_EQ (ring.getTarget(), &editor->getPresetBox());
        // The expected rectangle is the preset box's bounds grown by kMargin on every side.
        EXPECT_EQ (ring.getBounds(), editor->getPresetBox().getBounds().expanded (FocusRing::kMargin));

        // Focus moving on (as the window system reports it) takes the ring along, into the panel too.
        auto& time = editor->getParamsPanel().findKnob ("TIME")->slider;
        editor->focusMovedTo (&time);
        // The knob sits deeper in the panel, so its area is first converted to editor coordinates
        // with getLocalArea and then grown by the margin.
        EXPECT_EQ (ring.getBounds(), editor->getLocalArea (&time, time.getLocalBounds()).expanded (FocusRing::kMargin));
        // The snapshot is named after the height, so the two rounds give separate images. The
        // pixel checked is two rows below the ring's top edge at its horizontal centre, with a
        // tolerance of 70.
        const auto image = snapshot (*editor, juce::String (size.second));
        const auto r = ring.getBounds();
        EXPECT_TRUE (pixelIs (image, r.getCentreX(), r.getY() + 2, VellarinLookAndFeel::kAccent, 70)) << "the ring is drawn";

        // The mouse-down goes to the editor with a position on the canvas. After it, even a later
        // focus move does not bring the ring back.
        editor->mouseDown (mouseEventAt (editor->getCanvas(), { 10.0f, 10.0f }));
        EXPECT_FALSE (ring.isVisible()) << "a click ends keyboard use";
        editor->focusMovedTo (&time);
        EXPECT_FALSE (ring.isVisible());
    }
}

TEST_F (Keyboard, SpaceAndReturnPressTheFocusedButton)
{
    auto& tree = processor().getAPVTS();
    // Reads the denormalized value straight from the tree's atomic.
    const auto value = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
    const juce::KeyPress space (juce::KeyPress::spaceKey), ret (juce::KeyPress::returnKey);

    // Space on a toggle, a pin and a text button, through the window as an unused key arrives.
    const float wrap = value (ParamIds::wrap);
    EXPECT_TRUE (editor->handleKey (space, button ("WRAP")));
    // Posted messages are delivered before each check, so a change that arrives by a posted
    // message is seen.
    TestUtil::deliverPostedMessages();
    EXPECT_NE (value (ParamIds::wrap), wrap);

    auto& pin = editor->getDropperPin (3);
    const bool pinOn = pin.getToggleState();
    EXPECT_TRUE (editor->handleKey (space, &pin));
    TestUtil::deliverPostedMessages();
    EXPECT_NE (pin.getToggleState(), pinOn);
    // The pin's new state must also reach the canvas geometry as dropper 3's enabled flag.
    EXPECT_EQ (editor->getCanvas().getGeometry().droppers[3].enabled, ! pinOn);

    EXPECT_TRUE (editor->handleKey (space, &editor->getRollButton()));
    TestUtil::deliverPostedMessages();
    EXPECT_TRUE (editor->getToast().getText().startsWith ("Rolled: "));

    // Return is the button's own key.
    auto* help = dynamic_cast<juce::Button*> (button ("?"));
    ASSERT_NE (help, nullptr);
    // Calls keyPressed on the button itself rather than routing the key through handleKey.
    EXPECT_TRUE (static_cast<juce::Component*> (help)->keyPressed (ret));
    TestUtil::deliverPostedMessages();
    EXPECT_TRUE (editor->getHelpOverlay().isVisible());
    editor->getHelpOverlay().setVisible (false);

    // FREEZE takes either key as a tap: latch, then let go.
    auto& freeze = editor->getFreezeButton();
    // Each key presses twice, first latching to 1 and then releasing to 0, so freeze is off again
    // before the next key.
    for (const auto& key : { space, ret })
    {
        EXPECT_TRUE (freeze.keyPressed (key));
        EXPECT_EQ (value (ParamIds::freeze), 1.0f);
        EXPECT_TRUE (freeze.keyPressed (key));
        EXPECT_EQ (value (ParamIds::freeze), 0.0f);
    }

    // A disabled button ignores Space; so does anything that is not a button.
    ASSERT_FALSE (editor->getDeleteButton().isEnabled());
    editor->handleKey (space, &editor->getDeleteButton());
    // The canvas is not a button, so handleKey returns false and the key stays unused.
    EXPECT_FALSE (editor->handleKey (space, &editor->getCanvas()));
}

TEST_F (Keyboard, ChoiceStripsShapesAndTabsStepWithTheArrows)
{
    auto& panel = editor->getParamsPanel();
    auto& tree = processor().getAPVTS();
    const auto value = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
    const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey);

    // The root is set to normalized 0 and the strip's timer step is run so it shows that root. A
    // right arrow then moves it one step, to a raw value of 1.
    tree.getParameter (ParamIds::scaleRoot)->setValueNotifyingHost (0.0f);
    panel.getRootStrip().timerCallback();
    EXPECT_TRUE (panel.getRootStrip().keyPressed (right));
    EXPECT_EQ (value (ParamIds::scaleRoot), 1.0f);

    const auto shape = value (ParamIds::lfoShape);
    EXPECT_TRUE (panel.getShapeSelector().keyPressed (right));
    // The shape steps up by one and is capped at 5, so the check holds from any starting shape.
    EXPECT_EQ (value (ParamIds::lfoShape), juce::jmin (5.0f, shape + 1.0f));

    EXPECT_TRUE (panel.getTabKeys().keyPressed (right));
    EXPECT_EQ (panel.getCurrentTab(), 1);
    // The second left arrow starts from tab 0 and stays there, yet keyPressed still reports the
    // key as used.
    EXPECT_TRUE (panel.getTabKeys().keyPressed (left));
    EXPECT_TRUE (panel.getTabKeys().keyPressed (left));
    EXPECT_EQ (panel.getCurrentTab(), 0) << "no tab before the first";
}

TEST_F (Keyboard, AFreshlyOpenedWindowTakesTheKeys)
{
    // Checked before the window is shown: the editor asks for keys on its own behalf.
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    if (! showWithKeyboardFocus())
        GTEST_SKIP() << "this display gives no keyboard focus";
    // Passing false means focus is on the editor itself, not on any child.
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the window itself, no control yet";

    // Ctrl-Z reaches the canvas without a click first.
    auto& canvas = editor->getCanvas();
    // A one-line geometry is set and then cleared, so the undo stack holds a clear that Ctrl-Z can
    // take back, from 0 lines to 1.
    auto oneLine = canvas.getGeometry();
    oneLine.numLines = 1;
    canvas.setGeometry (oneLine);
    editor->clearCanvas();
    ASSERT_EQ (canvas.getGeometry().numLines, 0);
    // Sent through the window peer as a real key press would arrive. commandModifier is Ctrl, or
    // Cmd on macOS.
    EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (canvas.getGeometry().numLines, 1);
}

TEST_F (Keyboard, ClosingTheHelpPutsTheFocusBackOnItsButton)
{
    if (! showWithKeyboardFocus())
        GTEST_SKIP() << "this display gives no keyboard focus";

    auto* help = button ("?");
    ASSERT_NE (help, nullptr);
    // Clicks through triggerClick, which JUCE posts asynchronously. The short message loop lets
    // the click run and the overlay open before Escape is sent.
    static_cast<juce::Button*> (help)->triggerClick();
    runMessageLoopFor (50);
    EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (help->hasKeyboardFocus (false)) << "Tab and Space go on from \"?\"";
}

TEST_F (Keyboard, UndoFromTheStripLeavesTheKeysWorking)
{
    if (! showWithKeyboardFocus())
        GTEST_SKIP() << "this display gives no keyboard focus";

    auto& canvas = editor->getCanvas();
    auto g = canvas.getGeometry();
    g.numLines = 2;
    // Two horizontal lines, at y 150 and y 250, with default properties, so both start at pitch 0.
    g.lines[0] = { 100.0f, 150.0f, 500.0f, 150.0f };
    g.lines[1] = { 100.0f, 250.0f, 500.0f, 250.0f };
    g.props[0] = g.props[1] = {};
    canvas.replaceGeometry (g);
    auto& pitch = editor->getLinePropertiesPanel().pitchSlider;
    auto* peer = editor->getPeer();
    const auto key = [peer] (int code, int modifiers = 0)
    { return peer->handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0)); };

    // Line 2 up a fifth, then line 1 up three semitones with the arrows.
    canvas.select (1);
    pitch.setValue (7.0, juce::sendNotificationSync);
    canvas.select (0);
    pitch.grabKeyboardFocus();
    // Three right arrows move the pitch from 0 to 3 semitones.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (key (juce::KeyPress::rightKey));
    ASSERT_EQ (canvas.getGeometry().props[0].pitchOffset, 3.0f);

    // Ctrl-Z takes back the arrows only: both lines stay, line 2 keeps its fifth.
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (canvas.getGeometry().numLines, 2);
    EXPECT_EQ (canvas.getGeometry().props[0].pitchOffset, 0.0f);
    EXPECT_EQ (canvas.getGeometry().props[1].pitchOffset, 7.0f);
    EXPECT_FALSE (pitch.isEnabled()) << "the undo cleared the selection";
    // After the undo the strip is disabled, and focus has to land on the canvas so that later keys
    // still go somewhere.
    EXPECT_TRUE (canvas.hasKeyboardFocus (false)) << "the focus left the greyed strip for the canvas";

    // And the keys still reach it: redo, then undo twice.
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (canvas.getGeometry().props[0].pitchOffset, 3.0f);
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier));
    EXPECT_TRUE (key ('z', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (canvas.getGeometry().numLines, 2);
    EXPECT_EQ (canvas.getGeometry().props[0].pitchOffset, 0.0f);
    EXPECT_EQ (canvas.getGeometry().props[1].pitchOffset, 0.0f);
    snapshot (*editor, "undo-from-the-strip");
}

} // namespace
} // namespace Vellarin::EditorTest
