// The hover texts of the parameter panel's controls, in one place so the wording stays consistent.
// A control bound to a parameter takes its text from the parameter table. Message thread (plain
// constant data).
#pragma once

#include "../ui/InactiveReasons.h"

#include <juce_core/juce_core.h>

namespace Vellarin::PanelTooltips
{

/** The tooltip of the panel control bound to the parameter; empty for a parameter without one. */
juce::String forParameter (const juce::String& paramID);

// Why a dimmed control does nothing (shared with the canvas).
using InactiveReasons::kNeedsAimSway;
using InactiveReasons::kNeedsAScale;
using InactiveReasons::kNeedsFreeTime;
using InactiveReasons::kNeedsQuantize;
using InactiveReasons::kNeedsTrigger;

} // namespace Vellarin::PanelTooltips
