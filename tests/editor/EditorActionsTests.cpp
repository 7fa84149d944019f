// What the window's controls do, called as a click would call them: the preset menu, user
// preset save and delete, Clear, Roll, stamps and canvas designs, dropper pins, the tools and
// the Freeze gesture. The user's home is a folder under the build tree.
#include "EditorTestSupport.h"
#include "content/Generator.h"
#include "content/Presets.h"
#include "content/Shapes.h"
#include "editor/PluginEditor.h"
#include "editor/WelcomeFlag.h"
#include "engine/core/ParamIds.h"
#include "library/UserPresets.h"

#include <functional>
#include <map>

namespace Vellarin::EditorTest
{
namespace
{

// Each test gets a real PluginEditor on the fixture's processor, with the user preset folder
// emptied before the editor exists and again after it is gone.
class EditorActions : public EditorFixture
{
protected:
    PrivateHome home; // first in the fixture: its folder is in place before anything reads it

    void SetUp() override
    {
        // Emptied before the editor is built, so its preset menu starts with no user presets left
        // by an earlier test.
        UserPresets::getPresetDir().deleteRecursively();
        markWelcomeShown();
        processor().firstOpenHandled = true; // open on the processor's own first preset
        editor = std::make_unique<PluginEditor> (processor(), processor());
        // Runs whatever the constructor posted before the test body starts.
        TestUtil::deliverPostedMessages();
    }
    void TearDown() override
    {
        // The editor goes first and its posted messages run before the folder is removed, so
        // nothing it queued on teardown acts after the fixture has cleaned up.
        editor.reset();
        TestUtil::deliverPostedMessages();
        UserPresets::getPresetDir().deleteRecursively();
    }

    // Raw value in the parameter's own units.
    float param (const char* id) { return processor().getAPVTS().getRawParameterValue (id)->load(); }
    CanvasComponent& canvas() { return editor->getCanvas(); }
    /** Puts exactly these lines on the canvas and sends them to the engine, as drawing would. */
    void drawLines (std::initializer_list<Line> lines)
    {
        // Starts from the canvas's current geometry, so size and droppers are kept; only numLines
        // is reset, and props and groupIds of earlier lines are left as they were.
        auto g = canvas().getGeometry();
        g.numLines = 0;
        for (const auto& line : lines)
            g.lines[(size_t) g.numLines++] = line;
        canvas().setGeometry (g);
    }

    std::unique_ptr<PluginEditor> editor;
};

// A flat copy of one menu item; subMenu points into the menu it came from and is valid only while
// that menu lives.
struct MenuEntry
{
    bool separator = false, header = false;
    juce::String text;
    int id = 0;
    const juce::PopupMenu* subMenu = nullptr;
};

// The iterator is built without recursion, so only the given level is listed and submenus show up
// as single entries with subMenu set.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.isSeparator, item.isSectionHeader, item.text, item.itemID, item.subMenu.get() });
    }
    return entries;
}

/** What the box reads: its item's text, or the placeholder it paints without one. */
juce::String shownIn (juce::ComboBox& box)
{
    // Id 0 means nothing is selected, in which case the box paints its placeholder text rather
    // than getText().
    return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
}

TEST_F (EditorActions, ThePresetMenuIsAShortListOfSubmenusWithTheUsersOwnFirst)
{
    // Saved in the order "b" then "A", so the menu checks below show the listing is sorted without
    // regard to case, not by save order.
    ASSERT_TRUE (UserPresets::save ("b mine", processor().getAPVTS(), canvas().getGeometry()));
    ASSERT_TRUE (UserPresets::save ("A mine", processor().getAPVTS(), canvas().getGeometry()));
    editor->rebuildPresetMenu();
    const auto root = entriesOf (*editor->getPresetBox().getRootMenu());

    ASSERT_GE (root.size(), 3u);
    EXPECT_EQ (root[0].text, "User Presets");
    ASSERT_NE (root[0].subMenu, nullptr);
    const auto user = entriesOf (*root[0].subMenu);
    ASSERT_EQ (user.size(), 2u);
    EXPECT_EQ (user[0].text, "A mine");
    EXPECT_EQ (user[0].id, PluginEditor::kUserPresetIdBase);
    EXPECT_EQ (user[1].text, "b mine");
    EXPECT_EQ (user[1].id, PluginEditor::kUserPresetIdBase + 1);
    EXPECT_TRUE (root[1].separator);

    // Then one submenu per category, in the factory order, holding that category's presets.
    const auto& presets = Presets::all();
    // r walks the root entries from 2, past the user submenu and the separator; i walks the
    // factory presets, and each category submenu must hold the next run of them, with factory id
    // equal to index plus one.
    size_t i = 0, r = 2;
    for (; i < presets.size(); ++r)
    {
        ASSERT_LT (r, root.size());
        EXPECT_EQ (root[r].text, presets[i].category);
        ASSERT_NE (root[r].subMenu, nullptr) << root[r].text;
        for (const auto& item : entriesOf (*root[r].subMenu))
        {
            ASSERT_LT (i, presets.size());
            EXPECT_EQ (item.text, presets[i].name);
            EXPECT_EQ (item.id, (int) i + 1);
            ++i;
        }
    }
    // When i reaches the end every factory preset has been seen, so r must equal the root size.
    EXPECT_EQ (r, root.size()) << "nothing after the last category";
    EXPECT_LE (root.size(), 12u) << "a list that fits on any screen";

    // The box still finds items inside the submenus.
    editor->getPresetBox().setSelectedId (PluginEditor::kUserPresetIdBase + 1, juce::dontSendNotification);
    EXPECT_EQ (editor->getPresetBox().getText(), "b mine");
    editor->getPresetBox().setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (shownIn (editor->getPresetBox()), "Untitled");
}

