// The small dim caption above a control or a column ("ENGINE", "TIME", "RATE"). Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

/** Sets the text (no notification), bold 10 in the dim text colour, centred; the label lets clicks
    through to whatever lies beneath. */
void styleSectionLabel (juce::Label& label, const juce::String& text);

} // namespace Vellarin
