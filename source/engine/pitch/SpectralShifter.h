// A multi-voice pitch shifter in the frequency domain (any thread after prepare; no allocation,
// no locks in reset, setShift or process).
//
// One analysis serves every voice: each hop the newest frame of the stereo input is windowed
// (Hann), rotated so its centre sits at sample 0 (a zero-phase frame: a peak's phase is then the
// phase at the frame's centre, whichever bin it lands in) and transformed. Peaks are picked once,
// on the power of both channels, each owning the bins down to the lowest point between it and
// its neighbours (its region). A peak's frequency comes from its phase advance over the hop, so a
// steady tone's is exact, not rounded to a bin.
//
// Each voice moves every region to where its peak's frequency times the voice's factor falls
// (by the exact distance, read between bins), and turns the region by one rotation so the peak's
// phase advances at the transposed frequency from frame to frame (the phase-locked vocoder): the
// bins around a peak keep their relations to it, and with them the shape of the sound. At an
// onset (the spectrum's magnitudes jump) a voice takes the input's own phases once and carries
// them on from there, so every frame that sees the attack agrees about where it is: it stays in
// place, and sharp. Peaks whose transposed frequency would pass the top of the band are dropped,
// and bins moved past it too: nothing folds back. Then one inverse transform per channel (one
// for both when they are the same samples), the Hann window again, and overlap-add into the
// voice's ring.
//
// Frames end where the clock, less the anchor, is a whole number of hops: the anchor ties them to
// the host's timeline, so the output depends on the input and the timeline, not on when
// processing began. A ring position p holds the shifted input at p (no delay); it is final once
// the clock has passed p + getLatency(). A change of shift glides over a few frames.
#pragma once

#include "engine/dsp/RealFft.h"

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace Vellarin
{

class SpectralShifter
{
public:
    static constexpr int kMaxVoices = 6;
    static constexpr double kMaxSemitones = 24.0;

    /** Where a voice's output goes: two rings of `length`, position p at ringIndexOf (p, length). */
    struct Ring
    {
        float* left = nullptr;
        float* right = nullptr;
        int length = 0;
    };
    using Rings = std::array<Ring, kMaxVoices>;

    /** The frame size for a rate: 2048 at 48 kHz, about the same duration elsewhere, never more
        than 45 ms of latency. */
    static int frameSizeFor (double sampleRate) noexcept;

    /** Message side: plans the transforms and sizes everything. */
    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return fft.isPrepared(); }

    int frameSize() const noexcept { return size; }
    int hop() const noexcept { return size / 4; }
    /** How far behind the clock a ring position must be to be final. */
    int getLatency() const noexcept { return size; }

    /** Forgets all input and every voice's state. */
    void reset() noexcept;

    /** The voice's ring is silent throughout (new): it starts afresh and clears only what its
        frames cover. */
    void restartVoice (int voice) noexcept;

    /** A block from `clock` to clock + n in which the voice does not run: its ring takes silence
        there as the block goes by, a little each block, so that a voice coming back after a
        pause has no long stretch of old audio to clear at once. */
    void idle (int voice, const Ring& ring, int64_t clock, int n) noexcept;

    /** A clock at which a frame ends; frames end every hop() from it. */
    void setAnchor (int64_t clock) noexcept;

    /** A voice's transposition in semitones (limited to +-kMaxSemitones). A voice that is
        running glides to it over about 40 ms; one that is not starts at it. */
    void setShift (int voice, double semitones) noexcept;
    double getShift (int voice) const noexcept { return voices[(size_t) voice].target; }

    /** Feeds n samples whose first is at `clock` (null inputs: silence) and runs every frame that
        ends in them for the voices that have a ring here; the others stop, and start afresh when
        they next get one. A clock that does not follow on from the last call's end means
        the input between was not seen: it counts as silence. */
    void process (const float* left, const float* right, int n, int64_t clock, const Rings& rings) noexcept;

    /** Bytes of audio state held (buffers, not code or plans). */
    size_t memoryBytes() const noexcept;

private:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 2;

    struct Peak
    {
        int bin = 0, lo = 0, hi = 0; // the region is lo..hi inclusive
        float omega = 0.0f;          // radians per sample
        float phase = 0.0f;          // of the reference (sum or difference) at the peak
        bool fromSum = true;
    };

    struct Voice
    {
        double target = 0.0, current = 0.0, step = 0.0;
        int glideFrames = 0;
        int64_t lastFrame = kNever;       // end clock of its last frame
        int64_t writtenUntil = kNever;    // its ring is cleared or summed up to here
        int64_t idleFrom = kNever;        // where it stopped, while idle
        std::vector<float> peakPhase;     // per input bin: the output phase of the region's peak
    };

    void runFrame (int64_t end, const Rings& rings) noexcept;
    void analyse (int64_t end) noexcept;
    void synthesise (Voice& v, const Ring& ring, int64_t end) noexcept;
    void overlapAdd (float* ring, int length, int64_t end) noexcept;
    /** Clears the voice's ring up to a frame ending at `end`, before the frame is added. */
    void catchUp (Voice& v, const Ring& ring, int64_t end) noexcept;
    /** Clears the clocks from..to (the newest ring length of them, if more). */
    static void clearRing (const Ring& ring, int64_t from, int64_t to) noexcept;

    RealFft fft;
    int size = 0, bins = 0;
    double rate = 48000.0;
    int glideLength = 1;
    std::vector<float> window;
    std::array<std::vector<float>, 2> input; // the newest `size` samples per channel
    int64_t nextClock = kNever;
    int64_t lastSound = kNever; // clock of the newest non-zero input sample
    int64_t anchor = 0;

    // Analysis of the newest frame.
    std::array<std::vector<std::complex<float>>, 2> spectrum;
    std::vector<std::complex<float>> prevSum, prevDiff;
    std::vector<float> magnitude, prevMagnitude;
    std::vector<Peak> peaks;
    int peakCount = 0;
    int64_t analysedFrame = kNever, previousAnalysed = kNever;
    bool onset = true, wasRising = false;
    bool mono = false; // the frame's two channels are the same samples

    std::vector<std::complex<float>> rightOut; // the right channel's output spectrum
    std::array<Voice, kMaxVoices> voices;
};

} // namespace Vellarin
