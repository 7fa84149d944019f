// The pitch of an onset (audio thread): autocorrelation of the 1024 history samples just
// before the onset, over lags covering 55 Hz .. 1400 Hz.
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

/** Estimates the note sounding in the 1024 history samples before onsetSample (engine sample
    clock). Unpitched when the history is too short or has not been filled that far yet, the
    window is near silence, or no lag correlates to at least 0.3 of the window's mean power.
    The window lives on the stack; nothing is allocated. */
PitchResult estimatePitch (const InputHistory& history, int64_t onsetSample, double sampleRate) noexcept;

} // namespace Vellarin
