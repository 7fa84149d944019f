// The knob panel along the bottom of the editor: engine strip, TIME column, five sound knobs, the
// KEY group (scale quantize, root, scale) and a lower area switched by four tabs. Lives on the
// message thread; parameter callbacks (which may come from the audio thread) only flag a change,
// and the panel's timer applies it.
//
// Where the other parameters live: dropper mode, wrap and pan zones are toolbar controls of the
// editor, the pan zone widths are dragged in the canvas's bottom strip, freeze is the editor's
// FREEZE button. launchAngle and minVelocity have no control anywhere (the editor's
// kParametersWithoutControl says why).
#pragma once

#include "../ui/DetentSlider.h"
#include "../ui/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Vellarin
{

class ParamsPanel : public juce::Component,
                    public juce::Timer,
                    private juce::AudioProcessorValueTreeState::Listener
{
public:
    class ChoiceStrip;
    class LfoShapeSelector;

    /** A rotary knob with its caption, bound to one parameter. */
    struct Knob
    {
        juce::String paramID;
        juce::Label label;
        DetentSlider slider;
        std::unique_ptr<PolledSliderAttachment> attachment; // absent when the tree lacks the parameter
    };

    explicit ParamsPanel (juce::AudioProcessorValueTreeState&);
    ~ParamsPanel() override;

    /** Greys out and disables what has no effect in Delay mode (tap length and the MOTION tab). */
    void updateEngineModeUI (bool delayMode);

    /** Greys out and disables what the pitch snapping ignores: ROOT and SCALE while quantize is
        off, ROOT also under the Chromatic scale (every semitone in every key). */
    void updateKeyUI (bool quantizeOn, int scaleIndex);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Applies the parameter changes flagged since the last call. */
    void timerCallback() override;

    static constexpr int kPollMs = 33;
    static constexpr float kDimmedAlpha = 0.45f;
    static constexpr float kSyncedTimeAlpha = 0.55f;
    /** Pixels of drag for a knob's whole travel; the synced TIME knob, a fine offset, turns slower. */
    static constexpr int kDragSensitivity = 550, kFineDragSensitivity = 1600;
    static constexpr int kFineBoxWidth = 52;
    static constexpr int kKeyWidth = 168;
    static constexpr int kUsualHeight = 230; // the layout's own height; more is shared by the knob rows

    int getCurrentTab() const noexcept { return currentTab; }
    /** Opens tab 0..3 (clamped), as a click on it does. */
    void selectTab (int tab);

    /** The tab bar's stand-in for the keyboard: Tab reaches it, Left and Right change the tab.
        It takes no clicks (the panel handles those) and draws nothing itself. */
    struct TabKeys : public juce::Component
    {
        TabKeys()
        {
            setInterceptsMouseClicks (false, false);
            setWantsKeyboardFocus (true);
            setTitle ("Tabs");
        }
        bool keyPressed (const juce::KeyPress&) override;
        std::function<void (int)> onStep;
    };
    TabKeys& getTabKeys() noexcept { return tabKeys; }
    juce::Rectangle<int> getTabBarBounds() const noexcept { return tabBarBounds; }

    /** The IDs of the parameters the panel's controls are bound to. */
    juce::StringArray getControlledParameterIDs() const;

    /** The knob with this caption ("TIME", "SPEED", "RATE", ...), or null. */
    Knob* findKnob (const juce::String& labelText);

    /** The knob made for this parameter ID, or null. */
    Knob* knobFor (const juce::String& paramID);

    ChoiceStrip& getEngineStrip() const noexcept { return *engineStrip; }
    ChoiceStrip& getGravityDivisionStrip() const noexcept { return *gravityDivisionStrip; }
    ChoiceStrip& getLfoDivisionStrip() const noexcept { return *lfoDivisionStrip; }
    ChoiceStrip& getRootStrip() const noexcept { return *rootStrip; }
    ChoiceStrip& getScaleStrip() const noexcept { return *scaleStrip; }
    juce::ToggleButton& getQuantizeToggle() noexcept { return quantizeToggle; }
    juce::Label& getKeyLabel() noexcept { return keyLabel; }
    juce::Label& getRootLabel() noexcept { return rootLabel; }
    juce::Label& getScaleLabel() noexcept { return scaleLabel; }
    LfoShapeSelector& getShapeSelector() const noexcept { return *shapeSelector; }
    juce::ToggleButton& getAimSwayToggle() noexcept { return aimSwayToggle; }
    juce::ToggleButton& getLfoSyncToggle() noexcept { return lfoSyncToggle; }
    juce::ToggleButton& getGravitySyncToggle() noexcept { return gravitySyncToggle; }
    juce::Label& getEngineLabel() noexcept { return engineLabel; }
    juce::Label& getTimeLabel() noexcept { return timeLabel; }
    juce::Label& getShapeLabel() noexcept { return shapeLabel; }

private:
    using KnobList = std::vector<std::unique_ptr<Knob>>;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::unique_ptr<Knob> makeKnob (const juce::String& paramID, const juce::String& labelText);
    Knob* findKnobWhere (const std::function<bool (const Knob&)>& matches);
    void applyGravitySync (bool on);
    void layoutKnobRow (KnobList& knobs, juce::Rectangle<int> area, int columnWidth);
    void layoutMotionTab (juce::Rectangle<int> lower, int innerW);
    void layoutKeyGroup (juce::Rectangle<int> area);
    void showKnob (Knob& knob, bool shouldShow);
    void setFocusOrder();
    /** A dimmed control's tooltip says first why it is inactive (an empty reason: its own text). */
    static void explainInactive (juce::Component&, const juce::String& reason);
    float currentValue (const char* paramID) const; // the table's default without a tree parameter

    juce::AudioProcessorValueTreeState& tree;

    juce::Label engineLabel, timeLabel;
    juce::ToggleButton aimSwayToggle { "AIM SWAY" };
    std::unique_ptr<PolledButtonAttachment> aimSwayAttachment;
    juce::ToggleButton lfoSyncToggle { "SWAY SYNC" };
    std::unique_ptr<PolledButtonAttachment> lfoSyncAttachment;
    std::unique_ptr<Knob> rateKnob, depthKnob;
    juce::Label shapeLabel;
    std::unique_ptr<LfoShapeSelector> shapeSelector;
    juce::ToggleButton gravitySyncToggle { "SYNC" };
    std::unique_ptr<PolledButtonAttachment> gravitySyncAttachment;
    KnobList topKnobs;
    std::unique_ptr<Knob> timeKnob;
    KnobList physicsKnobs, characterKnobs, spaceKnobs;
    std::unique_ptr<ChoiceStrip> engineStrip, gravityDivisionStrip, lfoDivisionStrip;
    juce::Label keyLabel, rootLabel, scaleLabel;
    juce::ToggleButton quantizeToggle { "QUANTIZE" };
    std::unique_ptr<PolledButtonAttachment> quantizeAttachment;
    std::unique_ptr<ChoiceStrip> rootStrip, scaleStrip;
    int currentTab = 0;
    juce::Rectangle<int> tabBarBounds;
    TabKeys tabKeys;

    // The panel's view of the two sync parameters its layout follows; changed only on the message thread.
    bool gravitySyncOn = false, lfoSyncOn = false;

    // Written by the parameter callback on any thread, taken by the timer: a value, then its flag.
    std::atomic<float> pendingLfoSync { 0.0f }, pendingGravitySync { 0.0f }, pendingEngineMode { 0.0f };
    std::atomic<bool> lfoSyncDirty { false }, gravitySyncDirty { false }, engineModeDirty { false };
    // The key dimming reads both of its parameters afresh, so a flag is enough.
    std::atomic<bool> keyDirty { false }, swayDirty { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamsPanel)
};

} // namespace Vellarin
