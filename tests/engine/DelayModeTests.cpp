// Delay mode: the simulated tap pattern, its regeneration and crossfade, the pitch voices, and
// what reaches the output.
#include "EngineRig.h"
#include "TestSupport.h"

#include "content/Presets.h"
#include "engine/pitch/PitchVoices.h"
#include "processor/AudioPluginProcessor.h"
#include "engine/core/BpmSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace Vellarin;
using TestUtil::EngineRig;
using TestUtil::kRate;

// A single horizontal line from x 0 to 480 at height y, carrying the given line properties.
Geometry oneLine (float y, LineProps props = {})
{
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 0.0f, y, 480.0f, y };
    g.props[0] = props;
    return g;
}

// The pattern is built with the rig's current parameters and a context of the test rate, ten
// seconds in samples, the tempo and the division anchor (6 by default).
std::vector<DelayTap> patternOf (EngineRig& rig, const Geometry& g, double bpm = 120.0, int anchor = 6)
{
    const auto& params = rig.params.params();
    std::vector<DelayTap> taps;
    DelayPattern::generate (g, params, { kRate, (int) (10 * kRate), bpm, anchor }, taps);
    return taps;
}

TEST (DelayPattern, SyncedQuarterPutsTheFirstTapOneDivisionAfterTheInput)
{
    EngineRig rig;
    rig.set (ParamIds::gravitySync, 1.0f);
    rig.set (ParamIds::gravity, 6240.0f);
    // The line sits at height 195 + 18 + 2 = 215.
    const auto taps = patternOf (rig, oneLine (195.0f + 2.0f * 9.0f + 2.0f));
    ASSERT_FALSE (taps.empty());
    // The fall takes 0.25 s and the pattern is shifted by its shortest delay. A bounce is stamped
    // at the start of the 0.5 ms step it happens in, and the shift doubles that.
    EXPECT_NEAR ((double) taps.front().delay / kRate, 0.5, 3 * 0.0005);
}

TEST (DelayPattern, TempoLockedPresetsStartOnTheirDivision)
{
    struct Case
    {
        const char* preset;
        int division;
    };
    // The second field of each case is the division index into the tempo table; each preset is
    // checked at two tempos.
    for (const auto& c : { Case { "Quarter Echo", 6 }, Case { "Dotted Slap", 14 }, Case { "Triplet Bounce", 13 } })
        for (const double bpm : { 120.0, 90.0 })
        {
            AudioPluginProcessor p;
            const int index = Presets::indexOf (c.preset);
            ASSERT_GE (index, 0) << c.preset;
            p.loadPreset (index);
            EngineParams params;
            params.bind ([&] (const char* id) { return p.getAPVTS().getRawParameterValue (id); });
            std::vector<DelayTap> taps;
            DelayPattern::generate (p.getPhysicsHost().getGeometrySnapshot(), params,
                                    { kRate, (int) (10 * kRate), bpm, p.getPhysicsHost().getDivAnchor() }, taps);
            ASSERT_FALSE (taps.empty()) << c.preset;
            // The first tap is twice the division's length at 120 bpm, scaled by 120 / bpm, so at
            // 90 bpm it lands 4/3 as late as at 120.
            const double expected = 2.0 * BpmSync::kRateT1At120[c.division] * 120.0 / bpm;
            EXPECT_NEAR ((double) taps.front().delay / kRate, expected, 3 * 0.0005) << c.preset << " at " << bpm;
            // Messages posted during this case are delivered before the next processor is built.
            TestUtil::deliverPostedMessages();
        }
}

// A pattern rebuilt during a drag is simulated a share per block: however the steps are sliced,
// it is the pattern built at once, tap for tap, for every factory preset (tempo-locked ones too).
TEST (PatternBuilder, SlicesGiveThePatternBuiltAtOnce)
{
    for (int index = 0; index < (int) Presets::all().size(); ++index)
    {
        AudioPluginProcessor p;
        p.loadPreset (index);
        EngineParams params;
        params.bind ([&] (const char* id) { return p.getAPVTS().getRawParameterValue (id); });
        const auto geometry = p.getPhysicsHost().getGeometrySnapshot();
        const PatternContext context { kRate, (int) (10 * kRate), 120.0, p.getPhysicsHost().getDivAnchor() };
        std::vector<DelayTap> whole;
        DelayPattern::generate (geometry, params, context, whole);
        ASSERT_FALSE (whole.empty()) << Presets::all()[(size_t) index].name;

        // The builder is run one, seven and 1024 steps at a time. Calls are capped at a million,
        // so a builder that never finishes fails on the size check instead of hanging.
        for (const int64_t slice : { 1, 7, 1024 })
        {
            SCOPED_TRACE (Presets::all()[(size_t) index].name + " in slices of " + juce::String (slice));
            std::vector<DelayTap> sliced;
            PatternBuilder builder;
            builder.begin (geometry, params, context, sliced);
            int calls = 1;
            while (! builder.run (slice) && calls < 1000000)
                ++calls;
            ASSERT_EQ (sliced.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i)
            {
                // The fields are compared exactly, not within a tolerance: slicing must not change
                // any arithmetic.
                EXPECT_EQ (sliced[i].delay, whole[i].delay);
                EXPECT_EQ (sliced[i].gainL, whole[i].gainL);
                EXPECT_EQ (sliced[i].gainR, whole[i].gainR);
                EXPECT_EQ (sliced[i].semitones, whole[i].semitones);
            }
        }
        TestUtil::deliverPostedMessages();
    }
}

