// What the editor's controls do: the preset box and its menu, loading factory and user presets,
// the Save and Delete dialogs, Clear, the tools, Roll, the Shape menu's stamps and canvas designs,
// the dropper pins and the toast. Message thread only; every asynchronous completion holds a safe
// pointer and does nothing once the editor is gone.
#include "PluginEditor.h"

#include "../canvas/CanvasMath.h"
#include "../content/Generator.h"
#include "../content/Presets.h"
#include "../content/Shapes.h"
#include "engine/core/ParamIds.h"
#include "../library/UserPresets.h"
#include "../processor/PresetApplication.h"

namespace Vellarin
{

namespace
{
using SafeEditor = juce::Component::SafePointer<PluginEditor>;
} // namespace

void PluginEditor::rebuildPresetMenu()
{
    // One submenu per category keeps the menu a short list; the user's own presets come first.
    presetBox.clear (juce::dontSendNotification);
    auto& root = *presetBox.getRootMenu();
    const auto entries = UserPresets::list();
    if (! entries.empty())
    {
        juce::PopupMenu user;
        for (size_t k = 0; k < entries.size(); ++k)
            user.addItem (kUserPresetIdBase + (int) k, entries[k].name);
        root.addSubMenu (kUserPresetsMenu, user);
        root.addSeparator();
    }

    const auto& presets = Presets::all();
    for (size_t i = 0; i < presets.size();)
    {
        const auto category = presets[i].category;
        juce::PopupMenu sub;
        for (; i < presets.size() && presets[i].category == category; ++i)
            sub.addItem ((int) i + 1, presets[i].name);
        root.addSubMenu (category, sub);
    }
    presetBox.setTextWhenNothingSelected (kUntitled);
}

void PluginEditor::stepPreset (int delta)
{
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (*presetBox.getRootMenu(), true); it.next();)
        if (it.getItem().itemID > 0)
            ids.add (it.getItem().itemID);
    if (ids.isEmpty() || delta == 0)
        return;
    // Factory ids lie below the user ids, so ascending order is factory first, then user.
    ids.sort();
    const int at = ids.indexOf (presetBox.getSelectedId());
    const int n = ids.size();
    const int next = at < 0 ? (delta > 0 ? 0 : n - 1) : ((at + delta) % n + n) % n;
    presetBox.setSelectedId (ids[next], juce::sendNotificationSync);
}

bool PluginEditor::selectUserPresetAt (const juce::String& path)
{
    const auto entries = UserPresets::list();
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].file.getFullPathName() == path)
            return selectUserPresetNamed (entries[k].name);
    return false;
}

bool PluginEditor::selectUserPresetNamed (const juce::String& name)
{
    const auto entries = UserPresets::list();
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].name == name)
        {
            presetBox.setSelectedId (kUserPresetIdBase + (int) k, juce::dontSendNotification);
            selectedUserPresetPath = entries[k].file.getFullPathName();
            deleteButton.setEnabled (true);
            return true;
        }
    return false;
}

void PluginEditor::refreshDropperToggles()
{
    for (size_t i = 0; i < dropperPins.size(); ++i)
        if (dropperPins[i] != nullptr)
            dropperPins[i]->setToggleState (canvas.getGeometry().droppers[i].enabled, juce::dontSendNotification);
}

void PluginEditor::showToast (const juce::String& text)
{
    tameToast.show (text);
}

void PluginEditor::selectTool (CanvasComponent::Tool tool)
{
    canvas.setTool (tool);
    canvas.grabKeyboardFocus();
}

void PluginEditor::loadPresetFromBox()
{
    const int id = presetBox.getSelectedId();
    if (id == 0)
        return;
    tameAnimator.cancel();
    // The sound before the load, canvas, settings and name together: an undo brings it all back,
    // the lines drawn on it included.
    canvas.pushUndoWithState();
    ownReload = true;
    suppressModifiedTracking = true;

    if (id < kUserPresetIdBase)
    {
        const auto& presets = Presets::all();
        const int index = id - 1;
        if (index >= 0 && index < (int) presets.size())
        {
            vellarinProcessor.loadPreset (index);
            showToast (presets[(size_t) index].name + " - " + presets[(size_t) index].description);
        }
        selectedUserPresetPath.clear();
        deleteButton.setEnabled (false);
    }
    else
    {
        const auto entries = UserPresets::list();
        const int k = id - kUserPresetIdBase;
        if (k >= 0 && k < (int) entries.size())
        {
            selectedUserPresetPath = entries[(size_t) k].file.getFullPathName();
            UserPresets::load (vellarinProcessor, entries[(size_t) k]);
            deleteButton.setEnabled (true);
        }
    }

    if (geometryModified)
        setModified (false);
    endSuppressionLater();
}

