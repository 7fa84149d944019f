/*
 * Defines the three division tables, index-aligned by choice index, and turns the labels into the
 * choice list.
 */
#include "BpmSync.h"

namespace Vellarin::BpmSync
{
const char* const kRateLabels[kNumDivisions] = { "1/64", "1/32", "1/16", "1/8", "1/4T", "1/4D",
                                                 "1/4", "1/2T", "1/2D", "1/2", "1 bar", "1D bar",
                                                 "2 bar", "1/8T", "1/8D", "1/16T" };

// Index 6, "1/4", holds 0.25: a quarter note lasts 0.5 s at 120 BPM, and half of that is the fall
// time.
const float kRateT1At120[kNumDivisions] = { 0.015625f, 0.03125f, 0.0625f, 0.125f, 0.1667f, 0.375f,
                                            0.25f, 0.3333f, 0.75f, 0.5f, 1.0f, 1.5f,
                                            2.0f, 0.0833333f, 0.1875f, 0.0416667f };

// Stored values, not recomputed from 390 / T1^2: presets were tuned against these.
const float kRateGravity[kNumDivisions] = { 1597440.0f, 399360.0f, 99840.0f, 24960.0f, 13985.0f, 2773.0f,
                                            6240.0f, 3514.0f, 693.0f, 1560.0f, 390.0f, 173.0f,
                                            97.0f, 56160.0f, 11093.0f, 224640.0f };

// Copies the labels in table order, so a label's position in the list is its choice index.
juce::StringArray divisionLabels()
{
    return juce::StringArray (kRateLabels, kNumDivisions);
}
} // namespace Vellarin::BpmSync
