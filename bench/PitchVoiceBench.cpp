// Pitch voices: the engine in Delay mode with a ricochet pattern whose taps carry 0 to 6
// distinct semitone offsets, so that many pitch shifters run every block.
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"

#include <set>

namespace Vellarin::Bench
{
namespace
{
constexpr double kMeasuredSeconds = 4.0;

/** Shifts that stay distinct with scale quantising off. */
constexpr int kOffsets[] = { 12, -12, 7, -5, 19, 5 };

/** The ricochet rails of "Tresillo Throw" with all four droppers on, so that between them the
    balls strike more lines than there are voices. */
Geometry ricochetFromFourDroppers()
{
    Geometry g = Presets::all()[(size_t) presetIndex ("Tresillo Throw")].geometry;
    g.droppers[1] = { 0.62f, 0.5f, true };
    g.droppers[2] = { 0.2f, 0.5f, true };
    g.droppers[3] = { 0.8f, 0.4f, true };
    for (auto& props : g.props)
        props.pitchOffset = 0.0f;
    return g;
}

/** The lines the pattern's balls strike, in line order: each line is marked with its own shift
    and the shifts of the generated taps are read back. */
std::vector<int> linesStruck (AudioPluginProcessor& processor, Geometry g)
{
    for (int i = 0; i < g.numLines; ++i)
        g.props[(size_t) i].pitchOffset = (float) (i + 1);

    EngineParams params;
    params.bind ([&processor] (const char* id) { return processor.getAPVTS().getRawParameterValue (id); });
    InputHistory history;
    history.prepare (kSampleRate);
    const PatternContext context { kSampleRate, history.length(), processor.getEngine().getHostBpm(),
                                   processor.getEngine().getDivAnchor() };
    std::vector<DelayTap> taps;
    DelayPattern::generate (g, params, context, taps);

    std::set<int> struck;
    for (const auto& tap : taps)
        struck.insert (tap.semitones - 1);
    return { struck.begin(), struck.end() };
}

void pitchVoiceBench (benchmark::State& state, int voices, int blockSize)
{
    AudioPluginProcessor processor;
    processor.loadPreset (presetIndex ("Tresillo Throw"));
    setParameter (processor, ParamIds::engineMode, 1.0f);
    setParameter (processor, ParamIds::scaleEnabled, 0.0f);

    auto geometry = ricochetFromFourDroppers();
    const auto struck = linesStruck (processor, geometry);
    for (int v = 0; v < voices && v < (int) struck.size(); ++v)
        geometry.props[(size_t) struck[(size_t) v]].pitchOffset = (float) kOffsets[v];
    processor.getPhysicsHost().publishGeometry (geometry);
    processor.prepareToPlay (kSampleRate, blockSize);

    BlockFeeder feeder (pluckedInput(), blockSize);
    warmUp (processor, feeder, kWarmUpSeconds);

    // The pattern must really use that many shifts, or the row would measure something else.
    const auto& engine = processor.getEngine();
    std::set<int> shifts;
    for (const auto& tap : engine.getDelayPattern().current())
        if (tap.semitones != 0)
            shifts.insert (tap.semitones);
    if ((int) shifts.size() != voices || engine.getPitchVoices().usedCount() != voices)
    {
        state.SkipWithError ("the pattern does not use the intended number of pitch shifts");
        return;
    }

    measureBlocks (state, processor, feeder);
    state.counters["voices"] = engine.getPitchVoices().usedCount();
    state.counters["taps"] = (double) engine.getDelayPattern().current().size();
}
} // namespace

void registerPitchVoiceBenchmarks()
{
    for (const int blockSize : { 64, 512 })
        for (int voices = 0; voices <= PitchVoices::kNumVoices; ++voices)
        {
            const auto name = "pitchVoices/" + std::to_string (voices) + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (name.c_str(), pitchVoiceBench, voices, blockSize)
                ->Iterations (blocksIn (kMeasuredSeconds, blockSize))
                ->Unit (benchmark::kMicrosecond);
        }
}

} // namespace Vellarin::Bench
