// Live echo taps (audio thread, Trigger mode): each fired collision starts a tap that replays
// the input history from the launching onset, transposed by playback speed, with the line's
// level and pan, an envelope and count normalisation. Fixed pool of 512 taps.
//
// An unshifted tap copies the history (or, on moving tape, reads it with four-point
// interpolation). A transposing tap reads band-limited: a windowed-sinc read (SincReader) of the
// history, or of its half- or quarter-rate level when it reads two or four times faster, so
// nothing above the output's band folds back into it and its top octave stays.
//
// Units: samples and the engine sample clock (int64, also the history write position); a tap's
// ratio is history samples read per output sample.
#pragma once

#include "engine/physics/BallStepper.h"
#include "engine/core/EchoSpan.h"
#include "engine/core/Geometry.h"
#include "engine/input/InputHistory.h"
#include "engine/dsp/SincReader.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

/** What tap creation needs besides the collision; the engine fills it once per block. */
struct TapContext
{
    int historyLength = 0;    // H, samples
    float noteLength = 0.12f; // seconds
    bool gravitySync = false;
    double hostBpm = 120.0;
    bool sustaining = false;  // the input is still sounding
    double readAhead = 0.0;   // history samples the tape's motion may move a read forward
    bool panZones = false;
    float panZoneL = 0.25f, panZoneR = 0.25f; // fractions of the canvas width, used up to 0.5
    bool scaleEnabled = true;
    int scaleRoot = 0;
    int scaleType = 0;
};

/** What a created tap plays, for the capture log. */
struct TapCreated
{
    int semitones = 0;
    float gain = 0.0f; // 0..2
    int note = 60;     // the echo's MIDI note, 0..127
    int slot = 0;      // the pool slot the tap went to
    double gateSeconds = 0.0; // the tap length as set (tempo-scaled when synced), before a held input stretches it
};

struct LiveTap
{
    bool active = false;
    int64_t start = 0;     // engine clock of the echo's first sample
    int64_t length = 0;    // samples
    int64_t readStart = 0; // history position read at the echo's first sample
    float gain = 0.0f;     // 0..2
    double ratio = 1.0;
    double phase = 0.0;    // history samples consumed so far
    float gainL = 0.0f, gainR = 0.0f;
    bool sustained = false;
    int level = 0;         // the history level a transposing read takes (0, 1 or 2)
    double reach = 0.0;    // history samples past its read position a read needs final
};

class EchoTaps
{
public:
    static constexpr int kMaxTaps = 512;

    /** History samples a read stays behind what is final besides its own reach and the tape's
        motion: the four-point interpolation's look-ahead, with room to spare. */
    static constexpr double kFeedbackMargin = 4.0;

    /** How far past its read position (history samples) a tap reading at this ratio looks:
        0 for an unshifted one, the sinc's half-width (on its level, plus the level's lag) for a
        transposing one. */
    static double readReach (double ratio) noexcept;

    /** Sets the rate-dependent constants, then resets. */
    void prepare (double sampleRate) noexcept;

    /** All taps silent, the normalisation gain back at 1, the alternate-pan toggles cleared. */
    void reset() noexcept;

    /** Starts a tap for ball hitting line lineIndex of g. launchStamp is the engine clock of the
        onset that launched the ball; the echo begins at stepSample + hitOffset. Takes the
        first free slot, or the one that started earliest when all are busy. */
    TapCreated create (const Ball& ball, int64_t launchStamp, const Geometry& g, int lineIndex,
                       int64_t stepSample, int hitOffset, const TapContext& ctx) noexcept;

    /** Every sustained tap ends by engine clock endClock and is sustained no more (the input
        analysis says when: BallLauncher::sustainReleased). */
    void endSustained (int64_t endClock) noexcept;

    /** Renders the span into every array of out, each cleared first: the wet, the feedback
        send (unshifted taps only), and how many taps (and unshifted taps) sound per sample. */
    void render (const InputHistory& history, const EchoSpan& span, const EchoOutputs& out) noexcept;

    /** Lets go of the taps that have ended before engine clock `clock`, as render() would when
        it reaches them (Delay mode keeps making taps but does not render them). */
    void retireEnded (int64_t clock) noexcept;

    /** How many samples from engine clock chunkStart (1..maxLength) can be rendered before the
        feedback of those samples is written into the history: as long as no tap reads within
        margin samples of the chunk's start. Rendering chunk by chunk, each followed by its
        feedback, is then the same as rendering sample by sample, so the echoes of the echoes do
        not depend on the host's block size. */
    int feedbackSafeSpan (int64_t chunkStart, int maxLength, double margin) const noexcept;

    /** Scales the wet block by a smoothed 1 / count^(1/4), so a crowd of echoes stays in level. */
    void normalise (float* wetL, float* wetR, const float* count, int n) noexcept;

    int activeCount() const noexcept { return numActive; }
    const LiveTap& tap (int slot) const noexcept { return taps[(size_t) slot]; }
    float normalisationGain() const noexcept { return (float) normGain; }

private:
    /** Frees the tap at this place in the active list; the last active tap takes its place. */
    void letGo (int activeIndex) noexcept;

    int claimSlot() noexcept;
    float panPosition (const Ball& ball, const Geometry& g, int lineIndex, const TapContext& ctx) noexcept;
    void renderTap (LiveTap& t, const InputHistory& history, int first, int stop, int64_t blockStart,
                    const float* modulation, float* wetL, float* wetR, float* count, float* fbL, float* fbR,
                    float* fbCount) noexcept;
    void renderTransposed (LiveTap& t, const InputHistory& history, int first, int stop, int64_t blockStart,
                           const float* modulation, float* wetL, float* wetR, float* count) noexcept;

    double fs = 44100.0;
    double normCoef = 1.0;
    double normGain = 1.0; // double: a float one-pole this slow stalls short of its target

    std::array<LiveTap, kMaxTaps> taps {};
    std::array<int, kMaxTaps> activeSlots {}; // the active slots, unordered, so rendering skips idle ones
    int numActive = 0;
    std::array<bool, Geometry::kMaxLines> altPanFlipped {};
    SincReader reader;
};

} // namespace Vellarin
