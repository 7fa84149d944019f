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

} // namespace Vellarin
