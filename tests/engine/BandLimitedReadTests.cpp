// Band-limited reading of the history (SincReader over HalfBandLevels): across the transpositions
// and sample rates the taps use, a tone in the passband keeps its level, the aliases of partials
// a fast read would fold and the images of a slow one stay far below the wanted tone, the pitch
// is right, a plain read is a copy, and the decimated levels keep the echo where it was.
//
// Every read goes the way a tap would: through HalfBandLevels::levelFor, from a fractional start.
// Spectra are a Kaiser-windowed (beta 16) FFT of 8192 output samples; the floor of that
// measurement, taken on an ideal tone, is around -150 dB.
#include "KaiserWindow.h"

#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/SincReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace Vellarin;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRun = 8192;        // output samples measured
constexpr int kRing = 1 << 17;    // history samples, enough for a run at four times speed
constexpr int64_t kStart = 4096;  // read start, with history before it
constexpr double kFraction = 0.37;
constexpr int kLobe = 8;          // bins either side of a tone that are the window's, not spurs

double speedOf (int semitones)
{
    return std::pow (2.0, semitones / 12.0);
}

/** A history of kRing samples of signal(clock) and its decimated levels, read as a tap would. */
std::vector<float> readTransposed (const std::function<double (int64_t)>& signal, double speed, int n = kRun)
{
    std::vector<float> history ((size_t) kRing);
    for (int64_t t = 0; t < kRing; ++t)
        history[(size_t) t] = (float) signal (t);
    HalfBandLevels levels;
    levels.prepare (kRing);
    levels.update (history.data(), kRing, kRing);

    const auto r = HalfBandLevels::levelFor (kStart, kFraction, speed);
    SincReader reader;
    reader.setDecimatedSource (r.level > 0);
    std::vector<float> out ((size_t) n);
    const float* ring = r.level == 0 ? history.data() : levels.ring (r.level);
    const int h = r.level == 0 ? kRing : levels.length (r.level);
    reader.readRun (ring, h, r.base, r.offset, r.speed, out.data(), n);
    return out;
}

const std::vector<double>& window()
{
    static const auto w = TestUtil::kaiserWindow (kRun);
    return w;
}

/** Amplitude of the tone at exactly f cycles per sample (a sine of amplitude a reads a). */
double amplitudeAt (const std::vector<float>& x, double f)
{
    const auto& w = window();
    std::complex<double> sum;
    double gain = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
    {
        sum += w[k] * (double) x[k] * std::polar (1.0, -2.0 * kPi * f * (double) k);
        gain += w[k];
    }
    return 2.0 * std::abs (sum) / gain;
}

/** Amplitude spectrum, bins 0..n/2, scaled like amplitudeAt. */
std::vector<double> spectrum (const std::vector<float>& x)
{
    const auto n = x.size();
    const auto& w = window();
    std::vector<std::complex<double>> a (n);
    double gain = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        a[k] = w[k] * (double) x[k];
        gain += w[k];
    }
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * kPi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> tw (1.0);
            for (size_t k = 0; k < len / 2; ++k, tw *= step)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * tw;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> mag (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        mag[k] = 2.0 * std::abs (a[k]) / gain;
    return mag;
}

/** The strongest bin away from the tone at f (cycles per sample), in dB below amplitude ref. */
double worstSpurDb (const std::vector<float>& x, double f, double ref)
{
    const auto mag = spectrum (x);
    const auto centre = (int) std::lround (f * kRun);
    double worst = 0.0;
    for (int k = 0; k < (int) mag.size(); ++k)
        if (std::abs (k - centre) > kLobe)
            worst = std::max (worst, mag[(size_t) k]);
    return 20.0 * std::log10 (std::max (worst, 1.0e-30) / ref);
}

