// The spectral pitch shifter alone, over a table of shifts from two octaves down to two up: the
// frequency of steady tones and of a harmonic tone's partials, where an attack lands wherever it
// falls between the frames, how fast it rises, the top octave's level, nothing folded back from
// above the band, and a change of shift that glides without a click.
#include "engine/KaiserWindow.h"
#include "engine/dsp/Interpolation.h"
#include "engine/pitch/SpectralShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace Vellarin;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

std::vector<int> everyShift()
{
    std::vector<int> shifts;
    for (int s = -24; s <= 24; ++s)
        if (s != 0)
            shifts.push_back (s);
    return shifts;
}

/** Runs a mono signal (both channels) through one shifter, up to six shifts at once (sharing
    its analysis), in blocks of blockSize from clock `start`; returns each voice's left output,
    aligned with the input. `change` may re-pitch voices at a given clock. */
std::vector<std::vector<float>> shiftAll (const std::vector<float>& input, const std::vector<int>& shifts,
                                          int blockSize = 256, int64_t start = 0,
                                          std::function<void (SpectralShifter&, int64_t)> change = {})
{
    SpectralShifter shifter;
    shifter.prepare (kRate);
    shifter.setAnchor (0);
    const auto length = (int) input.size();
    const int flush = shifter.getLatency();
    // Rings long enough that nothing wraps: clock c sits at ringIndexOf (c, ringLength).
    const int ringLength = length + flush + blockSize;
    std::vector<std::vector<float>> left (shifts.size(), std::vector<float> ((size_t) ringLength)),
        right (shifts.size(), std::vector<float> ((size_t) ringLength));
    SpectralShifter::Rings rings {};
    for (size_t v = 0; v < shifts.size(); ++v)
    {
        shifter.setShift ((int) v, shifts[v]);
        rings[v] = { left[v].data(), right[v].data(), ringLength };
    }
    for (int i = 0; i < length; i += blockSize)
    {
        const int n = std::min (blockSize, length - i);
        if (change)
            change (shifter, start + i);
        shifter.process (input.data() + i, input.data() + i, n, start + i, rings);
    }
    // Silence after it, until the newest frame's span is final.
    for (int i = 0; i < flush; i += blockSize)
        shifter.process (nullptr, nullptr, blockSize, start + length + i, rings);
    std::vector<std::vector<float>> out (shifts.size(), std::vector<float> ((size_t) length));
    for (size_t v = 0; v < shifts.size(); ++v)
        for (int i = 0; i < length; ++i)
            out[v][(size_t) i] = left[v][(size_t) ringIndexOf (start + i, ringLength)];
    return out;
}

/** Frequency near `guess` from the phase advance of a Kaiser-windowed DFT over two spans a
    little apart (exact for a steady partial, whatever its offset from the guess within
    +-rate / (2 * gap)). */
double partialFrequency (const std::vector<float>& x, size_t from, int span, double guess)
{
    const auto w = TestUtil::kaiserWindow (span, 12.0);
    constexpr int kGap = 256;
    auto dft = [&] (size_t at)
    {
        std::complex<double> sum;
        const double step = 2.0 * kPi * guess / kRate;
        for (int i = 0; i < span; ++i)
            sum += w[(size_t) i] * (double) x[at + (size_t) i] * std::polar (1.0, -step * i);
        return sum;
    };
    const auto a = dft (from), b = dft (from + kGap);
    double advance = std::arg (b * std::conj (a)) - 2.0 * kPi * guess * kGap / kRate;
    advance -= 2.0 * kPi * std::round (advance / (2.0 * kPi));
    return guess + advance * kRate / (2.0 * kPi * kGap);
}

double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

/** Runs `shifts` through shiftAll six at a time. */
std::vector<std::vector<float>> shiftInSixes (const std::vector<float>& input, const std::vector<int>& shifts)
{
    std::vector<std::vector<float>> out;
    for (size_t i = 0; i < shifts.size(); i += SpectralShifter::kMaxVoices)
    {
        const std::vector<int> some (shifts.begin() + (long) i,
                                     shifts.begin() + (long) std::min (shifts.size(), i + SpectralShifter::kMaxVoices));
        for (auto& o : shiftAll (input, some))
            out.push_back (std::move (o));
    }
    return out;
}

