// Why a dimmed control does nothing, in the words of what it needs. A dimmed control's tooltip
// starts with "Inactive: " and one of these, wherever in the window it sits. Plain constant data.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::InactiveReasons
{

extern const char* const kNeedsTrigger;
extern const char* const kNeedsFreeTime;
extern const char* const kNeedsQuantize;
extern const char* const kNeedsAScale;
extern const char* const kNeedsAimSway;

/** "Inactive: " and the reason, then the control's own text on a line of its own (if any). */
juce::String explain (const juce::String& reason, const juce::String& own);

} // namespace Vellarin::InactiveReasons
