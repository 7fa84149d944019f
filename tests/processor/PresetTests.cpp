// Factory presets: the list and its data, and what applying one does to the processor.
#include "TestSupport.h"

#include "content/PresetGeometries.h"
#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetApplication.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace Vellarin;

// ---- the list and its data ------------------------------------------------------------------

TEST (FactoryPresets, ListOrderAndCategoryBlocks)
{
    // all() returns a reference, so the address check below can show that the list is built once.
    const auto& presets = Presets::all();
    ASSERT_EQ (presets.size(), 31u);
    EXPECT_EQ (&Presets::all(), &presets) << "built once and kept";
    EXPECT_EQ (presets.front().name, "Quarter Echo");
    EXPECT_EQ (presets.back().name, "Skid");
    // Index 21 is the first preset of the Special block.
    EXPECT_EQ (presets[21].name, "Call & Response");
    EXPECT_EQ (presets[1].description,
               "Syncopated dotted-eighth taps that lock to the groove - the iconic ringing delay trick.");

    struct Block
    {
        const char* category;
        size_t first, last;
    };
    // Inclusive index ranges that cover 0..30 with no gaps, one block per category.
    const Block blocks[] = { { "Rhythmic", 0, 12 }, { "Ambient", 13, 17 }, { "Octave", 18, 20 },
                             { "Special", 21, 24 }, { "Playful", 25, 30 } };
    for (const auto& b : blocks)
        for (size_t i = b.first; i <= b.last; ++i)
            EXPECT_EQ (presets[i].category, b.category) << presets[i].name;

    // addIfNotAlreadyThere drops repeats, so the count reaches 31 only when every name differs.
    juce::StringArray names;
    for (const auto& p : presets)
        names.addIfNotAlreadyThere (p.name);
    EXPECT_EQ (names.size(), 31) << "names are unique";
}

TEST (FactoryPresets, SettingsFollowTheKeyOrderAndStayInRange)
{
    namespace P = ParamIds;
    // Preset settings must list their keys in this order, each at most once.
    const juce::StringArray keyOrder { P::engineMode, P::gravity, P::bounce, P::velocityDamping, P::launchSpeed,
                                       P::noteLength, P::cooldown, P::gravitySync, P::gravityDivision, P::wrap,
                                       P::dropperMode, P::wetMix, P::feedback, P::diffusion, P::panZones,
                                       P::panZoneL, P::panZoneR, P::highCut, P::fbDamp, P::scaleEnabled,
                                       P::scaleType, P::scaleRoot };

    for (const auto& preset : Presets::all())
    {
        SCOPED_TRACE (preset.name);
        int previous = -1;
        bool zonesOn = false, zoneL = false, zoneR = false;
        for (const auto& s : preset.settings)
        {
            // indexOf gives -1 for a key not in the list. Because previous also starts at -1, such
            // a key fails the next check.
            const int position = keyOrder.indexOf (s.id);
            EXPECT_GT (position, previous) << s.id << " out of order, repeated or not a preset key";
            previous = position;

            const auto* spec = findParamSpec (s.id);
            ASSERT_NE (spec, nullptr) << s.id;
            // For a choice, the top allowed value is the last index: scaleRoot allows 11 with 12
            // choices.
            const float max = spec->kind == ParamKind::choice ? (float) (spec->numChoices - 1) : spec->max;
            EXPECT_GE (s.value, spec->min) << s.id;
            EXPECT_LE (s.value, max) << s.id;
            if (spec->kind != ParamKind::floating)
            {
                // Boolean and choice settings must be whole numbers.
                EXPECT_EQ (s.value, std::round (s.value)) << s.id;
            }

            // These flags are collected so that zone widths of 0.5 on both sides appear exactly
            // when panZones is set to 1, in either direction.
            zonesOn |= (s.id == P::panZones && s.value == 1.0f);
            zoneL |= (s.id == P::panZoneL && s.value == 0.5f);
            zoneR |= (s.id == P::panZoneR && s.value == 0.5f);
        }
        EXPECT_EQ (zoneL, zonesOn);
        EXPECT_EQ (zoneR, zonesOn);
        ASSERT_FALSE (preset.settings.empty());
        // Every preset ends by setting scaleRoot to 0.
        EXPECT_EQ (preset.settings.back().id, P::scaleRoot);
        EXPECT_EQ (preset.settings.back().value, 0.0f);
    }
}

