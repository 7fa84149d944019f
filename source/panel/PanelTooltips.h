// The hover texts of the parameter panel's controls, in one place so the wording stays consistent.
// A control bound to a parameter takes its text from the parameter table. Message thread (plain
// constant data).
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::PanelTooltips
{

/** The tooltip of the panel control bound to the parameter; empty for a parameter without one. */
juce::String forParameter (const juce::String& paramID);

// Why a dimmed control does nothing, in the words of what it needs; its tooltip starts with
// "Inactive: " and one of these.
extern const char* const kNeedsTrigger;
extern const char* const kNeedsFreeTime;
extern const char* const kNeedsQuantize;
extern const char* const kNeedsAScale;
extern const char* const kNeedsAimSway;

} // namespace Vellarin::PanelTooltips