double db (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

std::function<double (int64_t)> sine (double f, double amplitude = 0.5)
{
    return [f, amplitude] (int64_t t) { return amplitude * std::sin (2.0 * kPi * f * (double) t); };
}

// ---- the table ------------------------------------------------------------------------------

struct ReadCase
{
    int semitones;
    double rate;
};

std::string caseName (const ::testing::TestParamInfo<ReadCase>& info)
{
    const auto& c = info.param;
    return (c.semitones < 0 ? "Down" + std::to_string (-c.semitones) : "Up" + std::to_string (c.semitones)) + "At"
         + std::to_string ((int) std::lround (c.rate / 100.0)) + "Hz00";
}

// Measured (the same at every rate, as every frequency here is a fraction of the rate):
//   semitones        -24     -19     -12      -7      -1       0      +1      +5      +7     +12     +19     +24
//   passband, dB   0.000   0.000   0.000   0.000   0.000   0.000   0.256   0.249   0.269   0.271   0.269   0.270
//   images, dB    -103.3  -100.3  -103.5  -100.7  -100.2
//   speed 1, dB                                           -136.5
//   aliases, dB                                                    -90.1   -90.4   -89.5   -95.6   -90.9  -100.4
// (passband: worst deviation up to 0.4 of the lower rate; images and aliases: the strongest bin
// besides the wanted tone, against it; at speed 1 that is the measurement's own floor.)
std::vector<ReadCase> allCases()
{
    std::vector<ReadCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int semitones : { -24, -19, -12, -7, -1, 0, 1, 5, 7, 12, 19, 24 })
            cases.push_back ({ semitones, rate });
    return cases;
}

class BandLimitedRead : public ::testing::TestWithParam<ReadCase> {};

// Tones at output frequencies up to 0.4 of the lower of the two rates come out within 1 dB.
TEST_P (BandLimitedRead, PassbandIsFlat)
{
    const auto& c = GetParam();
    const double s = speedOf (c.semitones);
    const double top = 0.4 * std::min (1.0, s); // cycles per output sample
    double worst = 0.0;
    for (const double share : { 0.02, 0.25, 0.5, 0.75, 0.9, 1.0 })
    {
        const double fOut = share * top;
        const auto out = readTransposed (sine (fOut / s), s);
        const double dev = db (amplitudeAt (out, fOut) / 0.5);
        EXPECT_LT (std::abs (dev), 1.0) << "at " << fOut * c.rate << " Hz out";
        worst = std::max (worst, std::abs (dev));
    }
    std::printf ("passband %+3d st at %6.0f Hz: worst %.3f dB\n", c.semitones, c.rate, worst);
}

// Reading faster, a partial whose transposed frequency is past Nyquist leaves nothing 80 dB or
// less below a passband tone of the same input level; reading slower, a tone's images stay 80 dB
// below it (at speed 1 they fall on the tone itself, so anything else is the reader's own). The
// control reads the reference tone alone, and synthesises it ideally.
TEST_P (BandLimitedRead, AliasesAndImagesStayFarBelowTheTone)
{
    const auto& c = GetParam();
    const double s = speedOf (c.semitones);
    const double fRef = 0.2 * std::min (1.0, s); // output, cycles per sample
    double worst = -400.0;
    if (s > 1.0)
    {
        const double ref = amplitudeAt (readTransposed (sine (fRef / s), s), fRef);
        // From just past the fold to just under the input's Nyquist.
        for (const double u : { 0.005, 0.02, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5, 0.7, 0.9, 0.99 })
        {
            const double fIn = 0.5 / s + u * (0.5 - 0.5 / s);
            const auto offending = sine (fIn);
            const auto refTone = sine (fRef / s);
            const auto out = readTransposed ([&] (int64_t t) { return refTone (t) + offending (t); }, s);
            const double spur = worstSpurDb (out, fRef, ref);
            EXPECT_LT (spur, -80.0) << "partial at " << fIn * c.rate << " Hz in";
            worst = std::max (worst, spur);
        }
        const double floorDb = worstSpurDb (readTransposed (sine (fRef / s), s), fRef, ref);
        EXPECT_LT (floorDb, -100.0) << "the reference alone";
        std::printf ("aliases  %+3d st at %6.0f Hz: worst %.1f dB (reference alone %.1f dB)\n", c.semitones, c.rate,
                     worst, floorDb);
    }
    else
    {
        for (const double fIn : { 0.05, 0.15, 0.25, 0.33, 0.4 })
        {
            const auto out = readTransposed (sine (fIn), s);
            const double spur = worstSpurDb (out, fIn * s, amplitudeAt (out, fIn * s));
            EXPECT_LT (spur, -80.0) << "tone at " << fIn * c.rate << " Hz in";
            worst = std::max (worst, spur);
        }
        std::vector<float> ideal ((size_t) kRun);
        for (int k = 0; k < kRun; ++k)
            ideal[(size_t) k] = (float) (0.5 * std::sin (2.0 * kPi * 0.4 * s * (double) k));
        const double floorDb = worstSpurDb (ideal, 0.4 * s, 0.5);
        EXPECT_LT (floorDb, -100.0) << "an ideal tone";
        std::printf ("images   %+3d st at %6.0f Hz: worst %.1f dB (ideal tone %.1f dB)\n", c.semitones, c.rate, worst,
                     floorDb);
    }
}

