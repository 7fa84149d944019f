// The renderer's captured collisions written out: a CSV table and a standard MIDI file.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/CaptureSink.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Vellarin::Cli
{

inline constexpr int kCaptureTicksPerQuarter = 960;
inline constexpr double kCaptureNoteSeconds = 0.1; // collisions have no length; every note gets this

/** A header row "time_s,sample,note,velocity,channel", then one row per event in the given
    order, with the time in seconds to six decimals and the other values as logged. */
bool writeCaptureCsv (const juce::File& file, const std::vector<CapturedEvent>& events, double sampleRate,
                      juce::String& error);

/** A type 0 MIDI file at kCaptureTicksPerQuarter with a tempo event for bpm (the slowest a MIDI
    file can state, about 3.6 BPM, when bpm is slower), so its ticks land on the render's seconds
    (to the nearest tick: about 0.5 ms at 120 BPM). Each event is a note of kCaptureNoteSeconds on the event's channel
    (clamped to 1..16) with its note (0..127) and velocity (1..127). A later hit of the same note
    on the same channel ends a note early, and hits of one note at the same tick sound once. */
bool writeCaptureMidi (const juce::File& file, const std::vector<CapturedEvent>& events, double sampleRate,
                       double bpm, juce::String& error);

} // namespace Vellarin::Cli
