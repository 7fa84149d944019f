// The Delay pattern as a picture a musician reads at a glance (vellarin-render --pattern-png):
// time across in bars and beats, one mark per tap, its height the level and its colour the pan.
#pragma once

#include "PatternReport.h"

#include <juce_graphics/juce_graphics.h>

namespace Vellarin::Cli
{

inline constexpr int kPatternPictureWidth = 1200;
inline constexpr int kPatternPictureHeight = 400;
inline constexpr int kPatternBeatsPerBar = 4; // the renderer's play head reports 4/4

/** Whole 4/4 bars the picture spans at the report's tempo: the pattern rounded up, at least one. */
int patternBars (const PatternReport& report);

/** A tap's level, the equal-power sum of its gains (the line's level whatever its pan). */
float tapLevel (const DelayTap& tap);

/** A tap's pan from its equal-power gains, -1 (left) .. +1 (right). */
float tapPan (const DelayTap& tap);

/** The colour of a pan: blue at the left, white in the centre, orange at the right. */
juce::Colour panColour (float pan);

/** Draws the pattern: a caption with the preset and tempo, beat and bar lines with beat numbers,
    a mark per tap with its shift written beside it, or a note when there are no taps. */
juce::Image drawPatternPicture (const PatternReport& report, int width = kPatternPictureWidth,
                                int height = kPatternPictureHeight);

/** Draws the pattern and writes it as a PNG, replacing the file only once it is complete. */
bool writePatternPng (const juce::File& file, const PatternReport& report, juce::String& error);

} // namespace Vellarin::Cli
