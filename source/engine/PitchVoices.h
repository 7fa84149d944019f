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
        pattern's shifted taps in order and runs the used ones over the block. */
    void process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                  int n) noexcept;

    /** The voice used in this block for these semitones, or -1 (read the plain history). */
    int voiceFor (int semitones) const noexcept;

    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }

    /** The newest ring position of voice v that holds shifted audio, after the last block. */
    int64_t newestWritten (int v) const noexcept;

    int usedCount() const noexcept;

private:
    std::array<Voice, kNumVoices> voices;
    std::array<std::vector<float>, 4> work; // input L/R, output L/R
    int workLength = 0;
    int64_t lastBlockEnd = 0;
    bool ready = false;
};

} // namespace Vellarin
