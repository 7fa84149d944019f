// Echo timing that a musician relies on: the same collisions and audio at every host block size,
// the live balls and the Delay pattern from one physics (and the beat grid with them), and each
// ball carrying the note of the onset that launched it.
#include "EngineRig.h"
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "Renderer.h"
#include "canvas/BeatGrid.h"
#include "content/Presets.h"
#include "engine/echoes/DelayPattern.h"
#include "engine/core/BpmSync.h"
#include "engine/physics/PhysicsKernel.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;
using TestUtil::EngineRig;
using TestUtil::TestParameters;
using TestUtil::kRate;

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Block-size independence

struct Rendered
{
    juce::AudioBuffer<float> output;
    std::vector<CapturedEvent> events;
};

/** The first three seconds of the demo phrase through a factory preset (plus extra settings),
    in blocks of the given size, with the renderer's fixed seed. */
Rendered renderPhrase (const juce::String& preset, const std::vector<std::pair<juce::String, juce::String>>& settings,
                       int blockSize)
{
    AudioPluginProcessor processor;
    juce::String error;
    processor.loadPreset (Cli::findPreset (preset, error));
    for (const auto& [id, value] : settings)
        EXPECT_TRUE (Cli::applySetting (processor, id, value, error)) << error;

    const auto phrase = Cli::makeDemoPhrase();
    juce::AudioBuffer<float> input (2, (int) (3.0 * Cli::kDemoSampleRate));
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 0, phrase, ch, 0, input.getNumSamples());

    Cli::RenderOptions options;
    options.blockSize = blockSize;
    options.tailSeconds = 2.0;
    options.capturePath = "collect"; // any path asks the render to collect the collisions
    auto result = Cli::render (processor, input, Cli::kDemoSampleRate, options);
    return { std::move (result.output), std::move (result.captured) };
}

struct BlockCase
{
    const char* name;
    const char* preset;
    std::vector<std::pair<juce::String, juce::String>> settings;
};

class AnyBlockSize : public ::testing::TestWithParam<BlockCase>
{
};

