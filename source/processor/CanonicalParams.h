// Stored parameter entries (a Params element from a project state or a preset file) turned into
// a tree that is safe to hand to the parameter tree's replaceState.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vellarin
{

/** The stored parameter entries as a complete, clean tree: one PARAM per parameter, in the order
    a fresh instance saves them (sorted by ID), each with an explicit value. The first entry for
    an ID decides its value, as the framework would pick it. A missing entry, or one whose value
    is not a finite number within the float range, gives the default: the framework narrows the
    value to a float (undefined beyond that range) and would pass a NaN on to the host and the
    engine; so does a choice or switch value beyond the int range, which nothing can round. A
    readable value is limited to the parameter's range, where the parameter would put it anyway.
    Duplicates, unknown IDs and stray children are dropped: kept, they would travel on in every
    later save, and a duplicate or an entry without a value does not read back the same. */
juce::ValueTree canonicalParams (const juce::ValueTree& stored, juce::AudioProcessor& processor);

} // namespace Vellarin
