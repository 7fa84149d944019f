// The pitch shifter: transposition measured on a sine, the reported latency checked on a burst.
#include "TestSupport.h"

#include "engine/pitch/PitchShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using namespace Vellarin;

constexpr double kPi = 3.14159265358979323846;

/** Runs a stereo signal through the shifter in blocks of blockSize; returns the left output. */
std::vector<float> shift (PitchShifter& shifter, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    std::vector<float> inR (input.size()), outR (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        std::copy (input.begin() + (long) start, input.begin() + (long) start + n, inR.begin() + (long) start);
        const float* in[2] = { input.data() + start, inR.data() + start };
        float* out[2] = { output.data() + start, outR.data() + start };
        shifter.process (in, out, n);
    }
    return output;
}

/** Frequency from rising zero crossings between two sample positions. */
double measuredFrequency (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (crossings.size() < 3)
        return 0.0;
    return rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST (PitchShifter, TransposesASineAfterItsLatency)
{
    const double rate = 48000.0;
    std::vector<float> sine ((size_t) (2.0 * rate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin (2.0 * kPi * 440.0 * (double) i / rate);

    for (const int blockSize : { 64, 512 })
        for (const auto& [semitones, expected] : { std::pair { 12, 880.0 }, std::pair { -12, 220.0 }, std::pair { 7, 659.26 } })
        {
            PitchShifter shifter;
            shifter.configure (2, (int) (0.12 * rate), (int) (0.03 * rate), (float) rate, 8192);
            shifter.setTransposeFactor (std::pow (2.0, semitones / 12.0));
            shifter.reset();
            const auto out = shift (shifter, sine, blockSize);

            // Silent until the latency has passed (less the analysis window's smear of the
            // attack), then the transposed tone.
            const auto latency = (size_t) shifter.getLatency();
            ASSERT_LT (latency, (size_t) (0.4 * rate));
            float before = 0.0f;
            for (size_t i = 0; i + (size_t) (0.05 * rate) < latency; ++i)
                before = std::max (before, std::abs (out[i]));
            EXPECT_LT (before, 1e-3f) << semitones << " st, block " << blockSize;
            const auto from = latency + (size_t) (0.2 * rate);
            EXPECT_NEAR (measuredFrequency (out, from, out.size(), rate), expected, expected * 0.005)
                << semitones << " st, block " << blockSize;
        }
}

TEST (PitchShifter, LatencyIsTheSameForEveryFactorAndMarksWhereSoundArrives)
{
    // 30 ms bursts of 440 Hz with a 0.5 ms attack, far enough apart that the stretcher has
    // forgotten one before the next, each a little further along so that they fall at different
    // places between its frames. An onset is the first sample at a quarter of the burst's peak.
    const double rate = 48000.0;
    constexpr int kBursts = 12;
    const auto spacing = (size_t) (0.35 * rate), length = (size_t) (0.03 * rate), attack = (size_t) (0.0005 * rate);
    std::vector<size_t> starts;
    for (size_t b = 0; b < kBursts; ++b)
        starts.push_back ((size_t) (0.2 * rate) + b * spacing + b * (size_t) (0.045 * rate) / kBursts);
    std::vector<float> bursts (starts.back() + spacing + (size_t) (0.2 * rate), 0.0f);
    for (const auto start : starts)
        for (size_t i = 0; i < length; ++i)
        {
            const double envelope = std::min ({ 1.0, (double) (i + 1) / (double) attack, (double) (length - i) / (double) attack });
            bursts[start + i] = (float) (0.5 * envelope * std::sin (2.0 * kPi * 440.0 * (double) i / rate));
        }
    auto onsetIn = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        float peak = 0.0f;
        for (size_t i = from; i < to; ++i)
            peak = std::max (peak, std::abs (x[i]));
        for (size_t i = from; i < to; ++i)
            if (std::abs (x[i]) >= 0.25f * peak)
                return i;
        return to;
    };

    // Where a burst falls between the stretcher's frames moves its onset, more the further the
    // shift (most of all downwards, where the stretcher squeezes an attack and we slow it down
    // again): single onsets scatter by up to `scatter` around the latency, and their average over
    // the bursts lands within `average` of it.
    struct Row
    {
        int semitones;
        double average, scatter; // ms
    };
    constexpr Row kRows[] { { -24, 3.0, 15.0 }, { -12, 3.0, 10.0 }, { -7, 1.5, 6.0 }, { -1, 1.0, 1.5 },
                            { 1, 1.0, 1.0 },    { 7, 1.0, 2.0 },    { 12, 1.0, 3.0 }, { 24, 3.0, 10.0 } };

    int firstLatency = -1;
    for (const auto& [blockSize, phase] : { std::pair { 64, 0 }, std::pair { 512, 77 } })
    {
        PitchShifter shifter;
        shifter.setChunkPhase (phase); // a shifter whose chunks start elsewhere keeps the same latency
        shifter.configure (2, (int) (0.12 * rate), (int) (0.03 * rate), (float) rate, 512);
        for (const auto& row : kRows)
        {
            shifter.setTransposeFactor (std::pow (2.0, row.semitones / 12.0));
            shifter.reset();
            const auto latency = (size_t) shifter.getLatency();
            if (firstLatency < 0)
                firstLatency = (int) latency;
            EXPECT_EQ ((int) latency, firstLatency) << row.semitones << " st";

            const auto out = shift (shifter, bursts, blockSize);
            double sum = 0.0;
            for (const auto start : starts)
            {
                const auto expected = onsetIn (bursts, start, start + length) + latency;
                const auto heard = onsetIn (out, expected - (size_t) (0.1 * rate), expected + (size_t) (0.2 * rate));
                const double error = 1000.0 * ((double) heard - (double) expected) / rate;
                EXPECT_LE (std::abs (error), row.scatter) << row.semitones << " st, block " << blockSize << ", burst at " << start;
                sum += error;
            }
            EXPECT_LE (std::abs (sum / kBursts), row.average) << row.semitones << " st, block " << blockSize;
        }
    }
}

TEST (PitchShifter, FactorIsLimitedAndOutputStaysFinite)
{
    PitchShifter shifter;
    shifter.configure (2, 5760, 1440, 48000.0f, 256);
    for (const double f : { 0.0, -3.0, 100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        shifter.setTransposeFactor (f);
        shifter.reset();
        std::vector<float> in (256, std::numeric_limits<float>::infinity()), out (256, 1.0f);
        in[5] = std::numeric_limits<float>::quiet_NaN();
        const float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { out.data(), out.data() };
        for (int b = 0; b < 50; ++b)
            shifter.process (ins, outs, 256);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

} // namespace
