// The live ball physics alone: the time the fixed steps, the line tests and the collisions of
// a busy canvas take per second of audio, at small, medium and large host blocks. A ball is
// launched every 250 ms (a note every quarter beat at 60 BPM), so several are in flight at once.
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/physics/Physics.h"

namespace Vellarin::Bench
{
namespace
{
// Launch spacing in seconds; multiplied by kSampleRate, it becomes the sample interval between
// launches.
constexpr double kLaunchEvery = 0.25;

// Counts collisions and does nothing else, so the timing covers only the physics. The count feeds
// collisionsPerSecond.
struct NoEcho : CollisionListener
{
    void collisionFired (Ball&, int, int, int64_t, int) noexcept override { ++count; }
    long count = 0;
};

void physicsBench (benchmark::State& state, int preset, int blockSize)
{
    AudioPluginProcessor processor;
    processor.loadPreset (preset);
    EngineParams params;
    params.bind ([&processor] (const char* id) { return processor.getAPVTS().getRawParameterValue (id); });
    const Geometry& g = Presets::all()[(size_t) preset].geometry;

    BallPool pool;
    EngineRandom random;
    random.setSeed (1);
    NoEcho listener;
    const auto physics = computeBlockPhysics (params, g, 120.0, 6);
    const auto settings = BallPool::readSettings (params, false, 0.0f);
    const float radius = params.get (EngineParams::ballRadius);
    // When the block physics is synced, a launch speed of zero is passed instead of the parameter.
    const float speed = physics.synced ? 0.0f : params.get (EngineParams::launchSpeed);
    int dropper = 0;
    // Picks the first enabled dropper. If none of the first kNumDroppers - 1 is enabled, the last
    // one is used whether enabled or not.
    while (dropper < Geometry::kNumDroppers - 1 && ! g.droppers[(size_t) dropper].enabled)
        ++dropper;

    const auto launchEvery = (int64_t) (kLaunchEvery * kSampleRate);
    const int blocksPerSecond = blocksIn (1.0, blockSize);
    int64_t clock = 0;
    auto runSecond = [&]
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            pool.beginBlock (g, physics, settings, kSampleRate, random, listener);
            const int64_t end = clock + blockSize;
            // Rounds clock up to the next multiple of launchEvery, so launches land on a fixed
            // grid however blocks fall. With launchEvery 12000, clock 11968 and block 64, the
            // first launch is at 12000, which is below end 12032, so it fires in this block.
            for (int64_t launchAt = (clock + launchEvery - 1) / launchEvery * launchEvery; launchAt < end;
                 launchAt += launchEvery)
            {
                // Physics is advanced to the launch sample first, so the new ball starts at its
                // own time and not at the block's start.
                pool.advanceTo (launchAt);
                pool.launch (dropper, 60, false, 0.8f, launchAt, g, g.droppers[(size_t) dropper].angleNorm, radius, speed);
            }
            pool.advanceTo (end - 1);
            clock = end;
        }
    };

    // The untimed second includes warm-up collisions in listener.count, which is why
    // collisionsPerSecond divides by seconds + 1.
    runSecond(); // balls in flight before measuring
    double total = 0.0;
    long seconds = 0;
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        runSecond();
        total += threadCpuSeconds() - start;
        ++seconds;
    }
    state.counters["msPerAudioSecond"] = 1000.0 * total / (double) std::max (1L, seconds);
    state.counters["xRealTime"] = (double) seconds / std::max (total, 1.0e-12);
    state.counters["balls"] = (double) pool.aliveCount();
    state.counters["collisionsPerSecond"] = (double) listener.count / (double) (seconds + 1);
}
} // namespace

void registerPhysicsBenchmarks()
{
    // No fixed iteration count is set: the library repeats one-audio-second iterations until at
    // least 0.5 s have been measured.
    for (const char* name : { "Brick Tumble", "Fractal", "Ghost Groove", "Quarter Echo" })
        for (const int block : { 64, 512, 4096 })
            benchmark::RegisterBenchmark (("physics/" + benchmarkName (name) + "/" + std::to_string (block)).c_str(),
                                          [preset = presetIndex (name), block] (benchmark::State& s)
                                          { physicsBench (s, preset, block); })
                ->Unit (benchmark::kMillisecond)
                ->MinTime (0.5);
}

} // namespace Vellarin::Bench
