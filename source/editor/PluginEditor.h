// The plug-in's window: header (wordmark, preset box, Roll, Tame, Shape, Save, Delete, Clear,
// help), toolbar (dropper pins, dropper mode, wrap, pan, tools, duplicate, beat grid, output
// meter, host readout), the line properties strip, the canvas, Freeze, the parameter panel and
// the overlays (toast, help). PluginEditor.cpp builds, lays out and tears down the window;
// EditorActions.cpp holds what its controls do. Message thread, except parameterChanged, which
// may arrive on any thread and only raises a flag that the editor's timer reads.
#pragma once

#include "ChaosPulse.h"
#include "DropperPinButton.h"
#include "FocusRing.h"
#include "GestureButton.h"
#include "HelpOverlay.h"
#include "HostReadout.h"
#include "IconButton.h"
#include "OutputMeter.h"
#include "../ui/ParameterAttachments.h"
#include "TameAnimator.h"
#include "TameButtonLogic.h"
#include "TameToast.h"
#include "../ui/VellarinLookAndFeel.h"
#include "Wordmark.h"
#include "../canvas/CanvasComponent.h"
#include "../canvas/LinePropertiesPanel.h"
#include "../panel/ParamsPanel.h"
#include "engine/core/ParamIds.h"
#include "../processor/VellarinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace Vellarin
{

class PluginEditor : public juce::AudioProcessorEditor,
                     private juce::AudioProcessorValueTreeState::Listener,
                     private juce::Timer,
                     private juce::FocusChangeListener
{
public:
    using HelpOverlay = Vellarin::HelpOverlay;
    using DropperPinButton = Vellarin::DropperPinButton;
    using IconButton = Vellarin::IconButton;
    using HostReadout = Vellarin::HostReadout;
    using OutputMeter = Vellarin::OutputMeter;
    using Wordmark = Vellarin::Wordmark;
    using GestureButton = Vellarin::GestureButton;
    using TameAnimator = Vellarin::TameAnimator;
    using ChaosPulse = Vellarin::ChaosPulse;
    using TameToast = Vellarin::TameToast;

    static constexpr int kDefaultWidth = 1000, kDefaultHeight = 834;
    static constexpr int kMinWidth = 1000, kMaxWidth = 1500, kMinHeight = 734, kMaxHeight = 1034;
    static constexpr int kUserPresetIdBase = 10000;
    static constexpr int kDesignIdBase = 1000;
    static constexpr const char* kUntitled = "Untitled";
    static constexpr const char* kUserPresetsMenu = "User Presets";

    PluginEditor (juce::AudioProcessor&, VellarinProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    /** Undo, redo and duplicate from wherever the focus is, except a text box being edited: keys
        the focused control leaves unused travel up to here. */
    bool keyPressed (const juce::KeyPress&) override;
    /** keyPressed with the focused component given (tests give it; the window asks JUCE). Also:
        Tab shows the focus ring, and Space presses a focused button. */
    bool handleKey (const juce::KeyPress&, juce::Component* focused);
    /** Any click ends keyboard navigation and hides the focus ring. */
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    FocusRing& getFocusRing() noexcept { return focusRing; }
    /** What the focus ring follows when the focus moves: the control, while the keyboard is in use. */
    void focusMovedTo (juce::Component*);

    // Part of what the controls do (EditorActions.cpp); public so tests and the renderer can
    // drive them as a click would.
    void rebuildPresetMenu();
    void refreshDropperToggles();
    void loadPresetFromBox();
    /** Loads the preset delta places on in the box's order (factory presets, then user presets),
        wrapping at either end; from "Untitled" the first or the last. */
    void stepPreset (int delta);
    void promptSaveUserPreset();
    void deleteSelectedUserPreset();
    void clearCanvas();
    void roll();
    void showShapeMenu();
    void applyShapeMenuResult (int id);
    void setDropperEnabled (int dropper, bool enabled);
    void showToast (const juce::String& text);
    void loadDefaultFirstRunPreset (bool firstRun);

    /** Saves under the name and reports it; asks before replacing an existing file unless told
        it may (the dialog's answer). Returns whether a file was written. */
    bool saveUserPreset (const juce::String& typedName, bool replaceConfirmed);

    /** Deletes the selected user preset file without asking (the dialog's "Delete"). */
    void deleteSelectedUserPresetConfirmed();

    /** The Save, Replace or Delete dialog on screen, if any. */
    juce::AlertWindow* getOpenDialog() const noexcept { return openDialog.getComponent(); }

    /** Runs the parameter-change check the timer runs (tests call it to avoid waiting). */
    void pollParameterChanges();

    /** The IDs of the parameters some control of the window sets. */
    juce::StringArray getControlledParameterIDs();

    /** Parameters deliberately without a control: each dropper's own aim is the launch angle a
        user sets (launchAngle only offsets it, for presets and automation), and minVelocity only
        culls balls too slow to be heard. */
    static constexpr const char* kParametersWithoutControl[] = { ParamIds::launchAngle, ParamIds::minVelocity };

    bool isShowingModified() const noexcept { return geometryModified; }
    const juce::String& getSelectedUserPresetPath() const noexcept { return selectedUserPresetPath; }

    // Children, reachable for tests and the renderer.
    CanvasComponent& getCanvas() noexcept { return canvas; }
    LinePropertiesPanel& getLinePropertiesPanel() noexcept { return linePropertiesPanel; }
    ParamsPanel& getParamsPanel() noexcept { return paramsPanel; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    IconButton& getPresetArrow (int delta) noexcept { return delta < 0 ? previousPresetButton : nextPresetButton; }
    juce::Label& getModifiedLabel() noexcept { return modifiedLabel; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    GestureButton& getFreezeButton() noexcept { return freezeButton; }
    TameToast& getToast() noexcept { return tameToast; }
    HelpOverlay& getHelpOverlay() noexcept { return helpOverlay; }
    OutputMeter& getOutputMeter() noexcept { return outputMeter; }
    TameButtonLogic& getTameLogic() noexcept { return tameLogic; }
    juce::TextButton& getTameButton() noexcept { return tameButton; }
    juce::TextButton& getRollButton() noexcept { return rollButton; }
    DropperPinButton& getDropperPin (int i) noexcept { return *dropperPins[(size_t) i]; }
    IconButton& getToolButton (CanvasComponent::Tool tool) noexcept
    {
        return tool == CanvasComponent::Draw ? drawToolButton : tool == CanvasComponent::Select ? selectToolButton : eraseToolButton;
    }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    /** A window that has just opened takes the keyboard, so its keys work before any click. */
    void takeFocusOnceShown();

    void setModified (bool modified);
    /** A dialog without an icon, in the editor's look; the editor keeps track of it. */
    juce::AlertWindow* makeDialog (const juce::String& title, const juce::String& message);
    /** Once a dialog has closed, the canvas takes the keys, so undo and the other keys work. */
    void takeKeysBackAfterDialog();
    /** The name of the preset the box shows; empty for "Untitled". */
    juce::String shownPresetName();
    /** Selects the first user preset entry with this name (its file name) without notification,
        with its path and the Delete button; false when there is none. */
    bool selectUserPresetNamed (const juce::String& name);
    /** The same for the user preset stored in this file; false when it is no longer listed. */
    bool selectUserPresetAt (const juce::String& path);
    /** Suppression ends with a message posted now, so changes queued before it are dropped. */
    void endSuppressionLater();
    void geometryReloaded();
    /** The sound besides the canvas (settings, preset name, modified mark) for an undo step,
        and putting it back. */
    juce::ValueTree captureUndoState();
    void restoreUndoState (const juce::ValueTree&);
    /** Shows in the preset box a factory preset the host chose through its own preset menu. */
    void followHostProgram();
    void handleChaosPulse (bool active, float level);
    void runFirstOpen (bool firstRun);
    void selectTool (CanvasComponent::Tool);
    void setUpTameLogic();
    juce::Rectangle<int> tameGlowArea() const;

    VellarinLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 700 };
    VellarinProcessor& vellarinProcessor;
    Wordmark wordmark;
    HostReadout hostReadout { vellarinProcessor };
    OutputMeter outputMeter { vellarinProcessor };
    juce::Label modifiedLabel;
    bool geometryModified = false;
    bool ownReload = false; // the next geometry reload is one this window asked for
    std::atomic<bool> suppressModifiedTracking { false };
    std::atomic<bool> parameterChangePending { false };
    juce::ComboBox presetBox;
    IconButton previousPresetButton { IconButton::Glyph::previous, "Previous preset" };
    IconButton nextPresetButton { IconButton::Glyph::next, "Next preset" };
    juce::TextButton clearButton { "Clear All" };
    juce::TextButton saveButton { "Save..." };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton shapeButton { "Shape" };
    IconButton drawToolButton { IconButton::Glyph::draw, "Draw new lines (default)" };
    IconButton selectToolButton { IconButton::Glyph::select,
                                  "Select: pick and move existing lines or droppers without drawing new ones" };
    IconButton eraseToolButton { IconButton::Glyph::erase, "Erase: click any line to delete it" };
    IconButton duplicateButton { IconButton::Glyph::duplicate, "Duplicate the selected line or group" };
    IconButton beatGridButton { IconButton::Glyph::beatGrid,
                                "Beat grid: shows labeled timing lines (1/8, 1/4, ...) at the Y where a ball collides "
                                "on that beat, for the current Gravity + tempo. Drawn lines snap to a beat line so "
                                "echoes land on time. Toggle off for free draw." };
    juce::TextButton helpButton { "?" };
    juce::TextButton tameButton { "Tame" };
    juce::TextButton rollButton { "Roll" };
    GestureButton freezeButton { "FREEZE" };
    juce::Random rollRandom;
    int lastRollTemplate = -1;
    TameAnimator tameAnimator;
    ChaosPulse chaosPulse;
    TameToast tameToast;
    HelpOverlay helpOverlay;
    juce::String selectedUserPresetPath;
    // The host program the preset box last followed.
    int shownProgram = -1;
    juce::Label droppersLabel;
    std::array<std::unique_ptr<DropperPinButton>, 4> dropperPins;
    juce::Label modeLabel;
    juce::ComboBox modeBox;
    std::unique_ptr<PolledComboBoxAttachment> modeAttachment;
    juce::ToggleButton panToggle { "PAN" };
    std::unique_ptr<PolledButtonAttachment> panAttachment;
    juce::ToggleButton wrapToggle { "WRAP" };
    std::unique_ptr<PolledButtonAttachment> wrapAttachment;
    CanvasComponent canvas;
    LinePropertiesPanel linePropertiesPanel { canvas };
    juce::Component panelFrame;
    ParamsPanel paramsPanel;
    bool linePropsHintShown = false;
    juce::Component::SafePointer<juce::AlertWindow> openDialog;
    FocusRing focusRing;
    bool keyboardNavigating = false;
    // The Tame decision and its preset offer (the offer's state lives in here).
    TameButtonLogic tameLogic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace Vellarin