TEST (DelayPattern, DampingZeroStillLeavesAFaintSecondTap)
{
    EngineRig rig;
    rig.set (ParamIds::bounce, 1.0f);
    rig.set (ParamIds::velocityDamping, 0.0f);
    const auto taps = patternOf (rig, oneLine (120.0f));
    ASSERT_GE (taps.size(), 2u);
    // With velocity damping at zero, the second tap is still 0.05 of the first in each channel.
    EXPECT_NEAR (taps[1].gainL / taps[0].gainL, 0.05f, 1e-5f);
    EXPECT_NEAR (taps[1].gainR / taps[0].gainR, 0.05f, 1e-5f);
}

TEST (DelayPattern, ProbabilityIsNotUsedAndNoDropperMeansNoTaps)
{
    EngineRig rig;
    LineProps never;
    never.probability = 0.0f;
    // A line whose probability is zero still yields taps.
    EXPECT_FALSE (patternOf (rig, oneLine (120.0f, never)).empty());

    auto g = oneLine (120.0f);
    for (auto& d : g.droppers)
        d.enabled = false;
    // With every dropper disabled, nothing falls, so the pattern is empty.
    EXPECT_TRUE (patternOf (rig, g).empty());
}

TEST (DelayPattern, WholeOctavesStayAsDrawnWhateverTheScaleRoot)
{
    EngineRig rig;
    rig.set (ParamIds::scaleType, 1.0f); // Major
    rig.set (ParamIds::scaleRoot, 2.0f); // D
    // In D major, offsets 3 and 5 become 2 and 4, while 0 and ±12 come out as drawn.
    for (const auto& [offset, expected] : { std::pair { 0.0f, 0 }, std::pair { 12.0f, 12 }, std::pair { -12.0f, -12 },
                                            std::pair { 3.0f, 2 }, std::pair { 5.0f, 4 } })
    {
        LineProps props;
        props.pitchOffset = offset;
        const auto taps = patternOf (rig, oneLine (120.0f, props));
        ASSERT_FALSE (taps.empty());
        EXPECT_EQ (taps.front().semitones, expected) << offset;
    }
}

TEST (DelayPattern, ChangingOnlyAPanRegeneratesWithACrossfadeWithin50ms)
{
    // Blocks are 256 samples, which the block counts and crossfade arithmetic below rely on.
    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.useGeometry (oneLine (120.0f));
    rig.run (2);
    const auto before = rig.engine.getDelayPattern().current();
    ASSERT_FALSE (before.empty());
    EXPECT_EQ (rig.engine.getDelayPattern().crossfadeRemaining(), 0);

    LineProps panned;
    panned.pan = 0.8f;
    rig.engine.publishGeometry (oneLine (120.0f, panned));

    // The new pattern is built a share per block and takes over within 50 ms, crossfading.
    int blocks = 0;
    // Blocks are run until a crossfade starts, up to twenty blocks.
    while (rig.engine.getDelayPattern().crossfadeRemaining() == 0 && blocks < 20)
    {
        rig.run (1);
        ++blocks;
    }
    // The blocks run before the fade starts must fit in 50 ms of samples.
    EXPECT_LE (blocks * 256, (int) (0.05 * kRate));
    const auto& after = rig.engine.getDelayPattern().current();
    ASSERT_EQ (after.size(), before.size());
    EXPECT_EQ (after.front().delay, before.front().delay);
    // Only the pan changed, so the delays match and the right gain rises.
    EXPECT_GT (after.front().gainR, before.front().gainR);
    const int fade = rig.engine.getDelayPattern().getCrossfadeLength();
    EXPECT_EQ (fade, (int) (0.025 * kRate));
    // The block that started the fade has already used 256 of its 25 ms.
    EXPECT_EQ (rig.engine.getDelayPattern().crossfadeRemaining(), fade - 256);
    rig.run (10);
    // Ten more blocks finish the fade.
    EXPECT_EQ (rig.engine.getDelayPattern().crossfadeRemaining(), 0);
}