INSTANTIATE_TEST_SUITE_P (Shifts, BandLimitedRead, ::testing::ValuesIn (allCases()), caseName);

// ---- pitch ----------------------------------------------------------------------------------

class BandLimitedPitch : public ::testing::TestWithParam<double> {};

// A fifth up measures within half a cent: the phase of the output against the expected tone
// drifts by the frequency error between the run's two halves.
TEST_P (BandLimitedPitch, FifthUpIsInTune)
{
    const double rate = GetParam();
    const double s = speedOf (7);
    const double fIn = 440.0 / rate;
    const auto out = readTransposed (sine (fIn), s);
    const double expected = fIn * s;
    std::complex<double> halves[2];
    const auto& w = TestUtil::kaiserWindow (kRun / 2);
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < kRun / 2; ++k)
        {
            const int i = h * kRun / 2 + k;
            halves[h] += w[(size_t) k] * (double) out[(size_t) i] * std::polar (1.0, -2.0 * kPi * expected * i);
        }
    const double drift = std::arg (halves[1] / halves[0]); // radians over kRun / 2 samples
    const double measured = expected + drift / (2.0 * kPi * (kRun / 2));
    const double cents = 1200.0 * std::log2 (measured / expected);
    EXPECT_LT (std::abs (cents), 0.5);
    std::printf ("pitch +7 st at %6.0f Hz: %.5f cents\n", rate, cents);
}

INSTANTIATE_TEST_SUITE_P (Rates, BandLimitedPitch, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param); });

// ---- copy -----------------------------------------------------------------------------------

// At speed 1 from a whole position the read is the ring itself, across its wrap too.
TEST (BandLimitedCopy, SpeedOneFromAWholePositionIsTheInput)
{
    const int h = 5000;
    std::vector<float> left ((size_t) h), right ((size_t) h);
    uint32_t seed = 12345;
    for (int i = 0; i < h; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[(size_t) i] = (float) ((double) seed / 4294967296.0 - 0.5);
        right[(size_t) i] = -left[(size_t) i] * 0.7f;
    }
    const float* rings[] = { left.data(), right.data() };
    const int n = 1500;
    std::vector<float> outL ((size_t) n), outR ((size_t) n);
    float* outs[] = { outL.data(), outR.data() };
    SincReader reader;
    for (const int64_t base : { (int64_t) 10, (int64_t) 4200, (int64_t) 5 * h - 700, (int64_t) -321 })
    {
        reader.readRun (rings, 2, h, base, 0.0, 1.0, outs, n);
        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) ringIndexOf (base + k, h);
            ASSERT_EQ (outL[(size_t) k], left[i]) << "base " << base << ", sample " << k;
            ASSERT_EQ (outR[(size_t) k], right[i]) << "base " << base << ", sample " << k;
        }
    }
}

