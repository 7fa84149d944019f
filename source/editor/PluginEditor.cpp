/*
 * Builds the plugin window: a header row of preset and command buttons, a toolbar of dropper, mode
 * and tool controls with the output meter, then the line-properties strip, the canvas, the Freeze
 * strip and the parameter panel. Controls write to the processor's parameters or call into the
 * canvas, while canvas callbacks and the processor's geometry-reloaded callback flow back here to
 * refresh the box, toggles and panels. A "* modified" mark is driven by a flag that any parameter
 * change raises from any thread and a 30 ms timer polls; preset loads suppress that tracking until
 * a posted message ends it. Keyboard focus, Tab entry and a focus ring that only shows while
 * navigating with keys are handled here too, and resized() lays rows out by cutting fixed-width
 * slices from either end.
 */
#include "PluginEditor.h"

#include "../ui/DropperColours.h"
#include "KeyNames.h"
#include "WelcomeFlag.h"
#include "../content/Presets.h"
#include "engine/core/ParamIds.h"
#include "../library/UserPresets.h"

namespace Vellarin
{

namespace
{
// Header and toolbar rows are 34 high and controls 24 high, so a control centred in a full row has
// (34 - 24) / 2 = 5 pixels above it.
constexpr int kHeaderHeight = 34;
constexpr int kToolbarHeight = 34;
constexpr int kMeterWidth = 96;
constexpr int kControlHeight = 24;
constexpr int kPanelHeight = 230;
// The parameter panel grows by a quarter of the height beyond the default, but by no more than
// this.
constexpr int kPanelGrowth = 50;
constexpr int kLineStripHeight = 48;
// The line strip grows by a twenty-fifth of the extra height, capped at this.
constexpr int kLineStripGrowth = 8;
constexpr int kFreezeStrip = 34;
constexpr int kToastHeight = 60;
// Period of the editor timer, which only polls the parameter-changed flag.
constexpr int kEditorTimerMs = 30;

// Indexed by dropper number 0 to 3, in the same order as kLetters; the constructor reads both for
// i < 4.
const char* const kDropperTooltips[] = {
    "Enable dropper A. Droppers launch balls when notes come in; the MODE selector picks which dropper fires for "
    "each note. Drag the colored dot on canvas to move; drag the arrow to aim.",
    "Enable dropper B. Stack with A for stereo or chord-spread effects. Drag the dot on canvas to position; drag the "
    "arrow to aim.",
    "Enable dropper C. Add for richer ricochet patterns. Drag the dot on canvas to position; drag the arrow to aim.",
    "Enable dropper D. The fourth ball-launcher. Use with MODE = All for thick chord clusters. Drag the dot to "
    "position; drag the arrow to aim.",
};
const char* const kLetters[] = { "A", "B", "C", "D" };

// Captions are right-justified so they sit against the control placed to their right.
void styleSectionCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold).withExtraKerningFactor (0.15f));
    label.setColour (juce::Label::textColourId, VellarinLookAndFeel::kTextDim);
    label.setJustificationType (juce::Justification::centredRight);
}

/** Cuts slices off the left or right end of a row; a slice is never wider than what is left. */
class RowCutter
{
public:
    // A negative width is clamped to zero, so right never starts below left; with x = 10 and width
    // -5 every slice comes back empty at 10.
    RowCutter (int x, int width) : left (x), right (x + juce::jmax (0, width)) {}

    /** The next slice of n from the left: its x and width. */
    juce::Range<int> fromLeft (int n)
    {
        // Width is clamped to what remains: with left 0 and right 50, fromLeft (120) returns 0..50
        // and leaves the row empty, so later slices have length 0.
        const int w = juce::jmin (n, right - left);
        const juce::Range<int> slice (left, left + w);
        left += w;
        return slice;
    }
    // Mirrors fromLeft from the other end; both ends shrink the same span, so left and right
    // slices never overlap.
    juce::Range<int> fromRight (int n)
    {
        const int w = juce::jmin (n, right - left);
        const juce::Range<int> slice (right - w, right);
        right -= w;
        return slice;
    }

private:
    int left, right;
};

/** A control centred in its slice with its own size (integer halving). */
void placeIn (juce::Component& c, juce::Range<int> slice, int y, int width, int height)
{
    // When the slice is narrower than the control the offset goes negative and the control
    // overhangs both sides: a 50-wide slice at 0 with a 120-wide control gives x = -70 / 2 = -35.
    c.setBounds (slice.getStart() + (slice.getLength() - width) / 2, y, width, height);
}

// One entry of a cutRow list: how much of the row it takes, and what control, if any, is centred
// in that much.
struct Slice
{
    int size;
    juce::Component* control; // null for a gap
    int controlWidth;
};

