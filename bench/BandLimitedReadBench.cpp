// One tap's band-limited read of the stereo history, in 64-sample blocks at a steady speed, the
// way a live tap reads its block: through the decimated level its speed picks (HalfBandLevels)
// with the polyphase sinc reader. ns per output sample (both channels) times the number of
// pitched taps estimates their cost; the four-point cubic the taps use today is the baseline.
// A separate row times keeping the two decimated levels up to date, which every tap shares.
#include "BenchSupport.h"

#include "engine/dsp/HalfBandLevels.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/SincReader.h"

#include <cmath>
#include <vector>

namespace Vellarin::Bench
{
namespace
{
constexpr int kBlock = 64;

struct History
{
    int length = 0;
    std::vector<float> left, right;
    HalfBandLevels levelsL, levelsR;

    History()
    {
        const auto& noise = pinkNoise();
        length = noise.getNumSamples();
        left.assign (noise.getReadPointer (0), noise.getReadPointer (0) + length);
        right.assign (noise.getReadPointer (1), noise.getReadPointer (1) + length);
        levelsL.prepare (length);
        levelsR.prepare (length);
        levelsL.update (left.data(), length, length);
        levelsR.update (right.data(), length, length);
    }
};

const History& history()
{
    static const History h;
    return h;
}

/** Where a tap's reads are: they sweep through the history so the caches see what a tap's fresh
    input looks like, and start again near the beginning before they run out of it. */
struct Sweep
{
    explicit Sweep (double tapSpeed) : speed (tapSpeed), span (0.8 * history().length - kBlock * tapSpeed) {}

    void nextBlock() noexcept
    {
        position += kBlock * speed + 0.37;
        if (position > span)
            position = 1000.0;
    }

    double speed, span;
    double position = 1000.0;
};

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["nsPerSample"] = benchmark::Counter ((double) kBlock, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
}

void sincReadBench (benchmark::State& state, double speed)
{
    const auto& h = history();
    SincReader reader;
    float outL[kBlock], outR[kBlock];
    float* outs[] = { outL, outR };
    Sweep sweep (speed);
    for (auto _ : state)
    {
        const auto whole = (int64_t) sweep.position;
        const auto r = HalfBandLevels::levelFor (whole, sweep.position - (double) whole, speed);
        const float* rings[2];
        int length = h.length;
        if (r.level == 0)
        {
            rings[0] = h.left.data();
            rings[1] = h.right.data();
        }
        else
        {
            rings[0] = h.levelsL.ring (r.level);
            rings[1] = h.levelsR.ring (r.level);
            length = h.levelsL.length (r.level);
        }
        reader.setDecimatedSource (r.level > 0);
        reader.readRun (rings, 2, length, r.base, r.offset, r.speed, outs, kBlock);
        benchmark::DoNotOptimize (outL[kBlock - 1] + outR[kBlock - 1]);
        sweep.nextBlock();
    }
    reportPerSample (state);
}

void cubicReadBench (benchmark::State& state, double speed)
{
    const auto& h = history();
    float outL[kBlock], outR[kBlock];
    Sweep sweep (speed);
    for (auto _ : state)
    {
        for (int k = 0; k < kBlock; ++k)
        {
            const double p = sweep.position + k * speed;
            const double whole = std::floor (p);
            const auto f = (float) (p - whole);
            const int i0 = wrapIndex ((int) whole - 1, h.length);
            const int i1 = nextIndex (i0, h.length), i2 = nextIndex (i1, h.length), i3 = nextIndex (i2, h.length);
            outL[k] = interpolate (h.left[(size_t) i0], h.left[(size_t) i1], h.left[(size_t) i2], h.left[(size_t) i3], f);
            outR[k] = interpolate (h.right[(size_t) i0], h.right[(size_t) i1], h.right[(size_t) i2], h.right[(size_t) i3], f);
        }
        benchmark::DoNotOptimize (outL[kBlock - 1] + outR[kBlock - 1]);
        sweep.nextBlock();
    }
    reportPerSample (state);
}

/** Both channels' levels brought up to date after each 64-sample block of the history. */
void levelUpdateBench (benchmark::State& state)
{
    const auto& h = history();
    HalfBandLevels levelsL, levelsR;
    levelsL.prepare (h.length);
    levelsR.prepare (h.length);
    int64_t end = 0;
    for (auto _ : state)
    {
        end += kBlock;
        levelsL.update (h.left.data(), h.length, end);
        levelsR.update (h.right.data(), h.length, end);
        benchmark::DoNotOptimize (levelsL.madeUpTo (2) + levelsR.madeUpTo (2));
    }
    reportPerSample (state);
}
} // namespace

void registerBandLimitedReadBenchmarks()
{
    // 1 is the plain echo from a position between samples: one kernel for the whole block.
    for (const double speed : { 0.5, 1.0, 1.06, 1.5, 2.0, 4.0 })
    {
        const auto label = std::to_string (speed).substr (0, 4);
        benchmark::RegisterBenchmark (("bandLimitedRead/sinc/" + label).c_str(),
                                      [speed] (benchmark::State& s) { sincReadBench (s, speed); });
        benchmark::RegisterBenchmark (("bandLimitedRead/cubic/" + label).c_str(),
                                      [speed] (benchmark::State& s) { cubicReadBench (s, speed); });
    }
    benchmark::RegisterBenchmark ("bandLimitedRead/levelUpdate", levelUpdateBench);
}

} // namespace Vellarin::Bench