// ---- stereo ---------------------------------------------------------------------------------

// Read together, each channel comes out as it does read alone: at fractional speeds (a kernel
// per output), whole ones (one kernel per run), from a level, across the ring's wrap and for
// runs of odd length.
TEST (BandLimitedStereo, EachChannelReadsAsItDoesAlone)
{
    const int h = 6000;
    std::vector<float> left ((size_t) h), right ((size_t) h);
    uint32_t seed = 777;
    for (int i = 0; i < h; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[(size_t) i] = (float) ((double) seed / 4294967296.0 - 0.5);
        right[(size_t) i] = (float) (0.4 * std::sin (0.05 * i));
    }
    const float* rings[] = { left.data(), right.data() };
    std::vector<float> outL (600), outR (600), aloneL (600), aloneR (600);
    float* outs[] = { outL.data(), outR.data() };
    SincReader reader;
    for (const bool decimated : { false, true })
        for (const double speed : { 0.5, 0.77, 1.0, 1.06, 1.5, 1.999, 2.0 })
            for (const int64_t base : { (int64_t) 100, (int64_t) h - 150 })
                for (const int n : { 1, 2, 7, 301 })
                {
                    reader.setDecimatedSource (decimated);
                    reader.readRun (rings, 2, h, base, 0.37, speed, outs, n);
                    reader.readRun (left.data(), h, base, 0.37, speed, aloneL.data(), n);
                    reader.readRun (right.data(), h, base, 0.37, speed, aloneR.data(), n);
                    for (int k = 0; k < n; ++k)
                    {
                        ASSERT_NEAR (outL[(size_t) k], aloneL[(size_t) k], 1.0e-6f) << speed << ", " << base << ", " << n << ", " << k;
                        ASSERT_NEAR (outR[(size_t) k], aloneR[(size_t) k], 1.0e-6f) << speed << ", " << base << ", " << n << ", " << k;
                    }
                }
}

// ---- levels ---------------------------------------------------------------------------------

struct AlignCase
{
    const char* name;
    double speed;
    int level; // the level read, whatever levelFor would pick
};

class LevelAlignment : public ::testing::TestWithParam<AlignCase> {};

// An impulse read through any level, at the output sample that reads its clock, peaks there and
// spreads symmetrically about it: the levels are centred on the history's own clock.
TEST_P (LevelAlignment, AnImpulseLandsOnTheSameSample)
{
    const auto& c = GetParam();
    const int64_t impulse = 40000; // a multiple of four: a sample of every level
    const int hit = 300;           // output sample that reads the impulse's clock
    std::vector<float> history ((size_t) kRing, 0.0f);
    history[(size_t) impulse] = 1.0f;
    HalfBandLevels levels;
    levels.prepare (kRing);
    levels.update (history.data(), kRing, kRing);

    const int scale = 1 << c.level;
    const double start = (double) impulse - hit * c.speed;
    const auto base = (int64_t) std::floor (start / scale);
    SincReader reader;
    reader.setDecimatedSource (c.level > 0);
    std::vector<float> out (600);
    const float* ring = c.level == 0 ? history.data() : levels.ring (c.level);
    const int h = c.level == 0 ? kRing : levels.length (c.level);
    reader.readRun (ring, h, base, start / scale - (double) base, c.speed / scale, out.data(), (int) out.size());

    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - out.begin(), hit);
    double energy = 0.0, moment = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
    {
        energy += (double) out[k] * out[k];
        moment += (double) k * out[k] * out[k];
    }
    EXPECT_NEAR (moment / energy, hit, 0.01);
    for (int j = 1; j < 20; ++j)
        EXPECT_NEAR (out[(size_t) (hit - j)], out[(size_t) (hit + j)], 1.0e-5f * std::abs (*peak)) << j;
}