/** Cuts the slices in order from one end of the row, centring each control (24 high) in its own. */
void cutRow (RowCutter& row, bool fromLeft, int y, std::initializer_list<Slice> slices)
{
    // Slices are cut in list order from the chosen end, so a right-hand list reads from the
    // window's edge inward, right to left on screen.
    for (const auto& s : slices)
    {
        const auto range = fromLeft ? row.fromLeft (s.size) : row.fromRight (s.size);
        // A gap slice only uses up its width.
        if (s.control != nullptr)
            placeIn (*s.control, range, y, s.controlWidth, kControlHeight);
    }
}
} // namespace

// Members are wired in an order the later steps depend on: the look is set first, the preset menu
// is built before its selection is restored, and the geometry callback and first-open work are
// posted so they find the window finished.
PluginEditor::PluginEditor (juce::AudioProcessor& audioProcessor, VellarinProcessor& vp)
    : juce::AudioProcessorEditor (audioProcessor),
      vellarinProcessor (vp),
      canvas (vp.getPhysicsHost(), vp.getAPVTS()),
      paramsPanel (vp.getAPVTS()),
      tameLogic (vp.getAPVTS(), tameAnimator)
{
    // Set before any child is added so children without a look of their own draw with this one;
    // the destructor clears it.
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (wordmark);

    hostReadout.setTooltip ("Live host transport BPM and project sample rate. Confirms the plugin is reading your "
                            "DAW clock correctly.");
    addAndMakeVisible (hostReadout);

    modifiedLabel.setText ("* modified", juce::dontSendNotification);
    modifiedLabel.setFont (juce::Font (10.0f, juce::Font::italic));
    modifiedLabel.setColour (juce::Label::textColourId, juce::Colour (0xD9FFD926));
    modifiedLabel.setJustificationType (juce::Justification::centredLeft);
    modifiedLabel.setTooltip ("Geometry differs from the loaded preset. Save... to keep it.");
    // Added hidden; setModified is what shows it.
    addChildComponent (modifiedLabel);

    // Built before the selection below is restored so the item ids exist.
    rebuildPresetMenu();
    presetBox.setTooltip ("Factory and user presets grouped by category. For full ready-made canvases, see the Shape "
                          "menu.");
    addAndMakeVisible (presetBox);

    // Factory presets use id index + 1, since id 0 means nothing selected; a name not among them
    // is looked up among user presets.
    if (const auto name = vellarinProcessor.getLastPresetName(); name.isNotEmpty())
    {
        if (const int index = Presets::indexOf (name); index >= 0)
            presetBox.setSelectedId (index + 1, juce::dontSendNotification);
        else
            selectUserPresetNamed (name);
    }
    // Remembered so followHostProgram only reacts when the host moves to another program.
    shownProgram = audioProcessor.getCurrentProgram();
    // Attached after the initial selection, which was set without notification anyway, so opening
    // the window loads nothing.
    presetBox.onChange = [this] { loadPresetFromBox(); };

    for (auto* arrow : { &previousPresetButton, &nextPresetButton })
        addAndMakeVisible (*arrow);
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };

    clearButton.setTooltip ("Clear all lines from the canvas.");
    clearButton.onClick = [this] { clearCanvas(); };
    addAndMakeVisible (clearButton);

    saveButton.setTooltip ("Save current geometry + parameters as a named user preset.");
    saveButton.onClick = [this] { promptSaveUserPreset(); };
    addAndMakeVisible (saveButton);

    deleteButton.setTooltip ("Delete the selected user preset.");
    // Starts enabled only if restoring the name above picked a user preset file.
    deleteButton.setEnabled (selectedUserPresetPath.isNotEmpty());
    deleteButton.onClick = [this] { deleteSelectedUserPreset(); };
    addAndMakeVisible (deleteButton);

    for (auto* button : { &drawToolButton, &selectToolButton, &eraseToolButton })
    {
        button->setClickingTogglesState (true);
        // Radio group 101 keeps exactly one of the three tools down; Draw starts selected.
        button->setRadioGroupId (101);
        addAndMakeVisible (*button);
    }
    drawToolButton.setToggleState (true, juce::dontSendNotification);
    // Tool changes made on the canvas come back through onToolChanged, which sets these toggles
    // without notification, so the two never call each other in a loop.
    drawToolButton.onClick = [this] { selectTool (CanvasComponent::Draw); };
    selectToolButton.onClick = [this] { selectTool (CanvasComponent::Select); };
    eraseToolButton.onClick = [this] { selectTool (CanvasComponent::Erase); };

    duplicateButton.onClick = [this] { canvas.duplicateSelection(); };
    addAndMakeVisible (duplicateButton);

    beatGridButton.setClickingTogglesState (true);
    beatGridButton.setToggleState (true, juce::dontSendNotification);
    beatGridButton.onClick = [this] {
        // The toggle state is copied straight into the canvas field, which only shows after the
        // repaint.
        canvas.beatGridEnabled = beatGridButton.getToggleState();
        canvas.repaint();
    };
    addAndMakeVisible (beatGridButton);

    helpButton.setTooltip ("Show the how-to-use overlay. Press Esc or click anywhere to dismiss.");
    helpButton.onClick = [this] {
        // Shown in front and given the keys, so its Esc handling receives the keypress.
        helpOverlay.setVisible (true);
        helpOverlay.toFront (true);
        helpOverlay.grabKeyboardFocus();
    };
    addAndMakeVisible (helpButton);
    // Closed, the overlay gives the keys back to where they came from, not to the first control.
    helpOverlay.onClosed = [this] {
        // Focus is only handed to the help button while it is on screen.
        if (helpButton.isShowing())
            helpButton.grabKeyboardFocus();
    };

    tameButton.setTooltip (KeyNames::forPlatform ("Tame: snap runaway physics back to musical defaults. Use this when "
                                                  "your settings went too wild (Cmd-Z to undo)."));
    tameButton.onClick = [this] { tameLogic.click(); };
    addAndMakeVisible (tameButton);

    rollButton.setTooltip (KeyNames::forPlatform ("Roll: generate a fresh musical canvas pattern (arpeggios, cascades, "
                                                  "dotted echoes, octave shimmer, call/response, tresillo). Different "
                                                  "result every click. Cmd-Z to undo."));
    rollButton.onClick = [this] { roll(); };
    addAndMakeVisible (rollButton);

    // Freeze: press and hold, or tap to latch.
    freezeButton.setTooltip ("FREEZE: hold to hang the echo where it is - the balls stop mid-air and the delay loops "
                             "what you just heard. Keep playing over it. Tap to latch, tap again to let go.");
    // Begin and end bracket the one change so the host records a single edit; if no freeze
    // parameter is found the gesture does nothing.
    freezeButton.onGesture = [this] (bool on) {
        if (auto* freeze = vellarinProcessor.getAPVTS().getParameter (ParamIds::freeze))
        {
            freeze->beginChangeGesture();
            freeze->setValueNotifyingHost (on ? 1.0f : 0.0f);
            freeze->endChangeGesture();
        }
    };
    addAndMakeVisible (freezeButton);

    // The toast lets clicks through, so the canvas beneath stays usable while it is shown.
    tameToast.setInterceptsMouseClicks (false, false);
    addChildComponent (tameToast);

    chaosPulse.setState (vellarinProcessor.getAPVTS());
    // The pointer is checked on every pulse, so a pulse arriving once the editor is gone is
    // dropped.
    chaosPulse.onPulse = [safe = juce::Component::SafePointer<PluginEditor> (this)] (bool active, float level) {
        if (safe != nullptr)
            safe->handleChaosPulse (active, level);
    };
    // visibilityChanged stops this timer while the window is hidden and restarts it when shown.
    chaosPulse.startTimer (TameButtonLogic::kPulseMs);

    addChildComponent (helpOverlay);

    shapeButton.setTooltip ("Stamp a small shape (Triangle/Box/V/Funnel) at canvas centre, or pick a full Canvas "
                            "Design (Cathedral, Pipe Organ, Maze...) that replaces the whole canvas with a curated "
                            "composition.");
    shapeButton.onClick = [this] { showShapeMenu(); };
    addAndMakeVisible (shapeButton);

    styleSectionCaption (droppersLabel, "DROPPERS");
    addAndMakeVisible (droppersLabel);
    // Each pin's click reads its own toggle through the index it captured; the lookup happens at
    // click time, after the pin has been moved into dropperPins.
    for (int i = 0; i < 4; ++i)
    {
        auto pin = std::make_unique<DropperPinButton> (kDropperColours[(size_t) i], kLetters[i]);
        pin->setClickingTogglesState (true);
        pin->setTooltip (kDropperTooltips[i]);
        pin->onClick = [this, i] { setDropperEnabled (i, dropperPins[(size_t) i]->getToggleState()); };
        addAndMakeVisible (*pin);
        dropperPins[(size_t) i] = std::move (pin);
    }

    styleSectionCaption (modeLabel, "MODE");
    addAndMakeVisible (modeLabel);
    // Item ids start at 1, so Sequence to All are ids 1 to 4.
    modeBox.addItemList ({ "Sequence", "Random", "Pitch", "All" }, 1);
    modeBox.setTooltip ("How incoming notes pick a dropper:\nSequence -- A->B->C->D->A...\nRandom -- uniform pick from "
                        "enabled droppers\nPitch -- low pitches->A, high->D\nAll -- every note fires from every "
                        "enabled dropper");
    // The attachment keeps box and dropperMode in step; getControlledParameterIDs reports it.
    modeAttachment = attachComboBox (vellarinProcessor.getAPVTS(), ParamIds::dropperMode, modeBox);
    addAndMakeVisible (modeBox);

    panToggle.setTooltip ("Pan Zones: stereo follows WHERE balls hit. Drag the L/R sliders at the bottom of the canvas "
                          "to size each side's pan zone; hits in a zone pan outward (full at the edge), the middle "
                          "stays centred. Travelling balls and echoes move across the stereo field.");
    addAndMakeVisible (panToggle);
    panAttachment = attachButton (vellarinProcessor.getAPVTS(), ParamIds::panZones, panToggle);
    // After each click the canvas redraws, so what it paints for pan zones follows the toggle.
    panToggle.onClick = [this] { canvas.repaint(); };

    wrapToggle.setTooltip ("Wrap balls horizontally -- a ball that exits one side re-enters on the other instead of "
                           "flying off, so it keeps colliding. Builds denser, looping echo patterns.");
    addAndMakeVisible (wrapToggle);
    wrapAttachment = attachButton (vellarinProcessor.getAPVTS(), ParamIds::wrap, wrapToggle);

    addAndMakeVisible (canvas);
    addAndMakeVisible (linePropertiesPanel);
    // The panel sits in a frame of its own, so a magnified panel still takes its place in the
    // window's reading order (Tab) and in hit testing.
    panelFrame.setInterceptsMouseClicks (false, true);
    // The frame itself takes no clicks but passes them to the panel inside it.
    panelFrame.addAndMakeVisible (paramsPanel);
    addAndMakeVisible (panelFrame);
    // Users see the output level in the toolbar's free slot beside the host readout.
    addAndMakeVisible (outputMeter);

    // Every parameter with an ID gets this editor as listener; the destructor removes them with
    // the same loop, and parameters without an ID are skipped both times.
    for (auto* p : audioProcessor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            vellarinProcessor.getAPVTS().addParameterListener (withId->paramID, this);

    // The first selected line of this editor's life flashes the properties panel once;
    // linePropsHintShown stops any repeat.
    canvas.onSelectionChanged = [this] {
        linePropertiesPanel.refresh();
        if (canvas.getSelectedLine() >= 0 && ! linePropsHintShown)
        {
            linePropertiesPanel.flash = 1.0f;
            linePropertiesPanel.startTimer (33);
            linePropertiesPanel.repaint();
            linePropsHintShown = true;
        }
    };
    // Only the first edit marks the preset modified; later edits find the flag already set.
    canvas.onGeometryEdited = [this] {
        if (! geometryModified)
            setModified (true);
    };
    // The canvas's undo steps are captured and restored through the editor, so they cover what the
    // editor reads and writes.
    canvas.captureState = [this] { return captureUndoState(); };
    canvas.restoreState = [this] (const juce::ValueTree& state) { restoreUndoState (state); };
    canvas.onDroppersChanged = [this] {
        refreshDropperToggles();
        linePropertiesPanel.refresh();
    };
    // Set without notification so mirroring the canvas's tool does not call selectTool back.
    canvas.onToolChanged = [this] (CanvasComponent::Tool tool) {
        drawToolButton.setToggleState (tool == CanvasComponent::Draw, juce::dontSendNotification);
        selectToolButton.setToggleState (tool == CanvasComponent::Select, juce::dontSendNotification);
        eraseToolButton.setToggleState (tool == CanvasComponent::Erase, juce::dontSendNotification);
    };

    // Brings toggles, panel and Tame hooks in line with the current state before the window is
    // shown.
    refreshDropperToggles();
    linePropertiesPanel.refresh();
    setUpTameLogic();

    // The destructor clears this callback, and the pointer check drops any post still queued after
    // that.
    vellarinProcessor.setOnGeometryReloaded ([safe = juce::Component::SafePointer<PluginEditor> (this)] {
        // The processor may call this on any thread it likes; the work is posted.
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->geometryReloaded();
        });
    });

    // The editor takes the keyboard itself when nothing in it has, and sees every click to know
    // when the keyboard is no longer what moves the focus.
    setWantsKeyboardFocus (true);
    // Listening to its own children as well, the editor sees every click anywhere inside it in
    // mouseDown.
    addMouseListener (this, true);
    addChildComponent (focusRing);
    // Removed again in the destructor; it feeds focusMovedTo for the focus ring.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    // Limits are set before the size so the default is checked against them; setSize lays
    // everything out through resized().
    setSize (kDefaultWidth, kDefaultHeight);

    // Read before markWelcomeShown below, so it reflects the state from before this window opened.
    const bool firstRun = ! welcomeFlagFile().existsAsFile();
    // Posted, so runFirstOpen checks both flags again: a state restored in the meantime cancels
    // the default preset.
    if (! vellarinProcessor.stateRestored.load() && ! vellarinProcessor.firstOpenHandled.load())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this), firstRun] {
            if (safe != nullptr)
                safe->runFirstOpen (firstRun);
        });
    markWelcomeShown();

    // Starts the 30 ms poll of parameterChangePending.
    startTimer (kEditorTimerMs);
}