TEST (FactoryPresets, GeometriesFitTheReferenceCanvas)
{
    for (const auto& preset : Presets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto& g = preset.geometry;
        EXPECT_GE (g.numLines, 1);
        EXPECT_LE (g.numLines, 15);
        // Every preset is laid out on a 480 × 240 canvas.
        EXPECT_EQ (g.canvasWidth, 480.0f);
        EXPECT_EQ (g.canvasHeight, 240.0f);
        EXPECT_EQ (g.launchAngleNorm, 0.5f);
        EXPECT_TRUE (g.droppers[0].enabled);

        // Walks every slot up to kMaxLines, not just numLines, so leftover data in an unused slot
        // is caught.
        for (int i = 0; i < Geometry::kMaxLines; ++i)
        {
            const auto& l = g.lines[(size_t) i];
            const auto& props = g.props[(size_t) i];
            EXPECT_EQ (g.groupIds[(size_t) i], 0);
            EXPECT_EQ (props.channel, 1);
            EXPECT_EQ (props.pan, 0.0f);
            EXPECT_FALSE (props.altPan);
            if (i >= g.numLines)
                EXPECT_TRUE (l == Line {}) << "unused slot " << i;
            else
                for (float c : { l.x1, l.x2 })
                    EXPECT_TRUE (c >= 0.0f && c <= 480.0f) << "line " << i;
        }
    }
}

TEST (FactoryPresets, BeatHeightsMatchTheirDivisionsAt120Bpm)
{
    // y = 20 + 750 t^2: a radius-9 ball under gravity 1500 reaches the line after t seconds.
    const std::pair<float, double> cases[] = {
        { Presets::BeatHeight::sixteenth, 1.0 / 16 },   { Presets::BeatHeight::eighthTriplet, 1.0 / 12 },
        { Presets::BeatHeight::eighth, 1.0 / 8 },       { Presets::BeatHeight::dottedEighth, 3.0 / 16 },
        { Presets::BeatHeight::quarter, 1.0 / 4 },      { Presets::BeatHeight::halfTriplet, 1.0 / 3 },
        { Presets::BeatHeight::dottedQuarter, 3.0 / 8 }, { Presets::BeatHeight::half, 1.0 / 2 },
    };
    // 750 is half of gravity 1500, so the height is ½gt² below a start at y 20. For a quarter, t =
    // 0.25 gives 20 + 750 × 0.0625 = 66.875.
    for (const auto& [height, seconds] : cases)
        EXPECT_NEAR (height, 20.0 + 750.0 * seconds * seconds, 2e-3) << seconds;

    // The first five rhythmic presets: one full-width line at their beat height, one centred dropper.
    const float heights[] = { 66.875f, 46.3671875f, 25.208542f, 125.46875f, 22.9296875f };
    for (size_t i = 0; i < std::size (heights); ++i)
    {
        const auto& g = Presets::all()[i].geometry;
        ASSERT_EQ (g.numLines, 1);
        // A horizontal line from x 40 to x 440 at the beat height.
        EXPECT_TRUE ((g.lines[0] == Line { 40.0f, heights[i], 440.0f, heights[i] })) << i;
        EXPECT_TRUE ((g.droppers[0] == Dropper { 0.5f, 0.5f, true }));
        // Only the first of the four droppers is enabled.
        EXPECT_FALSE (g.droppers[1].enabled || g.droppers[2].enabled || g.droppers[3].enabled);
    }
}

TEST (FactoryPresets, StaircaseUsesAllFourDroppers)
{
    const auto& g = TestUtil::named (Presets::all(), "Staircase").geometry;
    const float xs[] = { 1.0f / 6.0f, 3.0f / 8.0f, 7.0f / 12.0f, 19.0f / 24.0f };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (g.droppers[i].enabled) << i;
        EXPECT_NEAR (g.droppers[i].xNorm, xs[i], 1e-6f) << i;
        EXPECT_EQ (g.droppers[i].angleNorm, 0.5f);
    }
    ASSERT_EQ (g.numLines, 4);
    EXPECT_EQ (g.props[1].pitchOffset, 0.0f);
    EXPECT_EQ (g.props[2].pitchOffset, 12.0f);
    EXPECT_TRUE ((g.lines[3] == Line { 340.0f, 66.875f, 420.0f, 66.875f }));
}

