// The small right-aligned field caption used beside the editor's sliders.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

/** Text without notification, bold 10 px, the dim text colour, right-aligned and centred
    vertically. */
void styleLabel (juce::Label& label, const juce::String& text);

} // namespace Vellarin
