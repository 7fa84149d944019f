// Pitch voices (audio thread, Delay mode): up to six pitch-shifted copies of the input history
// for pattern taps that carry a semitone offset. Only voices the current pattern uses run.
//
// Each voice writes its shifter's output into a ring as long as the history, moved back by the
// shifter's latency, so ring position p holds the shifted copy of history position p; the
// newest latency samples of a ring are therefore not written yet, and readers stay behind them.
#pragma once

#include "DelayPattern.h"
#include "InputHistory.h"
#include "PitchShifter.h"

#include <array>
#include <vector>

namespace Vellarin
{

class PitchVoices
{
public:
    static constexpr int kNumVoices = 6;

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
        (its shifter keeps running), then an unassigned one, then any. A seventh distinct shift
        and any after it get no voice and play unshifted. held is what each voice played in the previous block. */
    static Assignment assign (const std::vector<DelayTap>& pattern, const std::array<int, kNumVoices>& held) noexcept;

    struct Voice
    {
        PitchShifter shifter;
        std::vector<float> left, right; // rings of the history's length
        int semitones = 0;              // 0 = unassigned
        bool used = false;              // in the current block
    };

    /** Message side: configures the six shifters and sizes the rings and work buffers. */
    void prepare (double sampleRate, int maxBlock, int historyLength);
    void reset() noexcept;
    bool isReady() const noexcept { return ready; }

    /** Once per Delay-mode block, after the block is in the history: assigns voices to the
        pattern's shifted taps (see assign) and runs the used ones over the block. */
    void process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                  int n) noexcept;

    /** A block of silence that the engine skipped: the shifters, long fed silence, would have
        given silence, so each used voice's ring takes zeros where process() would have written
        and the shifters wait where they are. */
    void rest (int64_t writePosition, int n) noexcept;

    /** What each voice played in the last block (0 = unassigned). */
    std::array<int, kNumVoices> heldSemitones() const noexcept;

    /** The voice used in this block for these semitones, or -1 (read the plain history). */
    int voiceFor (int semitones) const noexcept;

    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }

    /** The newest ring position of voice v that holds shifted audio, after the last block. */
    int64_t newestWritten (int v) const noexcept;

    /** The shortest delay, in samples, at which voice v's ring can be read at every sample of
        a block (the four-point interpolation reaches two samples past its position). */
    int64_t shortestDelay (int v) const noexcept { return voices[(size_t) v].shifter.getLatency() + 3; }

    int usedCount() const noexcept;

private:
    std::array<Voice, kNumVoices> voices;
    std::array<std::vector<float>, 4> work; // input L/R, output L/R
    int workLength = 0;
    int64_t lastBlockEnd = 0;
    bool ready = false;
};

} // namespace Vellarin