TEST (FactoryPresets, ScatterFanPinsAreEvenlyInterpolated)
{
    const Line expected[] = { { 60, 100, 280, 160 },
                              { 71.42857f, 102.85714f, 300, 168.57143f },
                              { 82.85715f, 105.71429f, 320, 177.14285f },
                              { 94.28571f, 108.57143f, 340, 185.71428f },
                              { 105.71429f, 111.42857f, 360, 194.28572f },
                              { 117.14286f, 114.28571f, 380, 202.85715f },
                              { 128.57143f, 117.14286f, 400, 211.42857f },
                              { 140, 120, 420, 220 },
                              { 40, 232, 440, 232 } };
    const auto& g = TestUtil::named (Presets::all(), "Scatter Fan").geometry;
    ASSERT_EQ (g.numLines, 9);
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // The tolerance of 1e-4 allows for float rounding in the interpolation.
        EXPECT_NEAR (g.lines[i].x1, expected[i].x1, 1e-4f) << i;
        EXPECT_NEAR (g.lines[i].y1, expected[i].y1, 1e-4f) << i;
        EXPECT_NEAR (g.lines[i].x2, expected[i].x2, 1e-4f) << i;
        EXPECT_NEAR (g.lines[i].y2, expected[i].y2, 1e-4f) << i;
    }
}

TEST (FactoryPresets, LinePropertySpotChecks)
{
    struct Case
    {
        const char* preset;
        size_t line;
        float pitch, velocity, probability;
    };
    const Case cases[] = {
        { "Ghost Groove", 1, 7, 0.6f, 0.5f },   { "Ghost Groove", 2, 4, 1, 1 },
        { "Ghost Groove", 3, 12, 0.55f, 0.5f }, { "Cathedral Bloom", 3, -12, 1, 1 },
        { "Tumbling Bells", 0, 12, 1, 1 },      { "Tumbling Bells", 4, 2, 1, 1 },
        { "Tumbling Bells", 5, 0, 1, 1 },       { "Call & Response", 1, 7, 1, 1 },
    };
    for (const auto& c : cases)
    {
        const auto& props = TestUtil::named (Presets::all(), c.preset).geometry.props[c.line];
        EXPECT_EQ (props.pitchOffset, c.pitch) << c.preset << " line " << c.line;
        EXPECT_EQ (props.velocityScale, c.velocity) << c.preset << " line " << c.line;
        EXPECT_EQ (props.probability, c.probability) << c.preset << " line " << c.line;
    }

    // Shapes shared between presets are the same lines.
    EXPECT_TRUE (Presets::pendulumSettle() == Presets::fractalWedge());
    const auto bells = Presets::tumblingBells(), thrown = Presets::tresilloThrow();
    ASSERT_EQ (bells.numLines, thrown.numLines);
    for (size_t i = 0; i < (size_t) bells.numLines; ++i)
        EXPECT_TRUE (bells.lines[i] == thrown.lines[i]) << i;
    EXPECT_TRUE ((thrown.droppers[0] == Dropper { 0.3f, 0.66f, true }));
}

// ---- applying a preset ------------------------------------------------------------------------

float valueOf (AudioPluginProcessor& p, const char* id) { return p.getAPVTS().getRawParameterValue (id)->load(); }

class EveryPreset : public ::testing::TestWithParam<int> {};

