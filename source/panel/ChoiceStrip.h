// A compact choice control bound to one parameter: either side-by-side segments, or a stepper
// with left and right arrows around the current label. Message thread; its parameter callback
// (any thread) only stores the new index, which the strip's timer picks up.
#pragma once

#include "ParamsPanel.h"

namespace Vellarin
{

class ParamsPanel::ChoiceStrip : public juce::Component,
                                 public juce::SettableTooltipClient,
                                 public juce::Timer,
                                 private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Empty values mean 0, 1, ..., n - 1. More than three labels always make a stepper. */
    ChoiceStrip (juce::AudioProcessorValueTreeState&, const juce::String& paramID, juce::StringArray labels,
                 bool stepper, juce::Array<float> values = {});
    ~ChoiceStrip() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Writes the value at this index (limited to the strip) to the parameter, as one gesture. */
    void choose (int index);

    /** Shows the index the parameter callback last reported. */
    void timerCallback() override;

    /** Width of each arrow zone of a stepper. */
    float arrowZoneWidth() const noexcept;

    /** The index of the value nearest to v (the first one on ties); -1 when there are no values. */
    int nearestIndex (float v) const noexcept;

    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }
    bool isStepper() const noexcept { return stepper; }
    const juce::StringArray& getLabels() const noexcept { return labels; }
    const juce::Array<float>& getValues() const noexcept { return values; }
    const juce::String& getParameterID() const noexcept { return paramID; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void setHovered (int newHovered);
    void paintArrow (juce::Graphics&, juce::Rectangle<float> zone, bool left, bool hoveredZone) const;

    juce::AudioProcessorValueTreeState& tree;
    juce::String paramID;
    juce::StringArray labels;
    juce::Array<float> values;
    bool stepper = false;
    int selected = -1;
    int hovered = -1;

    std::atomic<int> pendingSelected { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceStrip)
};

} // namespace Vellarin