PluginEditor::~PluginEditor()
{
    // Stopped first so no poll runs while the editor is being torn down.
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (this);
    // Mirrors the constructor's loop, so each listener added there is removed here.
    for (auto* p : getAudioProcessor()->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            vellarinProcessor.getAPVTS().removeParameterListener (withId->paramID, this);
    // After this the processor's callback no longer reaches this editor.
    vellarinProcessor.setOnGeometryReloaded (nullptr);
    // A hold still in progress must not leave the echo frozen once the window is gone.
    freezeButton.releaseHeld();
    tameAnimator.cancel();
    // A dialog still open outlives the editor: it must not keep drawing with the editor's look,
    // and its answer finds no editor to act on.
    if (openDialog != nullptr)
    {
        openDialog->setLookAndFeel (nullptr);
        // Ends the dialog with result 0.
        openDialog->exitModalState (0);
    }
    setLookAndFeel (nullptr);
}

// Gives the Tame logic its ways into the editor: reading and publishing geometry, undo, the
// modified mark, the canvas flash, loading a factory preset and showing a toast.
void PluginEditor::setUpTameLogic()
{
    auto& hooks = tameLogic.hooks;
    hooks.getGeometrySnapshot = [this] { return vellarinProcessor.getPhysicsHost().getGeometrySnapshot(); };
    // Tame is one step: its settings and its line fixes come back together.
    hooks.pushCanvasUndo = [this] { canvas.pushUndoWithState(); };
    // Not through the reload callback: a reload means "this is the preset now" and would clear
    // the "* modified" mark that Tame's change has to leave on.
    hooks.publishGeometry = [this] (const Geometry& g) {
        vellarinProcessor.getPhysicsHost().publishGeometry (g);
        // The canvas is fed the host's snapshot after publishing, so it shows exactly what the
        // physics now holds.
        canvas.replaceGeometry (vellarinProcessor.getPhysicsHost().getGeometrySnapshot());
        linePropertiesPanel.refresh();
    };
    hooks.markModified = [this] { setModified (true); };
    hooks.setCanvasFlash = [this] (float f) {
        canvas.tameFlash = f;
        canvas.repaint();
    };
    hooks.countCanvasLines = [this] { return (int) canvas.getGeometry().numLines; };
    // Pushes the undo step before loading, so undo returns to the sound before the preset.
    hooks.loadFactoryPreset = [this] (int i) {
        canvas.pushUndoWithState();
        // ownReload keeps geometryReloaded from clearing history for this load, and suppression
        // keeps the load's parameter changes from marking it modified.
        ownReload = true;
        suppressModifiedTracking = true;
        vellarinProcessor.loadPreset (i);
        presetBox.setSelectedId (i + 1, juce::dontSendNotification);
        selectedUserPresetPath.clear();
        deleteButton.setEnabled (false);
        setModified (false);
        // Suppression ends only once the messages already queued, such as a posted reload, have
        // run.
        endSuppressionLater();
    };
    hooks.showToast = [this] (const juce::String& text) { showToast (text); };
}

//==============================================================================
void PluginEditor::setModified (bool modified)
{
    // The flag is kept even when the label stays hidden, so pollParameterChanges and
    // onGeometryEdited skip redundant calls.
    geometryModified = modified;
    // "Untitled" already says the sound is no saved preset; the mark belongs to a named one.
    modifiedLabel.setVisible (modified && presetBox.getSelectedId() != 0);
}

// Posted, so it runs after messages queued before it; the pending flag is cleared as well, so a
// change raised before this point is not counted afterwards.
void PluginEditor::endSuppressionLater()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this)] {
        if (safe == nullptr)
            return;
        safe->parameterChangePending = false;
        safe->suppressModifiedTracking = false;
    });
}

