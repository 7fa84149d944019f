// Factory presets: ready-made combinations of a canvas geometry and parameter settings.
// The list is constant data, built on first use and kept for the life of the process.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Vellarin::Presets
{

/** One parameter setting, in the parameter's own units (a choice's index, a switch's 0 or 1). */
struct ParamValue
{
    juce::String id;
    float value = 0.0f;
};

struct Preset
{
    juce::String name;
    juce::String category;
    juce::String description;
    Geometry geometry;
    std::vector<ParamValue> settings;
};

/** The factory presets in list order; index i is what loadPreset takes. */
const std::vector<Preset>& all();

/** The index of the preset with exactly this name, or -1. */
int indexOf (const juce::String& name);

} // namespace Vellarin::Presets
