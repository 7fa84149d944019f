// Digital silence from the moment of prepare, measured after twelve seconds of it, when nothing
// can still be ringing: what the plug-in costs on a track that is not playing, which a session
// may hold many of. The default preset, a Trigger preset and one with pitch voices, whose
// shifters would otherwise keep running on nothing.
#include "BenchSupport.h"

namespace Vellarin::Bench
{
namespace
{
constexpr double kSilentSeconds = 12.0;
constexpr double kMeasuredSeconds = 10.0;

void silenceBench (benchmark::State& state, int preset, int blockSize)
{
    if (preset == -1)
    {
        state.SkipWithError ("no factory preset has this name");
        return;
    }

    AudioPluginProcessor processor;
    BlockFeeder feeder (silence(), blockSize);
    startPreset (processor, preset, feeder, kSilentSeconds);
    measureBlocks (state, processor, feeder);
}
} // namespace

void registerSilenceBenchmarks()
{
    for (const juce::String name : { "Default", "Brick Tumble", "Shimmer Cloud" })
        for (const int blockSize : { 64, 512 })
        {
            const int preset = name == "Default" ? kDefaultPreset : presetIndex (name);
            const auto row = "silence/" + benchmarkName (name) + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (row.c_str(), silenceBench, preset, blockSize)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Unit (benchmark::kMicrosecond);
        }
}

} // namespace Vellarin::Bench
