// The Delay pattern the processor's current settings make, built exactly as the engine builds
// it, and its text and JSON forms (vellarin-render --pattern, --pattern-json).
#pragma once

#include "engine/echoes/DelayPattern.h"
#include "engine/pitch/PitchVoices.h"
#include "processor/AudioPluginProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace Vellarin::Cli
{

struct PatternReport
{
    juce::String presetName; // the last preset loaded, empty if none
    double bpm = 120.0;
    double sampleRate = 48000.0;
    bool delayMode = true;  // the engine plays the pattern only in Delay mode
    bool hasLines = false;  // at least one line on the canvas
    bool hasDropper = false; // at least one enabled dropper
    std::vector<DelayTap> taps; // in the engine's order
    std::vector<int> voices;    // per tap: the pitch voice 0..5 that plays it, or -1 (the plain history)

    double delayMs (const DelayTap& tap) const noexcept { return 1000.0 * (double) tap.delay / sampleRate; }
    double beats (const DelayTap& tap) const noexcept { return (double) tap.delay / sampleRate * bpm / 60.0; }

    /** The longest tap's delay, in ms (0 for an empty pattern). */
    double lengthMs() const noexcept;

    /** Why the pattern is empty, in one line, or nothing when it has taps. */
    juce::String emptyReason() const;

    /** The preset name, or a stand-in when there is none. */
    juce::String displayName() const;
};

/** The pattern of the processor's published geometry and its parameters at this tempo and rate,
    generated as the engine's Delay mode does: with the processor's division anchor and a history
    of trunc(10 * rate) samples, and voices given as the engine's next block would give them.
    Call it while the processor is not processing. */
PatternReport makePatternReport (AudioPluginProcessor& processor, double bpm, double sampleRate);

/** Per tap, the pitch voice that plays it (PitchVoices::assign starting from held), or -1. */
std::vector<int> tapVoices (const std::vector<DelayTap>& taps,
                            const std::array<int, PitchVoices::kNumVoices>& held = {});

/** A number with at most `decimals` places and no trailing zeros: 120, 87.5. */
juce::String compactNumber (double value, int decimals);

/** A shift as a musician writes it: "+12", "-5", "0". */
juce::String semitoneText (int semitones);

/** A one-line summary, a header line and one row per tap: index, delay_ms, beats, gainL, gainR,
    semitones, voice ("-" for the plain history). */
juce::String patternText (const PatternReport& report);

/** { "preset", "engineMode", "bpm", "sampleRate", "lengthMs", "taps": [ { "delayMs",
    "delaySamples", "beats", "gainL", "gainR", "semitones", "voice" } ] }, voice -1 for the
    plain history. */
juce::String patternJson (const PatternReport& report);

} // namespace Vellarin::Cli