TEST_P (EveryPreset, AppliesAsTheWholeStateAndSurvivesSaveAndRestore)
{
    const auto& preset = Presets::all()[(size_t) GetParam()];
    AudioPluginProcessor p;
    // Delivers anything posted during construction before the reload counter is attached, so the
    // count covers only this load.
    TestUtil::deliverPostedMessages();

    // A state that differs everywhere, so nothing can be inherited unnoticed.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.77f : 0.13f);
    // A one-line geometry on a 900-wide canvas, unlike every preset's 480, so a load that keeps
    // the old geometry is caught.
    Geometry other;
    other.numLines = 1;
    other.lines[0] = { 1, 2, 3, 4 };
    other.canvasWidth = 900;
    p.getPhysicsHost().publishGeometry (other);

    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });
    p.loadPreset (GetParam());

    EXPECT_TRUE (p.getPhysicsHost().getGeometrySnapshot() == preset.geometry);
    EXPECT_EQ (p.getLastPresetName(), preset.name);
    for (const auto& spec : parameterTable())
    {
        // A setting lands on the parameter's step, as any host edit does (bounce 0.85 -> 0.86).
        auto* param = p.getAPVTS().getParameter (spec.id);
        // The loop does not stop at the first match, so when a key repeats the last setting wins.
        float expected = spec.defaultValue;
        for (const auto& s : preset.settings)
            if (s.id == spec.id)
                expected = param->convertFrom0to1 (param->convertTo0to1 (s.value));
        // The tolerance scales with the range: gravity's 0..4000 allows 0.4.
        EXPECT_NEAR (valueOf (p, spec.id), expected, 1e-4f * (spec.max - spec.min)) << spec.id;
    }
    EXPECT_EQ (valueOf (p, ParamIds::freeze), 0.0f);
    // The physics host's division anchor follows the loaded gravityDivision index.
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), juce::roundToInt (valueOf (p, ParamIds::gravityDivision)));
    TestUtil::deliverPostedMessages();
    // The reload callback arrives as a posted message, so it is counted only after delivery;
    // exactly one is expected per load.
    EXPECT_EQ (reloads, 1);

    // Saved, restored into a fresh instance and saved again: the same state.
    const auto saved = TestUtil::stateXml (p);
    AudioPluginProcessor restored;
    TestUtil::setStateXml (restored, saved);
    EXPECT_EQ (TestUtil::stateXml (restored), saved);
    EXPECT_TRUE (restored.getPhysicsHost().getGeometrySnapshot() == preset.geometry);
    EXPECT_EQ (restored.getLastPresetName(), preset.name);
    TestUtil::deliverPostedMessages();
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, EveryPreset, ::testing::Range (0, 31),
                          [] (const auto& testInfo)
                          {
                              const auto& name = Presets::all()[(size_t) testInfo.param].name;
                              // Test names must be alphanumeric or underscore, so the name is
                              // stripped to letters and digits: "Call & Response" at 21 becomes
                              // 21_CallResponse.
                              const auto tag = juce::String (testInfo.param) + "_"
                                               + name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                        "abcdefghijklmnopqrstuvwxyz0123456789");
                              return tag.toStdString();
                          });

TEST (PresetApplication, NewInstanceStartsOnQuarterEcho)
{
    AudioPluginProcessor p;
    EXPECT_EQ (p.getLastPresetName(), "Quarter Echo");
    EXPECT_TRUE (p.getPhysicsHost().getGeometrySnapshot() == Presets::all()[0].geometry);
    EXPECT_EQ (valueOf (p, ParamIds::gravitySync), 1.0f);
    EXPECT_NEAR (valueOf (p, ParamIds::feedback), 0.16f, 1e-6f);
    // 6 is the "1/4" entry of the gravityDivision list.
    EXPECT_EQ (valueOf (p, ParamIds::gravityDivision), 6.0f) << "not set by the preset: its default, 1/4";
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 6);
    TestUtil::deliverPostedMessages();
}

TEST (PresetApplication, SlapbackHasNoTailAndNoScale)
{
    AudioPluginProcessor p;
    // Preset 7 is the one the test name refers to.
    p.loadPreset (7);
    EXPECT_EQ (valueOf (p, ParamIds::feedback), 0.0f);
    EXPECT_EQ (valueOf (p, ParamIds::scaleEnabled), 0.0f);
    // Index 3 is "1/8" in the gravityDivision list.
    EXPECT_EQ (valueOf (p, ParamIds::gravityDivision), 3.0f);
    EXPECT_EQ (p.getPhysicsHost().getDivAnchor(), 3);
    TestUtil::deliverPostedMessages();
}

TEST (PresetApplication, SettingsAreClampedSkippedOrOverridden)
{
    AudioPluginProcessor p;
    p.getAPVTS().getParameter (ParamIds::age)->setValueNotifyingHost (0.8f);
    // Applied directly, without loadPreset. Feedback above its maximum, an unknown id, a division
    // past the last index, a negative gravity and a repeated bounce each exercise one rule.
    applyPresetSettings (p.getAPVTS(), { { ParamIds::feedback, 0.9f },
                                         { "noSuchParameter", 3.0f },
                                         { ParamIds::bounce, 0.5f },
                                         { ParamIds::gravityDivision, 40.0f },
                                         { ParamIds::gravity, -10.0f },
                                         { ParamIds::bounce, 0.3f } });
    EXPECT_NEAR (valueOf (p, ParamIds::feedback), 0.6f, 1e-6f) << "the range's maximum";
    EXPECT_EQ (valueOf (p, ParamIds::gravityDivision), 15.0f);
    EXPECT_EQ (valueOf (p, ParamIds::gravity), 0.0f);
    EXPECT_NEAR (valueOf (p, ParamIds::bounce), 0.3f, 1e-6f) << "the later setting wins";
    // Age, absent from the settings, returns from 0.8 to its default, which shows that every
    // parameter is reset before the settings apply.
    EXPECT_EQ (valueOf (p, ParamIds::age), 0.0f) << "reset to its default";
    TestUtil::deliverPostedMessages();
}

