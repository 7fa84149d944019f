// The pitch shifter: transposition measured on a sine, the reported latency checked on a burst.
#include "TestSupport.h"

#include "engine/PitchShifter.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;

constexpr double kPi = 3.14159265358979323846;

/** Runs a stereo signal through the shifter in blocks of blockSize; returns the left output. */
std::vector<float> shift (PitchShifter& shifter, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output (input.size());
    std::vector<float> inR (input.size()), outR (input.size());
    // The right channel is fed a copy of the same samples through inR, so the shifter sees one
    // signal on both channels; only the left output is returned and outR is discarded.
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block is cut to what is left: 96000 samples in blocks of 512 give 187 full
        // blocks and a final one of 256.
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
    // With fewer than three crossings the result is 0, so a silent or nearly silent output fails
    // the EXPECT_NEAR that uses it.
    if (crossings.size() < 3)
        return 0.0;
    // Whole periods between the first and last crossing: 11 crossings spanning 1200 samples at 48
    // kHz give 48000 * 10 / 1200 = 400 Hz.
    return rate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST (PitchShifter, TransposesASineAfterItsLatency)
{
    const double rate = 48000.0;
    // Two seconds of 440 Hz at half scale, 96000 samples.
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
            // Keeps at least 1.4 s of output after latency + 0.2 s for the frequency measurement.
            ASSERT_LT (latency, (size_t) (0.4 * rate));
            float before = 0.0f;
            // Only samples more than 0.05 s (2400 samples) before the latency are checked; a
            // latency under 2400 checks none and leaves before at 0.
            for (size_t i = 0; i + (size_t) (0.05 * rate) < latency; ++i)
                before = std::max (before, std::abs (out[i]));
            EXPECT_LT (before, 1e-3f) << semitones << " st, block " << blockSize;
            const auto from = latency + (size_t) (0.2 * rate);
            // The tolerance is 0.5 % of the target: ±4.4 Hz at 880 Hz.
            EXPECT_NEAR (measuredFrequency (out, from, out.size(), rate), expected, expected * 0.005)
                << semitones << " st, block " << blockSize;
        }
}

TEST (PitchShifter, LatencyIsTheSameForEveryFactorAndMarksWhereSoundArrives)
{
    const double rate = 48000.0;
    std::vector<float> burst ((size_t) rate, 0.0f);
    // A quarter second of silence (12000 samples) before a 330 Hz tone, so the arrival time can be
    // found.
    const size_t onset = 12000;
    for (size_t i = onset; i < burst.size(); ++i)
        burst[i] = 0.5f * (float) std::sin (2.0 * kPi * 330.0 * (double) (i - onset) / rate);

    // The first combination's latency becomes the reference that every other factor and phase must
    // match.
    int firstLatency = -1;
    for (const int semitones : { -24, -12, -5, 0, 3, 12, 24 })
    for (const int phase : { 0, 77 }) // a shifter whose chunks start elsewhere keeps the same latency
    {
        PitchShifter shifter;
        shifter.setChunkPhase (phase);
        shifter.configure (2, (int) (0.12 * rate), (int) (0.03 * rate), (float) rate, 512);
        shifter.setTransposeFactor (std::pow (2.0, semitones / 12.0));
        shifter.reset();
        const auto out = shift (shifter, burst, 256);
        if (firstLatency < 0)
            firstLatency = shifter.getLatency();
        EXPECT_EQ (shifter.getLatency(), firstLatency) << semitones;

        // The tone starts at onset + latency, give or take the analysis window's smear, which
        // the resampling stretches at the lower factors.
        size_t arrival = out.size();
        // Arrival is the first sample above 0.05, a tenth of the tone's amplitude; it stays at
        // out.size() when no sample gets there.
        for (size_t i = 0; i < out.size() && arrival == out.size(); ++i)
            if (std::abs (out[i]) > 0.05f)
                arrival = i;
        const auto expected = onset + (size_t) shifter.getLatency();
        // The window is 2400 samples for ±24 semitones and 960 samples for the rest.
        EXPECT_NEAR ((double) arrival, (double) expected, (std::abs (semitones) > 12 ? 0.05 : 0.02) * rate)
            << semitones << " st, chunk phase " << phase;
    }
}

TEST (PitchShifter, FactorIsLimitedAndOutputStaysFinite)
{
    PitchShifter shifter;
    shifter.configure (2, 5760, 1440, 48000.0f, 256);
    // Zero, negative, huge and NaN factors; the checks here look only at whether the output stays
    // finite.
    for (const double f : { 0.0, -3.0, 100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        shifter.setTransposeFactor (f);
        shifter.reset();
        // Infinite input with one NaN, and output filled with 1.0 beforehand; both channels share
        // the same input and output buffers.
        std::vector<float> in (256, std::numeric_limits<float>::infinity()), out (256, 1.0f);
        in[5] = std::numeric_limits<float>::quiet_NaN();
        const float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { out.data(), out.data() };
        // Fifty blocks (12800 samples) give time for non-finite values to spread; out is
        // overwritten each time, so only the last block is checked.
        for (int b = 0; b < 50; ++b)
            shifter.process (ins, outs, 256);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

} // namespace