TEST (DelayPattern, ANewSampleRateRegeneratesAtTheNextBlock)
{
    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.useGeometry (oneLine (120.0f));
    const auto delayAt48 = rig.engine.getDelayPattern().current().front().delay;
    // Preparing at a new rate only flags the pattern; the regeneration happens in the next run
    // block.
    rig.engine.prepare (96000.0, 256);
    EXPECT_TRUE (rig.engine.getDelayPattern().needsRegeneration());
    rig.run (1);
    // At twice the rate the same delay spans twice the samples, within two samples.
    EXPECT_NEAR ((double) rig.engine.getDelayPattern().current().front().delay, 2.0 * (double) delayAt48, 2.0);
}

// A value of the row other than `current`: the far end of its range, the other state of a
// switch, the next choice.
float anotherValue (const ParamSpec& row, float current)
{
    if (row.kind == ParamKind::boolean)
        return current > 0.5f ? 0.0f : 1.0f;
    if (row.kind == ParamKind::choice)
        return (float) (((int) current + 1) % row.numChoices);
    return current != row.max ? row.max : row.min;
}

// The values a row can be pushed to: both ends of its range, both states, every choice.
std::vector<float> extremesOf (const ParamSpec& row)
{
    if (row.kind != ParamKind::choice)
        return { row.min, row.max };
    std::vector<float> all;
    for (int i = 0; i < row.numChoices; ++i)
        all.push_back ((float) i);
    return all;
}

bool sameTaps (const std::vector<DelayTap>& a, const std::vector<DelayTap>& b)
{
    // Passing both ranges makes patterns of different lengths compare unequal instead of reading
    // past the shorter one.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const DelayTap& x, const DelayTap& y) {
        return x.delay == y.delay && x.gainL == y.gainL && x.gainR == y.gainR && x.semitones == y.semitones;
    });
}

const Geometry& presetGeometry (const char* name)
{
    const int index = Presets::indexOf (name);
    EXPECT_GE (index, 0) << name;
    // An unknown name fails the expectation but still yields preset 0's geometry, so the caller
    // gets a valid reference.
    return Presets::all()[(size_t) std::max (index, 0)].geometry;
}

TEST (DelayPatternKey, ChangesWithEveryRowThatShapesThePatternAndWithNoOther)
{
    EngineRig rig;
    const auto& g = presetGeometry ("Ricochet");
    const PatternContext ctx { kRate, (int) (10 * kRate), 120.0, 6 };
    // The key is recomputed from the live parameter values on each call.
    const auto key = [&] { return DelayPattern::computeKey (g, rig.params.params(), ctx); };
    const auto unchanged = key();
    for (const auto& row : kParameters)
    {
        SCOPED_TRACE (row.id);
        const float was = rig.params.get (row.id);
        rig.set (row.id, anotherValue (row, was));
        // The key must change exactly when the row is marked as shaping the pattern.
        EXPECT_EQ (key() != unchanged, row.shapesPattern);
        rig.set (row.id, was);
        // Restoring the value must restore the key, so the key depends only on current values and
        // not on the order of changes.
        EXPECT_EQ (key(), unchanged);
    }
}