INSTANTIATE_TEST_SUITE_P (Levels, LevelAlignment,
                          ::testing::Values (AlignCase { "Level0AtSpeed1Point5", 1.5, 0 },
                                             AlignCase { "Level0AtSpeed2", 2.0, 0 },
                                             AlignCase { "Level1AtSpeed2", 2.0, 1 },
                                             AlignCase { "Level1AtSpeed3", 3.0, 1 },
                                             AlignCase { "Level2AtSpeed4", 4.0, 2 },
                                             AlignCase { "Level2AtSpeed3", 3.0, 2 }),
                          [] (const auto& level) { return std::string (level.param.name); });

// The same tone read through the level the speed picks and through the history itself lands at
// the same phase: switching level does not move an echo.
TEST (LevelAlignment, ATonesPhaseIsTheSameThroughEveryLevel)
{
    const double s = 2.0;
    const double fOut = 0.1;
    const auto viaLevel = readTransposed (sine (fOut / s), s);
    std::vector<float> history ((size_t) kRing);
    for (int64_t t = 0; t < kRing; ++t)
        history[(size_t) t] = (float) sine (fOut / s) (t);
    SincReader reader;
    std::vector<float> direct ((size_t) kRun);
    reader.readRun (history.data(), kRing, kStart, kFraction, s, direct.data(), kRun);
    for (int k = 100; k < kRun; k += 97)
        EXPECT_NEAR (viaLevel[(size_t) k], direct[(size_t) k], 1.0e-4) << k;
}

// ---- the half-band itself -------------------------------------------------------------------

// The half-band's own response: flat in the band a level keeps, far down where it folds from.
TEST (HalfBand, PassbandAndStopband)
{
    auto response = [] (double f) // cycles per input sample
    {
        double sum = 0.5;
        for (int i = 0; i < HalfBandLevels::kHalfBandReach; ++i)
            sum += 2.0 * HalfBandLevels::coefficient (i) * std::cos (2.0 * kPi * f * (2 * i + 1));
        return std::abs (sum);
    };
    double ripple = 0.0, stop = -400.0;
    for (double f = 0.0; f <= 0.2; f += 0.0005)
        ripple = std::max (ripple, std::abs (db (response (f))));
    for (double f = 0.27; f <= 0.5; f += 0.0005)
        stop = std::max (stop, db (response (f)));
    std::printf ("half-band: ripple %.4f dB to 0.4 of the level rate, stopband %.1f dB from 0.54\n", ripple, stop);
    EXPECT_LT (ripple, 0.1);
    EXPECT_LT (stop, -85.0);
}

// Made block by block as the input arrives, the levels are the same as made all at once.
TEST (HalfBand, BlockByBlockEqualsAllAtOnce)
{
    std::vector<float> history ((size_t) kRing);
    for (int64_t t = 0; t < kRing; ++t)
        history[(size_t) t] = (float) (0.3 * std::sin (0.01 * (double) t) + 0.2 * std::sin (1.3 * (double) t));
    HalfBandLevels whole, blocks;
    whole.prepare (kRing);
    blocks.prepare (kRing);
    whole.update (history.data(), kRing, 70001);
    for (int64_t end = 0; end < 70001;)
    {
        end = std::min<int64_t> (end + 64 + (end % 7), 70001);
        blocks.update (history.data(), kRing, end);
    }
    for (int level = 1; level < HalfBandLevels::kLevels; ++level)
    {
        ASSERT_EQ (whole.madeUpTo (level), blocks.madeUpTo (level));
        EXPECT_EQ ((70001 - 1 - HalfBandLevels::latency (level)) >> level, whole.madeUpTo (level) - 1) << level;
        for (int i = 0; i < whole.length (level); ++i)
            ASSERT_EQ (whole.ring (level)[i], blocks.ring (level)[i]) << level << ", " << i;
    }
}

} // namespace