TEST_F (EditorActions, PresetArrowsStepThroughFactoryThenUserPresetsAndWrap)
{
    ASSERT_TRUE (UserPresets::save ("First Own", processor().getAPVTS(), canvas().getGeometry()));
    ASSERT_TRUE (UserPresets::save ("Second Own", processor().getAPVTS(), canvas().getGeometry()));
    editor->rebuildPresetMenu();
    auto& box = editor->getPresetBox();
    auto& next = editor->getPresetArrow (1);
    auto& previous = editor->getPresetArrow (-1);
    // Factory ids run from 1 to the number of factory presets, so last is the id of the final
    // factory preset.
    const int last = (int) Presets::all().size();

    // Starting on the second-to-last factory preset, the first step reaches the last one, then
    // runs into the user presets.
    box.setSelectedId (last - 1, juce::sendNotificationSync);
    const struct
    {
        juce::Button* arrow;
        int id;
        const char* name; // what the processor then says it holds
    } steps[] = {
        { &next, last, nullptr },
        { &next, PluginEditor::kUserPresetIdBase, "First Own" },
        { &next, PluginEditor::kUserPresetIdBase + 1, "Second Own" },
        { &next, 1, nullptr }, // wraps to the first factory preset
        { &previous, PluginEditor::kUserPresetIdBase + 1, "Second Own" },
        { &previous, PluginEditor::kUserPresetIdBase, "First Own" },
        { &previous, last, nullptr },
    };
    for (const auto& step : steps)
    {
        clickButton (*step.arrow);
        // The load behind an arrow may post messages, so they run before the box and the processor
        // are checked.
        TestUtil::deliverPostedMessages();
        SCOPED_TRACE (step.id);
        EXPECT_EQ (box.getSelectedId(), step.id);
        const auto expected = step.name != nullptr ? juce::String (step.name) : Presets::all()[(size_t) step.id - 1].name;
        EXPECT_EQ (processor().getLastPresetName(), expected);
        // Delete is enabled only while a user preset is selected.
        EXPECT_EQ (editor->getDeleteButton().isEnabled(), step.name != nullptr);
        EXPECT_FALSE (editor->isShowingModified());
    }

    // From "Untitled" (after Roll) the arrows start at either end.
    editor->roll();
    TestUtil::deliverPostedMessages();
    clickButton (next);
    EXPECT_EQ (box.getSelectedId(), 1);
    editor->roll();
    TestUtil::deliverPostedMessages();
    clickButton (previous);
    EXPECT_EQ (box.getSelectedId(), PluginEditor::kUserPresetIdBase + 1);
}

TEST_F (EditorActions, AfterRollOrADesignTheBoxSaysUntitledWithoutTheMark)
{
    const struct
    {
        const char* name;
        std::function<void (PluginEditor&)> act;
    } cases[] = {
        { "roll", [] (PluginEditor& e) { e.roll(); } },
        { "design", [] (PluginEditor& e) { e.applyShapeMenuResult (PluginEditor::kDesignIdBase); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Factory preset ids are the preset's index plus one.
        editor->getPresetBox().setSelectedId (Presets::indexOf ("Staircase") + 1, juce::sendNotificationSync);
        TestUtil::deliverPostedMessages();
        c.act (*editor);
        TestUtil::deliverPostedMessages();
        // Roll's tone glide and a design's settings change parameters afterwards.
        processor().getAPVTS().getParameter (ParamIds::feedback)->setValueNotifyingHost (0.31f);
        editor->pollParameterChanges();
        EXPECT_EQ (shownIn (editor->getPresetBox()), "Untitled");
        EXPECT_FALSE (editor->getModifiedLabel().isVisible());
        snapshot (*editor, c.name);
    }
}

TEST_F (EditorActions, TheModifiedMarkStaysOnAfterTameChangesTheSound)
{
    editor->getPresetBox().setSelectedId (Presets::indexOf ("Staircase") + 1, juce::sendNotificationSync);
    // Runs the message loop for a while, so timers as well as posted messages have a chance to
    // run.
    runMessageLoopFor (50);
    ASSERT_FALSE (editor->isShowingModified());
    ASSERT_GT (canvas().getGeometry().numLines, 0);
    // A line pitched beyond what Tame allows.
    auto steep = canvas().getGeometry();
    // An offset of 20 is outside what Tame keeps; the check below expects it pulled in to 12.
    steep.props[0].pitchOffset = 20.0f;
    canvas().setGeometry (steep);

    clickButton (editor->getTameButton());
    runMessageLoopFor (100); // whatever Tame posted has arrived
    EXPECT_EQ (canvas().getGeometry().props[0].pitchOffset, 12.0f);
    EXPECT_TRUE (editor->isShowingModified());
    EXPECT_TRUE (editor->getModifiedLabel().isVisible());
    // The box keeps the preset's name while the mark shows the sound differs from it.
    EXPECT_EQ (shownIn (editor->getPresetBox()), "Staircase");

    // And Ctrl-Z still brings the old pitch back.
    EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (canvas().getGeometry().props[0].pitchOffset, 20.0f);
}

TEST_F (EditorActions, SavingSelectsTheSavedEntryByItsFileName)
{
    editor->clearCanvas();
    ASSERT_TRUE (editor->isShowingModified());
    // The padded name with a slash shows the rules: the display and toast use the trimmed name
    // "Kick/Snare", while the file name and the processor's remembered name use "Kick_Snare".
    EXPECT_TRUE (editor->saveUserPreset ("  Kick/Snare  ", false));
    EXPECT_FALSE (editor->isShowingModified()) << "the screen now shows exactly the saved preset";
    const auto file = UserPresets::presetFile ("Kick/Snare");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileNameWithoutExtension(), "Kick_Snare");
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), PluginEditor::kUserPresetIdBase);
    EXPECT_EQ (editor->getSelectedUserPresetPath(), file.getFullPathName());
    EXPECT_TRUE (editor->getDeleteButton().isEnabled());
    EXPECT_EQ (editor->getToast().getText(), "Saved: Kick/Snare");
    EXPECT_EQ (processor().getLastPresetName(), "Kick_Snare") << "the project remembers what was saved";

    // Stepping on and back by undo brings the saved preset back into the box, Delete and all.
    editor->stepPreset (1);
    TestUtil::deliverPostedMessages();
    ASSERT_NE (editor->getPresetBox().getSelectedId(), PluginEditor::kUserPresetIdBase);
    EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), PluginEditor::kUserPresetIdBase);
    EXPECT_EQ (editor->getSelectedUserPresetPath(), file.getFullPathName());
    EXPECT_TRUE (editor->getDeleteButton().isEnabled());
    EXPECT_EQ (processor().getLastPresetName(), "Kick_Snare");

    // A name that is only spaces is rejected, with false as the result.
    EXPECT_FALSE (editor->saveUserPreset ("   ", false)) << "blank names are ignored";
}

