// The 39 parameters in host order, as one table, and the parameter layout built from it.
//
// The host sees the parameters in this order, and saved states and presets refer to them by
// ID, so neither the order nor an ID may change. Every other piece of code reaches a parameter
// through the tree by its ID (ParamIds.h).
#pragma once

#include "../engine/ParamIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace Vellarin
{

enum class ParamKind
{
    floating,
    boolean,
    choice
};

struct ParamSpec
{
    const char* id;
    const char* name;
    ParamKind kind;
    float min, max, interval, skew; // floats only
    float defaultValue;             // a choice's default is its index, a bool's 0 or 1
    const char* const* choices;     // choices only
    int numChoices;
    const char* unit = "";          // the host's unit label; empty where the value has none
                                    // (ratios and 0..1 amounts) or its text carries it (gravity)
};

inline constexpr int kNumParameters = 39;

/** The parameter table, in host order. */
const std::array<ParamSpec, kNumParameters>& parameterTable();

/** The table row for an ID, or null. */
const ParamSpec* findParamSpec (juce::StringRef id);

/** The choice labels of a choice row (empty for other kinds). */
juce::StringArray choiceLabels (const ParamSpec&);

/** Gravity shown as the period of one 195 px bounce: "1020 ms" for 1500; "--" below 1. */
juce::String gravityToSpacingText (float value, int maximumStringLength);

/** Typed text back to gravity: the leading number is a bounce period in ms. */
float spacingTextToGravity (const juce::String& text);

} // namespace Vellarin