TEST (SpectralShifter, SteadyTonesAndEveryPartialOfAHarmonicToneLandWithinACent)
{
    // Sines across the range, and saw-like tones at the lowest fundamentals that count (their
    // partials 80 to 147 Hz apart, crowded together further by a down-shift). The goal is 3
    // cents; the frequency from the phase advance does better than 0.3.
    struct Tone
    {
        double fundamental;
        int partials;
    };
    const Tone tones[] = { { 80.0, 1 }, { 130.0, 1 }, { 440.0, 1 }, { 1700.0, 1 }, { 80.0, 8 }, { 110.0, 8 }, { 147.0, 6 } };
    const auto shifts = everyShift();
    for (const auto& tone : tones)
    {
        std::vector<float> input ((size_t) (1.0 * kRate));
        for (size_t i = 0; i < input.size(); ++i)
            for (int p = 1; p <= tone.partials; ++p)
                input[i] += (float) (0.4 / p * std::sin (2.0 * kPi * tone.fundamental * p * (double) i / kRate + 0.3 * p));
        const auto out = shiftInSixes (input, shifts);
        for (size_t s = 0; s < shifts.size(); ++s)
        {
            const double factor = std::pow (2.0, shifts[s] / 12.0);
            // Partials the output keeps (below 20 kHz) and a measuring span that tells them
            // apart (at least 5 Kaiser main lobes between neighbours) and is long enough (a third
            // of a second) that the frames' small ripple at the hop rate averages out.
            const double spacing = tone.fundamental * factor;
            const int span = tone.partials == 1 ? 8192 : std::clamp ((int) (5.0 * 4.0 * kRate / spacing), 16384, 32768);
            if ((size_t) span + 8192 > input.size())
                continue;
            for (int p = 1; p <= tone.partials && tone.fundamental * p * factor < 20000.0; ++p)
            {
                const double expected = tone.fundamental * p * factor;
                const double got = partialFrequency (out[s], 8192, span, expected);
                EXPECT_LT (std::abs (cents (got, expected)), 1.0)
                    << tone.fundamental << " Hz, partial " << p << ", " << shifts[s] << " st: " << got << " Hz";
            }
        }
    }
}

/** A pluck: a 440 Hz tone with a 0.5 ms attack and an exponential decay. */
std::vector<float> pluck (size_t length, size_t at)
{
    std::vector<float> x (length, 0.0f);
    const auto attack = (size_t) (0.0005 * kRate);
    for (size_t j = 0; at + j < length; ++j)
    {
        const double env = std::min (1.0, (double) (j + 1) / (double) attack) * std::exp (-(double) j / (0.15 * kRate));
        x[at + j] = (float) (0.5 * env * std::sin (2.0 * kPi * 440.0 * (double) j / kRate));
    }
    return x;
}

/** The amplitude envelope: the largest magnitude over the surrounding `radius` samples. */
std::vector<float> envelope (const std::vector<float>& x, int radius)
{
    std::vector<float> env (x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = i > (size_t) radius ? i - (size_t) radius : 0; j < std::min (x.size(), i + (size_t) radius); ++j)
            env[i] = std::max (env[i], std::abs (x[j]));
    return env;
}

/** First index where the envelope reaches `fraction` of its peak. */
size_t reaches (const std::vector<float>& env, float fraction)
{
    const float peak = *std::max_element (env.begin(), env.end());
    return (size_t) (std::find_if (env.begin(), env.end(), [&] (float e) { return e >= fraction * peak; }) - env.begin());
}

