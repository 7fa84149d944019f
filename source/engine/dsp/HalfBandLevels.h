// Decimated copies of a history ring at 1/2 and 1/4 of its rate (audio thread after prepare),
// so a fast read can take a level where its speed is between 1 and 2 and its kernel stays short.
//
// Each level is made from the one above by a linear-phase half-band low-pass (Kaiser window,
// kHalfBandTaps taps over its input) and keeping every other sample. The filter is centred, so
// level L sample m stands for exactly the history's clock m * 2^L: switching level never moves a
// read in time. Being centred, a level sample can only be made once the history holds
// kHalfBandReach samples past it, so each level lags the history's newest sample (latency()).
//
// The half-band (beta 9) is flat within 0.0001 dB to 0.4 of a level's rate and >= 91.8 dB down
// from 0.54 of it; what it keeps between 0.5 and 0.54 folds into the level's band above 0.46,
// which the reads of a level must and do reject (SincReader::setDecimatedSource). 63 and 111
// taps left that fold too strong for the reads at exactly one and two octaves up (-39 and -54 dB
// aliases). The cost is shared by every tap: 81 multiplies per level 1 sample (about 40 per
// history sample) and half that again for level 2, in vectors (an AVX2/FMA build where the CPU
// has it): about 8 ns per history sample per channel on a 2.1 GHz Xeon (11 in the plain build).
// Only prepare allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vellarin
{

class HalfBandLevels
{
public:
    static constexpr int kLevels = 3;        // 0 is the history itself
    static constexpr int kHalfBandTaps = 159; // odd taps +-1..+-79 and the centre
    static constexpr int kHalfBandReach = kHalfBandTaps / 2;

    /** Message side: rings for a history of historyLength samples, zeroed. */
    void prepare (int historyLength);

    /** Every level zero, and made from clock `clock` on (the history is zero before it too). */
    void reset (int64_t clock) noexcept;

    /** Makes every level sample whose inputs the history holds before clock `end` (the clock just
        past the newest sample written). Call after each block is final in the history. */
    void update (const float* history, int historyLength, int64_t end) noexcept;

    /** Moves every level on as far as update (..., end) would, leaving the samples it passes as
        they were: for a source that was silent there and left the levels silent. */
    void skipTo (int64_t end) noexcept;

    /** Level L's ring (level 0 is not kept here), its length, and the first of its samples (in
        its own clock, m for history clock m * 2^L) not yet made. */
    const float* ring (int level) const noexcept { return rings[(size_t) level].data(); }
    int length (int level) const noexcept { return (int) rings[(size_t) level].size(); }
    int64_t madeUpTo (int level) const noexcept { return made[(size_t) level]; }

    /** History samples a level's newest sample lags the history's newest: 79 at level 1, 237 at 2. */
    static constexpr int latency (int level) noexcept
    {
        return level <= 0 ? 0 : kHalfBandReach * ((1 << level) - 1);
    }

    /** Where a read at `speed` from history position base + offset goes: the level that brings its
        speed into 1..2 (none below 1; level 2 reads faster than 2), with the position and speed
        in that level's own samples. */
    struct Read
    {
        int level = 0;
        int64_t base = 0;
        double offset = 0.0;
        double speed = 1.0;
    };
    static Read levelFor (int64_t base, double offset, double speed) noexcept;

    /** The same read at a level of the caller's choosing. */
    static Read at (int level, int64_t base, double offset, double speed) noexcept;

    /** The half-band's odd-offset coefficient for offset 2i+1 (the centre is 0.5), for tests. */
    static float coefficient (int i) noexcept;

private:
    static constexpr int kChunk = 512; // level samples made per pass

    void makeLevel (int level, const float* source, int sourceLength, int64_t sourceEnd) noexcept;

    /** The first level sample (its own clock) whose inputs are not all before sourceEnd. */
    static int64_t madeTarget (int64_t sourceEnd) noexcept;

    std::array<std::vector<float>, kLevels> rings;
    std::array<int64_t, kLevels> made {};
    std::vector<float> evens, odds; // one pass's input, split by parity
    std::vector<float> pass;        // one pass's output, before it goes into the ring
};

} // namespace Vellarin
