// Stamps and canvas designs: the lists and their data, the design's canvas on other sizes, its
// parameter settings, and the renderer's --design and --roll options.
#include "RenderBinary.h"
#include "TestSupport.h"

#include "CanvasContent.h"
#include "RenderOptions.h"
#include "content/Generator.h"
#include "content/Shapes.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
using namespace Vellarin;

// Finds a design's setting by linear search on its id. It returns a pointer into d.settings, or
// nullptr when the design leaves that parameter out.
const Shapes::CanvasDesign::ParamValue* settingOf (const Shapes::CanvasDesign& d, const char* id)
{
    for (const auto& s : d.settings)
        if (s.id == id)
            return &s;
    return nullptr;
}

// ---- stamps -----------------------------------------------------------------------------------

TEST (StampShapes, NineInMenuOrderWithOneToThreeLines)
{
    const auto& shapes = Shapes::all();
    ASSERT_EQ (shapes.size(), 9u);
    // Both calls must return the same object, so references taken from the list stay valid for the
    // whole run.
    EXPECT_EQ (&Shapes::all(), &shapes) << "built once and kept";

    const char* names[] = { "Triangle", "V Shape", "Diagonal", "Funnel", "Zigzag", "Stairs", "Slope", "Wedge", "Arch" };
    // counts[i] is the number of lines in stamp i, in the same order as names.
    const size_t counts[] = { 3, 2, 1, 3, 3, 3, 1, 3, 3 };
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        EXPECT_EQ (shapes[i].name, names[i]);
        EXPECT_EQ (shapes[i].lines.size(), counts[i]) << names[i];
    }
}

