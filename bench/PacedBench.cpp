// Presets played as a host plays them: each block when it is due, the audio thread asleep in
// between. The back-to-back rows give the pitch-voice worker its time apart and keep every cache
// warm; here the worker wakes and sleeps beside the audio thread as it does in a session, so its
// CPU and the blocks it finishes late are what a musician's machine would see. Each row takes
// its audio's duration in wall time, so only presets that the worker serves and one of each
// other kind run.
#include "BenchSupport.h"

#include <algorithm>
#include <iterator>

namespace Vellarin::Bench
{
namespace
{
constexpr double kMeasuredSeconds = 4.0;

void pacedBench (benchmark::State& state, int preset, int blockSize, bool inlineVoices)
{
    if (preset == -1)
    {
        state.SkipWithError ("no factory preset has this name");
        return;
    }

    AudioPluginProcessor processor;
    // The pitch voices shift inline when the host renders offline: the same work on the audio
    // thread, for comparing what the worker costs in all.
    processor.setNonRealtime (inlineVoices);
    BlockFeeder feeder (pluckedInput(), blockSize);
    startPreset (processor, preset, feeder);
    measureBlocks (state, processor, feeder, {}, Pace::onTheClock);
}
} // namespace

void registerPacedBenchmarks()
{
    const juce::String withVoices[] = { "Cathedral Bloom", "Shimmer Cloud", "Octave Tower", "Tumbling Bells" };
    for (const juce::String name : { "Cathedral Bloom", "Shimmer Cloud", "Octave Tower", "Tumbling Bells",
                                     "Quarter Echo", "Brick Tumble" })
        for (const int blockSize : { 64, 256 })
            for (const bool inlineVoices : { false, true })
        {
            if (inlineVoices && std::find (std::begin (withVoices), std::end (withVoices), name) == std::end (withVoices))
                continue;
            const auto row = "paced/" + benchmarkName (name + (inlineVoices ? " inline" : "")) + "/"
                             + std::to_string (blockSize);
            benchmark::RegisterBenchmark (row.c_str(), pacedBench, presetIndex (name), blockSize, inlineVoices)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Unit (benchmark::kMicrosecond)
                ->UseRealTime();
        }
}

} // namespace Vellarin::Bench
