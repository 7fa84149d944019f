// Delay pattern regeneration. The pattern is simulated on the audio thread whenever one of its
// inputs changes, so its cost lands inside one block: here it is measured against a 64-sample
// block at 48 kHz (1.333 ms), per factory preset, and then inside the engine while a line is
// being dragged, which changes the geometry every block.
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"

namespace Vellarin::Bench
{
namespace
{
constexpr int kSmallBlock = 64;
constexpr int kGenerateCalls = 200;
constexpr double kDragSeconds = 3.0;

/** DelayPattern::generate alone, with the preset's geometry and settings. */
void generateBench (benchmark::State& state, int preset)
{
    AudioPluginProcessor processor;
    processor.loadPreset (preset);
    EngineParams params;
    params.bind ([&processor] (const char* id) { return processor.getAPVTS().getRawParameterValue (id); });

    InputHistory history;
    history.prepare (kSampleRate);
    const PatternContext context { kSampleRate, history.length(), processor.getEngine().getHostBpm(),
                                   processor.getEngine().getDivAnchor() };
    const Geometry& geometry = Presets::all()[(size_t) preset].geometry;

    std::vector<DelayTap> taps;
    taps.reserve (256);
    LoadMeter load (kSmallBlock / kSampleRate);
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        DelayPattern::generate (geometry, params, context, taps);
        load.add (threadCpuSeconds() - start);
        benchmark::DoNotOptimize (taps.data());
    }

    load.report (state);
    state.counters["taps"] = (double) taps.size();
}

/** The engine alone, in Delay mode, while line 0 is dragged one LineDrag step per block: every
    change asks for a new pattern, which the engine makes as soon as the previous crossfade
    (25 ms) has finished. */
void dragBench (benchmark::State& state, int preset)
{
    AudioPluginProcessor processor;
    processor.loadPreset (preset);
    setParameter (processor, ParamIds::engineMode, 1.0f);
    processor.prepareToPlay (kSampleRate, kSmallBlock);

    BlockFeeder feeder (pluckedInput(), kSmallBlock);
    warmUp (processor, feeder, kWarmUpSeconds);

    auto& engine = processor.getEngine();
    LineDrag drag (Presets::all()[(size_t) preset].geometry);
    int lastCrossfade = engine.getDelayPattern().crossfadeRemaining();
    long regenerations = 0, blocks = 0;

    LoadMeter load (kSmallBlock / kSampleRate);
    for (auto _ : state)
    {
        engine.publishGeometry (drag.next());

        auto& block = feeder.next();
        const double start = threadCpuSeconds();
        engine.processAudio (block);
        load.add (threadCpuSeconds() - start);

        // A crossfade that grew again means this block made a new pattern.
        const int crossfade = engine.getDelayPattern().crossfadeRemaining();
        regenerations += crossfade > lastCrossfade ? 1 : 0;
        lastCrossfade = crossfade;
        ++blocks;
    }

    load.report (state);
    state.counters["regenPerSec"] = (double) regenerations / ((double) blocks * kSmallBlock / kSampleRate);
    state.counters["taps"] = (double) engine.getDelayPattern().current().size();
}
} // namespace

void registerPatternBenchmarks()
{
    const auto& presets = Presets::all();
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto name = "pattern/generate/" + benchmarkName (presets[(size_t) i].name);
        benchmark::RegisterBenchmark (name.c_str(), generateBench, i)
            ->Iterations (kGenerateCalls)
            ->Unit (benchmark::kMicrosecond);
    }

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto name = "pattern/drag/" + benchmarkName (presets[(size_t) i].name);
        benchmark::RegisterBenchmark (name.c_str(), dragBench, i)
            ->Iterations (blocksIn (kDragSeconds, kSmallBlock))
            ->Unit (benchmark::kMicrosecond);
    }
}

} // namespace Vellarin::Bench