TEST (StampShapes, SpotChecksAgainstTheTable)
{
    struct Case
    {
        size_t shape, line;
        Line expected;
    };
    const Case cases[] = {
        { 0, 1, { -60, 40, 0, -50 } },  { 1, 0, { -60, -40, 0, 40 } }, { 2, 0, { -60, -30, 60, 30 } },
        { 3, 2, { -55, 55, 55, 55 } },  { 4, 2, { 25, 30, 75, -30 } }, { 5, 1, { -35, 0, 20, 0 } },
        { 6, 0, { -70, -25, 70, 35 } }, { 7, 2, { 0, 35, -45, -25 } }, { 8, 1, { -55, -20, 55, -20 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Shapes::all()[c.shape].lines[c.line], c.expected) << Shapes::all()[c.shape].name;
}

TEST (StampShapes, TriangleSitsAroundTheCanvasCentreAndKeepsItsSize)
{
    struct Case
    {
        float w, h;
    };
    for (const auto c : { Case { 480, 240 }, Case { 960, 480 } })
    {
        const auto& tri = Shapes::all()[0].lines;
        // Adding the centre to the offsets must place the triangle identically relative to the
        // centre on both canvas sizes. So the stamp is not scaled: its base stays 120 wide and its
        // apex stays 50 above the centre.
        const float cx = c.w / 2, cy = c.h / 2;
        EXPECT_EQ (tri[1].x2 + cx, c.w / 2);
        EXPECT_EQ (tri[1].y2 + cy, c.h / 2 - 50) << "apex";
        EXPECT_EQ (tri[0].x1 + cx, c.w / 2 - 60);
        EXPECT_EQ (tri[0].x2 + cx, c.w / 2 + 60);
        EXPECT_EQ (tri[0].y1 + cy, c.h / 2 + 40) << "base";
    }
    // On 480 × 240 the centre's y is 120, so the apex at -50 lands at y 70.
    EXPECT_EQ (Shapes::all()[0].lines[1].y2 + 120, 70.0f) << "apex at (240, 70) on 480 x 240";
}

// ---- designs: the data ----------------------------------------------------------------------

TEST (DesignData, SixteenInMenuOrder)
{
    const auto& designs = Shapes::canvasDesigns();
    ASSERT_EQ (designs.size(), 16u);
    EXPECT_EQ (&Shapes::canvasDesigns(), &designs) << "built once and kept";
    const char* names[]
        = { "Pipe Organ",   "Constellation", "Pyramid",      "Wave",         "Lighthouse",   "Aurora",
            "Sunrise",      "Heartbeat",     "Tower",        "Marimba Roll", "Trance Riser", "Pulse Pad",
            "Bumper Field", "Peg Field",     "Brick Tumble", "Comet" };
    for (size_t i = 0; i < designs.size(); ++i)
        EXPECT_EQ (designs[i].name, names[i]);

    // The first and last descriptions are checked word for word, including the hyphen and the
    // upper-case WRAP.
    EXPECT_EQ (designs[0].description,
               "Five columns voiced as a Cmaj triad with octave doubling. Chord input stacks chords.");
    EXPECT_EQ (designs[15].description,
               "A ball launched sideways streaks across the canvas, caroming off long "
               "angled rails - WRAP sends it round for a long unpredictable trail.");
}

TEST (DesignData, EverySettingNamesAParameterOnceAndStaysInItsRange)
{
    for (const auto& d : Shapes::canvasDesigns())
    {
        SCOPED_TRACE (d.name);
        juce::StringArray seen;
        for (const auto& s : d.settings)
        {
            // Every id must name a known parameter spec, and no id may appear twice in one design.
            const auto* spec = findParamSpec (s.id);
            ASSERT_NE (spec, nullptr) << s.id;
            EXPECT_FALSE (seen.contains (s.id)) << s.id << " listed twice";
            seen.add (s.id);

            // Values are checked against the spec's kind. A float must lie within [min, max], a
            // boolean must be 0 or 1, and a choice must be a whole index from 0 to numChoices - 1.
            switch (spec->kind)
            {
                case ParamKind::floating:
                    EXPECT_GE (s.value, spec->min) << s.id;
                    EXPECT_LE (s.value, spec->max) << s.id;
                    break;
                case ParamKind::boolean:
                    EXPECT_TRUE (s.value == 0.0f || s.value == 1.0f) << s.id;
                    break;
                case ParamKind::choice:
                    EXPECT_EQ (s.value, std::round (s.value)) << s.id;
                    EXPECT_GE (s.value, 0.0f) << s.id;
                    EXPECT_LT (s.value, (float) spec->numChoices) << s.id;
                    break;
            }
        }
    }
}

TEST (DesignData, LinesAndDroppersFitTheGeometry)
{
    for (const auto& d : Shapes::canvasDesigns())
    {
        SCOPED_TRACE (d.name);
        EXPECT_GE (d.lines.size(), 1u);
        EXPECT_LE (d.lines.size(), 15u);
        // The 15-line bound is checked separately from Geometry::kMaxLines.
        EXPECT_LE (d.lines.size(), (size_t) Geometry::kMaxLines);
        EXPECT_GE (d.droppers.size(), 1u);
        EXPECT_LE (d.droppers.size(), 4u);
        for (const auto& dr : d.droppers)
            EXPECT_TRUE (dr.enabled);

        // Only these two designs may give any line a velocity other than 1, and every other design
        // must keep all velocities at 1.
        const bool velocityVaries = d.name == "Heartbeat" || d.name == "Trance Riser";
        bool anyVelocity = false;
        for (const auto& l : d.lines)
        {
            EXPECT_EQ (l.probability, 1.0f);
            anyVelocity = anyVelocity || l.velocity != 1.0f;
            EXPECT_GE (l.pan, -1.0f);
            EXPECT_LE (l.pan, 1.0f);
        }
        EXPECT_EQ (anyVelocity, velocityVaries);
    }
}

TEST (DesignData, TempoLockedDesignsPlaceTheirLinesOnBeatHeights)
{
    const double beats[] = { 0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5 };
    const auto& designs = Shapes::canvasDesigns();
    // The first 12 designs are the tempo-locked ones, each setting gravitySync to 1.
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& d = designs[i];
        SCOPED_TRACE (d.name);
        ASSERT_NE (settingOf (d, ParamIds::gravitySync), nullptr);
        EXPECT_EQ (settingOf (d, ParamIds::gravitySync)->value, 1.0f);

        // These three are tempo-locked but place their lines at free heights, so the beat-height
        // check is skipped for them.
        if (d.name == "Wave" || d.name == "Lighthouse" || d.name == "Aurora")
            continue; // free heights
        for (const auto& l : d.lines)
        {
            EXPECT_EQ (l.y1, l.y2) << "horizontal";
            const bool onBeat = std::any_of (std::begin (beats), std::end (beats),
                                             [&] (double t) { return l.y1 == (float) (750.0 * t * t + 20.0); });
            EXPECT_TRUE (onBeat) << "y " << l.y1;
        }
    }
}

TEST (DesignData, PlaygroundsRunInTriggerModeWithWrapAndAFloor)
{
    const auto& designs = Shapes::canvasDesigns();
    // Designs 12 to 15 are the playgrounds. Each lists engineMode first and sets it to 0, with
    // gravitySync off and wrap on.
    for (size_t i = 12; i < 16; ++i)
    {
        const auto& d = designs[i];
        SCOPED_TRACE (d.name);
        EXPECT_EQ (d.settings.front().id, ParamIds::engineMode);
        EXPECT_EQ (settingOf (d, ParamIds::engineMode)->value, 0.0f);
        EXPECT_EQ (settingOf (d, ParamIds::gravitySync)->value, 0.0f);
        EXPECT_EQ (settingOf (d, ParamIds::wrap)->value, 1.0f);
        // Each playground's last line is a horizontal floor from x 40 to 440, at y 230 or 232.
        const auto& floor = d.lines.back();
        EXPECT_EQ (floor.x1, 40.0f);
        EXPECT_EQ (floor.x2, 440.0f);
        EXPECT_EQ (floor.y1, floor.y2);
        EXPECT_TRUE (floor.y1 == 230.0f || floor.y1 == 232.0f);
    }
}

TEST (DesignData, SpotChecksAgainstTheTables)
{
    const auto& tower = TestUtil::named (Shapes::canvasDesigns(), "Tower");
    // 46.3671875 is a beat height: 750 × 0.1875² + 20 = 26.3671875 + 20.
    EXPECT_EQ (tower.lines[3].y1, 46.3671875f);
    EXPECT_EQ (tower.lines[3].pitch, 11.0f);
    EXPECT_EQ (tower.droppers[1].xNorm, 0.39583334f);
    EXPECT_EQ (settingOf (tower, ParamIds::dropperMode)->value, 2.0f);

    const auto& heartbeat = TestUtil::named (Shapes::canvasDesigns(), "Heartbeat");
    EXPECT_EQ (heartbeat.lines[1].pitch, -7.0f);
    EXPECT_EQ (heartbeat.lines[1].velocity, 1.05f);
    EXPECT_EQ (heartbeat.lines[0].velocity, 0.85f);
    EXPECT_EQ (settingOf (heartbeat, ParamIds::scaleRoot)->value, 9.0f);

    const auto& aurora = TestUtil::named (Shapes::canvasDesigns(), "Aurora");
    EXPECT_EQ (aurora.settings.front().id, ParamIds::gravity);
    EXPECT_EQ (aurora.settings.front().value, 800.0f);
    EXPECT_EQ (settingOf (aurora, ParamIds::noteLength)->value, 0.9f);

    const auto& peg = TestUtil::named (Shapes::canvasDesigns(), "Peg Field");
    ASSERT_EQ (peg.lines.size(), 15u);
    EXPECT_EQ (peg.lines[4].x1, 140.0f);
    EXPECT_EQ (peg.lines[4].y2, 124.0f);
    EXPECT_EQ (peg.lines[4].pitch, 9.0f);
    EXPECT_EQ (peg.lines[4].pan, -0.4f);

    const auto& comet = TestUtil::named (Shapes::canvasDesigns(), "Comet");
    EXPECT_EQ (settingOf (comet, ParamIds::launchSpeed)->value, 420.0f);
    EXPECT_EQ (comet.lines.back().pitch, 4.0f);

    const auto& lighthouse = TestUtil::named (Shapes::canvasDesigns(), "Lighthouse");
    // Lighthouse lists panZones but neither dropperMode nor panZoneL.
    EXPECT_EQ (settingOf (lighthouse, ParamIds::dropperMode), nullptr);
    EXPECT_EQ (settingOf (lighthouse, ParamIds::panZones)->value, 0.0f);
    EXPECT_EQ (settingOf (lighthouse, ParamIds::panZoneL), nullptr);

    const auto& riser = TestUtil::named (Shapes::canvasDesigns(), "Trance Riser");
    EXPECT_EQ (settingOf (riser, ParamIds::dropperMode), nullptr);
    EXPECT_EQ (riser.lines[3].velocity, 1.15f);
}

TEST (DesignData, WholeSettingListsInApplicationOrder)
{
    struct Case
    {
        const char* design;
        std::vector<std::pair<const char*, float>> settings;
    };
    namespace P = ParamIds;
    // Whole lists are compared in order: the ids, their positions and their values. Bumper Field,
    // a playground, begins with engineMode, while the tempo-locked designs begin with gravity.
    const Case cases[] = {
        { "Lighthouse",
          { { P::gravity, 1500 }, { P::bounce, 0.78f }, { P::velocityDamping, 0.45f }, { P::noteLength, 0.45f },
            { P::gravitySync, 1 }, { P::cooldown, 0.06f }, { P::scaleEnabled, 1 }, { P::scaleType, 2 },
            { P::scaleRoot, 0 }, { P::panZones, 0 } } },
        { "Pipe Organ",
          { { P::gravity, 1500 }, { P::bounce, 0.92f }, { P::velocityDamping, 0.55f }, { P::noteLength, 0.2f },
            { P::gravitySync, 1 }, { P::scaleEnabled, 1 }, { P::scaleType, 1 }, { P::scaleRoot, 0 },
            { P::dropperMode, 3 }, { P::panZones, 1 }, { P::panZoneL, 0.5f }, { P::panZoneR, 0.5f } } },
        { "Trance Riser",
          { { P::gravity, 1500 }, { P::bounce, 0.75f }, { P::velocityDamping, 0.6f }, { P::noteLength, 0.1f },
            { P::gravitySync, 1 }, { P::cooldown, 0.025f }, { P::scaleEnabled, 1 }, { P::scaleType, 1 },
            { P::scaleRoot, 0 }, { P::panZones, 1 }, { P::panZoneL, 0.5f }, { P::panZoneR, 0.5f } } },
        { "Bumper Field",
          { { P::engineMode, 0 }, { P::gravity, 1000 }, { P::launchSpeed, 300 }, { P::bounce, 0.88f },
            { P::velocityDamping, 0.9f }, { P::noteLength, 0.22f }, { P::gravitySync, 0 }, { P::wrap, 1 },
            { P::cooldown, 0.025f }, { P::dropperMode, 0 }, { P::scaleEnabled, 1 }, { P::scaleType, 6 },
            { P::scaleRoot, 0 }, { P::panZones, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.design);
        const auto& d = TestUtil::named (Shapes::canvasDesigns(), c.design);
        ASSERT_EQ (d.settings.size(), c.settings.size());
        for (size_t i = 0; i < c.settings.size(); ++i)
        {
            EXPECT_EQ (d.settings[i].id, c.settings[i].first) << i;
            EXPECT_EQ (d.settings[i].value, c.settings[i].second) << c.settings[i].first;
        }
    }
}

// ---- designs: the canvas and the settings -----------------------------------------------------

TEST (DesignCanvas, LighthouseOnADoubleSizeCanvasKeepsItsMargin)
{
    Geometry current;
    current.canvasWidth = 960.0f;
    current.canvasHeight = 480.0f;
    // The current canvas is 960 × 480. The single line ends 80 from each side, 960 - 880 = 80, and
    // keeps the current canvas width. The last argument, 3, is stored as the line's group id.
    const auto g = Shapes::designGeometry (TestUtil::named (Shapes::canvasDesigns(), "Lighthouse"), current, 9.0f, 3);
    ASSERT_EQ (g.numLines, 1);
    EXPECT_EQ (g.lines[0], (Line { 80, 410, 880, 410 }));
    EXPECT_EQ (g.groupIds[0], 3);
    EXPECT_EQ (g.canvasWidth, 960.0f);
}

TEST (DesignCanvas, DroppersBeyondTheDesignsAreDisabledInPlace)
{
    Geometry current;
    // Droppers 2 and 3 of the current canvas are enabled. They show what happens to droppers that
    // a design does not use.
    current.droppers[2] = { 0.6f, 0.3f, true };
    current.droppers[3] = { 0.9f, 0.7f, true };

    const auto heart
        = Shapes::designGeometry (TestUtil::named (Shapes::canvasDesigns(), "Heartbeat"), current, 9.0f, 1);
    EXPECT_TRUE (heart.droppers[0].enabled);
    EXPECT_TRUE (heart.droppers[1].enabled);
    EXPECT_EQ (heart.droppers[1].xNorm, 0.7f);
    // Heartbeat uses two droppers. Droppers 2 and 3 keep their positions from the current canvas
    // but are switched off.
    EXPECT_EQ (heart.droppers[2], (Dropper { 0.6f, 0.3f, false }));
    EXPECT_EQ (heart.droppers[3], (Dropper { 0.9f, 0.7f, false }));

    const auto comet = Shapes::designGeometry (TestUtil::named (Shapes::canvasDesigns(), "Comet"), current, 9.0f, 1);
    // Comet uses one dropper, so droppers 1 to 3 end up disabled.
    EXPECT_EQ (comet.droppers[0], (Dropper { 0.15f, 0.85f, true }));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FALSE (comet.droppers[i].enabled);

    const auto& pulse = TestUtil::named (Shapes::canvasDesigns(), "Pulse Pad");
    const auto g = Shapes::designGeometry (pulse, current, 9.0f, 1);
    ASSERT_EQ (g.numLines, 4);
    EXPECT_EQ (g.props[3].pitchOffset, 14.0f);
    EXPECT_EQ (g.props[3].probability, 1.0f);
    // Geometry's default canvas is the reference size, so Pulse Pad's fourth line stays at its
    // table height of 66.875, the beat height for t = 0.25. Its props carry the line's pitch of 14
    // as pitchOffset.
    EXPECT_EQ (g.lines[3], (Line { 300, 66.875f, 360, 66.875f })) << "reference canvas: unscaled";
}

TEST (DesignSettings, OnlyTheListedParametersAndThePanZonesChange)
{
    AudioPluginProcessor processor;
    auto& tree = processor.getAPVTS();
    // feedback, panZoneL and panZones are first moved away from their defaults.
    applySettingsAsGestures (
        tree, { { ParamIds::feedback, 0.6f }, { ParamIds::panZoneL, 0.2f }, { ParamIds::panZones, 1.0f } });

    // Lighthouse lists neither feedback nor panZoneL. Even so, feedback keeps 0.6 while panZoneL
    // returns to its default, and panZones takes the listed 0.
    applyDesignSettings (tree, TestUtil::named (Shapes::canvasDesigns(), "Lighthouse").settings);
    EXPECT_NEAR (tree.getRawParameterValue (ParamIds::feedback)->load(), 0.6f, 1e-4f) << "not listed: kept";
    EXPECT_NEAR (tree.getRawParameterValue (ParamIds::bounce)->load(), 0.78f, 1e-4f);
    EXPECT_NEAR (tree.getRawParameterValue (ParamIds::cooldown)->load(), 0.06f, 1e-4f);
    EXPECT_EQ (tree.getRawParameterValue (ParamIds::scaleType)->load(), 2.0f);
    EXPECT_EQ (tree.getRawParameterValue (ParamIds::panZones)->load(), 0.0f);
    const auto* zoneL = tree.getParameter (ParamIds::panZoneL);
    EXPECT_NEAR (zoneL->getValue(), zoneL->getDefaultValue(), 1e-6f) << "pan zones are reset first";
    TestUtil::deliverPostedMessages();
}

// ---- the renderer's options -------------------------------------------------------------------

TEST (DesignRollOptions, ParseTable)
{
    struct Case
    {
        juce::StringArray args;
        bool ok;
        juce::String design;
        std::optional<juce::int64> seed;
        bool list;
    };
    // Each case gives the arguments, whether parsing succeeds, and the expected design text, roll
    // seed and list flag. The design text is trimmed (" 3 " gives "3"), and a name of only spaces
    // is refused. The seed must be a whole number, negative allowed, and 4.5, text and missing
    // values are refused.
    const Case cases[] = {
        { { "--design", "Pipe Organ", "in.wav", "out.wav" }, true, "Pipe Organ", std::nullopt, false },
        { { "--design", " 3 ", "--pattern" }, true, "3", std::nullopt, false },
        { { "--roll", "42", "--pattern" }, true, "", 42, false },
        { { "--roll", "-7", "--design", "Wave", "--pattern" }, true, "Wave", -7, false },
        { { "--list-designs" }, true, "", std::nullopt, true },
        { { "--roll", "4.5", "--pattern" }, false, "", std::nullopt, false },
        { { "--roll", "x", "--pattern" }, false, "", std::nullopt, false },
        { { "--roll" }, false, "", std::nullopt, false },
        { { "--design" }, false, "", std::nullopt, false },
        { { "--design", "  ", "--pattern" }, false, "", std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::String error;
        const auto o = Cli::parseOptions (c.args, error);
        ASSERT_EQ (o.has_value(), c.ok) << error;
        if (! c.ok)
        {
            EXPECT_TRUE (error.isNotEmpty());
            continue;
        }
        EXPECT_EQ (o->design, c.design);
        EXPECT_EQ (o->rollSeed, c.seed);
        EXPECT_EQ (o->listDesigns, c.list);
    }
}

TEST (DesignRollOptions, FindDesignByIndexOrName)
{
    juce::String error;
    // Designs are found by index 0 to 15 or by name in any case. An unknown name or index gives
    // -1, and the error lists the design names.
    EXPECT_EQ (Cli::findDesign ("0", error), 0);
    EXPECT_EQ (Cli::findDesign ("15", error), 15);
    EXPECT_EQ (Cli::findDesign ("peg field", error), 13);
    EXPECT_EQ (Cli::findDesign ("16", error), -1);
    EXPECT_TRUE (error.contains ("\"Comet\""));
    EXPECT_EQ (Cli::findDesign ("Nope", error), -1);
}

TEST (DesignRollOptions, ApplyDesignPublishesItsCanvas)
{
    AudioPluginProcessor processor;
    juce::String error;
    // Tower is design 8 in the list. Applying it replaces the engine's geometry with its five
    // lines.
    Cli::applyDesign (processor, Cli::findDesign ("Tower", error));
    const auto g = processor.getEngine().getGeometrySnapshot();
    ASSERT_EQ (g.numLines, 5);
    // The last line lies at the beat height for t = 0.125: 750 × 0.015625 + 20 = 31.71875. It sits
    // on the 480-wide reference canvas.
    EXPECT_EQ (g.lines[4], (Line { 360, 31.71875f, 440, 31.71875f }));
    EXPECT_EQ (g.props[4].pitchOffset, 16.0f);
    EXPECT_EQ (g.canvasWidth, 480.0f);
    EXPECT_EQ (processor.getAPVTS().getRawParameterValue (ParamIds::dropperMode)->load(), 2.0f);
    // Applying a design leaves the last preset name empty.
    EXPECT_TRUE (processor.getLastPresetName().isEmpty());
    TestUtil::deliverPostedMessages();
}

TEST (DesignRollOptions, NeighbouringSeedsRollDifferentTemplates)
{
    std::set<juce::String> names;
    for (juce::int64 seed = 0; seed < 20; ++seed)
    {
        auto a = Cli::rollRandom (seed), b = Cli::rollRandom (seed);
        // Two generators made from the same seed must give the same draws.
        EXPECT_EQ (a.nextInt (1 << 30), b.nextInt (1 << 30)) << "the same seed, the same draws";
        AudioPluginProcessor processor;
        const auto name = Cli::applyRoll (processor, seed).name;
        names.insert (name);
        auto same = Cli::rollRandom (seed);
        // The expected roll is made from a default Geometry, a fresh generator for the same seed,
        // and -1. applyRoll must produce the same name and set tone and age from its character
        // hint.
        const auto expected = Generator::roll (Geometry {}, same, -1);
        EXPECT_EQ (name, expected.name);
        EXPECT_TRUE (processor.getLastPresetName().isEmpty());
        EXPECT_NEAR (processor.getAPVTS().getRawParameterValue (ParamIds::tone)->load(),
                     expected.characterHint.tone, 1e-3f);
        EXPECT_NEAR (processor.getAPVTS().getRawParameterValue (ParamIds::age)->load(),
                     expected.characterHint.age, 1e-3f);
    }
    // Twenty consecutive seeds must give at least 6 distinct template names.
    EXPECT_GE (names.size(), 6u);
    TestUtil::deliverPostedMessages();
}

using TestUtil::runRenderer;

TEST (DesignRollBinary, ListsTheSixteenDesigns)
{
    const auto r = runRenderer ({ "--list-designs" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray lines;
    lines.addLines (r.output.trimEnd());
    // The listing has one heading line and then one line per design, 17 in all, so line i+1 starts
    // with index i.
    ASSERT_EQ (lines.size(), 17) << r.output;
    EXPECT_TRUE (lines[1].startsWith ("0   Pipe Organ"));
    EXPECT_TRUE (lines[16].startsWith ("15  Comet"));
}

TEST (DesignRollBinary, DesignThenRollPrintsTheNameAndTheTaps)
{
    const auto r = runRenderer ({ "--design", "Heartbeat", "--roll", "7", "--pattern" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto random = Cli::rollRandom (7);
    // The rolled name is predicted from seed 7 on a default Geometry, even though --design
    // Heartbeat was applied first. The name is followed by two spaces, a hyphen and two spaces.
    EXPECT_TRUE (r.output.startsWith ("Rolled: " + Generator::roll (Geometry {}, random, -1).name + "  -  ")) << r.output;

    // Rows of the tap table: an index followed by six cells.
    int taps = 0;
    juce::StringArray lines;
    lines.addLines (r.output);
    for (const auto& line : lines)
    {
        juce::StringArray cells;
        cells.addTokens (line, " ", "");
        cells.removeEmptyStrings();
        // A tap row splits into exactly seven tokens, with an all-digit index first.
        if (cells.size() == 7 && cells[0].containsOnly ("0123456789"))
            ++taps;
    }
    EXPECT_GT (taps, 0) << r.output;

    const auto bad = runRenderer ({ "--design", "Nowhere", "--pattern" });
    // An unknown design exits with code 2, and the error names the --design option and the bad
    // value.
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.output.contains ("--design: no canvas design 'Nowhere'")) << bad.output;
}

} // namespace
