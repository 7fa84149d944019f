// User preset files: named sounds (all parameters and the canvas) saved as XML files in one
// folder under the user's home directory. Everything here runs on the message thread.
#pragma once

#include "engine/core/Geometry.h"
#include "../processor/VellarinProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Vellarin::UserPresets
{

struct Entry
{
    juce::String name; // the file name without its extension
    juce::File file;
};

/** "Library/Audio/Presets/Tarnwick/Vellarin" under the user's home directory (on every
    platform), created with any missing parents when it does not exist. */
juce::File getPresetDir();

/** The name as it becomes a file name: trimmed, then every code point that is not a letter, a
    digit, a space, ' ( ) - or _ replaced by an underscore. Empty when nothing but white space
    was given. */
juce::String sanitiseName (const juce::String& name);

/** The file a preset saved under this name is written to (whatever is there now). */
juce::File presetFile (const juce::String& name);

/** Every preset file in the folder, sorted by name ignoring case; names that differ only in case
    are ordered by the exact name, so the order (and with it a menu item's index) is fixed. */
std::vector<Entry> list();

/** Writes the preset file for name: the name as typed, state.copyState() and the geometry. An
    existing file of the same sanitised name is replaced only once the new one is completely
    written. False when the name is empty after trimming or anything fails on the way. */
bool save (const juce::String& name, juce::AudioProcessorValueTreeState& state, const Geometry& geometry);

/** The editor's load of a picked entry: parameters (freeze as stored) and geometry from the file
    when it is a readable user preset, then, whatever the file held, the preset name is set and
    the reload callback runs synchronously. True when the file was a readable user preset. */
bool load (VellarinProcessor& processor, const Entry& entry);

} // namespace Vellarin::UserPresets
