// Writing files so that a failure never leaves a half-written one: everything goes to a hidden
// temporary file in the same folder, which replaces the target only once it is complete.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Vellarin::Cli
{

/** Fills a temporary file; on failure returns false with a one-line reason in error. */
using TemporaryFileWriter = std::function<bool (const juce::File& temporary, juce::String& error)>;

/** Checks that file's folder exists and that file is not a folder, lets write fill a temporary
    file beside it, then renames that over file. On failure returns false with a one-line reason
    and leaves file as it was. */
bool writeThroughTemporaryFile (const juce::File& file, const TemporaryFileWriter& write, juce::String& error);

/** Writes data whole through writeThroughTemporaryFile. */
bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error);

} // namespace Vellarin::Cli
