/*
 * Tooltip reasons for dimmed controls, each naming what the control needs and what it does
 * meanwhile. explain puts the fixed prefix in front of one reason and appends the control's own
 * text.
 */
#include "InactiveReasons.h"

namespace Vellarin::InactiveReasons
{

const char* const kNeedsTrigger = "needs ENGINE on TRIGGER. Delay mode plays fixed taps, with no grains and no Aim Sway.";
const char* const kNeedsFreeTime = "needs TIME's SYNC off. Synced, balls drop straight down at the tempo's pace.";
const char* const kNeedsQuantize = "needs QUANTIZE on. Echo pitches are not snapped to a scale now.";
const char* const kNeedsAScale = "needs a SCALE other than Chromatic, which sounds the same in every key.";
const char* const kNeedsAimSway = "needs AIM SWAY on. Without it the droppers hold their aim and nothing sways.";

juce::String explain (const juce::String& reason, const juce::String& own)
{
    // With empty own text nothing follows the reason, not even a newline: explain (kNeedsQuantize,
    // "") ends at "…snapped to a scale now."
    return "Inactive: " + reason + (own.isEmpty() ? juce::String() : "\n" + own);
}

} // namespace Vellarin::InactiveReasons