// The arguments are ignored: any parameter change at all counts as a possible edit.
void PluginEditor::parameterChanged (const juce::String&, float)
{
    // Any thread, the audio thread included: only a flag, no message, no lock.
    if (! suppressModifiedTracking.load())
        parameterChangePending = true;
}

void PluginEditor::pollParameterChanges()
{
    // exchange consumes the flag, so a burst of changes between two ticks marks once; nothing
    // happens while suppressed or already modified.
    if (parameterChangePending.exchange (false) && ! suppressModifiedTracking.load() && ! geometryModified)
        setModified (true);
}

void PluginEditor::timerCallback() { pollParameterChanges(); }

// Runs on the message thread, posted from the processor's callback, each time the processor
// reports new geometry.
void PluginEditor::geometryReloaded()
{
    // Suppressed first so parameter changes that came with the reload do not count as edits.
    suppressModifiedTracking = true;
    // A sound the window asked for has its undo step already; one from outside (a host program,
    // a restored project) starts a fresh history, as no earlier step belongs with it.
    if (! ownReload)
        canvas.clearHistory();
    // Reset on every reload, so the flag covers only the one load it was set for.
    ownReload = false;
    canvas.replaceGeometry (vellarinProcessor.getPhysicsHost().getGeometrySnapshot());

    linePropertiesPanel.refresh();
    refreshDropperToggles();
    followHostProgram();
    // A reloaded preset is by definition unmodified.
    if (geometryModified)
        setModified (false);
    endSuppressionLater();
}

