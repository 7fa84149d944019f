// Offline rendering through a freshly constructed processor, in host-sized blocks, with a
// play head that reports the tempo as a host would.
#pragma once

#include "RenderOptions.h"

#include "processor/AudioPluginProcessor.h"
#include "engine/core/CaptureSink.h"

#include <functional>
#include <vector>

namespace Vellarin::Cli
{

/** Sets one parameter from text in its own units (a number; for a choice also its label; for a
    switch also on/off/true/false). Returns false with a one-line reason naming the valid IDs or
    the accepted values. */
bool applySetting (AudioPluginProcessor& processor, const juce::String& id, const juce::String& value,
                   juce::String& error);

/** One row per parameter: index, ID, name, kind, range, default value and its host text. */
juce::String describeParameters (AudioPluginProcessor& processor);

/** One row per factory preset: index, name, category and description. */
juce::String describePresets();

/** The factory preset named by text: a whole number is an index, anything else a name matched
    without regard to letter case. Returns -1 with a reason listing the presets if none matches. */
int findPreset (const juce::String& text, juce::String& error);

/** Restores a state file as a host restores a project. A file that is not a readable
    Vellarin FX state changes nothing and is an error. */
bool loadStateFile (AudioPluginProcessor& processor, const juce::File& file, juce::String& error);

/** Writes the processor's state, replacing the file only once it is completely written. */
bool saveStateFile (AudioPluginProcessor& processor, const juce::File& file, juce::String& error);

/** The engine's random seed for every render. */
inline constexpr juce::int64 kRenderSeed = 20261213;

struct RenderResult
{
    juce::AudioBuffer<float> output;
    double renderSeconds = 0.0; // wall-clock time spent processing
    float peak = 0.0f;
    std::vector<CapturedEvent> captured; // fired collisions in order, when options ask for a capture
};

using ProgressCallback = std::function<void (double fractionDone)>;

/** Called after every block with the samples processed so far and the total, before the
    processor is released (so the engine's state can still be looked at). */
using BlockCallback = std::function<void (juce::int64 samplesDone, juce::int64 total)>;

/** Renders input followed by tailSeconds of silence through the processor. With a capture
    requested, the engine's capture log is armed for the whole render and its events collected. */
RenderResult render (AudioPluginProcessor& processor, const juce::AudioBuffer<float>& input,
                     double sampleRate, const RenderOptions& options, const ProgressCallback& progress = {},
                     const BlockCallback& afterBlock = {});

} // namespace Vellarin::Cli
