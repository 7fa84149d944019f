// The built-in demo phrase: a few bars of plucked notes at 120 BPM with clear onsets,
// synthesised here so the demo needs no sample files.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Vellarin::Cli
{

inline constexpr double kDemoSampleRate = 48000.0;
inline constexpr double kDemoBpm = 120.0;

/** Stereo, kDemoSampleRate, peak about -3 dBFS. Deterministic. */
juce::AudioBuffer<float> makeDemoPhrase();

} // namespace Vellarin::Cli
