// The renderer's canvas content options: canvas designs and Roll patterns, applied to the
// processor as the editor's Shape menu and Roll button would, on the 480 x 240 canvas.
#pragma once

#include "processor/AudioPluginProcessor.h"

namespace Vellarin::Cli
{

/** One row per canvas design: index, name, number of lines and droppers, description. */
juce::String describeDesigns();

/** The design named by text: a whole number is an index, anything else a name matched without
    regard to letter case. Returns -1 with a reason listing the designs if none matches. */
int findDesign (const juce::String& text, juce::String& error);

/** Applies design index: its parameter settings as gestures (pan zones reset first, nothing
    else), then its lines and droppers published on the 480 x 240 canvas. As after the editor's
    Shape menu, the processor no longer names a preset. */
void applyDesign (AudioPluginProcessor& processor, int index);

/** What a roll made, for the report line. */
struct RollResult
{
    int templateIndex = -1;
    juce::String name, followupHint;
};

/** The generator --roll SEED uses. juce::Random's first draws barely move for small seeds (every
    seed below 100 would pick the same template), so the seed is spread first with a fixed mix:
    neighbouring seeds give unrelated patterns and one seed always gives the same one. */
juce::Random rollRandom (juce::int64 seed);

/** Rolls a pattern from rollRandom (seed) on the 480 x 240 canvas and publishes it; tone and
    age are set straight to the template's hint (the editor glides them there). As after the
    editor's Roll, the processor no longer names a preset. */
RollResult applyRoll (AudioPluginProcessor& processor, juce::int64 seed);

} // namespace Vellarin::Cli