// Keeps the preset box on the host's current program when a host program change brought the
// reload.
void PluginEditor::followHostProgram()
{
    const int program = processor.getCurrentProgram();
    // Returns early unless the program changed since the last check; shownProgram is updated
    // before the name test, so a skipped change is not checked again.
    if (program == shownProgram)
        return;
    shownProgram = program;

    // A restored project or user preset keeps its own name in the box.
    if (processor.getProgramName (program) != vellarinProcessor.getLastPresetName()
        || presetBox.getSelectedId() == program + 1)
        return;

    presetBox.setSelectedId (program + 1, juce::dontSendNotification);
    selectedUserPresetPath.clear();
    deleteButton.setEnabled (false);
}

void PluginEditor::handleChaosPulse (bool active, float level)
{
    // Repaints only the glow area and only when the pulse reports a change worth drawing.
    if (tameLogic.pulse (active, level))
        repaint (tameGlowArea());
}

juce::Rectangle<int> PluginEditor::tameGlowArea() const
{
    // Eight pixels round the button, clipped to the editor, covers the five-pixel glow paint
    // draws.
    return tameButton.getBounds().expanded (8).getIntersection (getLocalBounds());
}

void PluginEditor::runFirstOpen (bool firstRun)
{
    // Checked again because this runs posted: a state restored or another first open in the
    // meantime wins.
    if (vellarinProcessor.stateRestored.load() || vellarinProcessor.firstOpenHandled.load())
        return;
    // Marked before loading so any later call, from this or another editor, stops at the check
    // above.
    vellarinProcessor.firstOpenHandled = true;
    loadDefaultFirstRunPreset (firstRun);
    // The help overlay opens only when no welcome file existed before this editor opened.
    if (firstRun)
    {
        helpOverlay.setVisible (true);
        helpOverlay.toFront (true);
        helpOverlay.grabKeyboardFocus();
    }
}

