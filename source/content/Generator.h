// Roll: a fresh musical pattern from one of 20 templates, each a few horizontal lines at beat
// heights with the droppers straight above them. Message thread only.
#pragma once

#include "../engine/Geometry.h"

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

/** Picks a template other than previousIndex, builds it on the reference canvas and returns it
    brought to current's canvas size (current's lines, droppers and launch angle are discarded).
    ballRadius is the engine's, for the margin-anchored scaling that keeps the lines on the beat.
    Overwrites the last-roll record. */
Geometry roll (const Geometry& current, juce::Random& random, int previousIndex, float ballRadius = 9.0f);

/** The last-roll record, shared by the whole process and overwritten by every roll. */
juce::String lastTemplateName();
int lastTemplateIndex();
CharacterHint lastCharacterHint();
juce::String lastFollowupHint();

} // namespace Vellarin::Generator
