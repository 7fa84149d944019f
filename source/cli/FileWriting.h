// Writing a whole file at once, for every file the renderer produces besides audio.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::Cli
{

/** Writes data through a temporary file in the same folder that replaces the target only once
    everything is on disk, so a failure never leaves a half-written file. On failure returns
    false with a one-line reason. */
bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);

} // namespace Vellarin::Cli
