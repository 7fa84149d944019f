/*
 * Gives a juce::Label the shared caption look, taking its colour from VellarinLookAndFeel so every
 * caption follows the one palette.
 */
#include "SectionLabel.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

void styleSectionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, VellarinLookAndFeel::kTextDim);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

} // namespace Vellarin
