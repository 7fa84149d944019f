// The editor's small dim captions: beside a slider (right-aligned) and above a control or a
// column ("ENGINE", "TIME", "RATE"). Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

/** Text without notification, bold 10 px, the dim text colour, right-aligned and centred
    vertically. */
void styleLabel (juce::Label& label, const juce::String& text);

/** The same caption centred, letting clicks through to whatever lies beneath. */
void styleSectionLabel (juce::Label& label, const juce::String& text);

} // namespace Vellarin
