// The parameter layout, built from the engine's parameter table (ParameterTable.h), and the
// gravity parameter's own text conversion. Every other piece of code reaches a parameter through
// the tree by its ID (ParamIds.h).
#pragma once

#include "engine/core/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vellarin
{

/** Gravity shown as the period of one 195 px bounce: "1020 ms" for 1500; "--" below 1. */
juce::String gravityToSpacingText (float value, int maximumStringLength);

/** Typed text back to gravity: the leading number is a bounce period in ms. */
float spacingTextToGravity (const juce::String& text);

} // namespace Vellarin