TEST (DelayPatternKey, NoRowOutsideTheKeyChangesThePattern)
{
    // A row the pattern is built from but the key leaves out would keep the old pattern playing
    // after a change. Every row outside the key, pushed to each of its extremes, over geometries
    // with angled lines, several droppers and shifts off every scale, free and tempo-locked, must
    // leave the taps alone.
    struct Case
    {
        const char* preset;
        bool synced;
    };
    const Case cases[] = { { "Ricochet", false }, { "Brick Tumble", true }, { "Edge Cathedral", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        EngineRig rig;
        // Tempo lock, pan zones, a non-chromatic scale and a launch speed are set so that more of
        // the pattern's paths are exercised.
        rig.set (ParamIds::gravitySync, c.synced ? 1.0f : 0.0f);
        rig.set (ParamIds::panZones, 1.0f);
        rig.set (ParamIds::scaleType, 2.0f);
        rig.set (ParamIds::launchSpeed, 300.0f);
        auto g = presetGeometry (c.preset);
        for (int i = 0; i < g.numLines; ++i)
            g.props[(size_t) i].pitchOffset = (float) (1 + (5 * i) % 11);
        const auto unchanged = patternOf (rig, g);
        // More than two taps are required so that an unchanged result says something about the
        // later taps too.
        ASSERT_GT (unchanged.size(), 2u);
        for (const auto& row : kParameters)
        {
            if (row.shapesPattern)
                continue;
            const float was = rig.params.get (row.id);
            for (const float v : extremesOf (row))
            {
                rig.set (row.id, v);
                EXPECT_TRUE (sameTaps (patternOf (rig, g), unchanged)) << row.id << " = " << v;
            }
            // Each row is restored before the next, so every row is tested alone against the same
            // pattern.
            rig.set (row.id, was);
        }
    }
}

TEST (PitchVoicesAssignment, SevenShiftsUseSixVoicesAndTheSeventhPlaysUnshifted)
{
    InputHistory history;
    history.prepare (kRate);
    PitchVoices voices;
    voices.prepare (kRate, 256, history.length());
    voices.provide (PitchVoices::kNumVoices);

    std::vector<DelayTap> pattern;
    // Nine taps carry seven distinct shifts, since 12 and 7 repeat. The first six distinct shifts
    // take the six voices, and 2, the seventh, gets none.
    for (const int s : { 7, 12, -12, 12, 5, 3, -5, 2, 7 })
        pattern.push_back ({ 1000, 0.5f, 0.5f, s });
    // The first block starts at sample 0 and spans 256 samples.
    voices.process (pattern, history, 0, 256);

    EXPECT_EQ (voices.usedCount(), 6);
    for (const int s : { 7, 12, -12, 5, 3, -5 })
        EXPECT_GE (voices.voiceFor (s), 0) << s;
    EXPECT_EQ (voices.voiceFor (2), -1);

    // The next block keeps each shift on the voice it had, so nothing is re-pitched.
    const int voiceForFive = voices.voiceFor (5);
    // The second block starts where the first ended, at 256.
    voices.process (pattern, history, 256, 256);
    EXPECT_EQ (voices.voiceFor (5), voiceForFive);
}

TEST (DelayModeOutput, EchoesArriveAtThePatternDelaysAndNoDropperLeavesOnlyTheDry)
{
    juce::AudioBuffer<float> click (2, 480);
    click.clear();
    // The click is 48 samples at 0.7 on both channels, followed by silence up to 480 samples.
    for (int i = 0; i < 48; ++i)
        for (int ch = 0; ch < 2; ++ch)
            click.setSample (ch, i, 0.7f);

    {
        EngineRig rig (256);
        rig.set (ParamIds::engineMode, 1.0f);
        rig.set (ParamIds::wetMix, 1.0f); // no dry
        rig.set (ParamIds::feedback, 0.0f);
        LineProps never;
        never.probability = 0.0f; // the pattern ignores it
        rig.useGeometry (oneLine (120.0f, never));
        rig.runSeconds (0.05); // the mix ramps to fully wet
        const auto& taps = rig.engine.getDelayPattern().current();
        ASSERT_FALSE (taps.empty());
        const auto first = taps.front().delay;
        const auto out = rig.render (click, 1.0);
        // This window runs from the start to 200 samples before the first tap's delay, so the
        // check assumes that delay exceeds 200 samples.
        EXPECT_LT (out.getMagnitude (0, (int) first - 200), 1e-3f) << "silent before the first echo";
        // The 200 samples starting at the first tap's delay must carry the echo.
        EXPECT_GT (out.getMagnitude (0, (int) first, 200), 0.05f) << "the first echo";
    }
    {
        EngineRig rig (256);
        rig.set (ParamIds::engineMode, 1.0f);
        rig.set (ParamIds::wetMix, 0.5f);
        auto g = oneLine (120.0f);
        for (auto& d : g.droppers)
            d.enabled = false;
        rig.useGeometry (g);
        rig.runSeconds (0.05);
        EXPECT_TRUE (rig.engine.getDelayPattern().current().empty());
        auto noise = TestUtil::noiseBlock (2, 24000, 0.3f);
        const auto out = rig.render (noise, 0.5);
        // Only the dry, through the output stage's DC blocker: the same signal within a hair.
        double diff = 0.0, energy = 0.0;
        // The first 4800 samples are skipped, leaving the DC blocker's settling out of the
        // comparison.
        for (int i = 4800; i < 24000; ++i)
        {
            diff += std::pow (out.getSample (0, i) - noise.getSample (0, i), 2.0);
            energy += std::pow (noise.getSample (0, i), 2.0);
        }
        // The residual's energy must be under a thousandth of the input's.
        EXPECT_LT (diff / energy, 1e-3);
        // The window starts 4800 samples past the end of the noise and runs 19200 samples.
        EXPECT_LT (out.getMagnitude (0, 24000 + 4800, 19200), 1e-4f) << "no echo after the input";
    }
}

} // namespace