TEST (SpectralShifter, AnAttackLandsInPlaceWhereverItFallsBetweenFramesAndRisesFast)
{
    // 32 places across one hop; the attack's shifted copy sits where the attack was (the
    // output is aligned with the input) within 1 ms, within 2 ms of where its other places put
    // it, and rises from 10 to 90 % within 6 ms. (The envelope is the largest magnitude over a
    // period of the output either side, which the input's attack of 0.5 ms passes in 0.3 ms.)
    const int cases[] = { -24, -19, -12, -5, 5, 12, 19, 24 };
    const int hop = SpectralShifter::frameSizeFor (kRate) / 4;
    for (const int semitones : cases)
    {
        const double factor = std::pow (2.0, semitones / 12.0);
        const int radius = (int) std::ceil (kRate / (440.0 * factor)); // one period of the output
        double earliest = 1e9, latest = -1e9, worstRise = 0.0;
        for (int place = 0; place < 32; ++place)
        {
            const size_t at = (size_t) (kRate * 0.3) + (size_t) (place * hop / 32);
            auto in = pluck ((size_t) (0.6 * kRate), at);
            // Only the attack's surroundings are looked at (the envelope is slow to take).
            const auto all = shiftAll (in, { semitones })[0];
            const std::vector<float> out (all.begin() + (long) at - 4800, all.begin() + (long) at + 9600);
            in = std::vector<float> (in.begin() + (long) at - 4800, in.begin() + (long) at + 9600);
            // Both envelopes over the same span, which moves each crossing by the same amount.
            const auto env = envelope (out, radius);
            const double onset = ((double) reaches (env, 0.25f) - (double) reaches (envelope (in, radius), 0.25f)) / kRate * 1000.0;
            earliest = std::min (earliest, onset);
            latest = std::max (latest, onset);
            worstRise = std::max (worstRise, ((double) reaches (env, 0.9f) - (double) reaches (env, 0.1f)) / kRate * 1000.0);
        }
        EXPECT_LE (latest - earliest, 2.0) << semitones << " st: onsets from " << earliest << " to " << latest << " ms";
        EXPECT_LE (std::max (std::abs (earliest), std::abs (latest)), 1.0) << semitones << " st";
        EXPECT_LE (worstRise, 6.0) << semitones << " st";
    }
}

TEST (SpectralShifter, KeepsTheTopOctaveAndFoldsNothingBackFromAboveTheBand)
{
    // Level: a tone moved into the top octave keeps its level within 1 dB. Alias: a tone whose
    // shifted frequency would pass the band's edge leaves nothing at all (below -80 dB).
    struct Case
    {
        int semitones;
        double hz;
        bool passes;
    };
    const Case cases[] = { { 12, 7000.0, true },   { 12, 9000.0, true },   { 7, 13000.0, true },  { 24, 5000.0, true },
                           { -12, 18000.0, true }, { 24, 10000.0, false }, { 12, 13000.0, false }, { 5, 20000.0, false },
                           { 19, 9000.0, false } };
    for (const auto& c : cases)
    {
        std::vector<float> in ((size_t) (0.5 * kRate));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (0.5 * std::sin (2.0 * kPi * c.hz * (double) i / kRate));
        const auto out = shiftAll (in, { c.semitones })[0];
        const double db = 20.0 * std::log10 (rms (out, 8192, in.size() - 8192) / rms (in, 8192, in.size() - 8192) + 1e-12);
        if (c.passes)
            EXPECT_NEAR (db, 0.0, 1.0) << c.hz << " Hz at " << c.semitones << " st";
        else
            EXPECT_LT (db, -80.0) << c.hz << " Hz at " << c.semitones << " st";
    }
}