TEST_F (EditorActions, SavingOverAnExistingFileAsksFirst)
{
    ASSERT_TRUE (editor->saveUserPreset ("Kick/Snare", false));
    const auto file = UserPresets::presetFile ("Kick/Snare");
    const auto before = file.loadFileAsString();
    // A changed setting makes any new save differ from the file, so an unchanged file proves
    // nothing was written.
    processor().getAPVTS().getParameter (ParamIds::tone)->setValueNotifyingHost (0.95f);

    // A different name with the same file name: nothing is written until the user agrees.
    EXPECT_FALSE (editor->saveUserPreset ("Kick_Snare", false));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0) << "a dialog asks";
    // Cancelling every modal stands in for the user pressing Cancel.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    TestUtil::deliverPostedMessages();
    EXPECT_EQ (file.loadFileAsString(), before) << "cancelling keeps the old file";

    // With true as the second argument the same name overwrites without asking.
    EXPECT_TRUE (editor->saveUserPreset ("Kick_Snare", true));
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"Kick_Snare\""));
}

TEST_F (EditorActions, AFailedSaveSaysSoAndChangesNothing)
{
    // A file where the preset folder should be: nothing can be written, not even by root.
    const auto dir = UserPresets::getPresetDir();
    dir.deleteRecursively();
    dir.getParentDirectory().createDirectory();
    ASSERT_TRUE (dir.replaceWithText ("in the way"));
    EXPECT_FALSE (editor->saveUserPreset ("Nope", false));
    EXPECT_EQ (editor->getToast().getText(), "Save failed - check disk space or permissions");
    EXPECT_EQ (editor->getSelectedUserPresetPath(), juce::String());
    EXPECT_FALSE (editor->getDeleteButton().isEnabled());
    // Removes the blocking file so the next test can create the folder.
    dir.deleteFile();
}

TEST_F (EditorActions, DeletingTheSelectedUserPresetLeavesThePlaceholder)
{
    ASSERT_TRUE (editor->saveUserPreset ("Gone Soon", false));
    const auto file = UserPresets::presetFile ("Gone Soon");
    editor->deleteSelectedUserPreset(); // asks
    EXPECT_TRUE (file.existsAsFile());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    TestUtil::deliverPostedMessages();
    EXPECT_TRUE (file.existsAsFile());

    // The confirmed call deletes without a dialog, which the plain call above only asks for.
    editor->deleteSelectedUserPresetConfirmed();
    EXPECT_FALSE (file.exists());
    // After deleting, the box shows its placeholder and Delete is disabled.
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 0);
    EXPECT_FALSE (editor->getDeleteButton().isEnabled());
}

