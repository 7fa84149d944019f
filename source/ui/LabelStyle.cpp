/*
 * Gives labels the editor's shared caption look. The section variant reuses the side caption's
 * text, font and colour, then changes only the alignment and the click handling.
 */
#include "LabelStyle.h"

#include "VellarinLookAndFeel.h"

namespace Vellarin
{

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, VellarinLookAndFeel::kTextDim);
    label.setJustificationType (juce::Justification::centredRight);
}

void styleSectionLabel (juce::Label& label, const juce::String& text)
{
    styleLabel (label, text);
    // This must come after styleLabel, which sets right alignment.
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

} // namespace Vellarin