TEST (PresetApplication, HostSeesOneGesturePerResetAndPerSetting)
{
    // Fails if a gesture begins while another is still open, and records the id of each gesture
    // begun.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* proc, int index) override
        {
            EXPECT_FALSE (open);
            open = true;
            begun.add (dynamic_cast<juce::RangedAudioParameter*> (proc->getParameters()[index])->getParameterID());
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
        {
            EXPECT_TRUE (open);
            open = false;
        }
        juce::StringArray begun;
        bool open = false;
    } recorder;

    AudioPluginProcessor p;
    p.addListener (&recorder);
    p.loadPreset (8);
    p.removeListener (&recorder);

    // The reset pass, as documented, is the table's: every row once, in host order but for the
    // rows that reset after another.
    const char* const expectedResetOrder[] = {
        "gravity", "bounce", "launchSpeed", "launchAngle", "noteLength", "velocityDamping", "ballRadius",
        "cooldown", "wrap", "scaleType", "scaleRoot", "minVelocity", "lfoEnabled", "lfoRate", "lfoDepth",
        "lfoShape", "lfoSync", "lfoDivision", "dropperMode", "gravitySync", "scaleEnabled", "engineMode",
        "gravityDivision", "panZones", "panZoneL", "panZoneR", "threshold", "wetMix", "feedback", "inputGain",
        "duckAmount", "duckRelease", "tone", "age", "highCut", "fbDamp", "diffusion", "outputTrim", "freeze"
    };
    const auto& settings = Presets::all()[8].settings;
    // One gesture per parameter reset, plus one per preset setting.
    ASSERT_EQ (recorder.begun.size(), kNumParameters + (int) settings.size());
    ASSERT_EQ (std::size (expectedResetOrder), resetOrder().size());
    // Compared with host order, minVelocity resets after scaleRoot, and engineMode and
    // gravityDivision reset after scaleEnabled.
    for (int i = 0; i < kNumParameters; ++i)
    {
        EXPECT_EQ (recorder.begun[i], expectedResetOrder[i]);
        EXPECT_EQ (recorder.begun[i], resetOrder()[(size_t) i]->id);
    }
    // The setting gestures follow all the resets, in the preset's own order.
    for (size_t i = 0; i < settings.size(); ++i)
        EXPECT_EQ (recorder.begun[kNumParameters + (int) i], settings[i].id);
    // The last gesture must have been closed.
    EXPECT_FALSE (recorder.open);
    TestUtil::deliverPostedMessages();
}

TEST (PresetApplication, LoadingTwiceGivesTheSameStateAndTwoReloads)
{
    AudioPluginProcessor p;
    TestUtil::deliverPostedMessages();
    int reloads = 0;
    p.setOnGeometryReloaded ([&] { ++reloads; });

    p.loadPreset (0);
    const auto once = TestUtil::stateXml (p);
    p.loadPreset (0);
    EXPECT_EQ (TestUtil::stateXml (p), once);
    TestUtil::deliverPostedMessages();
    // The reload fires on each load, even when the geometry is unchanged.
    EXPECT_EQ (reloads, 2);
}

TEST (PresetApplication, OutOfRangeIndexChangesNothing)
{
    AudioPluginProcessor p;
    // Preset 13 starts the Ambient block; its name is checked at the end.
    p.loadPreset (13);
    const auto before = TestUtil::stateXml (p);
    // 31 is one past the last index.
    for (int index : { -1, 31, 1000 })
    {
        p.loadPreset (index);
        EXPECT_EQ (TestUtil::stateXml (p), before) << index;
    }
    EXPECT_EQ (p.getLastPresetName(), "Aurora Drift");
    TestUtil::deliverPostedMessages();
}

} // namespace
