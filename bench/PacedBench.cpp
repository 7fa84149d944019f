// Presets played as a host plays them: each block when it is due, the audio thread asleep in
// between, so caches go cold between blocks as they do in a session and the pitch voices' frames
// (one block in several does a frame's work) show in the worst block. Each row takes its audio's
// duration in wall time, so only presets with pitch voices and one of each other kind run.
#include "BenchSupport.h"

namespace Vellarin::Bench
{
namespace
{
constexpr double kMeasuredSeconds = 4.0;

void pacedBench (benchmark::State& state, int preset, int blockSize)
{
    if (preset == -1)
    {
        state.SkipWithError ("no factory preset has this name");
        return;
    }

    AudioPluginProcessor processor;
    BlockFeeder feeder (pluckedInput(), blockSize);
    startPreset (processor, preset, feeder);
    measureBlocks (state, processor, feeder, {}, Pace::onTheClock);
}
} // namespace

void registerPacedBenchmarks()
{
    for (const juce::String name : { "Cathedral Bloom", "Shimmer Cloud", "Octave Tower", "Tumbling Bells",
                                     "Quarter Echo", "Brick Tumble" })
        for (const int blockSize : { 64, 256 })
        {
            const auto row = "paced/" + benchmarkName (name) + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (row.c_str(), pacedBench, presetIndex (name), blockSize)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Unit (benchmark::kMicrosecond)
                ->UseRealTime();
        }
}

} // namespace Vellarin::Bench
