// Pitch voices (audio thread, Delay mode): up to six pitch-shifted copies of the input history
// for pattern taps that carry a semitone offset. Only voices the current pattern uses run.
//
// One spectral shifter serves them all: the input is analysed once per hop and each used voice
// synthesises its own transposition from that analysis. A voice's output goes into a ring as
// long as the history, aligned with it: ring position p holds the shifted copy of history
// position p, final once the clock has passed p plus the shifter's latency (one frame), so taps
// read the voices at least that far back.
//
// A voice's rings (its memory, 2 x 4 bytes per history sample) exist only while the canvas can
// use the voice: whoever publishes a geometry first provides rings for as many voices as it has
// distinct pitch offsets, off the audio thread, and hands them over through atomic slots; the
// audio thread takes them at its next block and hands back the ones it no longer needs, which
// the next provide frees. A voice the pattern assigns before its rings have arrived plays its
// taps silent.
//
// The shifter's frames fall where the host's timeline puts them (the anchor), so a pitched echo
// depends on the input and the timeline only: a render offline, in real time or in a host's
// export gives the same samples. The shifting runs inline in process(); it costs little enough
// that a worker thread would only add its slack to the latency.
#pragma once

#include "engine/core/DelayTap.h"
#include "engine/core/Geometry.h"
#include "engine/input/InputHistory.h"
#include "SpectralShifter.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Vellarin
{

class PitchVoices
{
public:
    static constexpr int kNumVoices = 6;
    static_assert (kNumVoices <= SpectralShifter::kMaxVoices);

    /** Which shift each voice plays in one block. */
    struct Assignment
    {
        std::array<int, kNumVoices> semitones {}; // 0 = unassigned
        std::array<bool, kNumVoices> used {};

        /** The voice playing these semitones, or -1 (the plain history). */
        int voiceFor (int semitones) const noexcept;
    };

    /** Gives the pattern's shifted taps their voices, in pattern order: each tap whose shift no
        voice plays yet takes a voice not used yet, preferring one that already held that shift
        (it keeps running), then an unassigned one, then any. A seventh distinct shift and any
        after it get no voice and play unshifted. held is what each voice played in the previous
        block. */
    static Assignment assign (const std::vector<DelayTap>& pattern, const std::array<int, kNumVoices>& held,
                              int voices = kNumVoices) noexcept;

    /** How many voices a canvas can use: its distinct non-zero pitch offsets (a scale can merge
        two, never split one), at most kNumVoices. */
    static int voicesFor (const Geometry& g) noexcept;

    struct Voice
    {
        const float* left = nullptr; // rings of the history's length, or null while it has none
        const float* right = nullptr;
        int semitones = 0;           // 0 = unassigned
        bool used = false;           // in the current block
    };

    PitchVoices() = default;
    ~PitchVoices();

    /** Message side, no block being processed: prepares the shifter and the work buffers (for
        blocks up to maxBlock) and lets go of every ring; provide() brings them back. */
    void prepare (double sampleRate, int maxBlock, int historyLength);
    /** Message side, with no block being processed: forgets all audio. */
    void reset() noexcept;
    bool isReady() const noexcept { return ready; }

    /** Message side (not the audio thread; one thread at a time): rings for the first `count`
        voices, allocated here and handed over; the rings the audio thread gave back are freed. */
    void provide (int count);
    /** Bytes of audio memory the voices hold or have on offer (message side). */
    size_t memoryBytes() const noexcept;

    /** The clock at which the host's timeline is at zero: frames fall on the timeline's hops. */
    void setTimelineOrigin (int64_t clock) noexcept { shifter.setAnchor (clock); }

    /** Once per Delay-mode block, after the block is in the history (before anything adds to
        it): assigns voices to the pattern's shifted taps (see assign) and runs the used ones over
        the block. */
    void process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                  int n) noexcept;

    /** A block of silence that the engine skipped: the voices used last take it as silence. */
    void rest (int64_t writePosition, int n) noexcept;

    /** A block in which no voice runs (Trigger mode): the rings go silent as it goes by. */
    void idle (int64_t writePosition, int n) noexcept;

    /** What each voice played in the last block (0 = unassigned). */
    std::array<int, kNumVoices> heldSemitones() const noexcept;

    /** The voice used in this block for these semitones, or -1 (read the plain history). */
    int voiceFor (int semitones) const noexcept;

    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }

    /** Samples from an input onset to its shifted copy's earliest read: the shifter's latency. */
    int getLatency() const noexcept { return shifter.getLatency(); }

    /** The shortest delay, in samples, at which voice v's ring can be read at every sample of
        a block (the four-point interpolation reaches two samples past its position). */
    int64_t shortestDelay (int) const noexcept { return shifter.getLatency() + 3; }

    int usedCount() const noexcept;

private:
    struct RingPair
    {
        std::vector<float> left, right;
    };

    SpectralShifter::Rings usedRings() noexcept;
    /** Audio thread, each block: takes rings on offer, gives back those past the wanted count. */
    void exchangeRings() noexcept;
    void setRing (int index, RingPair* ring) noexcept;
    /** The voices with rings that this block does not run: their rings take its silence, so one
        that comes back finds no stale audio to clear (a long stretch at once would be a spike). */
    void silenceIdle (int64_t writePosition, int n) noexcept;
    void freeAllRings() noexcept;

    SpectralShifter shifter;
    std::array<Voice, kNumVoices> voices;
    std::array<RingPair*, kNumVoices> owned {}; // audio thread's
    std::array<std::atomic<RingPair*>, kNumVoices> offered {}, returned {};
    std::array<bool, kNumVoices> provided {}; // message side: the slot has a ring somewhere
    std::atomic<int> wanted { 0 };
    std::array<std::vector<float>, 2> work; // the block's input, as the voices see it
    int workLength = 0;
    int historyLength = 0;
    bool ready = false;
};

} // namespace Vellarin
