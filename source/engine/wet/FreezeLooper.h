// The freeze looper (audio thread): the finished wet is always recorded into a ring a little
// over two seconds long; turning freeze on captures the most recent stretch as a loop whose
// length follows the ball's fall time under the current gravity, and the loop then replaces
// the wet through a 10 ms gain ramp. The loop's seam is hidden by an equal-power crossfade
// with the audio that followed its end.
#pragma once

#include <algorithm>

#include "engine/core/SmoothedControl.h"

#include <cstdint>
#include <vector>

namespace Vellarin
{

class FreezeLooper
{
public:
    /** Message side: sizes the rings and loops for this rate and largest block, then resets.
        Also restores the seam crossfade to 10 ms. */
    void prepare (double sampleRate, int maxBlock);

    /** Zeroes the rings and forgets the loop, its position and the frozen flag. The freeze
        gain control is the caller's to jump to 0. The seam crossfade keeps its last value. */
    void reset() noexcept;

    /** Once per block, after the mode's output: left/right hold the wet (right null for mono)
        and are replaced in place. freezeParameter > 0.5 means frozen; effectiveGravity
        (px/s^2) sets the loop length on capture. Advances freezeGain once per sample and
        writes each sample's value into gains (n samples of caller-owned scratch). */
    void process (float* left, float* right, int n, float freezeParameter, float effectiveGravity,
                  SmoothedControl& freezeGain, float* gains) noexcept;

    /** n samples of silence pass while the looper is neither frozen nor fading: the recording
        moves on over a ring that already holds only silence. */
    void skip (int n) noexcept { writePosition += std::max (n, 0); }

    bool isFrozen() const noexcept { return frozen; }
    bool hasLoop() const noexcept { return loopLength >= 1; }
    int getLoopLength() const noexcept { return loopLength; }
    int getLoopPosition() const noexcept { return loopPosition; }
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    int getRingLength() const noexcept { return ringLength; }

private:
    static constexpr int kLeastCopy = 256; // samples per block, whatever the block

    void capture (float effectiveGravity) noexcept;
    void copyRange (int from, int to) noexcept;
    void copyAhead (int n) noexcept;
    float loopSample (const std::vector<float>& loop, int i) const noexcept;

    double fs = 44100.0;
    int ringLength = 0;
    std::vector<float> ringL, ringR, loopL, loopR;
    int64_t writePosition = 0;
    int loopLength = 0, loopPosition = 0, crossfadeLength = 0;
    int copySource = 0; // ring index of the loop's first sample
    int copied = 0;     // loop samples [0, copied) are in place; the seam's tail always is
    bool frozen = false;
};

} // namespace Vellarin