// The argument is unused; "Octave Sparkle" loads on any first open.
void PluginEditor::loadDefaultFirstRunPreset (bool)
{
    suppressModifiedTracking = true;
    // If the preset is not found nothing is loaded or selected, but suppression still ends below.
    if (const int index = Presets::indexOf ("Octave Sparkle"); index >= 0)
    {
        const auto& preset = Presets::all()[(size_t) index];
        vellarinProcessor.loadPreset (index);
        presetBox.setSelectedId (index + 1, juce::dontSendNotification);
        showToast (preset.name + " - " + preset.description);
    }
    if (geometryModified)
        setModified (false);
    endSuppressionLater();
}

void PluginEditor::visibilityChanged()
{
    // Keyboard focus is posted so it comes after the window's peer exists.
    if (isShowing())
        takeFocusOnceShown();
    // The pulse timer runs only while shown and once its state is set; hiding also resets its
    // phase so it restarts from the beginning.
    if (isShowing() && chaosPulse.hasState() && ! chaosPulse.isTimerRunning())
        chaosPulse.startTimer (TameButtonLogic::kPulseMs);
    else if (! isShowing() && chaosPulse.isTimerRunning())
    {
        chaosPulse.stopTimer();
        chaosPulse.resetPhase();
    }
}

juce::StringArray PluginEditor::getControlledParameterIDs()
{
    // Starts from the panel's own list and adds the IDs the editor's own controls write.
    auto ids = paramsPanel.getControlledParameterIDs();
    const auto add = [&ids] (PolledParameterAttachment* a) {
        if (a != nullptr)
            if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&a->getParameter()))
                ids.addIfNotAlreadyThere (withId->paramID);
    };
    // A missing attachment passes null, which the lambda skips.
    add (modeAttachment != nullptr ? &modeAttachment->link() : nullptr);
    add (panAttachment != nullptr ? &panAttachment->link() : nullptr);
    add (wrapAttachment != nullptr ? &wrapAttachment->link() : nullptr);
    // FREEZE writes its parameter itself; the canvas's pan strip drags the two zone widths.
    for (const auto* id : { ParamIds::freeze, ParamIds::panZoneL, ParamIds::panZoneR })
        ids.addIfNotAlreadyThere (id);
    return ids;
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    // Reads the focused component at the moment of the key, so handleKey can be given another for
    // testing or forwarding.
    return handleKey (key, juce::Component::getCurrentlyFocusedComponent());
}

bool PluginEditor::handleKey (const juce::KeyPress& key, juce::Component* focused)
{
    // A text box keeps its own Ctrl-Z, and a key it leaves unused is text, not a command.
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return false;

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // Any Tab, even one passed on, counts as keyboard navigation, so the focus ring shows for
        // what gets the focus next.
        keyboardNavigating = true;
        // With the focus on the window itself, Tab enters it at its first control; elsewhere the
        // window system moves the focus on.
        if (focused == this || focused == nullptr)
            if (auto* first = juce::KeyboardFocusTraverser().getDefaultComponent (this))
            {
                first->grabKeyboardFocus();
                focusMovedTo (first);
                return true;
            }
        // Returning false lets Tab go on to the window system's own traversal.
        return false;
    }

    // Space presses a focused, enabled button inside the editor; a disabled button falls through
    // to the canvas.
    if (key == juce::KeyPress::spaceKey && focused != nullptr && isParentOf (focused))
        if (auto* button = dynamic_cast<juce::Button*> (focused); button != nullptr && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }

    // Everything else is offered to the canvas, and its answer says whether the key was used.
    return canvas.handleCommandKey (key);
}

