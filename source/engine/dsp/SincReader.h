// Band-limited reading of a float ring at a steady speed (audio thread): the polyphase kernels
// of SincKernel, applied to a contiguous copy of the ring around the read so the wrap never
// reaches the inner loops.
//
// Positions are a whole sample clock plus an offset, as the taps keep them: the clock's index in
// the ring is ringIndexOf (clock, length). Output sample k of a run reads position
// base + offset + k * speed. Reading at speed 1 from a whole position is a copy; anything else
// goes through the kernel the speed calls for (see SincKernel). Nothing here allocates or locks.
//
// Each output blends its kernel from the table while it applies it to both channels, in one
// pass, two outputs at a time; positions step in 32.32 fixed point; a whole-number speed (1 at a
// decimated level, 1 from a fractional position) blends once per run. The loops are built for
// plain x86-64 and for AVX2 with FMA, picked per call by what the CPU has; both sum in the same
// order, so they agree to a few ulps. Per stereo output on a 2.1 GHz Xeon, through the level the
// speed picks: about 10 ns at speed 0.5, 16 at 1.06, 19 at 1.5 and 8 at 2 and 4 with AVX2 (16,
// 30, 36 and 19 in the plain build), where the four-point cubic costs about 21.
#pragma once

#include "SincKernel.h"

#include <array>
#include <cstdint>

namespace Vellarin
{

class SincReader
{
public:
    static constexpr int kMaxChannels = 2;

    /** Reads n samples of each of numChannels rings (all of the same length h) into out. */
    void readRun (const float* const* rings, int numChannels, int h, int64_t base, double offset, double speed,
                  float* const* out, int n) noexcept;

    /** One channel. */
    void readRun (const float* ring, int h, int64_t base, double offset, double speed, float* out, int n) noexcept
    {
        readRun (&ring, 1, h, base, offset, speed, &out, n);
    }

    /** How many samples past a read position's whole part a read at this speed touches (of the
        ring it reads: a level's own samples for a decimated one). */
    static int lookAhead (double speed, bool decimated) noexcept;

    /** Reads of a decimated level use the anti-alias kernels even at speed <= 1, as its top band
        holds the half-band's folded transition; set before reading such a level. */
    void setDecimatedSource (bool decimated) noexcept { decimatedSource = decimated; }

private:
    static constexpr int kWindow = 2048; // unwrapped input per channel per chunk

    void readChunk (const float* const* windows, int numChannels, const SincKernel::Table& table, double pos0,
                    double speed, float* const* out, int n) noexcept;

    bool decimatedSource = false;
    std::array<std::array<float, kWindow>, kMaxChannels> window {};
};

} // namespace Vellarin
