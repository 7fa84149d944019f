// Controls bound to parameters without anything ever posted from the thread that changes a
// parameter. The framework's own attachments post a message when a change arrives off the
// message thread, which takes a lock (and can allocate) on the audio thread during automation;
// here the listener only stores the value in an atomic and raises a flag, and a timer on the
// message thread moves it to the control. Changes made on the message thread apply at once.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Vellarin
{

class PolledParameterAttachment : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    static constexpr int kPollMs = 30;

    /** onChange receives the parameter's value in its own units, on the message thread. */
    PolledParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onChange);
    ~PolledParameterAttachment() override;

    /** Calls onChange with the current value. */
    void sendInitialUpdate();

    void beginGesture();
    void setValueAsPartOfGesture (float value);
    void endGesture();
    void setValueAsCompleteGesture (float value);

    /** Applies a change that arrived from another thread now (the timer does it otherwise). */
    void applyPendingChange();

    juce::RangedAudioParameter& getParameter() noexcept { return parameter; }

    /** A change from another thread is waiting for the message thread. */
    bool hasPendingChange() const noexcept { return pending.load(); }

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { applyPendingChange(); }

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> onChange;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolledParameterAttachment)
};

/** A slider showing a parameter in its own units, with its range, skew, step, text and default. */
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~PolledSliderAttachment() override;

    PolledParameterAttachment& link() noexcept { return attachment; }

private:
    void setValue (float value);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A toggle: on at 0.5 and above; a click writes 1 or 0 as one gesture. */
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PolledButtonAttachment() override;

    PolledParameterAttachment& link() noexcept { return attachment; }

private:
    void setValue (float value);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A combo box whose item index is the parameter's choice index. */
class PolledComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    PolledComboBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box);
    ~PolledComboBoxAttachment() override;

    PolledParameterAttachment& link() noexcept { return attachment; }

private:
    void setValue (float value);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& box;
    PolledParameterAttachment attachment;
    bool ignoreCallbacks = false;
};

/** The attachments for a parameter of the tree by ID; null when the tree has no such parameter. */
std::unique_ptr<PolledButtonAttachment> attachButton (juce::AudioProcessorValueTreeState&, const juce::String& id,
                                                      juce::Button&);
std::unique_ptr<PolledComboBoxAttachment> attachComboBox (juce::AudioProcessorValueTreeState&, const juce::String& id,
                                                          juce::ComboBox&);

} // namespace Vellarin