/** The child button of a dialog with this text. */
juce::TextButton* dialogButton (juce::AlertWindow& dialog, const juce::String& text)
{
    // Searches only the dialog's direct children; returns nullptr when no button has that text.
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

TEST_F (EditorActions, TheSaveDialogOffersTheShownNameReturnSavesAndEscCancels)
{
    const struct
    {
        const char* name;
        int key;
        bool saves;
    } cases[] = { { "return", juce::KeyPress::returnKey, true }, { "escape", juce::KeyPress::escapeKey, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with an empty folder, so the escape case's check that "Stairs Mine" is
        // absent is not spoiled by the file the return case saved.
        UserPresets::getPresetDir().deleteRecursively();
        editor->rebuildPresetMenu();
        editor->getPresetBox().setSelectedId (Presets::indexOf ("Staircase") + 1, juce::sendNotificationSync);
        TestUtil::deliverPostedMessages();
        editor->promptSaveUserPreset();
        auto* dialog = editor->getOpenDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::NoIcon) << "no stock icon over the title";
        EXPECT_EQ (&dialog->getLookAndFeel(), &editor->getLookAndFeel());
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // The name field is filled with the preset the box shows.
        EXPECT_EQ (field->getText(), "Staircase");
        snapshot (*dialog, c.name);

        field->setText ("Stairs Mine");
        // The field lets the key through to the dialog, as the window system delivers it.
        EXPECT_FALSE (field->keyPressed (juce::KeyPress (c.key)));
        EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (c.key)));
        // The dialog's result arrives through the message loop, so the loop runs before its
        // effects are checked.
        runMessageLoopFor (50);
        EXPECT_EQ (editor->getOpenDialog(), nullptr) << "the dialog closed";
        EXPECT_EQ (UserPresets::presetFile ("Stairs Mine").existsAsFile(), c.saves);
        // Saving selects the new preset; escape leaves the box on Staircase.
        EXPECT_EQ (shownIn (editor->getPresetBox()), c.saves ? "Stairs Mine" : "Staircase");
    }

    // After Roll there is no name to offer.
    editor->roll();
    TestUtil::deliverPostedMessages();
    editor->promptSaveUserPreset();
    ASSERT_NE (editor->getOpenDialog(), nullptr);
    // After Roll the box shows no preset, so the field starts empty.
    EXPECT_EQ (editor->getOpenDialog()->getTextEditorContents ("name"), juce::String());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    TestUtil::deliverPostedMessages();
}

TEST_F (EditorActions, DeletingTakesAClickOnDeleteNotAKey)
{
    ASSERT_TRUE (editor->saveUserPreset ("Keep Me", false));
    const auto file = UserPresets::presetFile ("Keep Me");
    editor->deleteSelectedUserPreset();
    auto* dialog = editor->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::NoIcon);
    snapshot (*dialog);
    auto* deleteButton = dialogButton (*dialog, "Delete");
    ASSERT_NE (deleteButton, nullptr);
    // A button that never takes keyboard focus cannot be reached with Tab and pressed with Return.
    EXPECT_FALSE (deleteButton->getWantsKeyboardFocus()) << "Tab cannot bring Return to it";

    // Neither Return nor space sent to the dialog deletes the file or closes the dialog.
    for (const int key : { (int) juce::KeyPress::returnKey, (int) ' ' })
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (key));
    runMessageLoopFor (50);
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_EQ (editor->getOpenDialog(), dialog) << "still asking";

    // Only the click on Delete removes the file and closes the dialog.
    clickButton (*deleteButton);
    runMessageLoopFor (50);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (editor->getOpenDialog(), nullptr);
}

TEST_F (EditorActions, ClosingTheWindowWithADialogOpenIsSafe)
{
    editor->promptSaveUserPreset();
    // A SafePointer becomes null when its component is deleted, so the check after the editor is
    // gone reads no freed memory.
    juce::Component::SafePointer<juce::AlertWindow> dialog (editor->getOpenDialog());
    ASSERT_NE (dialog.getComponent(), nullptr);
    editor.reset();
    runMessageLoopFor (50);
    EXPECT_EQ (dialog.getComponent(), nullptr) << "dismissed and deleted with nothing to act on";
    // The dismissed dialog saved nothing.
    EXPECT_TRUE (UserPresets::list().empty());
}

TEST_F (EditorActions, LoadingAUserPresetFromTheBoxBringsBackItsCanvas)
{
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f } });
    ASSERT_TRUE (editor->saveUserPreset ("One Line", false));
    editor->clearCanvas();
    ASSERT_EQ (canvas().getGeometry().numLines, 0);

    // The box already holds the saved user preset's id; clearing it first makes the next selection
    // a change, which is what sends the notification that loads it.
    editor->getPresetBox().setSelectedId (0, juce::dontSendNotification);
    editor->getPresetBox().setSelectedId (PluginEditor::kUserPresetIdBase, juce::sendNotificationSync);
    TestUtil::deliverPostedMessages();
    ASSERT_EQ (canvas().getGeometry().numLines, 1);
    // The reloaded line ends at the x2 of 600 that was drawn.
    EXPECT_NEAR (canvas().getGeometry().lines[0].x2, 600.0f, 0.01f);
    EXPECT_EQ (processor().getLastPresetName(), "One Line");
    EXPECT_TRUE (editor->getDeleteButton().isEnabled());
    EXPECT_FALSE (editor->isShowingModified());
}

TEST_F (EditorActions, ClearAndRollCanBeUndone)
{
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f }, { 80.0f, 300.0f, 700.0f, 310.0f } });
    const auto drawn = canvas().getGeometry();

    editor->clearCanvas();
    EXPECT_EQ (canvas().getGeometry().numLines, 0);
    // Clear reaches the engine as well as the canvas.
    EXPECT_EQ (processor().getPhysicsHost().getGeometrySnapshot().numLines, 0);
    EXPECT_TRUE (editor->isShowingModified());
    EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (canvas().getGeometry(), drawn);

    editor->roll();
    TestUtil::deliverPostedMessages();
    EXPECT_GT (canvas().getGeometry().numLines, 0);
    // Roll puts down a different set of lines.
    EXPECT_NE (canvas().getGeometry().lines, drawn.lines);
    EXPECT_TRUE (editor->getToast().getText().startsWith ("Rolled: "));
    // After Roll the box shows no preset, the processor remembers no name, and no mark is shown.
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (processor().getLastPresetName(), juce::String());
    EXPECT_FALSE (editor->isShowingModified());

    // Roll's tooltip promises Cmd-Z.
    EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (canvas().getGeometry().numLines, 2);
    // Undoing Roll restores both drawn lines; the second is compared as well as the count.
    EXPECT_EQ (canvas().getGeometry().lines[1], drawn.lines[1]);
}

