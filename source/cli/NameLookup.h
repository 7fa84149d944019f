// Picking one entry of a fixed list (factory presets, canvas designs) from what a user typed.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::Cli
{

/** The entry named by text: a whole number is an index, anything else a name matched without
    regard to letter case. Returns -1 if none matches, with a reason that lists every entry,
    e.g. "no factory preset 'x'; the presets are 0 "Quarter Echo", ...". */
int findByIndexOrName (const juce::StringArray& names, const juce::String& text, const juce::String& what,
                       const juce::String& listName, juce::String& error);

} // namespace Vellarin::Cli
