// Six waveform glyphs in a row; a click picks the Aim Sway shape. Message thread; its parameter
// callback (any thread) only stores the new index, which the selector's timer picks up.
#pragma once

#include "ParamsPanel.h"

namespace Vellarin
{

class ParamsPanel::LfoShapeSelector : public juce::Component,
                                      public juce::SettableTooltipClient,
                                      public juce::Timer,
                                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int kNumShapes = 6;

    LfoShapeSelector (juce::AudioProcessorValueTreeState&, const juce::String& paramID);
    ~LfoShapeSelector() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    /** Writes this shape (limited to the six) to the parameter, as one gesture. */
    void choose (int shape);

    /** Shows the shape the parameter callback last reported. */
    void timerCallback() override;

    /** Strokes the waveform of shape 0..5 (Sine, Triangle, Saw Up, Saw Down, Square, Random S&H) into
        the area in the current colour. */
    static void drawShapeGlyph (juce::Graphics&, int shape, juce::Rectangle<float> area);

    /** The shape index for a parameter value: nearest integer, halves away from zero, kept to 0..5. */
    static int shapeIndex (float value) noexcept;

    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }
    const juce::String& getParameterID() const noexcept { return paramID; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    int cellAt (float x) const noexcept;

    juce::AudioProcessorValueTreeState& tree;
    juce::String paramID;
    int selected = 0;
    int hovered = -1;

    std::atomic<int> pendingSelected { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoShapeSelector)
};

} // namespace Vellarin