/** Every parameter's value, as the host sees it. */
std::vector<float> settingsOf (juce::AudioProcessor& p)
{
    // Normalised values in getParameters order, so two snapshots compare as plain vectors.
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

TEST_F (EditorActions, UndoBringsCanvasSettingsAndNameBackTogether)
{
    // Each action follows a line drawn on a named preset; undo must bring back that preset's
    // canvas with the line, its settings and its name (marked modified), and redo the action's.
    const auto staircase = Presets::indexOf ("Staircase") + 1;
    const struct
    {
        const char* name;
        std::function<void (PluginEditor&)> act;
        bool modifiedAfter; // the mark once the action is redone
    } cases[] = {
        { "the next preset", [] (PluginEditor& e) { e.stepPreset (1); }, false },
        { "a preset from the box", [] (PluginEditor& e) { e.getPresetBox().setSelectedId (3, juce::sendNotificationSync); }, false },
        { "Roll", [] (PluginEditor& e) { e.roll(); }, false },
        { "a canvas design", [] (PluginEditor& e) { e.applyShapeMenuResult (PluginEditor::kDesignIdBase); }, false },
        { "Clear All", [] (PluginEditor& e) { e.clearCanvas(); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->getPresetBox().setSelectedId (staircase, juce::sendNotificationSync);
        TestUtil::deliverPostedMessages();
        // The undo step is recorded before the line is added, as the pencil does, so the preset's
        // state is on the undo stack beneath the drawn line.
        canvas().pushUndo(); // drawing a line, as the pencil does
        auto drawn = canvas().getGeometry();
        drawn.lines[(size_t) drawn.numLines++] = { 40.0f, 330.0f, 640.0f, 335.0f };
        canvas().setGeometry (drawn);
        const auto before = settingsOf (processor());
        ASSERT_TRUE (editor->isShowingModified());

        c.act (*editor);
        TestUtil::deliverPostedMessages();
        const auto after = canvas().getGeometry();
        const auto afterSettings = settingsOf (processor());
        const auto afterName = shownIn (editor->getPresetBox());
        // The action must change the lines, otherwise the undo and redo checks below would pass
        // without anything happening.
        ASSERT_TRUE (after.numLines != drawn.numLines || after.lines != drawn.lines);

        EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        TestUtil::deliverPostedMessages();
        EXPECT_EQ (canvas().getGeometry().numLines, drawn.numLines);
        EXPECT_EQ (canvas().getGeometry().lines, drawn.lines) << "the drawn line is back";
        EXPECT_EQ (settingsOf (processor()), before) << "with its preset's settings";
        EXPECT_EQ (shownIn (editor->getPresetBox()), "Staircase");
        EXPECT_EQ (processor().getLastPresetName(), "Staircase");
        EXPECT_TRUE (editor->isShowingModified());

        // Command plus shift plus z is redo, which must restore the action's canvas, settings and
        // name.
        EXPECT_TRUE (canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier
                                                                   | juce::ModifierKeys::shiftModifier, 0)));
        TestUtil::deliverPostedMessages();
        EXPECT_EQ (canvas().getGeometry().numLines, after.numLines);
        EXPECT_EQ (canvas().getGeometry().lines, after.lines);
        EXPECT_EQ (settingsOf (processor()), afterSettings);
        EXPECT_EQ (shownIn (editor->getPresetBox()), afterName);
        // Only Clear All leaves the mark on after redo, as the cleared canvas matches no preset.
        EXPECT_EQ (editor->isShowingModified(), c.modifiedAfter);
    }
}

TEST_F (EditorActions, ASoundFromTheHostStartsAFreshHistory)
{
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f } });
    // Records the one-line canvas, giving an undo depth of 1.
    canvas().pushUndo();
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f }, { 80.0f, 300.0f, 700.0f, 310.0f } });
    ASSERT_EQ (canvas().getUndoDepth(), 1);

    // A program chosen by the host empties the undo history, so the following Ctrl-Z leaves the
    // program's canvas as it is.
    processor().setCurrentProgram (4);
    TestUtil::deliverPostedMessages();
    const auto program = canvas().getGeometry();
    EXPECT_EQ (canvas().getUndoDepth(), 0) << "no earlier canvas belongs with the host's program";
    canvas().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (canvas().getGeometry(), program);
}

TEST_F (EditorActions, TheShapeMenuWearsTheWindowsLook)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& desktop = juce::Desktop::getInstance();
    // The desktop count before opening is kept so the menu window can be told apart once the count
    // grows.
    const int before = desktop.getNumComponents();
    editor->showShapeMenu();
    runMessageLoopFor (50);
    juce::Component* menu = nullptr;
    // Any desktop component other than the editor is taken once the count has grown; the last such
    // component wins.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != editor.get() && desktop.getNumComponents() > before)
            menu = c;
    ASSERT_NE (menu, nullptr) << "the menu opened";
    EXPECT_EQ (&menu->getLookAndFeel(), &editor->getLookAndFeel());
    snapshot (*menu, "shape-menu");
    // Dismisses the menu so no menu window outlives the test.
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (50);
}

