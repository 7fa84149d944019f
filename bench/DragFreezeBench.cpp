// A hand on the controls while a preset plays, in 64-sample blocks (1.333 ms, the least room a
// block has): dragging a line, whose new geometry is published every block so the Delay pattern
// is simulated again as often as the engine allows, and switching freeze on and off, whose
// engage block captures the loop from the recording ring. The cost of such a change lands in a
// single block, so the worst block is what these rows are for.
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "engine/core/PhysicsHost.h"

namespace Vellarin::Bench
{
namespace
{
constexpr int kBlockSize = 64;
constexpr double kMeasuredSeconds = 3.0;

/** Freeze stays on this long, then off as long: about thirty engages in the measured audio. */
constexpr double kFreezeToggleSeconds = 0.05;

/** The preset over the plucked input while line 0 is dragged, published from the message side
    (through the PhysicsHost, as the editor does) before every block. */
void dragBench (benchmark::State& state, int preset)
{
    AudioPluginProcessor processor;
    BlockFeeder feeder (pluckedInput(), kBlockSize);
    startPreset (processor, preset, feeder);

    LineDrag drag (Presets::all()[(size_t) preset].geometry);
    auto& host = processor.getPhysicsHost();
    measureBlocks (state, processor, feeder, [&] (long) { host.publishGeometry (drag.next()); });
}

/** The preset over the plucked input with freeze switched on and off between blocks; the
    engine reads the parameter at the start of a block, as it would after a host automation
    change. */
void freezeBench (benchmark::State& state, int preset)
{
    AudioPluginProcessor processor;
    BlockFeeder feeder (pluckedInput(), kBlockSize);
    startPreset (processor, preset, feeder);

    const long toggleEvery = blocksIn (kFreezeToggleSeconds, kBlockSize);
    long engages = 0;
    measureBlocks (state, processor, feeder,
                   [&] (long block)
                   {
                       if (block % toggleEvery != 0)
                           return;
                       const bool on = (block / toggleEvery) % 2 == 0;
                       setParameter (processor, ParamIds::freeze, on ? 1.0f : 0.0f);
                       engages += on ? 1 : 0;
                   });
    state.counters["engages"] = (double) engages;
}
} // namespace

void registerDragFreezeBenchmarks()
{
    const auto& presets = Presets::all();
    for (const auto& [kind, bench] : { std::pair { "drag/", dragBench }, std::pair { "freeze/", freezeBench } })
        for (int i = 0; i < (int) presets.size(); ++i)
        {
            const auto name = kind + benchmarkName (presets[(size_t) i].name) + "/" + std::to_string (kBlockSize);
            benchmark::RegisterBenchmark (name.c_str(), bench, i)
                ->Iterations (blocksIn (kMeasuredSeconds, kBlockSize))
                ->Unit (benchmark::kMicrosecond);
        }
}

} // namespace Vellarin::Bench
