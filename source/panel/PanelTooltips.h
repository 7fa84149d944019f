// The hover texts of the parameter panel's controls, in one place so the wording stays consistent.
// Message thread (plain constant data).
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::PanelTooltips
{

/** The tooltip of the knob bound to the parameter; empty for a parameter without one. */
juce::String forKnob (const juce::String& paramID);

extern const char* const kAimSway;
extern const char* const kLfoSync;
extern const char* const kShapeSelector;
extern const char* const kGravitySync;
extern const char* const kEngineStrip;
extern const char* const kGravityDivision;
extern const char* const kLfoDivision;
extern const char* const kQuantize;
extern const char* const kScaleRoot;
extern const char* const kScaleType;

// Why a dimmed control does nothing, in the words of what it needs; its tooltip starts with
// "Inactive: " and one of these.
extern const char* const kNeedsTrigger;
extern const char* const kNeedsFreeTime;
extern const char* const kNeedsQuantize;
extern const char* const kNeedsAScale;

} // namespace Vellarin::PanelTooltips