juce::AlertWindow* PluginEditor::makeDialog (const juce::String& title, const juce::String& message)
{
    // A window of its own on the desktop, but drawn with the editor's look rather than the
    // framework's default one it would otherwise get.
    auto* dialog = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon);
    dialog->setLookAndFeel (&lookAndFeel);
    VellarinLookAndFeel::styleAlertWindow (*dialog);
    openDialog = dialog;
    return dialog;
}

void PluginEditor::takeKeysBackAfterDialog()
{
    // The closed dialog's window took the keyboard with it; without this Ctrl-Z did nothing
    // until a click on a control that takes the keys. Posted, so the dialog is gone first, and
    // skipped when the answer opened another dialog.
    juce::MessageManager::callAsync ([safe = SafeEditor (this)] {
        if (safe != nullptr && safe->getOpenDialog() == nullptr && safe->isShowing())
            safe->canvas.grabKeyboardFocus();
    });
}

juce::String PluginEditor::shownPresetName()
{
    return presetBox.getSelectedId() != 0 ? presetBox.getText() : juce::String();
}

void PluginEditor::promptSaveUserPreset()
{
    auto* dialog = makeDialog ("Save User Preset", "Name this preset:");
    dialog->addTextEditor ("name", shownPresetName());
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The buttons come first in the window's focus order, so without this the typed name went to
    // the Save button and Return saved nothing. The field is also where focus lands when the
    // dialog's window only becomes active later. The name shown is selected, so typing replaces it.
    if (auto* nameField = dialog->getTextEditor ("name"))
    {
        nameField->setExplicitFocusOrder (1);
        nameField->setSelectAllWhenFocused (true);
        using LAF = VellarinLookAndFeel;
        nameField->setColour (juce::TextEditor::backgroundColourId, LAF::kPanelHi);
        nameField->setColour (juce::TextEditor::highlightColourId, LAF::kAccent.withAlpha ((juce::uint8) 0x66));
        nameField->setColour (juce::TextEditor::focusedOutlineColourId, LAF::kAccent);
    }
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafeEditor (this), dialog] (int result) {
                                 if (safe == nullptr)
                                     return;
                                 safe->takeKeysBackAfterDialog();
                                 if (result != 1)
                                     return;
                                 safe->saveUserPreset (dialog->getTextEditorContents ("name"), false);
                             }),
                             true);
    if (auto* nameField = dialog->getTextEditor ("name"))
        if (nameField->isShowing())
            nameField->grabKeyboardFocus();
}

bool PluginEditor::saveUserPreset (const juce::String& typedName, bool replaceConfirmed)
{
    const auto name = typedName.trim();
    if (name.isEmpty())
        return false;

    // Different names can land in the same file ("Kick/Snare" and "Kick_Snare"): ask first.
    const auto target = UserPresets::presetFile (name);
    if (! replaceConfirmed && target.existsAsFile())
    {
        auto* dialog = makeDialog ("Replace User Preset", "A preset saved as \"" + target.getFileNameWithoutExtension()
                                                              + "\" already exists. Replace it?");
        dialog->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafeEditor (this), name] (int result) {
                                     if (safe != nullptr)
                                         safe->takeKeysBackAfterDialog();
                                     if (safe != nullptr && result == 1)
                                         safe->saveUserPreset (name, true);
                                 }),
                                 true);
        return false;
    }

    const auto geometry = vellarinProcessor.getPhysicsHost().getGeometrySnapshot();
    if (! UserPresets::save (name, vellarinProcessor.getAPVTS(), geometry))
    {
        showToast ("Save failed - check disk space or permissions");
        return false;
    }

    rebuildPresetMenu();
    // The list is keyed by file name, which is the sanitised name. The processor names it too, so
    // the project and an undo step remember what was saved, not the preset it started from.
    if (selectUserPresetNamed (UserPresets::sanitiseName (name)))
        vellarinProcessor.setLastPresetName (UserPresets::sanitiseName (name));
    // What is on screen is now exactly the selected preset.
    if (geometryModified)
        setModified (false);
    showToast ("Saved: " + name);
    return true;
}