void PluginEditor::mouseDown (const juce::MouseEvent&)
{
    // Any click in the editor or its children ends keyboard navigation and hides the ring at once.
    keyboardNavigating = false;
    focusRing.follow (nullptr);
}

void PluginEditor::globalFocusChanged (juce::Component* focusedComponent) { focusMovedTo (focusedComponent); }

void PluginEditor::focusMovedTo (juce::Component* c)
{
    // The ring follows only the editor's own children, never the editor itself or the help
    // overlay.
    const bool ours = c != nullptr && c != this && isParentOf (c) && c != &helpOverlay;
    focusRing.follow (keyboardNavigating && ours ? c : nullptr);
}

void PluginEditor::parentHierarchyChanged()
{
    // The base class runs first; then focus is taken once the window is on screen.
    juce::AudioProcessorEditor::parentHierarchyChanged();
    takeFocusOnceShown();
}

void PluginEditor::takeFocusOnceShown()
{
    // Posted: the window's peer and the first-run help (which takes the keys itself) come first.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (this)] {
        // Takes the keys only when nothing inside the editor already holds them, so focus given to
        // the help overlay stays there.
        if (safe != nullptr && safe->isShowing() && ! safe->hasKeyboardFocus (true))
            safe->grabKeyboardFocus();
    });
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (VellarinLookAndFeel::kBackground);
    // A one-pixel line of faint accent marks the header's bottom edge.
    if (getWidth() >= 1)
    {
        g.setColour (VellarinLookAndFeel::kAccent.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (0, kHeaderHeight, getWidth(), 1);
    }
    // The glow is skipped while the pulse is off or near zero.
    if (tameLogic.pulseActive && tameLogic.pulseLevel > 0.001f)
    {
        // Alpha rises from 0.18 at level 0 to 0.40 at level 1, and is clamped to 0..1.
        const float a = juce::jlimit (0.0f, 1.0f, tameLogic.pulseLevel * 0.22f + 0.18f);
        const auto b = tameButton.getBounds();
        g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 180, (juce::uint8) 60, a));
        // Drawn five pixels beyond the button with corner radius 6, inside the eight-pixel area
        // tameGlowArea repaints.
        g.fillRoundedRectangle ((float) (b.getX() - 5), (float) (b.getY() - 5), (float) juce::jmax (0, b.getWidth() + 10),
                                (float) juce::jmax (0, b.getHeight() + 10), 6.0f);
    }
}

