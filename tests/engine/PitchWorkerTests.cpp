// The pitch voices' worker thread (real-time playback) against inline shifting (offline): the
// same samples when it keeps up, silent pitched taps (never stale audio) when it does not, even
// when it falls further behind than its queue holds, and inline shifting wherever blocks are too
// long for it or the host renders offline.
#include "EngineRig.h"
#include "TestSupport.h"
#include "engine/InputHistory.h"
#include "engine/PitchVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#if defined(__linux__)
    #include <pthread.h>
    #include <sched.h>
#endif

using namespace Vellarin;
using namespace Vellarin::TestUtil;

namespace
{
enum class Worker
{
    none,      // offline: inline shifting
    keepsUp,   // real time, the worker given the time it needs after every block
    held       // real time, the worker never runs
};

enum class Lines
{
    pitchedOnly,
    pitchedAndUnpitched,
    none
};

Geometry pitchedCanvas (Lines which)
{
    Geometry g;
    const bool withUnpitchedLine = which == Lines::pitchedAndUnpitched;
    const struct
    {
        float y;
        float semitones;
    } lines[] = { { 140.0f, 7.0f }, { 200.0f, -12.0f }, { 260.0f, 12.0f }, { 320.0f, 0.0f } };
    for (const auto& line : lines)
    {
        if (which == Lines::none || (line.semitones == 0.0f && ! withUnpitchedLine))
            continue;
        const auto index = (size_t) g.numLines++;
        g.lines[index] = { 0.0f, line.y, 480.0f, line.y };
        g.props[index].pitchOffset = line.semitones;
    }
    g.droppers[0] = { 0.5f, 0.5f, true };
    for (size_t d = 1; d < g.droppers.size(); ++d)
        g.droppers[d].enabled = false;
    return g;
}

/** Notes every 300 ms for two seconds, then a tail; Delay mode, tempo locked. */
juce::AudioBuffer<float> render (int block, Worker worker, Lines lines, int64_t* lateBlocks = nullptr)
{
    EngineRig rig (block);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.set (ParamIds::gravitySync, 1.0f);
    rig.set (ParamIds::wetMix, 1.0f);
    rig.set (ParamIds::feedback, 0.3f);
    rig.useGeometry (pitchedCanvas (lines));

    auto& voices = rig.engine.getPitchVoices();
    rig.engine.setRealtime (worker != Worker::none);
    voices.holdWorker (worker == Worker::held);

    const int total = (int) (3.0 * kRate);
    juce::AudioBuffer<float> out (2, total);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            const int intoNote = t % (int) (0.3 * kRate);
            const float v = t < 2 * kRate && intoNote < 1200
                                ? 0.4f * std::sin (2.0f * 3.14159265f * 330.0f * (float) t / (float) kRate)
                                : 0.0f;
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
        rig.process (b);
        if (worker == Worker::keepsUp)
            voices.waitForWorker();
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, b, ch, 0, n);
    }
    if (lateBlocks != nullptr)
        *lateBlocks = voices.getLateBlocks();
    voices.holdWorker (false);
    return out;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

class PitchWorkerBlocks : public ::testing::TestWithParam<int> {};

TEST_P (PitchWorkerBlocks, ComputesExactlyWhatInlineShiftingComputes)
{
    const int block = GetParam();
    int64_t late = -1;
    const auto inline_ = render (block, Worker::none, Lines::pitchedAndUnpitched);
    const auto threaded = render (block, Worker::keepsUp, Lines::pitchedAndUnpitched, &late);
    EXPECT_GT (inline_.getMagnitude (0, inline_.getNumSamples()), 0.01f);
    EXPECT_TRUE (identical (inline_, threaded)) << "block " << block;
    EXPECT_EQ (late, 0);
}

INSTANTIATE_TEST_SUITE_P (Sizes, PitchWorkerBlocks, ::testing::Values (64, 256, 720));

TEST (PitchWorker, LateVoicesPlaySilentNeverStale)
{
    // Every line pitched: with the worker held, every block that needs the voices finds them not
    // ready, and the output is what a canvas without lines gives (the dry signal alone): no
    // stale ring content, no feedback from pitched taps.
    int64_t late = 0;
    const auto held = render (256, Worker::held, Lines::pitchedOnly, &late);
    EXPECT_GT (late, 0);
    EXPECT_TRUE (identical (held, render (256, Worker::none, Lines::none)));
    EXPECT_FALSE (identical (held, render (256, Worker::none, Lines::pitchedOnly))) << "the same canvas does sound";
}

TEST (PitchWorker, OnlyWhereItCanKeepUp)
{
    // Real-time playback of a pitched canvas for a few blocks.
    const auto playing = [] (int block)
    {
        auto rig = std::make_unique<EngineRig> (block);
        rig->set (ParamIds::engineMode, 1.0f);
        rig->useGeometry (pitchedCanvas (Lines::pitchedAndUnpitched));
        rig->engine.setRealtime (true);
        rig->run (4);
        return rig;
    };

    // Blocks longer than the read slack (15 ms) shift inline even in real time.
    EXPECT_FALSE (playing (1024)->engine.getPitchVoices().isThreaded());

    // Back offline, the audio thread returns to inline shifting once the worker is idle.
    auto rig = playing (256);
    EXPECT_TRUE (rig->engine.getPitchVoices().isThreaded());
    rig->engine.setRealtime (false);
    rig->engine.getPitchVoices().waitForWorker();
    rig->run (1);
    EXPECT_FALSE (rig->engine.getPitchVoices().isThreaded());
}

