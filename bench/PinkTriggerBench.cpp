// Trigger mode under a steady, dense input: pink noise at -12 dBFS RMS into the default preset
// switched to Trigger mode and into every Trigger preset. Live taps read the history for as long
// as the input sounds, so a sustained input is where Trigger mode costs the most per block.
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"

namespace Vellarin::Bench
{
namespace
{
constexpr double kMeasuredSeconds = 4.0;

void pinkTriggerBench (benchmark::State& state, int preset, int blockSize)
{
    AudioPluginProcessor processor;
    if (preset == kDefaultPreset)
        setParameter (processor, ParamIds::engineMode, 0.0f);

    BlockFeeder feeder (pinkNoise(), blockSize);
    startPreset (processor, preset, feeder);
    measureBlocks (state, processor, feeder);
    state.counters["balls"] = processor.getEngine().getBallPool().aliveCount();
}
} // namespace

void registerPinkTriggerBenchmarks()
{
    std::vector<std::pair<std::string, int>> rows { { "Default", kDefaultPreset } };
    const auto& presets = Presets::all();
    for (int i = 0; i < (int) presets.size(); ++i)
        if (isTriggerPreset (i))
            rows.emplace_back (benchmarkName (presets[(size_t) i].name), i);

    for (const auto& [name, preset] : rows)
        for (const int blockSize : { 64, 512 })
            benchmark::RegisterBenchmark (("pinkTrigger/" + name + "/" + std::to_string (blockSize)).c_str(),
                                          pinkTriggerBench, preset, blockSize)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Unit (benchmark::kMicrosecond);
}

} // namespace Vellarin::Bench
