// --editor-png: the plug-in's whole window drawn into a PNG without opening it, after the
// simulation has run over the start of the input so balls are in flight.
#pragma once

#include "RenderOptions.h"

#include "processor/AudioPluginProcessor.h"

namespace Vellarin::Cli
{

/** Opens the editor on the processor as a host would (with the processor's current settings;
    the first-run preset is not applied), renders options.editorSeconds of the input through the
    processor while the canvas animates at 60 frames per second of audio, then draws the window
    into the file. */
bool writeEditorPicture (AudioPluginProcessor& processor, const juce::AudioBuffer<float>& input, double sampleRate,
                         const RenderOptions& options, const juce::File& file, juce::String& error);

} // namespace Vellarin::Cli
