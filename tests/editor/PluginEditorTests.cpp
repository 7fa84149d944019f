// The plug-in window: the first-run flow, the layout at its default size and both limits, the
// "* modified" indicator under changes from other threads and preset loads, geometry reloads,
// and teardown while messages and automation are still in flight.
#include "EditorTestSupport.h"
#include "editor/HelpOverlay.h"
#include "editor/PluginEditor.h"
#include "editor/WelcomeFlag.h"
#include "panel/ChoiceStrip.h"
#include "content/Presets.h"
#include "library/UserPresets.h"
#include "engine/core/ParamIds.h"
#include "processor/ParameterLayout.h"

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace Vellarin::EditorTest
{
namespace
{

// Tests add one to this index to get the preset box's item ID, because a JUCE ComboBox reserves ID
// 0 for "nothing selected".
int presetIndex (const juce::String& name) { return Presets::indexOf (name); }

// Each test starts as a first run with no saved user presets. Tests that should not show the help
// call markWelcomeShown() before open(). TearDown then destroys whatever editor is left.
class PluginEditorTest : public EditorFixture
{
protected:
    PrivateHome home; // first in the fixture: its folder is in place before anything reads it

    // Both deletions happen before any editor exists, so a flag or preset from an earlier test
    // cannot make the editor skip the first-run path or list an extra user preset.
    void SetUp() override
    {
        welcomeFlagFile().deleteRecursively();
        UserPresets::getPresetDir().deleteRecursively();
    }
    // The editor is destroyed before pending messages are delivered, so anything it queued, or
    // queued while closing, runs here and is not left for the next test.
    void TearDown() override
    {
        editor.reset();
        TestUtil::deliverPostedMessages();
    }

    // The processor is passed for both constructor arguments. Messages are delivered straight
    // after construction because first-run work arrives as a posted message (the teardown test
    // deliberately leaves one queued). After open() returns, tests can check the preset, toast and
    // help directly.
    PluginEditor& open()
    {
        editor = std::make_unique<PluginEditor> (processor(), processor());
        TestUtil::deliverPostedMessages();
        return *editor;
    }

    // The call runs on its own thread and is joined, so the change arrives off the message thread
    // like host automation and is fully set before the caller polls.
    void setParamFromAnotherThread (const char* id, float normalised)
    {
        auto* p = processor().getAPVTS().getParameter (id);
        std::thread ([p, normalised] { p->setValueNotifyingHost (normalised); }).join();
    }

    // Held by the fixture so TearDown can destroy it. open() replaces any previous editor,
    // destroying that one first.
    std::unique_ptr<PluginEditor> editor;
};

// SetUp removed the flag, so this is the very first open: the welcome preset, its toast and the
// help all appear and the flag file gets written.
TEST_F (PluginEditorTest, FirstEverOpenLoadsOctaveSparkleShowsItsToastAndTheHelp)
{
    ASSERT_FALSE (welcomeFlagFile().exists());
    auto& e = open();
    const int index = presetIndex ("Octave Sparkle");
    ASSERT_GE (index, 0);
    EXPECT_EQ (e.getPresetBox().getSelectedId(), index + 1);
    EXPECT_EQ (processor().getLastPresetName(), "Octave Sparkle");
    EXPECT_TRUE (e.getToast().isVisible());
    EXPECT_TRUE (e.getToast().getText().startsWith ("Octave Sparkle - "));
    EXPECT_TRUE (e.getHelpOverlay().isVisible());
    EXPECT_TRUE (welcomeFlagFile().existsAsFile());
    EXPECT_TRUE (processor().firstOpenHandled.load());
    EXPECT_FALSE (e.isShowingModified()) << "the preset's own parameter changes do not count";
    snapshot (e, "first-run");

    // Closing and reopening on the same instance applies nothing again.
    editor.reset();
    // The preset is loaded while no editor exists. Since firstOpenHandled is already set,
    // reopening must keep Staircase and show neither the toast nor the help.
    processor().loadPreset (presetIndex ("Staircase"));
    auto& again = open();
    EXPECT_EQ (processor().getLastPresetName(), "Staircase");
    EXPECT_FALSE (again.getHelpOverlay().isVisible());
    EXPECT_FALSE (again.getToast().isVisible());
    EXPECT_EQ (again.getPresetBox().getSelectedId(), presetIndex ("Staircase") + 1);
}

// With the flag present, only the help is suppressed. The first-run preset and its toast still
// arrive.
TEST_F (PluginEditorTest, WithTheFlagFileThePresetLoadsWithoutTheHelp)
{
    markWelcomeShown();
    auto& e = open();
    EXPECT_EQ (processor().getLastPresetName(), "Octave Sparkle");
    EXPECT_TRUE (e.getToast().isVisible());
    EXPECT_FALSE (e.getHelpOverlay().isVisible());
}

// A directory at the flag's path is not taken as the flag, and the editor leaves it in place
// instead of writing a file there.
TEST_F (PluginEditorTest, AFlagThatIsADirectoryCountsAsAbsent)
{
    welcomeFlagFile().createDirectory();
    auto& e = open();
    EXPECT_TRUE (e.getHelpOverlay().isVisible());
    EXPECT_TRUE (welcomeFlagFile().isDirectory()) << "nothing is written over it";
}

// A getStateInformation/setStateInformation round trip sets stateRestored. The editor then applies
// no first-run preset or toast and selects the restored preset's entry.
TEST_F (PluginEditorTest, ARestoredStateIsLeftAlone)
{
    processor().loadPreset (presetIndex ("Staircase"));
    juce::MemoryBlock state;
    processor().getStateInformation (state);
    processor().setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (processor().stateRestored.load());

    auto& e = open();
    EXPECT_EQ (processor().getLastPresetName(), "Staircase");
    EXPECT_FALSE (e.getToast().isVisible());
    EXPECT_FALSE (e.getHelpOverlay().isVisible());
    EXPECT_EQ (e.getPresetBox().getSelectedId(), presetIndex ("Staircase") + 1);
}

// SetUp emptied the user preset folder, so "Mine" is the only user preset and its box ID is
// exactly kUserPresetIdBase. Delete is enabled because a user preset is selected.
TEST_F (PluginEditorTest, ARestoredUserPresetNameSelectsItsEntry)
{
    ASSERT_TRUE (UserPresets::save ("Mine", processor().getAPVTS(), processor().getEngine().getGeometrySnapshot()));
    // Setting the flag directly makes the editor take the restored-state path without a state
    // round trip.
    processor().stateRestored = true;
    processor().setLastPresetName ("Mine");
    auto& e = open();
    EXPECT_EQ (e.getPresetBox().getSelectedId(), PluginEditor::kUserPresetIdBase);
    EXPECT_TRUE (e.getDeleteButton().isEnabled());
    EXPECT_EQ (e.getSelectedUserPresetPath(), UserPresets::presetFile ("Mine").getFullPathName());
}

// Expected bounds for one window size. canvas, freeze and toast are in editor coordinates. panel
// is compared after conversion into window coordinates, since the panel may be magnified.
// lineStrip is the expected height of the line properties panel.
struct LayoutCase
{
    const char* name;
    int width, height;
    juce::Rectangle<int> canvas, panel, freeze, toast;
    int lineStrip;
};

class PluginEditorLayout : public PluginEditorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (PluginEditorLayout, PlacesTheMainAreas)
{
    const auto& tc = GetParam();
    markWelcomeShown();
    auto& e = open();
    e.setSize (tc.width, tc.height);
    EXPECT_EQ (e.getCanvas().getBounds(), tc.canvas);
    // getLocalArea maps the panel's own bounds through any transform on it, so a scaled panel is
    // measured as it lands in the window.
    EXPECT_EQ (e.getLocalArea (&e.getParamsPanel(), e.getParamsPanel().getLocalBounds()), tc.panel);
    EXPECT_EQ (e.getFreezeButton().getBounds(), tc.freeze);
    EXPECT_EQ (e.getToast().getBounds(), tc.toast);
    EXPECT_LE (e.getToast().getBottom(), e.getCanvas().getBottom() - CanvasComponent::kPanStripHeight)
        << "a toast never covers the pan handles";
    // The preset box, arrows and modified label sit at fixed positions from the left, identical at
    // every width.
    EXPECT_EQ (e.getPresetBox().getBounds(), juce::Rectangle<int> (136, 5, 170, 24));
    EXPECT_EQ (e.getPresetArrow (-1).getBounds(), juce::Rectangle<int> (308, 5, 22, 24));
    EXPECT_EQ (e.getPresetArrow (1).getBounds(), juce::Rectangle<int> (330, 5, 22, 24));
    EXPECT_EQ (e.getModifiedLabel().getBounds(), juce::Rectangle<int> (356, 5, 64, 24));
    EXPECT_EQ (e.getLinePropertiesPanel().getBounds(), juce::Rectangle<int> (8, 72, tc.width - 16, tc.lineStrip));
    // The output meter sits in the toolbar's free slot, left of the host readout.
    EXPECT_EQ (e.getOutputMeter().getBounds(), juce::Rectangle<int> (tc.width - 10 - 80 - 6 - 96, 40, 96, 28));
    // The expression walks leftwards from the right edge. At width 1000 it gives x = 628, and at
    // 1500 x = 1128. (The meter above gives 1000 - 10 - 80 - 6 - 96 = 808.)
    EXPECT_EQ (e.getTameButton().getBounds(), juce::Rectangle<int> (tc.width - 10 - 22 - 16 - 66 - 16 - 54 - 5 - 54 - 16 - 54 - 5 - 54, 5, 54, 24));
}

// The panel stays anchored to the window's foot. Its top is 834 - 230 = 604 at the default size,
// 734 - 230 = 504 at the smallest, and 1034 - 280 = 754 at the largest. Shrinking the height by
// 100 takes all of it from the canvas (440 to 340) and moves everything below it up by 100. The
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P (
    Sizes, PluginEditorLayout,
    ::testing::Values (LayoutCase { "Default", 1000, 834, { 8, 126, 984, 440 }, { 0, 604, 1000, 230 }, { 440, 574, 120, 26 }, { 8, 480, 984, 60 }, 48 },
                       LayoutCase { "Smallest", 1000, 734, { 8, 126, 984, 340 }, { 0, 504, 1000, 230 }, { 440, 474, 120, 26 }, { 8, 380, 984, 60 }, 48 },
                       LayoutCase { "Largest", 1500, 1034, { 8, 134, 1484, 582 }, { 0, 754, 1500, 280 }, { 690, 724, 120, 26 }, { 8, 630, 1484, 60 }, 56 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The limits are the same sizes the Smallest and Largest layout cases use. The editor opens at the
// Default case's 1000 x 834.
TEST_F (PluginEditorTest, TheHostCannotSizeTheWindowBeyondItsLimits)
{
    auto& e = open();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1500);
    EXPECT_EQ (constrainer->getMinimumHeight(), 734);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1034);
    EXPECT_TRUE (e.isResizable());
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 834);
}

// pollParameterChanges is called by hand, so the test decides exactly when changes made on other
// threads are picked up.
TEST_F (PluginEditorTest, AChangeFromAnotherThreadMarksModifiedAndAPresetLoadClearsIt)
{
    markWelcomeShown();
    auto& e = open();
    ASSERT_FALSE (e.isShowingModified());

    setParamFromAnotherThread (ParamIds::tone, 0.9f);
    e.pollParameterChanges();
    EXPECT_TRUE (e.isShowingModified());
    EXPECT_TRUE (e.getModifiedLabel().isVisible());

    // A change queued just before a preset load is dropped with the load.
    setParamFromAnotherThread (ParamIds::age, 0.9f);
    // A synchronous notification makes the preset load happen inside this call, so the modified
    // flag is already clear on the next line.
    e.getPresetBox().setSelectedId (presetIndex ("Slapback") + 1, juce::sendNotificationSync);
    EXPECT_FALSE (e.isShowingModified());
    // The age change queued before the load is still pending here. Delivering messages and polling
    // must not bring the modified flag back.
    TestUtil::deliverPostedMessages();
    e.pollParameterChanges();
    EXPECT_FALSE (e.isShowingModified());
    EXPECT_FALSE (e.getModifiedLabel().isVisible());
    EXPECT_EQ (processor().getLastPresetName(), "Slapback");

    // After the load, changes count again.
    setParamFromAnotherThread (ParamIds::age, 0.1f);
    e.pollParameterChanges();
    EXPECT_TRUE (e.isShowingModified());
}

// The geometry is published at a 480 x 240 canvas and must be rescaled to the default canvas of
// 984 x 440, both on screen and in the engine.
TEST_F (PluginEditorTest, AReloadedGeometryLandsRescaledOnTheCanvas)
{
    markWelcomeShown();
    auto& e = open();
    Geometry g;
    g.canvasWidth = 480.0f;
    g.canvasHeight = 240.0f;
    g.numLines = 1;
    g.lines[0] = { 100.0f, 120.0f, 300.0f, 200.0f };
    g.droppers[2].enabled = true;
    processor().getPhysicsHost().publishGeometry (g);
    processor().callOnGeometryReloaded();
    TestUtil::deliverPostedMessages();

    const auto& c = e.getCanvas();
    ASSERT_EQ (c.getWidth(), 984);
    ASSERT_EQ (c.getHeight(), 440);
    const float r = processor().getPhysicsHost().getBallRadius();
    // m is the margin that the vertical rescale keeps fixed. It uses a 9 px radius when the host
    // reports none. With r = 9, m = 20, and y2 = (200 - 20) * 440 / 240 + 20 = 350, while x1 = 100
    // * 984 / 480 = 205.
    const float m = 2.0f * (r > 0.0f ? r : 9.0f) + 2.0f;
    EXPECT_EQ (c.getGeometry().canvasWidth, 984.0f);
    EXPECT_FLOAT_EQ (c.getGeometry().lines[0].x1, 100.0f * 984.0f / 480.0f);
    EXPECT_FLOAT_EQ (c.getGeometry().lines[0].y2, (200.0f - m) * 440.0f / 240.0f + m);
    EXPECT_EQ (processor().getPhysicsHost().getGeometrySnapshot(), c.getGeometry()) << "the engine has the rescaled copy";
    EXPECT_TRUE (e.getDropperPin (2).getToggleState());
    // Depth 0 means a reload is not recorded as an undoable edit.
    EXPECT_EQ (c.getUndoDepth(), 0);
}

TEST_F (PluginEditorTest, ClosingWithMessagesPendingAndAutomationRunningIsSafe)
{
    std::atomic<bool> running { true };
    auto* tone = processor().getAPVTS().getParameter (ParamIds::tone);
    // The automation thread keeps writing tone in steps of 0.01, wrapping to 0 after passing 0.9,
    // until running is cleared, so changes arrive throughout every editor's life and destruction.
    std::thread automation ([tone, &running] {
        float v = 0.0f;
        while (running.load())
        {
            tone->setValueNotifyingHost (v);
            v = v > 0.9f ? 0.0f : v + 0.01f;
        }
    });

    // No messages are delivered between construction and destruction, so each editor dies with its
    // first-run message still queued.
    for (int round = 0; round < 20; ++round)
    {
        auto e = std::make_unique<PluginEditor> (processor(), processor());
        // Leave a first-run message, a reload and a suppression reset in the queue.
        processor().callOnGeometryReloaded();
        // On even rounds the IDs chosen are 1, 3, 5, 2, 4 and so on (round % 5 runs 0, 2, 4, 1,
        // 3).
        if (round % 2 == 0)
            e->getPresetBox().setSelectedId (1 + round % 5, juce::sendNotificationSync);
        // Freeze is left held as the window is destroyed. After destruction and message delivery
        // the parameter must read 0.
        e->getFreezeButton().press (1000);
        e.reset();
        TestUtil::deliverPostedMessages();
        EXPECT_EQ (processor().getAPVTS().getRawParameterValue (ParamIds::freeze)->load(), 0.0f)
            << "a held Freeze is released with the window";
    }
    // The automation thread is stopped only after all rounds, so every teardown happened while it
    // was running.
    running = false;
    automation.join();
    TestUtil::deliverPostedMessages();
    EXPECT_FALSE (processor().hasOnGeometryReloaded()) << "the editor's reload callback is gone with it";
}

// The largest size is checked too, alongside the two named in the test.
TEST_F (PluginEditorTest, PanelAndHelpFitAtTheDefaultAndSmallestSizes)
{
    markWelcomeShown();
    auto& e = open();
    const struct
    {
        const char* name;
        int width, height;
    } sizes[] = { { "default", 1000, 834 }, { "smallest", 1000, 734 }, { "largest", 1500, 1034 } };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        e.setSize (size.width, size.height);
        // The toast from the preset load is hidden so the snapshots show the panel without it.
        e.getToast().setVisible (false);
        auto& panel = e.getParamsPanel();
        // Every visible child must lie wholly inside the panel. Hidden children are skipped.
        for (auto* child : panel.getChildren())
            if (child->isVisible())
            {
                EXPECT_TRUE (panel.getLocalBounds().contains (child->getBounds()))
                    << child->getName() << " " << child->getBounds().toString();
            }
        EXPECT_TRUE (panel.getQuantizeToggle().isVisible());
        EXPECT_TRUE (panel.getRootStrip().isVisible());
        EXPECT_TRUE (panel.getScaleStrip().isVisible());
        snapshot (e, size.name);

        e.getHelpOverlay().setVisible (true);
        e.getHelpOverlay().toFront (false); // as the "?" button shows it
        snapshot (e, juce::String (size.name) + "-help");
        e.getHelpOverlay().setVisible (false);
    }
}

TEST_F (PluginEditorTest, TheLargestWindowGivesThePanelAndTheLineStripMoreRoom)
{
    markWelcomeShown();
    auto& e = open();
    // Sizes as they land in the window, so a magnified panel counts as larger.
    const auto inWindow = [&e] (juce::Component& c) { return e.getLocalArea (&c, c.getLocalBounds()); };
    const auto measure = [&] (int w, int h) {
        e.setSize (w, h);
        auto& panel = e.getParamsPanel();
        // Finds the slider's first Label child and returns its height in window coordinates, or 0
        // when the slider has none.
        const auto box = [&] (juce::Slider& s) {
            for (auto* child : s.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return inWindow (*label).getHeight();
            return 0;
        };
        // The nine measurements follow the order of the names in what[] below.
        return std::array<int, 9> { inWindow (panel.findKnob ("WET")->slider).getHeight(),
                                    inWindow (panel.findKnob ("DAMPING")->slider).getHeight(),
                                    inWindow (panel.findKnob ("TIME")->slider).getHeight(),
                                    box (panel.findKnob ("WET")->slider),
                                    inWindow (panel.findKnob ("WET")->label).getHeight(),
                                    inWindow (panel.getEngineStrip()).getHeight(),
                                    inWindow (panel.getGravitySyncToggle()).getHeight(),
                                    e.getLinePropertiesPanel().pitchSlider.getWidth(),
                                    e.getLinePropertiesPanel().getHeight() };
    };
    const auto usual = measure (1000, 834);
    // Arrays are compared whole, so at 734 high every one of the nine sizes must match 834 high.
    EXPECT_EQ (measure (1000, 734), usual) << "the smallest window keeps the usual panel and strip";
    const auto largest = measure (1500, 1034);
    const char* const what[] = { "top knobs",        "lower knobs", "TIME",        "value boxes", "knob names",
                                 "DELAY / TRIGGER", "SYNC",        "pitch slider width", "strip height" };
    // Each of the nine must grow strictly at 1500 x 1034. An equal size fails.
    for (size_t i = 0; i < usual.size(); ++i)
        EXPECT_GT (largest[i], usual[i]) << what[i];
    // The magnified panel still spans the window and ends at its foot.
    EXPECT_EQ (inWindow (e.getParamsPanel()), juce::Rectangle<int> (0, 754, 1500, 280));
    snapshot (e, "largest");
}

TEST_F (PluginEditorTest, PicturesOfTheEditedViewsAtTheDefaultAndSmallestSizes)
{
    markWelcomeShown();
    auto& e = open();
    auto& tree = processor().getAPVTS();
    // Pan zones are switched on so the pan handles are drawn in the snapshots.
    tree.getParameter (ParamIds::panZones)->setValueNotifyingHost (1.0f);
    for (const auto* id : { ParamIds::panZoneL, ParamIds::panZoneR })
        tree.getParameter (id)->setValueNotifyingHost (1.0f); // both zones to the centre
    auto& canvas = e.getCanvas();
    // The lines come from the preset applied when the editor opened.
    ASSERT_GT (canvas.getGeometry().numLines, 0);

    for (const auto& size : { std::make_pair (1000, 834), std::make_pair (1000, 734) })
    {
        SCOPED_TRACE (size.second);
        e.setSize (size.first, size.second);
        canvas.select (0);
        e.showToast ("A toast over the canvas");
        // The toast's timer is stepped once by hand before its position is checked and the picture
        // is taken.
        e.getToast().timerCallback();
        EXPECT_LE (e.getToast().getBottom(), canvas.getBottom() - CanvasComponent::kPanStripHeight);
        EXPECT_FALSE (canvas.panHandleBox (0).intersects (canvas.panHandleBox (1)));
        snapshot (e, juce::String (size.second) + "-line-selected-pan-toast");

        canvas.setTool (CanvasComponent::Erase);
        const auto& l = canvas.getGeometry().lines[0];
        canvas.mouseMove (mouseEventAt (canvas, { (l.x1 + l.x2) / 2.0f, (l.y1 + l.y2) / 2.0f }, juce::ModifierKeys()));
        EXPECT_EQ (canvas.getEraseHoverLine(), 0);
        e.getToast().setVisible (false);
        snapshot (e, juce::String (size.second) + "-erase-hover");
        // Draw is restored so the next size starts from the same tool.
        canvas.setTool (CanvasComponent::Draw);
    }
}

// Each parameter in the table must have either a control or an entry in kParametersWithoutControl,
// never both and never neither.
TEST_F (PluginEditorTest, EveryParameterHasAControlOrAStatedReasonWhyNot)
{
    markWelcomeShown();
    auto& e = open();
    const auto controlled = e.getControlledParameterIDs();
    juce::StringArray without;
    for (const auto* id : PluginEditor::kParametersWithoutControl)
        without.add (id);

    for (const auto& spec : parameterTable())
    {
        SCOPED_TRACE (spec.id);
        const bool hasControl = controlled.contains (spec.id);
        EXPECT_NE (hasControl, without.contains (spec.id)) << "exactly one of: a control, a reason";
    }
    for (const auto* id : { ParamIds::scaleEnabled, ParamIds::scaleRoot, ParamIds::scaleType })
        EXPECT_TRUE (controlled.contains (id)) << id;
    // The sizes must add up to kNumParameters. This fails if either list holds an ID outside the
    // table or lists one twice.
    EXPECT_EQ (controlled.size() + without.size(), kNumParameters) << controlled.joinIntoString (", ");
}

TEST_F (PluginEditorTest, OneNamePerThingInTheControlsAndTheHelp)
{
    markWelcomeShown();
    auto& e = open();

    // Every button, shown or on a hidden tab, by the text it shows.
    std::map<juce::String, int> names;
    // Walks the whole component tree, including hidden children, and counts every button by its
    // non-empty text.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getButtonText().isNotEmpty())
            ++names[b->getButtonText()];
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (e);
    for (const auto& [name, count] : names)
        EXPECT_EQ (count, 1) << "\"" << name << "\" names more than one control";

    // The help calls each control by the name it shows.
    for (int k = 0; k < HelpOverlay::kNumReferenceItems; ++k)
    {
        // A help item's key is its text before the first ':'.
        const auto key = HelpOverlay::referenceItem (k).upToFirstOccurrenceOf (":", false, false);
        if (key == "Tools" || key == "Presets" || key == "Line properties")
            continue; // groups, not controls
        EXPECT_TRUE (names.count (key) == 1) << "the help's \"" << key << "\" is no control's name";
    }
    // Item 0 is treated as the tools entry, and every tool's name must appear in it.
    const auto tools = HelpOverlay::referenceItem (0);
    for (const auto tool : { CanvasComponent::Draw, CanvasComponent::Select, CanvasComponent::Erase })
    {
        // A tooltip's name is cut at the first ':' and then at the first space. For example,
        // "Erase lines: ..." would give "Erase".
        const auto name = e.getToolButton (tool).getTooltip().upToFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (tools.contains (name)) << "the help names the tools differently from " << name;
    }
}

TEST_F (PluginEditorTest, PicturesOfTheWholeWindow)
{
    markWelcomeShown();
    auto& p = processor();
    // Prepared at 48 kHz so processBlock can run the engine for the pictures.
    p.prepareToPlay (48000.0, 512);
    auto& e = open();

    juce::MidiBuffer midi;
    const auto run = [&] (int frames) {
        for (int frame = 0; frame < frames; ++frame)
        {
            // Every 15th frame is a seeded noise block at level 0.5. The other frames are silent
            // two-channel buffers of 800 samples.
            auto buffer = frame % 15 == 0 ? TestUtil::noiseBlock (2, 800, 0.5f, frame) : juce::AudioBuffer<float> (2, 800);
            // Clearing 500 samples from sample 300 keeps noise only in samples 0 to 299, giving a
            // short burst.
            if (frame % 15 == 0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.clear (ch, 300, 500);
            p.processBlock (buffer, midi);
            // The canvas timer is stepped after each block, so the view follows the engine without
            // waiting for real time.
            e.getCanvas().timerCallback();
        }
    };
    // 90 frames give six bursts, at frames 0, 15, 30, 45, 60 and 75.
    run (90);
    e.getToast().setVisible (false);
    snapshot (e, "octave-sparkle-in-flight");

    e.getPresetBox().setSelectedId (presetIndex ("Quarter Echo") + 1, juce::sendNotificationSync);
    TestUtil::deliverPostedMessages();
    auto* mode = p.getAPVTS().getParameter (ParamIds::engineMode);
    // The engine mode is set to its lowest normalised value. The snapshot name calls this trigger
    // mode.
    mode->setValueNotifyingHost (0.0f);
    auto* pan = p.getAPVTS().getParameter (ParamIds::panZones);
    pan->setValueNotifyingHost (1.0f);
    run (90);
    // One panel timer step lets the panel show the changed mode before the picture.
    e.getParamsPanel().timerCallback();
    snapshot (e, "trigger-mode-pan-zones");
    // Pairs with the prepareToPlay call at the start of the test.
    p.releaseResources();
}

} // namespace
} // namespace Vellarin::EditorTest
