// The pitch of an onset (audio thread): autocorrelation of the history samples from the onset
// on (1024 of them once heard), over lags covering 55 Hz .. 1400 Hz.
#pragma once

#include "InputHistory.h"

#include <cstdint>

namespace Vellarin
{

struct PitchResult
{
    int note = 60; // MIDI note 0..127; 60 when unpitched
    bool pitched = false;
};

/** Samples of the note an onset's pitch is estimated from. */
inline constexpr int kPitchWindow = 1024;

/** Estimates the note sounding in the history samples from windowStart (engine sample clock)
    on, windowLength of them (at most kPitchWindow; a shorter window finds shorter periods
    only). Unpitched when the history is shorter than the window or the window lies before the
    clock's start, the window is near silence, or no lag correlates to at least 0.3 of the
    window's mean power. The window lives on the stack; nothing is allocated. */
PitchResult estimatePitch (const InputHistory& history, int64_t windowStart, int windowLength,
                           double sampleRate) noexcept;

} // namespace Vellarin