void PluginEditor::resized()
{
    const int W = getWidth(), H = getHeight();

    // Header.
    {
        // y = (34 - 24) / 2 = 5 for every header control.
        const int y = (kHeaderHeight - kControlHeight) / 2;
        RowCutter row (0, W);
        // From the left: a 10 margin, the wordmark in 10..130 at y 6, a 6 gap, the preset box in
        // 136..306, a 2 gap, the arrows in 308..330 and 330..352.
        row.fromLeft (10);
        placeIn (wordmark, row.fromLeft (120), (kHeaderHeight - 22) / 2, 120, 22);
        row.fromLeft (6);
        placeIn (presetBox, row.fromLeft (170), y, 170, kControlHeight);
        row.fromLeft (2);
        placeIn (previousPresetButton, row.fromLeft (22), y, 22, kControlHeight);
        placeIn (nextPresetButton, row.fromLeft (22), y, 22, kControlHeight);
        // This 66 is held for the modified label, placed from the next arrow's right edge:
        // 356..420.
        row.fromLeft (66);
        modifiedLabel.setBounds (nextPresetButton.getRight() + 4, y, 64, kControlHeight);

        // Listed from the right edge inward: a 10 margin, then help, Clear, Delete, Save, Shape,
        // Tame and Roll, so Roll ends up leftmost on screen.
        cutRow (row, false, y, { { 10, nullptr, 0 }, { 22, &helpButton, 22 }, { 16, nullptr, 0 }, { 66, &clearButton, 66 },
                                 { 16, nullptr, 0 }, { 54, &deleteButton, 54 }, { 5, nullptr, 0 }, { 54, &saveButton, 54 },
                                 { 16, nullptr, 0 }, { 54, &shapeButton, 54 }, { 5, nullptr, 0 }, { 54, &tameButton, 54 },
                                 { 5, nullptr, 0 }, { 54, &rollButton, 54 } });
    }

    // Clamped so a window shorter than the header leaves no negative room below.
    int top = juce::jmin (H, kHeaderHeight);

    // Toolbar.
    {
        // With a full row at top 34: rowHeight 34, bandTop 40, band 28, and controls at y = 40 +
        // (28 - 24) / 2 = 42.
        const int rowHeight = juce::jmin (H - top, kToolbarHeight);
        const int bandTop = top + juce::jmin (6, rowHeight);
        const int band = rowHeight - (bandTop - top);
        const int y = bandTop + (band - kControlHeight) / 2;
        // Spans from 10 to the right edge; the left group is cut from here and the right group
        // from its own cutter, independently.
        RowCutter row (10, W - 10);
        // Pins are 26 wide in 28-wide slices, one pixel spare each side.
        cutRow (row, true, y, { { 72, &droppersLabel, 72 }, { 4, nullptr, 0 }, { 28, dropperPins[0].get(), 26 },
                                { 4, nullptr, 0 }, { 28, dropperPins[1].get(), 26 }, { 4, nullptr, 0 },
                                { 28, dropperPins[2].get(), 26 }, { 4, nullptr, 0 }, { 28, dropperPins[3].get(), 26 },
                                { 4, nullptr, 0 }, { 24, nullptr, 0 }, { 50, &modeLabel, 50 }, { 4, nullptr, 0 },
                                { 120, &modeBox, 120 }, { 10, nullptr, 0 }, { 58, &wrapToggle, 58 }, { 6, nullptr, 0 },
                                { 52, &panToggle, 52 } });

        // From the right: a 10 margin, the host readout in 80, a 6 gap, the meter in kMeterWidth,
        // then the tool buttons inward; readout and meter fill the band's full height.
        RowCutter right (0, W);
        right.fromRight (10);
        const auto readout = right.fromRight (80);
        hostReadout.setBounds (readout.getStart(), bandTop, readout.getLength(), band);
        right.fromRight (6);
        const auto meter = right.fromRight (kMeterWidth);
        outputMeter.setBounds (meter.getStart(), bandTop, meter.getLength(), band);
        cutRow (right, false, y, { { 8, nullptr, 0 }, { 26, &beatGridButton, 26 }, { 2, nullptr, 0 },
                                   { 26, &duplicateButton, 26 }, { 6, nullptr, 0 }, { 26, &eraseToolButton, 26 },
                                   { 2, nullptr, 0 }, { 26, &selectToolButton, 26 }, { 2, nullptr, 0 },
                                   { 26, &drawToolButton, 26 } });

        top += rowHeight;
    }

    // Below the toolbar: the panel at the bottom, the Freeze strip above it, the work area above.
    // Beyond the default height, the panel and the line strip take a share of the extra room.
    const int extra = juce::jmax (0, H - kDefaultHeight);
    // Capped by the room left; 120 pixels above the default add 30, for a 260-high panel.
    const int panel = juce::jmin (kPanelHeight + juce::jmin (kPanelGrowth, extra / 4), H - top);
    // A taller panel is the usual one magnified, so its text, buttons and knobs grow together.
    panelFrame.setBounds (0, H - panel, W, panel);
    // Reset before bounds so a zoom from a taller window does not stay once the panel is back at
    // its usual height.
    paramsPanel.setTransform ({});
    if (panel > kPanelHeight)
    {
        // At 260 high the zoom is 260 / 230, about 1.13, and the panel is laid out at W / 1.13
        // wide before being scaled up.
        const float zoom = (float) panel / (float) kPanelHeight;
        const int usualWidth = juce::roundToInt ((float) W / zoom);
        paramsPanel.setBounds (0, 0, usualWidth, kPanelHeight);
        // Across, the zoom is a hair different, so the panel spans the window exactly.
        paramsPanel.setTransform (juce::AffineTransform::scale ((float) W / (float) usualWidth, zoom));
    }
    else
        paramsPanel.setBounds (0, 0, W, panel);
    // The Freeze strip takes 34 or whatever is left, and the 120 by 26 button is centred in it.
    const int strip = juce::jmin (kFreezeStrip, H - panel - top);
    freezeButton.setBounds ((W - 120) / 2, H - panel - strip + (strip - 26) / 2, 120, 26);

    const int area = H - panel - strip - top;
    // An 8-pixel margin at left and right and 4 at top and bottom, clamped so a cramped window
    // gives zero, not negative, sizes.
    const int innerWidth = juce::jmax (0, W - 16), innerHeight = juce::jmax (0, area - 8);
    const int innerTop = top + 4;
    // 48 plus extra / 25 up to 8 more: 120 extra pixels give 52.
    const int lineStrip = juce::jmin (innerHeight, kLineStripHeight + juce::jmin (kLineStripGrowth, extra / 25));
    linePropertiesPanel.setBounds (8, innerTop, innerWidth, lineStrip);
    // The gap shrinks when the strip already takes the whole inner height; the canvas gets the
    // rest.
    const int gap = juce::jmin (6, innerHeight - lineStrip);
    canvas.setBounds (8, innerTop + lineStrip + gap, innerWidth, innerHeight - lineStrip - gap);

    // The help overlay covers the whole window.
    helpOverlay.setBounds (0, 0, W, H);
    // Called after every child has moved, so the ring is placed against the new bounds.
    focusRing.update();
    // The toast stands above the canvas's pan strip, never over its handles.
    const int toastBottom = canvas.getBottom() - CanvasComponent::kPanStripHeight;
    tameToast.setBounds (canvas.getX(), toastBottom - kToastHeight, canvas.getWidth(), kToastHeight);
}

} // namespace Vellarin
