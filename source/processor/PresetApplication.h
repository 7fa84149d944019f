// How a preset's parameter settings reach the parameter tree, shared by every preset source.
#pragma once

#include "../content/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vellarin
{

/** Returns every parameter to its default, then applies the settings in order, each as one
    begin/set/end gesture. A value outside its range lands on the range's end; an ID that names
    no parameter is skipped; a later setting of the same ID wins. */
void applyPresetSettings (juce::AudioProcessorValueTreeState& tree, const std::vector<Presets::ParamValue>& settings);

/** Applies the settings in order, each as one begin/set/end gesture, and leaves every other
    parameter as it is. Out-of-range values and unknown IDs are treated as above. */
void applySettingsAsGestures (juce::AudioProcessorValueTreeState& tree,
                              const std::vector<Presets::ParamValue>& settings);

/** A canvas design's settings as the Shape menu applies them: the pan-zone switch and both
    zone handles back to their defaults (a design that wants zones lists them), then the
    design's own settings. Nothing else is reset. */
void applyDesignSettings (juce::AudioProcessorValueTreeState& tree, const std::vector<Presets::ParamValue>& settings);

} // namespace Vellarin
