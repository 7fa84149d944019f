// Tame's chaos report: which parameters lie outside their musical ranges, which line pitches
// stray beyond an octave, and whether the canvas can make any sound at all.
#pragma once

#include "engine/core/Geometry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Vellarin::Tame
{

struct ParamSnap
{
    juce::String paramID;
    float from = 0.0f; // current value, own units
    float to = 0.0f;   // the value it is to take
    juce::String label;
};

struct LineFix
{
    int lineIndex = 0;
    float from = 0.0f; // pitch offsets, semitones
    float to = 0.0f;
};

struct ChaosReport
{
    std::vector<ParamSnap> params; // in rule order
    std::vector<LineFix> lineFixes; // in line order
    int emptyReason = 0;            // 0 none, 1 the canvas has no lines, 2 no dropper is enabled
};

/** The report for the parameters now in the tree and, when given, the geometry. Without a
    geometry there are no line fixes and no empty reason. */
ChaosReport computeChaosReport (juce::AudioProcessorValueTreeState& state, const Geometry* geometry);

/** The toast text for a report that has something to fix: "Tamed: " with the labels and the
    number of line pitches, or the message for an empty canvas or no enabled dropper. */
juce::String message (const ChaosReport& report);

} // namespace Vellarin::Tame