#if defined(__linux__)
TEST (PitchWorker, RunsAboveOrdinaryThreadsWhereAllowed)
{
    // Whether this process may make a thread real-time at all (root, or a real-time limit).
    bool allowed = false;
    std::thread probe ([&allowed]
                       {
                           sched_param param {};
                           param.sched_priority = sched_get_priority_min (SCHED_FIFO);
                           allowed = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
                       });
    probe.join();

    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.useGeometry (pitchedCanvas (Lines::pitchedOnly));
    rig.engine.setRealtime (true);
    rig.run (4);
    const auto& voices = rig.engine.getPitchVoices();
    ASSERT_TRUE (voices.isThreaded());
    // The worker sets its own priority as it starts; give it a moment to have done so.
    for (int i = 0; i < 200 && voices.isWorkerRealtime() != allowed; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_EQ (voices.isWorkerRealtime(), allowed);
}
#endif

namespace
{
/** The voices alone, fed a history this test writes itself, at a low rate so that the 10-second
    rings fill quickly: blocks of 64, shifted on the worker. */
struct VoicesOnTheirOwn
{
    static constexpr double kLowRate = 8000.0;
    static constexpr int kBlock = 64;

    VoicesOnTheirOwn()
    {
        history.prepare (kLowRate);
        voices->prepare (kLowRate, kBlock, history.length(), kBlock);
        voices->setThreaded (true);
    }

    /** One block of white noise at this level (0: silence) through this pattern; whether its
        pitched taps could read the voices. */
    bool block (float level, const std::vector<DelayTap>& pattern)
    {
        std::array<float, kBlock> l {}, r {};
        for (int i = 0; i < kBlock; ++i)
        {
            l[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
            r[(size_t) i] = level * (random.nextFloat() * 2.0f - 1.0f);
        }
        history.write (clock, l.data(), r.data(), kBlock);
        voices->process (pattern, history, clock, kBlock);
        clock += kBlock;
        return voices->isReadable();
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

struct GapCase
{
    const char* name;
    bool queueOverflows; // the worker held far past what its queue holds
};

void PrintTo (const GapCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class PitchVoiceGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P (PitchVoiceGaps, BlocksThatNeverReachedAVoiceReadAsSilenceNotItsOlderAudio)
{
    // Eleven seconds of noise shifted an octave up: every position of the 10 s ring holds it.
    VoicesOnTheirOwn bench;
    for (int b = 0; b < bench.blocksIn (11.0); ++b)
    {
        bench.block (0.5f, bench.octaveUp);
        bench.voices->waitForWorker();
    }
    ASSERT_GT (bench.loudest (0, bench.clock - 8000, bench.clock - 2000), 0.05f);

    // Then five seconds of silence that never reach the voice: either its worker is held far
    // past its queue's capacity, or the pattern has no pitched tap for a while.
    const auto gapStart = bench.clock;
    const auto lateBefore = bench.voices->getLateBlocks();
    int unreadable = 0;
    if (GetParam().queueOverflows)
        bench.voices->holdWorker (true);
    for (int b = 0; b < bench.blocksIn (5.0); ++b)
        unreadable += bench.block (0.0f, GetParam().queueOverflows ? bench.octaveUp : bench.noPitch) ? 0 : 1;
    const auto gapEnd = bench.clock;
    bench.voices->holdWorker (false);

    // Silence again through the voice, the worker keeping up.
    for (int b = 0; b < bench.blocksIn (1.0); ++b)
    {
        unreadable += bench.block (0.0f, bench.octaveUp) ? 0 : 1;
        bench.voices->waitForWorker();
    }

    // What the first second of the gap holds is the tail of the noise where the queue still took
    // it; from there on, every position a tap can read is silent, none holds the noise of ten
    // seconds before.
    const auto readable = bench.clock - bench.voices->shortestDelay (0);
    EXPECT_LT (bench.loudest (0, gapStart + (int64_t) VoicesOnTheirOwn::kLowRate + 2000, readable), 1.0e-6f)
        << "gap " << gapStart << ".." << gapEnd;

    // Every block whose taps could not read the voice is counted late, and a held worker is late
    // for nearly the whole gap.
    EXPECT_EQ (bench.voices->getLateBlocks() - lateBefore, unreadable);
    if (GetParam().queueOverflows)
    {
        EXPECT_GE (unreadable, bench.blocksIn (5.0) - 3);
    }
}

INSTANTIATE_TEST_SUITE_P (Causes, PitchVoiceGaps,
                          ::testing::Values (GapCase { "QueueFull", true }, GapCase { "VoiceIdle", false }),
                          [] (const auto& param) { return std::string (param.param.name); });