TEST_F (EditorActions, RollsToastNamesThePatternItPutOnTheCanvas)
{
    // Every pattern Roll makes on this canvas, by the name it goes by.
    std::map<juce::String, Generator::Rolled> byName;
    // A fixed seed and 400 rolls gather the patterns; emplace keeps the first roll of each name,
    // so the comparisons below hold only if a pattern of one name lays the same lines and droppers
    // each time on this canvas.
    juce::Random random (1);
    const auto radius = processor().getPhysicsHost().getBallRadius();
    for (int i = 0; i < 400; ++i)
    {
        auto rolled = Generator::roll (canvas().getGeometry(), random, -1, radius);
        byName.emplace (rolled.name, std::move (rolled));
    }

    for (int k = 0; k < 6; ++k)
    {
        editor->roll();
        TestUtil::deliverPostedMessages();
        const auto toast = editor->getToast().getText();
        // Takes the text between "Rolled: " and "  -  "; "Rolled: X  -  hint" gives "X".
        const auto name = toast.fromFirstOccurrenceOf ("Rolled: ", false, false).upToFirstOccurrenceOf ("  -  ", false, false);
        const auto found = byName.find (name);
        ASSERT_NE (found, byName.end()) << toast;
        const auto& made = found->second;
        EXPECT_EQ (toast, "Rolled: " + made.name + "  -  " + made.followupHint);
        const auto& shown = canvas().getGeometry();
        ASSERT_EQ (shown.numLines, made.geometry.numLines) << name;
        for (int i = 0; i < shown.numLines; ++i)
            EXPECT_EQ (shown.lines[(size_t) i], made.geometry.lines[(size_t) i]) << name << " line " << i;
        EXPECT_EQ (shown.droppers, made.geometry.droppers) << name;
    }
}

TEST_F (EditorActions, AStampGoesToTheCanvasCentreAsANewGroup)
{
    const auto& shapes = Shapes::all();
    auto grouped = canvas().getGeometry();
    // One line in group 7, so the stamp's new group must be above every id in use, which is 8.
    grouped.numLines = 1;
    grouped.groupIds[0] = 7;
    canvas().setGeometry (grouped);
    const int undo = canvas().getUndoDepth();

    // Stamp menu ids are the shape's index plus one, so 1 stamps shapes[0].
    editor->applyShapeMenuResult (1);
    const auto& g = canvas().getGeometry();
    const int added = (int) shapes[0].lines.size();
    ASSERT_EQ (g.numLines, 1 + added);
    EXPECT_EQ (g.groupIds[1], 8) << "beyond every group id in use";
    // The stamp is shifted by the canvas centre: a shape x of 10 on an 800-wide canvas lands at
    // 410.
    EXPECT_FLOAT_EQ (g.lines[1].x1, shapes[0].lines[0].x1 + g.canvasWidth / 2.0f);
    EXPECT_FLOAT_EQ (g.lines[1].y2, shapes[0].lines[0].y2 + g.canvasHeight / 2.0f);
    EXPECT_EQ (canvas().getSelectedLine(), 1);
    EXPECT_EQ (canvas().getSelectedGroup(), 8);
    EXPECT_EQ (canvas().getUndoDepth(), undo + 1);
    EXPECT_EQ (processor().getPhysicsHost().getGeometrySnapshot().numLines, 1 + added);
    // With 8 now in use, the next id handed out is 9.
    EXPECT_EQ (canvas().allocateGroupId(), 9);

    // A full canvas takes nothing but still records the attempt.
    auto full = canvas().getGeometry();
    // On a full canvas the stamp adds no lines, but an undo step is still recorded and the mark is
    // shown.
    full.numLines = Geometry::kMaxLines;
    canvas().setGeometry (full);
    editor->applyShapeMenuResult (1);
    EXPECT_EQ (canvas().getGeometry().numLines, Geometry::kMaxLines);
    EXPECT_EQ (canvas().getUndoDepth(), undo + 2);
    EXPECT_TRUE (editor->isShowingModified());

    // An id past the end of the shape list changes nothing, not even the undo depth.
    editor->applyShapeMenuResult ((int) shapes.size() + 1); // beyond the list: nothing
    EXPECT_EQ (canvas().getUndoDepth(), undo + 2);
}

