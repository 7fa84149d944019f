// Canvas painting: one animation tick and one full software-rendered paint of a 984 x 440
// canvas (the editor's default size) holding a factory preset's lines and 128 balls whose
// trails have grown to their full length. Reports milliseconds per frame, mean and worst; a frame has
// 16 ms at 60 Hz and should stay far below that.
#include "BenchSupport.h"

#include "canvas/CanvasComponent.h"
#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "engine/core/PhysicsHost.h"

#include <cmath>

namespace Vellarin::Bench
{
namespace
{
constexpr int kWidth = 984;
constexpr int kHeight = 440;

/** An engine stand-in: 128 balls on smooth paths that sweep the whole canvas. */
class FlyingBalls : public PhysicsHost
{
public:
    explicit FlyingBalls (Geometry g) : geometry (g) {}

    Geometry getGeometrySnapshot() const override { return geometry; }
    void publishGeometry (const Geometry& g) override { geometry = g; }
    void snapshotBalls (BallSnapshotArray& out, int& alive) const override
    {
        for (int i = 0; i < kMaxBalls; ++i)
        {
            const double phase = frame * 0.02 + i * 0.37;
            out[(size_t) i] = { (float) (kWidth * (0.5 + 0.45 * std::sin (phase * 1.3 + i))),
                                (float) (kHeight * (0.5 + 0.4 * std::cos (phase * 0.7 + i * 0.5))), 48 + i % 24,
                                40.0f + (float) (i % 80), true };
        }
        alive = kMaxBalls;
    }
    float getEffectiveDropperAngle (int i) const override { return geometry.droppers[(size_t) i].angleNorm; }
    float getBallRadius() const override { return 9.0f; }
    bool isLfoEnabled() const override { return true; }
    float getBaseLaunchAngle() const override { return 0.5f; }
    float getSustainVis() const override { return sustain; }
    double getHostBpm() const override { return 120.0; }
    int getDivAnchor() const override { return 6; }

    long frame = 0;
    float sustain = 0.0f;

private:
    Geometry geometry;
};

void canvasPaintBench (benchmark::State& state, float noteLength, float sustain)
{
    AudioPluginProcessor processor;
    processor.loadPreset (presetIndex ("Octave Sparkle"));
    setParameter (processor, ParamIds::noteLength, noteLength);
    setParameter (processor, ParamIds::panZones, 1.0f);

    auto geometry = Presets::all()[(size_t) presetIndex ("Octave Sparkle")].geometry;
    for (auto& d : geometry.droppers)
        d.enabled = true;
    FlyingBalls balls (geometry);
    balls.sustain = sustain;
    CanvasComponent canvas (balls, processor.getAPVTS());
    canvas.setSize (kWidth, kHeight);
    canvas.setSparkleSeed (1);

    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    const auto frame = [&] {
        ++balls.frame;
        canvas.timerCallback();
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
    };
    for (int i = 0; i < 200; ++i) // fills every trail
        frame();

    double total = 0.0, worst = 0.0;
    long frames = 0;
    for (auto _ : state)
    {
        const double start = threadCpuSeconds();
        frame();
        const double took = threadCpuSeconds() - start;
        total += took;
        worst = std::max (worst, took);
        ++frames;
    }
    state.counters["meanMs"] = 1000.0 * total / (double) std::max (frames, 1L);
    state.counters["worstMs"] = 1000.0 * worst;
    state.counters["trailPoints"] = canvas.getTrail (0).count;
}
} // namespace

// The default tap length, longer taps, and the longest tap with full sustain (the longest
// trails there are).
BENCHMARK_CAPTURE (canvasPaintBench, defaultTrails, 0.45f, 0.0f)
    ->Name ("canvas/paint-128-balls-984x440/tap-0.45s")
    ->Unit (benchmark::kMillisecond)
    ->Iterations (300);
BENCHMARK_CAPTURE (canvasPaintBench, oneSecond, 1.0f, 0.0f)
    ->Name ("canvas/paint-128-balls-984x440/tap-1s")
    ->Unit (benchmark::kMillisecond)
    ->Iterations (300);
BENCHMARK_CAPTURE (canvasPaintBench, longestTrails, 2.0f, 1.0f)
    ->Name ("canvas/paint-128-balls-984x440/tap-2s-sustained")
    ->Unit (benchmark::kMillisecond)
    ->Iterations (300);

} // namespace Vellarin::Bench
