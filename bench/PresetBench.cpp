// Every factory preset at 48 kHz stereo in 64- and 512-sample blocks, in the preset's own
// engine mode, over a plucked note every 250 ms so onsets launch balls and patterns sound.
#include "BenchSupport.h"

#include "content/Presets.h"

namespace Vellarin::Bench
{
namespace
{
constexpr double kMeasuredSeconds = 6.0;

/** Runs of each row; the goal table judges their median. A plain Delay preset's six seconds cost
    some 40 ms of CPU, short enough for one run to land a quarter off on a shared machine. */
constexpr int kRepetitions = 3;

void presetBench (benchmark::State& state, int preset, int blockSize)
{
    AudioPluginProcessor processor;
    BlockFeeder feeder (pluckedInput(), blockSize);
    startPreset (processor, preset, feeder);

    measureBlocks (state, processor, feeder);
    state.SetLabel (processor.getEngine().getLastMode() == AudioEngine::Mode::delay ? "Delay" : "Trigger");
}
} // namespace

void registerPresetBenchmarks()
{
    const auto& presets = Presets::all();
    for (int i = 0; i < (int) presets.size(); ++i)
        for (const int blockSize : { 64, 512 })
        {
            const auto name = "preset/" + benchmarkName (presets[(size_t) i].name) + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (name.c_str(), presetBench, i, blockSize)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Repetitions (kRepetitions)
                ->Unit (benchmark::kMicrosecond);
        }
}

} // namespace Vellarin::Bench