TEST_F (EditorActions, ACanvasDesignReplacesTheCanvasScaledToItsSize)
{
    const auto& designs = Shapes::canvasDesigns();
    int d = 0;
    // Takes the first design that has lines, so the per-line checks below have something to
    // compare.
    while (d < (int) designs.size() && designs[(size_t) d].lines.empty())
        ++d;
    ASSERT_LT (d, (int) designs.size());
    const auto& design = designs[(size_t) d];

    editor->applyShapeMenuResult (PluginEditor::kDesignIdBase + d);
    const auto& g = canvas().getGeometry();
    // A design's lines are capped at the canvas's kMaxLines.
    ASSERT_EQ (g.numLines, juce::jmin ((int) design.lines.size(), Geometry::kMaxLines));
    // Design x coordinates are scaled by the canvas width over 480; on a 960-wide canvas a design
    // x of 48 lands at 96.
    const float sx = g.canvasWidth / 480.0f;
    EXPECT_NEAR (g.lines[0].x1, design.lines[0].x1 * sx, 1e-3f);
    EXPECT_EQ (canvas().getSelectedGroup(), -1);
    EXPECT_EQ (editor->getToast().getText(), design.name + " - " + design.description);
    EXPECT_EQ (editor->getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (processor().getLastPresetName(), juce::String());
    // A design replaces the canvas as one undo step; the fresh editor had none before.
    EXPECT_EQ (canvas().getUndoDepth(), 1);
}

TEST_F (EditorActions, DropperPinsReachTheCanvasAndFollowIt)
{
    // Switching a dropper on reaches the canvas and the engine, but adds no undo step and no
    // modified mark.
    editor->setDropperEnabled (3, true);
    EXPECT_TRUE (canvas().getGeometry().droppers[3].enabled);
    EXPECT_TRUE (processor().getPhysicsHost().getGeometrySnapshot().droppers[3].enabled);
    EXPECT_EQ (canvas().getUndoDepth(), 0);
    EXPECT_FALSE (editor->isShowingModified());

    // The pins follow droppers replaced from elsewhere (a design, a reload).
    auto replaced = canvas().getGeometry();
    replaced.droppers[0].enabled = false;
    // After replaceGeometry the pins show the new droppers: pin 0 turns off and pin 3 stays on.
    canvas().replaceGeometry (replaced);
    EXPECT_FALSE (editor->getDropperPin (0).getToggleState());
    EXPECT_TRUE (editor->getDropperPin (3).getToggleState());
}

/** A key as the window delivers it: to the focused control first, then up through its parents
    until one uses it. */
bool pressFrom (juce::Component& focused, const juce::KeyPress& key)
{
    // Stops at the first component that uses the key; false means no component on the path to the
    // top used it.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

const juce::KeyPress kUndo ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress kRedo ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress kDuplicate ('d', juce::ModifierKeys::commandModifier, 0);

TEST_F (EditorActions, UndoRedoAndDuplicateWorkWhereverTheFocusIs)
{
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f } });
    const auto drawn = canvas().getGeometry();

    // Roll, then Ctrl-Z with the focus still on the Roll button, through the window as a user
    // would (the real focus, when this display gives one), else straight up the parents.
    editor->roll();
    TestUtil::deliverPostedMessages();
    ASSERT_NE (canvas().getGeometry().lines, drawn.lines);
    const auto rolled = canvas().getGeometry();
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->getRollButton().grabKeyboardFocus();
    TestUtil::deliverPostedMessages();
    // When the display gives real focus, the key goes through the window's peer; otherwise it
    // climbs the parents from the Roll button, and both paths must reach the canvas's undo.
    if (editor->getRollButton().hasKeyboardFocus (false))
        EXPECT_TRUE (editor->getPeer()->handleKeyPress (kUndo));
    else
        EXPECT_TRUE (pressFrom (editor->getRollButton(), kUndo));
    EXPECT_EQ (canvas().getGeometry().lines, drawn.lines);
    editor->removeFromDesktop();

    // Redo from a knob of the panel, duplicate from the preset box.
    EXPECT_TRUE (pressFrom (editor->getParamsPanel().findKnob ("WET")->slider, kRedo));
    EXPECT_EQ (canvas().getGeometry().lines, rolled.lines);
    canvas().select (0);
    EXPECT_TRUE (pressFrom (editor->getPresetBox(), kDuplicate));
    EXPECT_EQ (canvas().getGeometry().numLines, rolled.numLines + 1);

    // Other keys are left to the host.
    EXPECT_FALSE (pressFrom (editor->getRollButton(), juce::KeyPress ('z')));
}

