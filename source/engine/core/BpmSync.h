// Beat divisions for tempo-locked gravity. All tables are indexed by the gravityDivision choice
// index, which saved states and presets store, so the order is fixed (it is not duration order:
// the triplet and dotted eighths come after "2 bar").
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::BpmSync
{
inline constexpr int kNumDivisions = 16;

/** Labels of the divisions, in index order. */
extern const char* const kRateLabels[kNumDivisions];

/** Half the division's duration at 120 BPM, in seconds (the fall time of one bounce). */
extern const float kRateT1At120[kNumDivisions];

/** Gravity (canvas px/s^2) whose 195 px bounce period equals the division at 120 BPM. */
extern const float kRateGravity[kNumDivisions];

juce::StringArray divisionLabels();
} // namespace Vellarin::BpmSync
