// The pitch voices on their own, fed a history this test writes itself: a voice that sat idle
// while the input went on leaves no older audio behind for its taps to read.
#include "TestSupport.h"
#include "engine/input/InputHistory.h"
#include "engine/dsp/Interpolation.h"
#include "engine/pitch/PitchVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace Vellarin;

namespace
{
/** At a low rate, so that the 10-second rings fill quickly; blocks of 64. */
struct VoicesOnTheirOwn
{
    static constexpr double kLowRate = 8000.0;
    static constexpr int kBlock = 64;

    VoicesOnTheirOwn()
    {
        history.prepare (kLowRate);
        voices->prepare (kLowRate, kBlock, history.length());
        voices->provide (1);
    }

    /** One block of white noise at this level (0: silence) through this pattern, or with the
        voices idle (as in Trigger mode). */
    void block (float level, const std::vector<DelayTap>& pattern, bool idle = false)
    {
        std::array<float, kBlock> l {}, r {};
        for (int i = 0; i < kBlock; ++i)
        {
            l[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
            r[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
        }
        history.write (clock, l.data(), r.data(), kBlock);
        if (idle)
            voices->idle (clock, kBlock);
        else
            voices->process (pattern, history, clock, kBlock);
        clock += kBlock;
    }

    /** The loudest sample voice v's ring holds for the clocks from..to (ring position = clock). */
    float loudest (int v, int64_t from, int64_t to) const
    {
        const auto& ring = voices->voice (v);
        float peak = 0.0f;
        for (int64_t t = from; t < to; ++t)
        {
            const auto i = (size_t) ringIndexOf (t, history.length());
            peak = std::max ({ peak, std::abs (ring.left[i]), std::abs (ring.right[i]) });
        }
        return peak;
    }

    int blocksIn (double seconds) const { return (int) (seconds * kLowRate) / kBlock; }

    InputHistory history;
    std::unique_ptr<PitchVoices> voices = std::make_unique<PitchVoices>();
    int64_t clock = 0;
    juce::Random random { 3 };
    const std::vector<DelayTap> octaveUp { { 4000, 1.0f, 1.0f, 12 } };
    const std::vector<DelayTap> noPitch {};
};
} // namespace

TEST (PitchVoices, BlocksThatNeverReachedAVoiceReadAsSilenceNotItsOlderAudio)
{
    // A pattern without pitched taps in Delay mode, or Trigger mode, for a short gap and for one
    // longer than the ring.
    for (const bool trigger : { false, true })
        for (const double gapSeconds : { 0.3, 5.0, 12.0 })
        {
            // Eleven seconds of noise shifted an octave up: every position of the 10 s ring holds it.
            VoicesOnTheirOwn bench;
            for (int b = 0; b < bench.blocksIn (11.0); ++b)
                bench.block (0.5f, bench.octaveUp);
            ASSERT_GT (bench.loudest (0, bench.clock - 8000, bench.clock - 2000), 0.05f);

            // Noise with the voice idle, then silence through it again.
            const auto gapStart = bench.clock;
            for (int b = 0; b < bench.blocksIn (gapSeconds); ++b)
                bench.block (0.5f, bench.noPitch, trigger);
            for (int b = 0; b < bench.blocksIn (1.0); ++b)
                bench.block (0.0f, bench.octaveUp);

            // Every position a tap can read from the gap on is silent: none holds older noise.
            const auto readable = bench.clock - bench.voices->shortestDelay (0);
            EXPECT_LT (bench.loudest (0, gapStart, readable), 1.0e-6f)
                << (trigger ? "Trigger mode, " : "no pitched tap, ") << gapSeconds << " s";
        }
}
