// A lettered pin in a dropper's colour; toggled on means the dropper is enabled.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class DropperPinButton : public juce::Button
{
public:
    DropperPinButton (const juce::Colour& colour, juce::String letter);

    /** Public so a picture of any state can be drawn without a mouse. */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Colour getColour() const noexcept { return colour; }
    const juce::String& getLetter() const noexcept { return letter; }

private:
    juce::Colour colour;
    juce::String letter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropperPinButton)
};

} // namespace Vellarin