void PluginEditor::deleteSelectedUserPreset()
{
    const juce::File file (selectedUserPresetPath);
    if (selectedUserPresetPath.isEmpty() || ! file.existsAsFile())
        return;
    auto* dialog = makeDialog ("Delete User Preset", "Delete \"" + file.getFileNameWithoutExtension() + "\"?");
    // Deleting cannot be undone, so no key does it: only a click on "Delete". Esc cancels.
    dialog->addButton ("Delete", 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Delete")
            button->setWantsKeyboardFocus (false);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe = SafeEditor (this)] (int result) {
                                 if (safe != nullptr)
                                     safe->takeKeysBackAfterDialog();
                                 if (safe != nullptr && result == 1)
                                     safe->deleteSelectedUserPresetConfirmed();
                             }),
                             true);
}

void PluginEditor::deleteSelectedUserPresetConfirmed()
{
    const juce::File file (selectedUserPresetPath);
    if (selectedUserPresetPath.isEmpty() || ! file.existsAsFile())
        return;
    file.deleteFile();
    selectedUserPresetPath.clear();
    deleteButton.setEnabled (false);
    rebuildPresetMenu();
    setModified (geometryModified);
}

void PluginEditor::clearCanvas()
{
    canvas.pushUndo();
    auto cleared = canvas.getGeometry();
    cleared.numLines = 0;
    canvas.setGeometry (cleared);
    canvas.select (-1, canvas.getSelectedGroup());
}

void PluginEditor::roll()
{
    tameAnimator.cancel();
    // The tooltip promises Cmd-Z: keep what the canvas held, and the tone and age Roll moves.
    canvas.pushUndoWithState();

    auto& physics = vellarinProcessor.getPhysicsHost();
    const auto current = physics.getGeometrySnapshot();
    const auto rolled = Generator::roll (current, rollRandom, lastRollTemplate, physics.getBallRadius());
    physics.publishGeometry (rolled.geometry);
    lastRollTemplate = rolled.templateIndex;
    ownReload = true;
    vellarinProcessor.callOnGeometryReloaded();

    const auto& hint = rolled.characterHint;
    std::vector<TameAnimator::Item> glides;
    auto& tree = vellarinProcessor.getAPVTS();
    const std::pair<const char*, float> targets[] = { { ParamIds::tone, hint.tone }, { ParamIds::age, hint.age } };
    for (const auto& [id, target] : targets)
        if (auto* value = tree.getRawParameterValue (id); value != nullptr && target >= 0.0f)
            if (std::abs (value->load() - target) > 0.005f)
                glides.push_back ({ id, { value->load(), target } });
    if (! glides.empty())
        tameAnimator.start (tree, glides);

    auto message = "Rolled: " + rolled.name;
    if (rolled.followupHint.isNotEmpty())
        message += "  -  " + rolled.followupHint;
    showToast (message);

    presetBox.setSelectedId (0, juce::dontSendNotification);
    selectedUserPresetPath.clear();
    deleteButton.setEnabled (false);
    vellarinProcessor.setLastPresetName ({});
    setModified (false);
}

void PluginEditor::showShapeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Stamps (add to canvas)");
    const auto& shapes = Shapes::all();
    for (size_t s = 0; s < shapes.size(); ++s)
        menu.addItem ((int) s + 1, shapes[s].name, true, false);
    menu.addSeparator();
    menu.addSectionHeader ("Canvas Designs (replace canvas)");
    const auto& designs = Shapes::canvasDesigns();
    for (size_t d = 0; d < designs.size(); ++d)
        menu.addItem (kDesignIdBase + (int) d, designs[d].name, true);
    // Drawn as the preset menu is (a combo box hands its menu its own look; this one must be told).
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&shapeButton), [safe = SafeEditor (this)] (int id) {
        if (safe != nullptr)
            safe->applyShapeMenuResult (id);
    });
}