TEST (SpectralShifter, AChangeOfShiftGlidesWithoutAClickOrSilence)
{
    // A steady 440 Hz tone; mid-way each voice's shift changes. No click: no sample steps
    // further than a sine at the higher of the two pitches can (its second difference). No
    // silence: the level over any 5 ms stays within -10..+3 dB of the steady level (the frames
    // that see the glide hold one pitch each, so a wide leap dips a little). 50 ms after the
    // change the new pitch is exact.
    struct Case
    {
        int from, to;
    };
    const Case cases[] = { { 7, 5 }, { 12, -12 }, { -5, 3 }, { 24, 19 }, { -24, -12 }, { 1, 2 } };
    const auto length = (size_t) (1.0 * kRate);
    const int64_t changeAt = (int64_t) (0.5 * kRate);
    const double amplitude = 0.4;
    std::vector<float> in (length);
    for (size_t i = 0; i < length; ++i)
        in[i] = (float) (amplitude * std::sin (2.0 * kPi * 440.0 * (double) i / kRate));
    std::vector<int> from;
    for (const auto& c : cases)
        from.push_back (c.from);
    const auto out = shiftAll (in, from, 128, 0,
                               [&] (SpectralShifter& s, int64_t clock)
                               {
                                   if (clock <= changeAt && clock + 128 > changeAt)
                                       for (size_t v = 0; v < std::size (cases); ++v)
                                           s.setShift ((int) v, cases[v].to);
                               });
    const auto window = (size_t) (0.005 * kRate);
    const auto around = (size_t) (0.1 * kRate);
    for (size_t v = 0; v < std::size (cases); ++v)
    {
        const auto& x = out[v];
        const double steady = rms (x, (size_t) changeAt - 4 * around, (size_t) changeAt - 2 * around);
        double low = 1e9, high = 0.0, step = 0.0;
        for (size_t i = (size_t) changeAt - around; i < (size_t) changeAt + around; i += window / 2)
        {
            const double level = rms (x, i, i + window);
            low = std::min (low, level);
            high = std::max (high, level);
        }
        for (size_t i = (size_t) changeAt - around; i < (size_t) changeAt + around; ++i)
            step = std::max (step, (double) std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
        const double top = 440.0 * std::pow (2.0, std::max (cases[v].from, cases[v].to) / 12.0);
        const double sineStep = std::sqrt (2.0) * steady * std::pow (2.0 * kPi * top / kRate, 2.0);
        const auto name = std::to_string (cases[v].from) + " to " + std::to_string (cases[v].to);
        EXPECT_GT (20.0 * std::log10 (low / steady), -10.0) << name;
        EXPECT_LT (20.0 * std::log10 (high / steady), 3.0) << name;
        EXPECT_LT (step, 1.5 * sineStep) << name;
        const double expected = 440.0 * std::pow (2.0, cases[v].to / 12.0);
        const double got = partialFrequency (x, (size_t) changeAt + (size_t) (0.05 * kRate), 8192, expected);
        EXPECT_LT (std::abs (cents (got, expected)), 3.0) << name;
    }
}

TEST (SpectralShifter, FramesFollowTheAnchorNotWhenProcessingBegan)
{
    // The same phrase fed from clock 0 and fed from a clock 777 samples later, with the anchor
    // moved along: the same output, sample for sample; and with the anchor left behind, a
    // different one (the frames fall elsewhere on it).
    const auto in = pluck ((size_t) (0.4 * kRate), (size_t) (0.1 * kRate));
    const auto a = shiftAll (in, { -7, 12 }, 256, 0);
    const auto b = shiftAll (in, { -7, 12 }, 160, 512 * 7); // a whole number of hops later
    const auto c = shiftAll (in, { -7, 12 }, 256, 777);
    for (size_t v = 0; v < a.size(); ++v)
    {
        double worst = 0.0, apart = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            worst = std::max (worst, (double) std::abs (a[v][i] - b[v][i]));
            apart = std::max (apart, (double) std::abs (a[v][i] - c[v][i]));
        }
        EXPECT_EQ (worst, 0.0) << v;
        EXPECT_GT (apart, 1e-3) << v;
    }
}


TEST (SpectralShifter, AFrameOfAboutTheSameDurationAtEveryRateWithinTheLatencyGoal)
{
    // Long enough to tell 80 Hz partials apart (at least 40 ms), short enough that a pitched echo
    // is read at most 45 ms after its input; sizes the transforms take fast.
    for (const double rate : { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SpectralShifter shifter;
        shifter.prepare (rate);
        const double seconds = shifter.frameSize() / rate;
        EXPECT_GE (seconds, 0.040) << rate;
        EXPECT_LE ((shifter.getLatency() + 3) / rate, 0.045) << rate;
        EXPECT_EQ (shifter.frameSize() % 4, 0) << rate;
    }
}

} // namespace