// Every Trigger preset (Ghost Groove has lines that fire only sometimes and pitched lines;
// Fractal, Brick Tumble and Comet bounce fast and often), and Ghost Groove once more with every
// other source of numbers drawn from: random droppers, a sample-and-hold aim sway, tape age.
// Tolerance: the collision lists are identical, the audio within -100 dB of full scale.
TEST_P (AnyBlockSize, SameCollisionsAndSameAudio)
{
    const auto& c = GetParam();
    const auto reference = renderPhrase (c.preset, c.settings, 64);
    ASSERT_GE (reference.events.size(), 4u) << "the phrase makes echoes";

    for (const int blockSize : { 1, 512, 4096, 16384 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        const auto r = renderPhrase (c.preset, c.settings, blockSize);

        ASSERT_EQ (r.events.size(), reference.events.size());
        for (size_t i = 0; i < r.events.size(); ++i)
        {
            EXPECT_EQ (r.events[i].samplePosition, reference.events[i].samplePosition) << "collision " << i;
            EXPECT_EQ (r.events[i].note, reference.events[i].note) << "collision " << i;
            EXPECT_EQ (r.events[i].velocity, reference.events[i].velocity) << "collision " << i;
        }

        ASSERT_EQ (r.output.getNumSamples(), reference.output.getNumSamples());
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < r.output.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (r.output.getSample (ch, i) - reference.output.getSample (ch, i)));
        EXPECT_LT (worst, 1.0e-5f) << "largest difference from the render in blocks of 64";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Trigger, AnyBlockSize,
    ::testing::Values (BlockCase { "GhostGroove", "Ghost Groove", {} },
                       BlockCase { "Fractal", "Fractal", {} },
                       BlockCase { "BrickTumble", "Brick Tumble", {} },
                       BlockCase { "Comet", "Comet", {} },
                       BlockCase { "ScatterFan", "Scatter Fan", {} },
                       BlockCase { "GhostGrooveEveryRandomSource", "Ghost Groove",
                                   { { "dropperMode", "1" }, { "lfoEnabled", "on" }, { "lfoShape", "5" },
                                     { "lfoRate", "7" }, { "lfoDepth", "1" }, { "age", "0.6" } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// One physics: the live balls against the Delay pattern, the beat grid against the engine

struct Canvas
{
    const char* name;
    Geometry geometry;
    std::vector<std::pair<const char*, float>> settings;
};

Geometry withLines (std::initializer_list<Line> lines, float dropperX = 0.5f, float dropperAngle = 0.5f)
{
    Geometry g;
    for (const auto& l : lines)
        g.lines[(size_t) g.numLines++] = l;
    g.droppers[0] = { dropperX, dropperAngle, true };
    for (size_t d = 1; d < g.droppers.size(); ++d)
        g.droppers[d].enabled = false;
    return g;
}

/** Plays one loud click and tailSeconds after it; returns the engine sample the click's onset
    fires on (its first sample). */
int64_t clickOnce (EngineRig& rig, double tailSeconds)
{
    juce::AudioBuffer<float> click (2, 4800);
    click.clear();
    const int clickAt = 1000;
    for (int i = 0; i < 48; ++i)
        for (int ch = 0; ch < 2; ++ch)
            click.setSample (ch, clickAt + i, i % 2 == 0 ? 0.8f : -0.8f);
    const int64_t onset = rig.engine.getSampleClock() + clickAt;
    rig.render (click, tailSeconds);
    return onset;
}

std::vector<Canvas> differentialCanvases()
{
    const float quarter = 750.0f * 0.25f * 0.25f + 20.0f; // the 1/4 beat height at 120 BPM
    return {
        { "one flat line", withLines ({ { 0, 200, 480, 200 } }), {} },
        { "a tilted line, launched at an angle", withLines ({ { 40, 120, 440, 200 } }, 0.3f, 0.7f),
          { { ParamIds::launchSpeed, 250.0f } } },
        { "a staircase", withLines ({ { 200, 80, 300, 100 }, { 260, 150, 420, 170 }, { 100, 220, 480, 220 } }, 0.45f),
          { { ParamIds::launchSpeed, 120.0f } } },
        { "walls without wrap", withLines ({ { 0, 210, 480, 210 } }, 0.1f, 0.0f),
          { { ParamIds::launchSpeed, 400.0f }, { ParamIds::wrap, 0.0f } } },
        { "tempo locked on the quarter", withLines ({ { 0, quarter, 480, quarter } }),
          { { ParamIds::gravitySync, 1.0f }, { ParamIds::gravity, 6240.0f }, { ParamIds::bounce, 0.6f } } },
        { "tempo locked on the sixteenth, fine steps", withLines ({ { 0, 60, 480, 60 } }),
          { { ParamIds::gravitySync, 1.0f }, { ParamIds::gravity, 6240.0f }, { ParamIds::gravityDivision, 2.0f },
            { ParamIds::bounce, 0.4f } } },
    };
}

TEST (OnePhysics, TriggerCollisionsLandOnTheDelayPatternsTaps)
{
    for (const auto& canvas : differentialCanvases())
    {
        SCOPED_TRACE (canvas.name);
        EngineRig rig (256);
        rig.set (ParamIds::engineMode, 0.0f);
        // The live rules differ from the pattern's (a cooling line still bounces a live ball), so
        // here the engine's wiring is checked at the pattern's shortest cooldown, where the two
        // rarely part; the next test flies a live ball under the pattern's own rules, exactly.
        rig.set (ParamIds::cooldown, 0.003f);
        for (const auto& [id, v] : canvas.settings)
            rig.set (id, v);
        rig.useGeometry (canvas.geometry);

        const int64_t onset = clickOnce (rig, 2.5);

        const auto& params = rig.params.params();
        std::vector<DelayTap> taps;
        taps.reserve (DelayPattern::kMaxTaps);
        const PatternContext context { kRate, rig.engine.getHistory().length(), 120.0, 6 };
        DelayPattern::generate (canvas.geometry, params, context, taps);

        // A tempo-locked pattern is moved by its shortest delay; undo that to compare the fall.
        const bool synced = params.isOn (EngineParams::gravitySync);
        int64_t shift = 0;
        if (synced && ! taps.empty())
            shift = std::min_element (taps.begin(), taps.end(), [] (auto& a, auto& b) { return a.delay < b.delay; })
                        ->delay / 2;

        const auto physics = computeBlockPhysics (params, canvas.geometry, 120.0, 6);
        const double step = physics.stepSeconds * kRate;
        const size_t compared = std::min<size_t> ({ taps.size(), rig.events.size(), 8 });
        ASSERT_GE (compared, 2u) << taps.size() << " taps, " << rig.events.size() << " collisions";
        for (size_t i = 0; i < compared; ++i)
        {
            const auto live = (double) (rig.events[i].samplePosition - onset);
            const auto pattern = (double) (taps[i].delay - shift);
            // The same steps from the onset: the same bounces, up to the sample rounding (the
            // pattern names the step, the live ball the sample the line was met in it).
            EXPECT_NEAR (live, pattern, step + 1.0) << "collision " << i;
        }
    }
}

TEST (OnePhysics, ALiveBallUnderThePatternsRulesStrikesEveryTapOfThePattern)
{
    // The live pool, given the pattern's rules and a ball as loud as the pattern's (1), flies
    // the pattern's path: the same lines struck at the same steps, for every tap, at the
    // default cooldown and at none (which the pattern's rules lengthen to 3 ms).
    struct Striker : CollisionListener
    {
        void collisionFired (Ball&, int, int lineIndex, int64_t stepSample, int) noexcept override
        {
            hits.push_back ({ stepSample, lineIndex });
        }
        std::vector<std::pair<int64_t, int>> hits;
    };

    for (const auto& canvas : differentialCanvases())
        for (const float cooldown : { 0.04f, 0.0f })
        {
            SCOPED_TRACE (std::string (canvas.name) + ", cooldown " + std::to_string (cooldown));
            TestParameters values (TestParameters::Start::defaults, { { ParamIds::cooldown, cooldown } });
            for (const auto& [id, v] : canvas.settings)
                values.set (id, v);
            const auto& params = values.params();

            // Each line says which it is by its shift, whole octaves, which no scale moves.
            Geometry g = canvas.geometry;
            for (int j = 0; j < g.numLines; ++j)
                g.props[(size_t) j].pitchOffset = 12.0f * (float) j;

            // A history long enough that the pattern's own length limit is its longest, 6 s.
            std::vector<DelayTap> taps;
            taps.reserve (DelayPattern::kMaxTaps);
            DelayPattern::generate (g, params, { kRate, (int) (20.0 * kRate), 120.0, 6 }, taps);
            ASSERT_GE (taps.size(), 2u);

            const auto physics = computeBlockPhysics (params, g, 120.0, 6);
            auto settings = BallPool::readSettings (params, false, 0.0f);
            settings.rules = PatternBuilder::patternRules (params);
            BallPool pool;
            EngineRandom random;
            Striker striker;
            pool.beginBlock (g, physics, settings, kRate, random, striker);
            const auto& d = g.droppers[0];
            const int slot = pool.launch (0, 60, false, 1.0f, 0, g,
                                          PhysicsKernel::launchAim (d.angleNorm, params.get (EngineParams::launchAngle) - 0.5f, 0.0f),
                                          settings.radius, physics.synced ? 0.0f : params.get (EngineParams::launchSpeed));
            pool.slots()[(size_t) slot].velocity = 1.0f;
            pool.advanceTo ((int64_t) (6.0 * kRate));
            ASSERT_GE (striker.hits.size(), taps.size());

            // A tempo-locked pattern is moved by its shortest delay; undo that to compare the fall.
            int64_t shift = 0;
            if (physics.synced)
                shift = std::min_element (taps.begin(), taps.end(), [] (auto& a, auto& b) { return a.delay < b.delay; })
                            ->delay / 2;
            const double patternStep = kRate * (double) (float) physics.stepSeconds;
            const double liveStep = physics.stepSeconds * kRate;
            for (size_t i = 0; i < taps.size(); ++i)
            {
                EXPECT_EQ (std::llround ((double) striker.hits[i].first / liveStep),
                           std::llround ((double) (taps[i].delay - shift) / patternStep))
                    << "tap " << i;
                EXPECT_EQ (12 * striker.hits[i].second, taps[i].semitones) << "tap " << i;
            }
            if (taps.size() < (size_t) PatternBuilder::kMaxTapsPerBall)
            {
                EXPECT_EQ (striker.hits.size(), taps.size()) << "the ball's flight ends where the pattern's does";
            }
        }
}

TEST (OnePhysics, BeatGridGravityIsTheEngines)
{
    const struct
    {
        float gravity;
        bool sync;
        int division, anchor;
        double bpm;
        float height;
    } cases[] = {
        { 1500.0f, false, 6, 6, 120.0, 240.0f },  { 1500.0f, false, 2, 6, 90.0, 440.0f },
        { 6240.0f, true, 6, 6, 120.0, 240.0f },   { 6240.0f, true, 2, 6, 174.0, 440.0f },
        { 6240.0f, true, 9, 2, 60.0, 300.0f },    { 6240.0f, true, 0, 6, 300.0, 600.0f }, // limited
        { 900.0f, true, 13, 6, 1.0, 240.0f },     { 0.5f, false, 6, 6, 120.0, 1.5f },     // degenerate
        { 3000.0f, true, 5, 15, 0.0, 0.0f },
    };
    for (const auto& c : cases)
    {
        const TestParameters values { TestParameters::Start::defaults,
                                      { { ParamIds::gravity, c.gravity },
                                        { ParamIds::gravitySync, c.sync ? 1.0f : 0.0f },
                                        { ParamIds::gravityDivision, (float) c.division } } };
        const auto& params = values.params();
        Geometry g;
        g.canvasHeight = c.height;

        const float engine = computeBlockPhysics (params, g, c.bpm, c.anchor).gravity;
        EXPECT_EQ (BeatGrid::gravity (c.gravity, c.sync, c.division, c.anchor, c.bpm, c.height), engine)
            << c.gravity << " px/s2, division " << c.division << " at " << c.bpm << " BPM, height " << c.height;
    }
}

TEST (OnePhysics, ABallMeetsEachBeatGridLineAfterItsDivisionsFall)
{
    // A flat line where the grid draws a division is met that division's fall time after the
    // onset: free gravity, tempo-locked at the centre, with the fine offset either way, on another
    // division than the anchor, at other tempi.
    const struct
    {
        const char* name;
        float gravity;
        bool sync;
        int division, anchor;
        double bpm;
        int gridLine; // the division whose grid line the canvas holds
    } cases[] = {
        { "free, 1/8", 1500.0f, false, 6, 6, 120.0, 3 },
        { "free, slow tempo", 900.0f, false, 6, 6, 90.0, 6 },
        { "locked at the centre", 1500.0f, true, 6, 6, 120.0, 6 },
        { "locked, offset shorter", 1700.0f, true, 9, 6, 100.0, 9 },
        { "locked, offset longer", 1300.0f, true, 6, 6, 140.0, 5 },
        { "locked, division off the anchor", 1500.0f, true, 3, 9, 174.0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (256);
        rig.set (ParamIds::gravity, c.gravity);
        rig.set (ParamIds::gravitySync, c.sync ? 1.0f : 0.0f);
        rig.set (ParamIds::gravityDivision, (float) c.division);
        rig.engine.setHostBpm (c.bpm);
        rig.engine.setDivAnchor (c.anchor);

        Geometry probe;
        const float g = BeatGrid::gravity (c.gravity, c.sync, c.division, c.anchor, c.bpm, probe.canvasHeight);
        const float y = BeatGrid::lineHeight (c.gridLine, 9.0f, c.bpm, g);
        ASSERT_GT (y, 20.0f);
        ASSERT_LT (y, probe.canvasHeight - 10.0f);
        rig.useGeometry (withLines ({ { 0.0f, y, 480.0f, y } }));

        const int64_t onset = clickOnce (rig, 1.5);

        ASSERT_FALSE (rig.events.empty());
        const double fall = PhysicsKernel::divisionFallSeconds (c.gridLine, c.bpm) * kRate;
        const auto physics = computeBlockPhysics (rig.params.params(), probe, c.bpm, c.anchor);
        // Within the simulation's grain: its steps run up to half a step ahead of the exact fall,
        // and a fast ball touches the line up to most of a step before it would cross it.
        EXPECT_NEAR ((double) (rig.events[0].samplePosition - onset), fall, 1.5 * physics.stepSeconds * kRate + 1.0)
            << "line at " << y << " px";
    }
}

// ---------------------------------------------------------------------------------------------
// The ball's own note

/** The demo phrase's notes: onset sample and MIDI note, in order. */
std::vector<std::pair<int64_t, int>> phraseNotes()
{
    const std::pair<double, int> beats[] = { { 0.0, 60 }, { 1.0, 64 }, { 1.5, 67 }, { 2.0, 72 },
                                             { 4.0, 57 }, { 5.0, 60 }, { 5.5, 64 }, { 6.0, 69 } };
    std::vector<std::pair<int64_t, int>> out;
    for (const auto& [beat, note] : beats)
        out.push_back ({ (int64_t) std::lround (beat * 60.0 / Cli::kDemoBpm * Cli::kDemoSampleRate), note });
    return out;
}

TEST (BallNote, EveryBallOfThePhraseCarriesItsOwnNote)
{
    // Ghost Groove played the phrase; after each block every ball whose note has been heard
    // carries the note of the onset that launched it.
    AudioPluginProcessor processor;
    juce::String error;
    processor.loadPreset (Cli::findPreset ("Ghost Groove", error));
    const auto notes = phraseNotes();
    std::map<int64_t, int> seen; // launch stamp -> note carried

    Cli::RenderOptions options;
    options.blockSize = 256;
    options.tailSeconds = 0.5;
    Cli::render (processor, Cli::makeDemoPhrase(), Cli::kDemoSampleRate, options, {},
                 [&] (juce::int64, juce::int64)
                 {
                     const auto& pool = processor.getEngine().getBallPool();
                     for (int slot = 0; slot < kMaxBalls; ++slot)
                     {
                         const auto& b = pool.slots()[(size_t) slot];
                         if (! b.alive || b.pitchPending)
                             continue;
                         const auto stamp = pool.launchStamp (slot);
                         int expected = -1; // the latest note to start at (or just before) the launch
                         for (const auto& [at, note] : notes)
                             if (at <= stamp + 16)
                                 expected = note;
                         EXPECT_TRUE (b.pitched) << "ball launched at " << stamp;
                         EXPECT_EQ (b.note, expected) << "ball launched at " << stamp;
                         seen[stamp] = b.note;
                     }
                 });
    // The first note sounds from the render's very first sample: it launches too.
    EXPECT_EQ (seen.size(), notes.size()) << "one ball per note of the phrase";
    EXPECT_EQ (seen.count (0), 1u);
}

TEST (BallNote, ASingleNoteFromSilenceIsPitchedInItsEchoes)
{
    // One 440 Hz note after silence, one unshifted line: the echo carries note 69.
    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 0.0f);
    Geometry g = withLines ({ { 0, 150, 480, 150 } });
    rig.useGeometry (g);

    juce::AudioBuffer<float> note (2, (int) (0.6 * kRate));
    note.clear();
    const int at = 4800;
    for (int i = at; i < note.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            note.setSample (ch, i, 0.5f * (float) std::sin (2.0 * kPi * 440.0 * (i - at) / kRate)
                                       * (float) std::exp (-(i - at) / (0.2 * kRate)));
    rig.render (note, 1.0);

    ASSERT_GE (rig.events.size(), 1u);
    for (const auto& e : rig.events)
        EXPECT_EQ (e.note, 69);
}

TEST (BallNote, AHitBeforeTheWindowIsCompleteHearsWhatHasArrived)
{
    // A line just under the dropper is struck about 8 ms after the onset, before the 1024-sample
    // window is complete: the echo still carries its own note, heard from the audio so far,
    // never the previous note's.
    EngineRig rig (64);
    rig.set (ParamIds::engineMode, 0.0f);
    rig.set (ParamIds::launchSpeed, 600.0f);
    // A short line the ball leaves sideways after a few bounces, so it is gone before the next note.
    Geometry g = withLines ({ { 200, 24, 280, 24 } }, 0.5f, 0.7f);
    rig.useGeometry (g);

    juce::AudioBuffer<float> notes (2, (int) (2.0 * kRate));
    notes.clear();
    // A 659 Hz note, then from silence an 880 Hz one: both periods fit the short window many times.
    const auto addTone = [&notes] (int from, int to, double hz)
    {
        for (int i = from; i < to; ++i)
            for (int ch = 0; ch < 2; ++ch)
                notes.setSample (ch, i, 0.5f * (float) std::sin (2.0 * kPi * hz * (i - from) / kRate));
    };
    const int secondAt = (int) (1.5 * kRate);
    addTone (2400, 14400, 659.26);
    addTone (secondAt, secondAt + 12000, 880.0);
    const auto start = rig.engine.getSampleClock();
    rig.render (notes, 0.2);

    std::vector<CapturedEvent> first, second;
    for (const auto& e : rig.events)
        (e.samplePosition - start < secondAt ? first : second).push_back (e);
    ASSERT_FALSE (first.empty());
    ASSERT_FALSE (second.empty());
    EXPECT_EQ (first.front().note, 76) << "the first note's first echo";
    EXPECT_LT (first.front().samplePosition - start - 2400, (int64_t) kPitchWindow) << "struck inside the window";
    EXPECT_EQ (second.front().note, 81) << "the second note's first echo";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pitched Delay taps on time

/** Where the first echo starts in Delay mode: a 30 ms 440 Hz burst at sample `at` through one
    line at the given height (tempo locked, 120 BPM), the line shifted by semitones. The start is
    the first sample at a quarter of the echo's peak, in samples after the burst's start. */
double firstEchoStart (float lineY, int semitones, int at, int& latency)
{
    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.set (ParamIds::gravitySync, 1.0f);
    rig.set (ParamIds::gravity, 6240.0f);
    rig.set (ParamIds::bounce, 0.0f);
    rig.set (ParamIds::wetMix, 1.0f);
    rig.set (ParamIds::feedback, 0.0f);
    Geometry g = withLines ({ { 0, lineY, 480, lineY } });
    g.props[0].pitchOffset = (float) semitones;
    rig.useGeometry (g);
    rig.runSeconds (0.5); // the pattern made, the voice assigned and past its start

    juce::AudioBuffer<float> burst (2, (int) (1.5 * kRate));
    burst.clear();
    const int length = (int) (0.03 * kRate);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            burst.setSample (ch, at + i, 0.5f * (float) std::sin (2.0 * kPi * 440.0 * i / kRate));
    const auto out = rig.render (burst, 0.5);
    latency = (int) rig.engine.getPitchVoices().shortestDelay (0);

    // The first echo: from 20 ms after the burst to the next quiet stretch.
    const int from = at + (int) (0.02 * kRate);
    float peak = 0.0f;
    int first = -1;
    for (int i = from; i < out.getNumSamples(); ++i)
    {
        const float v = std::abs (out.getSample (0, i));
        if (first < 0 && v > 1.0e-3f)
            first = i;
        if (first >= 0 && i > first + (int) (0.08 * kRate))
            break;
        peak = std::max (peak, v);
    }
    for (int i = from; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) >= 0.25f * peak)
            return (double) (i - at);
    return -1.0;
}

TEST (PitchedTaps, StartWithTheUnpitchedTapAtEveryShift)
{
    // The shifted copy sits where the input was, so a pitched tap starts with the unpitched one
    // wherever the attack falls between the shifter's frames: each shift is played at bursts
    // spread across a frame, their average is on time within `average` and no single one is off
    // by more than `scatter` (ms). A tap shorter than the voices' latency (one frame, at most
    // 45 ms, so a 1/16 echo is on time up to 200 BPM) waits for the shifted audio: late, never
    // early.
    const struct
    {
        int semitones;
        double average, scatter;
    } shifts[] = { { 7, 1.0, 2.0 },   { -7, 1.0, 2.0 },  { 12, 1.0, 2.0 },
                   { -12, 1.0, 2.0 }, { 24, 1.0, 2.0 },  { -24, 1.0, 2.0 } };
    const int bursts[] = { 4800, 4901, 5029, 5147, 5233, 5371, 5417, 5599 };
    const struct
    {
        const char* name;
        int division;
    } lines[] = { { "1/32", 1 }, { "1/16", 2 }, { "1/4", 6 } }; // 62.5 ms, 125 ms and 500 ms taps

    for (const auto& line : lines)
    {
        const float y = BeatGrid::lineHeight (line.division, 9.0f, 120.0, 6240.0f);
        int latency = 0;
        const double unpitched = firstEchoStart (y, 0, bursts[0], latency);
        ASSERT_GT (unpitched, 0.0) << line.name;
        EXPECT_LE (latency, 0.045 * kRate);

        for (const auto& shift : shifts)
        {
            double sum = 0.0;
            for (const int at : bursts)
            {
                const double error = 1000.0 * (firstEchoStart (y, shift.semitones, at, latency) - unpitched) / kRate;
                if (unpitched >= latency)
                {
                    EXPECT_LE (std::abs (error), shift.scatter) << line.name << " line, " << shift.semitones << " st, burst at " << at;
                }
                else // it plays once the shifted copy exists, about the latency after the input
                {
                    EXPECT_GT (error, 0.0) << line.name << " line, " << shift.semitones << " st, burst at " << at;
                    EXPECT_LE (error, 1000.0 * (latency - unpitched) / kRate + shift.scatter + 2.0)
                        << line.name << " line, " << shift.semitones << " st, burst at " << at;
                }
                sum += error;
            }
            if (unpitched >= latency)
            {
                EXPECT_LE (std::abs (sum / std::size (bursts)), shift.average) << line.name << " line, " << shift.semitones << " st";
            }
        }
    }
}