void PluginEditor::applyShapeMenuResult (int id)
{
    if (id <= 0)
        return;

    if (id < kDesignIdBase)
    {
        const auto& shapes = Shapes::all();
        if (id > (int) shapes.size() || shapes[(size_t) id - 1].lines.empty())
            return;
        canvas.pushUndo();
        const int group = canvas.allocateGroupId();
        auto g = canvas.getGeometry();
        int first = -1;
        for (const auto& line : shapes[(size_t) id - 1].lines)
        {
            const Line moved { line.x1 + g.canvasWidth / 2.0f, line.y1 + g.canvasHeight / 2.0f,
                               line.x2 + g.canvasWidth / 2.0f, line.y2 + g.canvasHeight / 2.0f };
            const int added = CanvasMath::appendLine (g, moved, LineProps {}, group);
            if (first < 0)
                first = added;
        }
        canvas.setGeometry (g);
        // A full canvas takes no line, and the selection stays as it was.
        if (first >= 0)
            canvas.select (first, group);
        else
            canvas.select (canvas.getSelectedLine(), canvas.getSelectedGroup());
        return;
    }

    const auto& designs = Shapes::canvasDesigns();
    const int d = id - kDesignIdBase;
    if (d >= (int) designs.size())
        return;
    const auto& design = designs[(size_t) d];

    // One step for the design's settings and its canvas, taken before either changes.
    canvas.pushUndoWithState();
    applyDesignSettings (vellarinProcessor.getAPVTS(), design.settings);
    if (! design.lines.empty())
    {
        const int group = canvas.allocateGroupId();
        canvas.replaceWithDesign (Shapes::designGeometry (design, canvas.getGeometry(),
                                                          vellarinProcessor.getPhysicsHost().getBallRadius(), group));
    }
    presetBox.setSelectedId (0, juce::dontSendNotification);
    vellarinProcessor.setLastPresetName ({});
    setModified (false);
    showToast (design.name + " - " + design.description);
}

void PluginEditor::setDropperEnabled (int dropper, bool enabled)
{
    if (dropper < 0 || dropper >= Geometry::kNumDroppers)
        return;
    auto g = canvas.getGeometry();
    g.droppers[(size_t) dropper].enabled = enabled;
    canvas.setGeometry (g);
}

} // namespace Vellarin

namespace Vellarin
{

juce::ValueTree PluginEditor::captureUndoState()
{
    juce::ValueTree state ("UndoState");
    state.setProperty ("presetName", vellarinProcessor.getLastPresetName(), nullptr);
    state.setProperty ("userPresetPath", selectedUserPresetPath, nullptr);
    state.setProperty ("modified", geometryModified, nullptr);
    juce::ValueTree params ("Params");
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            params.setProperty (withId->paramID, p->getValue(), nullptr);
    state.appendChild (params, nullptr);
    return state;
}

void PluginEditor::restoreUndoState (const juce::ValueTree& state)
{
    tameAnimator.cancel();
    suppressModifiedTracking = true;

    const auto params = state.getChildWithName ("Params");
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (const auto* value = params.getPropertyPointer (withId->paramID); value != nullptr)
                if (const auto v = (float) *value; p->getValue() != v)
                {
                    p->beginChangeGesture();
                    p->setValueNotifyingHost (v);
                    p->endChangeGesture();
                }

    // The box names the sound that came back.
    const auto name = state["presetName"].toString();
    const auto userPath = state["userPresetPath"].toString();
    const bool user = userPath.isNotEmpty();
    vellarinProcessor.setLastPresetName (name);
    selectedUserPresetPath.clear();
    deleteButton.setEnabled (false);
    if (! (user && selectUserPresetAt (userPath)))
    {
        int id = 0;
        const auto& presets = Presets::all();
        for (size_t i = 0; i < presets.size() && ! user && name.isNotEmpty(); ++i)
            if (presets[i].name == name)
                id = (int) i + 1;
        presetBox.setSelectedId (id, juce::dontSendNotification);
    }
    setModified ((bool) state["modified"]);
    endSuppressionLater();
}

} // namespace Vellarin