TEST_F (EditorActions, AnEditedValueBoxKeepsItsOwnKeys)
{
    drawLines ({ { 50.0f, 200.0f, 600.0f, 210.0f } });
    // Clearing after a draw gives the canvas exactly one undo step, which must survive the key
    // presses below.
    editor->clearCanvas();
    ASSERT_EQ (canvas().getUndoDepth(), 1);

    // The window on screen, so the box's text editor really holds the focus.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& wet = editor->getParamsPanel().findKnob ("WET")->slider;
    // The slider's value box edits through its Label's current TextEditor, found among the
    // slider's children.
    wet.showTextBox();
    juce::TextEditor* text = nullptr;
    for (auto* child : wet.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            text = box->getCurrentTextEditor();
    ASSERT_NE (text, nullptr);
    text->grabKeyboardFocus();
    TestUtil::deliverPostedMessages();
    // Headless displays cannot give focus, and without it the test would not show the box keeping
    // its keys.
    if (! text->hasKeyboardFocus (false))
        GTEST_SKIP() << "this display gives no keyboard focus";

    const auto shown = text->getText();
    // Typing then Ctrl-Z must undo the typing inside the box, leaving the canvas alone.
    text->insertTextAtCaret ("7");
    EXPECT_TRUE (pressFrom (*text, kUndo));
    EXPECT_EQ (text->getText(), shown) << "the box undid its own typing";
    pressFrom (*text, kUndo); // nothing left to undo in the box: still not the canvas's
    pressFrom (*text, kDuplicate);
    // Neither undo nor duplicate pressed in the box reached the canvas: its depth and its empty
    // geometry are unchanged.
    EXPECT_EQ (canvas().getUndoDepth(), 1) << "the canvas was not undone";
    EXPECT_EQ (canvas().getGeometry().numLines, 0);
    // hideTextBox with true drops the typed text.
    wet.hideTextBox (true);
    editor->removeFromDesktop();
}

TEST_F (EditorActions, UndoAndRedoBringTheDropperPinsAlong)
{
    const auto& designs = Shapes::canvasDesigns();
    int d = 0;
    // The design named Constellation is the one asserted below to enable all four droppers.
    while (d < (int) designs.size() && designs[(size_t) d].name != "Constellation")
        ++d;
    ASSERT_LT (d, (int) designs.size());
    editor->applyShapeMenuResult (PluginEditor::kDesignIdBase + d);

    const auto pinsShowCanvas = [this] {
        for (int i = 0; i < Geometry::kNumDroppers; ++i)
            if (editor->getDropperPin (i).getToggleState() != canvas().getGeometry().droppers[(size_t) i].enabled)
                return false;
        return true;
    };
    const auto enabledCount = [this] {
        int n = 0;
        for (const auto& dropper : canvas().getGeometry().droppers)
            n += dropper.enabled ? 1 : 0;
        return n;
    };
    ASSERT_EQ (enabledCount(), 4);
    ASSERT_TRUE (pinsShowCanvas());

    // Roll until the droppers change (most patterns use fewer than four).
    Geometry beforeRoll;
    // At most 20 rolls, and at least one; beforeRoll keeps the geometry just before the last roll,
    // which is what one undo must return to.
    for (int attempt = 0; attempt < 20 && (attempt == 0 || enabledCount() == 4); ++attempt)
    {
        beforeRoll = canvas().getGeometry();
        editor->roll();
        TestUtil::deliverPostedMessages();
    }
    ASSERT_LT (enabledCount(), 4);
    const auto afterRoll = canvas().getGeometry().droppers;
    EXPECT_TRUE (pinsShowCanvas());

    // Undo and redo must move the pins with the droppers in both directions.
    canvas().undo();
    EXPECT_EQ (canvas().getGeometry().droppers, beforeRoll.droppers);
    EXPECT_TRUE (pinsShowCanvas()) << "after undo";
    canvas().redo();
    EXPECT_EQ (canvas().getGeometry().droppers, afterRoll);
    EXPECT_TRUE (pinsShowCanvas()) << "after redo";

    // Back on the design, B's pin is lit, so a click switches B off (it used to light up instead).
    canvas().undo();
    ASSERT_TRUE (canvas().getGeometry().droppers[1].enabled);
    clickButton (editor->getDropperPin (1));
    EXPECT_FALSE (canvas().getGeometry().droppers[1].enabled);
    EXPECT_FALSE (processor().getPhysicsHost().getGeometrySnapshot().droppers[1].enabled);
}

// One press-and-release of Freeze and the freeze value expected after each step, at times given in
// milliseconds.
struct FreezeCase
{
    const char* name;
    juce::uint32 holdMs;
    float afterPress, afterRelease, afterNextPress;
};

class FreezeGesture : public EditorActions, public ::testing::WithParamInterface<FreezeCase>
{
};

TEST_P (FreezeGesture, TapLatchesAndHoldLasts)
{
    const auto& tc = GetParam();
    auto& freeze = editor->getFreezeButton();
    // The timestamps decide tap or hold: a hold of 249 ms or less latches freeze on after release
    // and the next press turns it off, while 250 ms or more is momentary, off at release and back
    // on at the next press.
    freeze.press (5000);
    EXPECT_EQ (param (ParamIds::freeze), tc.afterPress);
    freeze.release (5000 + tc.holdMs);
    EXPECT_EQ (param (ParamIds::freeze), tc.afterRelease);
    freeze.press (9000);
    EXPECT_EQ (param (ParamIds::freeze), tc.afterNextPress);
    // Ends released so no press is left pending after the test.
    freeze.release (9050);
}

// Each case's name becomes the test's name in the output.
INSTANTIATE_TEST_SUITE_P (Cases, FreezeGesture,
                          ::testing::Values (FreezeCase { "Tap", 100, 1.0f, 1.0f, 0.0f },
                                             FreezeCase { "LongestTap", 249, 1.0f, 1.0f, 0.0f },
                                             FreezeCase { "ShortestHold", 250, 1.0f, 0.0f, 1.0f },
                                             FreezeCase { "HoldOneSecond", 1000, 1.0f, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
} // namespace Vellarin::EditorTest

namespace Vellarin::EditorTest
{
namespace
{
TEST_F (EditorActions, DeleteLooksDisabledUntilAUserPresetIsChosen)
{
    const auto brightestText = [] (juce::Button& b) {
        const auto image = render (b);
        int brightest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Drawn on transparency: weigh the colour by its coverage.
                const auto c = image.getPixelAt (x, y);
                // Brightness is red plus green plus blue, scaled by alpha: opaque white scores
                // 765, white at alpha 128 scores 384.
                brightest = juce::jmax (brightest, (c.getRed() + c.getGreen() + c.getBlue()) * c.getAlpha() / 255);
            }
        return brightest;
    };
    auto& del = editor->getDeleteButton();
    ASSERT_FALSE (del.isEnabled());
    const int disabled = brightestText (del);
    ASSERT_TRUE (editor->saveUserPreset ("Chosen", false));
    ASSERT_TRUE (del.isEnabled());
    // Once a user preset is selected, the enabled text must be more than 100 brighter than the
    // disabled text.
    EXPECT_GT (brightestText (del), disabled + 100);
    snapshot (del, "enabled");
}
} // namespace
} // namespace Vellarin::EditorTest
