/*
 * PolledParameterAttachment listens to a parameter and keeps the latest normalised value in an
 * atomic with a pending flag. It hands that value to onChange on the message thread, either at
 * once or on a kPollMs timer. The slider, button and combo box attachments each own one. They
 * convert between control and parameter units and write user edits back to the host as gestures.
 * While a value is being pushed into a control, an ignoreCallbacks flag keeps that echo from being
 * written back as an edit.
 */
#include "ParameterAttachments.h"

#include "ValueText.h"

namespace Vellarin
{

PolledParameterAttachment::PolledParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> callback)
    : parameter (p), onChange (std::move (callback))
{
    // Seeded before listening, with pending still false, so the timer delivers nothing until a
    // change is heard.
    lastValue = parameter.getValue();
    parameter.addListener (this);
    startTimer (kPollMs);
}

PolledParameterAttachment::~PolledParameterAttachment()
{
    // Once removed, no callback is running or can start (the parameter holds its listener lock
    // while it calls listeners).
    parameter.removeListener (this);
    stopTimer();
}

void PolledParameterAttachment::sendInitialUpdate()
{
    // Clearing pending drops any queued change, since the value just read is at least as new.
    lastValue = parameter.getValue();
    pending = false;
    if (onChange)
        onChange (parameter.convertFrom0to1 (lastValue.load()));
}

void PolledParameterAttachment::parameterValueChanged (int, float newValue)
{
    // The value is stored before the flag is raised, so whoever sees pending reads this value or a
    // newer one.
    lastValue = newValue;
    pending = true;
    // On the message thread the change reaches the control at once. From any other thread only the
    // two atomics are touched, and the timer picks the change up within kPollMs.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingChange();
}

void PolledParameterAttachment::applyPendingChange()
{
    // exchange tests and clears the flag in one step, so each change is delivered once even when
    // the timer and a direct call both run.
    if (pending.exchange (false) && onChange)
        onChange (parameter.convertFrom0to1 (lastValue.load()));
}

void PolledParameterAttachment::beginGesture() { parameter.beginChangeGesture(); }

void PolledParameterAttachment::endGesture() { parameter.endChangeGesture(); }

void PolledParameterAttachment::setValueAsPartOfGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);
    // An unchanged normalised value sends nothing, so a drag that doesn't move the parameter stays
    // quiet inside its open gesture.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void PolledParameterAttachment::setValueAsCompleteGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);
    // The early return comes before the gesture opens, so an unchanged value produces no empty
    // begin/end pair for the host.
    if (parameter.getValue() == normalised)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

//==============================================================================
PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : slider (s), attachment (p, [this] (float v) { setValue (v); })
{
    // Double-click returns the slider to the parameter's default, converted to the parameter's own
    // units.
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The slider maps positions exactly as the parameter does, skew and step included.
    auto range = p.getNormalisableRange();
    // Copies the parameter's range with the ends the slider passes in, so the slider's callbacks
    // reuse the parameter's own conversions for any ends.
    const auto withEnds = [range] (double start, double end) {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double v) { return (double) withEnds (start, end).convertFrom0to1 ((float) v); },
        [withEnds] (double start, double end, double v) { return (double) withEnds (start, end).convertTo0to1 ((float) v); },
        [withEnds] (double start, double end, double v) { return (double) withEnds (start, end).snapToLegalValue ((float) v); }
    };
    // The function-taking constructor leaves interval and skew at their defaults, so they are
    // copied across.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The box shows the value with its unit and reads typed text forgivingly; the text the host
    // reads stays the parameter's own.
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&p);
    ValueText::attach (slider, ValueText::forParameter (withId != nullptr ? withId->paramID : juce::String(), range));

    attachment.sendInitialUpdate();
    // Slider::setValue stays silent when the value is unchanged, so valueChanged is called
    // directly to refresh the slider once. The listener is added last, so none of this reaches
    // sliderValueChanged.
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment() { slider.removeListener (this); }

void PolledSliderAttachment::setValue (float value)
{
    // sliderValueChanged runs synchronously inside setValue; the guard keeps it from writing the
    // parameter's own value back.
    const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
    slider.setValue (value, juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;
    // While the mouse is held on this slider, a change belongs to the drag gesture opened in
    // sliderDragStarted. Any other change, such as keys or typed text, becomes a gesture of its
    // own.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && slider.isMouseButtonDown())
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
    else
        attachment.setValueAsCompleteGesture ((float) slider.getValue());
}

//==============================================================================
PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : button (b), attachment (p, [this] (float v) { setValue (v); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment() { button.removeListener (this); }

void PolledButtonAttachment::setValue (float value)
{
    const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
    // Any value of 0.5 or above shows as on.
    button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
PolledComboBoxAttachment::PolledComboBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& b)
    : box (b), attachment (p, [this] (float v) { setValue (v); })
{
    attachment.sendInitialUpdate();
    box.addListener (this);
}

PolledComboBoxAttachment::~PolledComboBoxAttachment() { box.removeListener (this); }

void PolledComboBoxAttachment::setValue (float value)
{
    // Maps the normalised value onto item positions: with 3 items, normalised 0.5 gives index
    // round (0.5 × 2) = 1.
    const auto index = juce::roundToInt (attachment.getParameter().convertTo0to1 (value) * (float) (box.getNumItems() - 1));
    // An unchanged selection returns early, so no change notification is sent.
    if (index == box.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void PolledComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto items = box.getNumItems();
    // The inverse of setValue: index 1 of 3 items gives 0.5, and a box with one item or none gives
    // 0.
    const auto normalised = items > 1 ? (float) box.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (attachment.getParameter().convertFrom0to1 (normalised));
}

std::unique_ptr<PolledButtonAttachment> attachButton (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                      juce::Button& button)
{
    // getParameter yields null for an unknown ID, and no attachment is made then.
    if (auto* p = tree.getParameter (id))
        return std::make_unique<PolledButtonAttachment> (*p, button);
    return nullptr;
}

std::unique_ptr<PolledComboBoxAttachment> attachComboBox (juce::AudioProcessorValueTreeState& tree,
                                                          const juce::String& id, juce::ComboBox& box)
{
    if (auto* p = tree.getParameter (id))
        return std::make_unique<PolledComboBoxAttachment> (*p, box);
    return nullptr;
}

} // namespace Vellarin
