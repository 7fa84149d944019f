// Roll: a fresh musical pattern from one of 20 templates, each a few horizontal lines at beat
// heights with the droppers straight above them. Message thread only.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_core/juce_core.h>

namespace Vellarin::Generator
{

/** Targets for tone and age after a roll; a negative value leaves the parameter alone. */
struct CharacterHint
{
    float tone = -1.0f;
    float age = -1.0f;
};

inline constexpr int kNumTemplates = 20;

/** What a roll made: the pattern, which template it came from (pass templateIndex back as the
    next roll's previousIndex), the name shown for it, and the template's hints. */
struct Rolled
{
    Geometry geometry;
    int templateIndex = -1;
    juce::String name;
    CharacterHint characterHint;
    juce::String followupHint;
};

/** Picks a template other than previousIndex, builds it on the reference canvas and returns it
    brought to current's canvas size (current's lines, droppers and launch angle are discarded).
    ballRadius is the engine's, for the margin-anchored scaling that keeps the lines on the beat. */
Rolled roll (const Geometry& current, juce::Random& random, int previousIndex, float ballRadius = 9.0f);

} // namespace Vellarin::Generator
