// Polyphase Kaiser-windowed sinc kernels for reading a ring between its samples (built once,
// read on the audio thread).
//
// Two families, both tabulated at kPhases fractions with one extra row so a read can blend the
// two rows either side of its fraction:
//  - the interpolator, for reading at speed <= 1: cutoff at half the input rate, so at a whole
//    fraction it is a unit impulse; flat within 0.1 dB to 0.44 of the input rate and >= 85 dB
//    down from 0.585 on, so the images of anything up to 0.4 of the rate are gone;
//  - the anti-alias kernels, for speed > 1 (and for every read of a decimated level, whose top
//    band holds the half-band's folded transition): cutoff 0.43 of the output rate, 56 taps at
//    speed 1, stretched by the speed. One kernel per semitone of speed from 1 to 2, so the
//    common speeds get their exact cutoff and others the next narrower one.
// Taps, cutoffs and betas were picked by measuring reads (BandLimitedReadTests): the interpolator
// leaves images >= 100 dB down; the anti-alias kernels stay within 0.27 dB to 0.4 of the output
// rate and leave aliases >= 89 dB down. 48 anti-alias taps left only 2.7 dB of margin on an
// octave's read of a level, a 0.44 cutoff only -76 dB there. 128 phases, blended linearly, keep
// the images of slow reads near -100 dB (64 phases let them up to -88 dB).
#pragma once

namespace Vellarin
{

class SincKernel
{
public:
    static constexpr int kPhases = 128;
    static constexpr int kInterpolatorTaps = 32;
    static constexpr int kAntiAliasTaps = 56;   // at speed 1; stretched by the speed
    static constexpr int kStretches = 13;       // semitones 0..12 of speed over 1
    static constexpr int kMaxTaps = 112;        // the widest kernel's row, padded
    static constexpr int kPad = 8;              // rows are padded with zeros to a multiple of this

    /** One kernel, tabulated at fractions p / kPhases for p in 0..kPhases (p = kPhases being the
        next whole position's p = 0): coefficient j weighs the input `j - centre` samples from the
        read position's whole part. Phase p is stored as what a read between fractions p and
        p + 1 needs, 2 * stride floats at pairs + 2 * p * stride: for each group of kPad
        coefficients, row p's kPad values and then their differences to row p + 1. So a read at
        fraction (p + t) / kPhases takes each group's coefficients as value + t * difference, from
        one contiguous span, in one multiply-add. */
    struct Table
    {
        const float* pairs = nullptr; // kPhases phases of 2 * stride floats, 64-byte aligned
        int taps = 0;                 // non-zero span, even
        int stride = 0;               // taps rounded up to kPad
        int centre = 0;               // taps / 2 - 1
    };

    /** The interpolator (speed <= 1). */
    static Table interpolator() noexcept;

    /** The anti-alias kernel for reading at this speed (clamped to 1..2): the narrowest of the
        tabulated cutoffs that is at or below 1 / speed. */
    static Table antiAlias (double speed) noexcept;

    /** Builds every table (about 1.2 MB, once per process). Call where allocation is
        allowed before the first read; a read that comes first builds them itself. */
    static void build();
};

} // namespace Vellarin
