// Delay mode: the simulated tap pattern, its regeneration and crossfade, the pitch voices, and
// what reaches the output.
#include "EngineRig.h"
#include "TestSupport.h"

#include "content/Presets.h"
#include "engine/PitchVoices.h"
#include "processor/AudioPluginProcessor.h"
#include "engine/BpmSync.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;
using TestUtil::EngineRig;
using TestUtil::kRate;

Geometry oneLine (float y, LineProps props = {})
{
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 0.0f, y, 480.0f, y };
    g.props[0] = props;
    return g;
}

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
            const double expected = 2.0 * BpmSync::kRateT1At120[c.division] * 120.0 / bpm;
            EXPECT_NEAR ((double) taps.front().delay / kRate, expected, 3 * 0.0005) << c.preset << " at " << bpm;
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
    EXPECT_NEAR (taps[1].gainL / taps[0].gainL, 0.05f, 1e-5f);
    EXPECT_NEAR (taps[1].gainR / taps[0].gainR, 0.05f, 1e-5f);
}

TEST (DelayPattern, ProbabilityIsNotUsedAndNoDropperMeansNoTaps)
{
    EngineRig rig;
    LineProps never;
    never.probability = 0.0f;
    EXPECT_FALSE (patternOf (rig, oneLine (120.0f, never)).empty());

    auto g = oneLine (120.0f);
    for (auto& d : g.droppers)
        d.enabled = false;
    EXPECT_TRUE (patternOf (rig, g).empty());
}

TEST (DelayPattern, WholeOctavesStayAsDrawnWhateverTheScaleRoot)
{
    EngineRig rig;
    rig.set (ParamIds::scaleType, 1.0f); // Major
    rig.set (ParamIds::scaleRoot, 2.0f); // D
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
    while (rig.engine.getDelayPattern().crossfadeRemaining() == 0 && blocks < 20)
    {
        rig.run (1);
        ++blocks;
    }
    EXPECT_LE (blocks * 256, (int) (0.05 * kRate));
    const auto& after = rig.engine.getDelayPattern().current();
    ASSERT_EQ (after.size(), before.size());
    EXPECT_EQ (after.front().delay, before.front().delay);
    EXPECT_GT (after.front().gainR, before.front().gainR);
    const int fade = rig.engine.getDelayPattern().getCrossfadeLength();
    EXPECT_EQ (fade, (int) (0.025 * kRate));
    EXPECT_EQ (rig.engine.getDelayPattern().crossfadeRemaining(), fade - 256);
    rig.run (10);
    EXPECT_EQ (rig.engine.getDelayPattern().crossfadeRemaining(), 0);
}

TEST (DelayPattern, ANewSampleRateRegeneratesAtTheNextBlock)
{
    EngineRig rig (256);
    rig.set (ParamIds::engineMode, 1.0f);
    rig.useGeometry (oneLine (120.0f));
    const auto delayAt48 = rig.engine.getDelayPattern().current().front().delay;
    rig.engine.prepare (96000.0, 256);
    EXPECT_TRUE (rig.engine.getDelayPattern().needsRegeneration());
    rig.run (1);
    EXPECT_NEAR ((double) rig.engine.getDelayPattern().current().front().delay, 2.0 * (double) delayAt48, 2.0);
}

TEST (PitchVoicesAssignment, SevenShiftsUseSixVoicesAndTheSeventhPlaysUnshifted)
{
    InputHistory history;
    history.prepare (kRate);
    PitchVoices voices;
    voices.prepare (kRate, 256, history.length());
    voices.provide (PitchVoices::kNumVoices);

    std::vector<DelayTap> pattern;
    for (const int s : { 7, 12, -12, 12, 5, 3, -5, 2, 7 })
        pattern.push_back ({ 1000, 0.5f, 0.5f, s });
    voices.process (pattern, history, 0, 256);

    EXPECT_EQ (voices.usedCount(), 6);
    for (const int s : { 7, 12, -12, 5, 3, -5 })
        EXPECT_GE (voices.voiceFor (s), 0) << s;
    EXPECT_EQ (voices.voiceFor (2), -1);

    // The next block keeps each shift on the voice it had, so nothing is re-pitched.
    const int voiceForFive = voices.voiceFor (5);
    voices.process (pattern, history, 256, 256);
    EXPECT_EQ (voices.voiceFor (5), voiceForFive);
}

TEST (DelayModeOutput, EchoesArriveAtThePatternDelaysAndNoDropperLeavesOnlyTheDry)
{
    juce::AudioBuffer<float> click (2, 480);
    click.clear();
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
        EXPECT_LT (out.getMagnitude (0, (int) first - 200), 1e-3f) << "silent before the first echo";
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
        for (int i = 4800; i < 24000; ++i)
        {
            diff += std::pow (out.getSample (0, i) - noise.getSample (0, i), 2.0);
            energy += std::pow (noise.getSample (0, i), 2.0);
        }
        EXPECT_LT (diff / energy, 1e-3);
        EXPECT_LT (out.getMagnitude (0, 24000 + 4800, 19200), 1e-4f) << "no echo after the input";
    }
}

} // namespace
