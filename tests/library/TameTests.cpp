// Tame's chaos report and its message: one table of parameter settings and canvases, each with
// the parameters it snaps, the line pitches it clamps and the toast text it ends in.
#include "TestSupport.h"

#include "library/Tame.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace Vellarin;

/** The real parameter set at its defaults (no factory preset applied), or only some of it. */
using ParamsOnly = TestUtil::ParamsOnlyProcessor;

// Expected entry of report.params: the parameter ID, its value before and after snapping (in the
// parameter's own units), and the label the message lists it by. `from` is checked within 1e-4,
// `to` exactly.
struct Snap
{
    const char* id;
    float from, to;
    const char* label;
};

// Expected entry of report.lineFixes: the line's index and its pitch offset before and after the
// clamp, all compared exactly.
struct Fix
{
    int line;
    float from, to;
};

// One row of the table. Settings are applied in order before the report is computed, and snaps and
// fixes must appear in exactly the listed order and number.
struct TameCase
{
    const char* label;
    std::vector<std::pair<const char*, float>> settings;
    // With nullopt the report gets a null geometry, so no line fix or canvas reason can appear
    // (see LinePitchesIgnoredWithoutGeometry).
    std::optional<std::vector<float>> linePitches; // the canvas: one line per pitch; none: no geometry
    bool droppersOn = true;
    std::vector<Snap> snaps;
    std::vector<Fix> fixes;
    // Compared with report.emptyReason: 1 for an empty canvas and 2 for no enabled dropper, as the
    // table rows show.
    int emptyReason = 0;
    juce::String message; // empty: nothing to fix
};

// Builds a canvas with one line per pitch, stacked 20 units apart and each falling 10 units over
// its length. For example, i = 2 gives { 10, 90, 400, 100 }. Only pitchOffset differs from the
// line defaults, so only pitch clamps can show up as fixes.
Geometry canvas (const std::vector<float>& pitches, bool droppersOn)
{
    Geometry g;
    g.numLines = (int) pitches.size();
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        g.lines[i] = { 10.0f, 50.0f + (float) i * 20.0f, 400.0f, 60.0f + (float) i * 20.0f };
        g.props[i].pitchOffset = pitches[i];
    }
    // With droppersOn false, every dropper is switched off. With it true, each keeps its default
    // state, so the canvas is as Geometry{} leaves it.
    for (auto& d : g.droppers)
        d.enabled = d.enabled && droppersOn;
    return g;
}

class TameReport : public ::testing::TestWithParam<TameCase>
{
};

// Applies a row's settings to the full default parameter set, computes the report, then checks the
// snaps, fixes, reason and finally the message text.
TEST_P (TameReport, SnapsFixesAndMessage)
{
    const auto& c = GetParam();
    // Uses the processor's real layout without a factory preset, so every parameter not in
    // `settings` sits at its default.
    ParamsOnly p (AudioPluginProcessor::makeParameterLayout());
    for (const auto& [id, value] : c.settings)
    {
        auto* param = p.tree.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        // convertTo0to1 maps the plain value into the normalised range, so rows are written in the
        // units of the parameter (gravity 3000, not a fraction).
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    std::optional<Geometry> geometry;
    if (c.linePitches)
        geometry = canvas (*c.linePitches, c.droppersOn);
    // A null pointer is how "no geometry" is passed. Line clamping and the empty-canvas and
    // dropper checks need a geometry to look at.
    const auto report = Tame::computeChaosReport (p.tree, geometry ? &*geometry : nullptr);

    // These are ASSERTs, not EXPECTs, so the indexed loops below never read past a shorter report.
    ASSERT_EQ (report.params.size(), c.snaps.size());
    for (size_t i = 0; i < c.snaps.size(); ++i)
    {
        EXPECT_EQ (report.params[i].paramID, c.snaps[i].id);
        EXPECT_NEAR (report.params[i].from, c.snaps[i].from, 1.0e-4f) << c.snaps[i].id;
        EXPECT_EQ (report.params[i].to, c.snaps[i].to) << c.snaps[i].id;
        EXPECT_EQ (report.params[i].label, c.snaps[i].label);
    }
    ASSERT_EQ (report.lineFixes.size(), c.fixes.size());
    for (size_t i = 0; i < c.fixes.size(); ++i)
    {
        EXPECT_EQ (report.lineFixes[i].lineIndex, c.fixes[i].line);
        EXPECT_EQ (report.lineFixes[i].from, c.fixes[i].from);
        EXPECT_EQ (report.lineFixes[i].to, c.fixes[i].to);
    }
    EXPECT_EQ (report.emptyReason, c.emptyReason);

    // The message is only compared when the report has something to say. An empty expected message
    // instead asserts that the report holds nothing at all.
    const bool anything = ! report.params.empty() || ! report.lineFixes.empty() || report.emptyReason != 0;
    EXPECT_EQ (anything, c.message.isNotEmpty());
    if (anything)
    {
        EXPECT_EQ (Tame::message (report), c.message);
    }
}

// All four pitches lie within ±12, which the table treats as untouched, so rows using this canvas
// expect no line fixes.
const std::vector<float> fourLines { 0.0f, 5.0f, -7.0f, 12.0f };

// The table, as the rows show: bounce snaps to 1.0 when gravity is synced and to 0.82 when free.
// Gravity snaps from 3000 to 1500 only when free. Sway depth snaps only when the sway is enabled,
// fast and deep. Pitches are clamped to ±12. The message joins labels in report order and then
// counts line pitches, singular for one. An empty-canvas reason outranks the dropper reason, and a
// reason replaces the whole list even when snaps exist.
INSTANTIATE_TEST_SUITE_P (
    TameTable, TameReport,
    ::testing::Values (
        TameCase { "DefaultsAreTame", {}, fourLines, true, {}, {}, 0, "" },
        TameCase { "DefaultsWithoutGeometry", {}, std::nullopt, true, {}, {}, 0, "" },
        TameCase { "BounceSyncedGoesToOne", { { "bounce", 1.1f }, { "gravitySync", 1.0f } }, fourLines, true,
                   { { "bounce", 1.1f, 1.0f, "Bounce" } }, {}, 0, "Tamed: Bounce" },
        TameCase { "BounceFreeGoesTo082", { { "bounce", 1.1f } }, fourLines, true,
                   { { "bounce", 1.1f, 0.82f, "Bounce" } }, {}, 0, "Tamed: Bounce" },
        TameCase { "BounceLowEndIsInside", { { "bounce", 0.3f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "BounceSyncedOneIsInside", { { "bounce", 1.0f }, { "gravitySync", 1.0f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "BounceBelowRange", { { "bounce", 0.2f } }, fourLines, true,
                   { { "bounce", 0.2f, 0.82f, "Bounce" } }, {}, 0, "Tamed: Bounce" },
        TameCase { "GravityFree", { { "gravity", 3000.0f } }, fourLines, true,
                   { { "gravity", 3000.0f, 1500.0f, "Gravity" } }, {}, 0, "Tamed: Gravity" },
        TameCase { "GravitySyncedIsLeftAlone", { { "gravity", 3000.0f }, { "gravitySync", 1.0f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "GravityEndsInside", { { "gravity", 2800.0f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "EveryRangeRuleInOrder",
                   { { "bounce", 0.1f }, { "gravity", 100.0f }, { "velocityDamping", 1.0f }, { "cooldown", 0.4f },
                     { "noteLength", 1.8f }, { "minVelocity", 0.0f }, { "lfoEnabled", 1.0f }, { "lfoRate", 5.0f },
                     { "lfoDepth", 0.9f }, { "threshold", 0.4f }, { "tone", 0.9f }, { "age", 0.8f } },
                   std::nullopt, true,
                   { { "bounce", 0.1f, 0.82f, "Bounce" },
                     { "gravity", 100.0f, 1500.0f, "Gravity" },
                     { "velocityDamping", 1.0f, 0.5f, "Damping" },
                     { "cooldown", 0.4f, 0.04f, "Cooldown" },
                     { "noteLength", 1.8f, 0.18f, "Note Length" },
                     { "minVelocity", 0.0f, 5.0f, "Min Velocity" },
                     { "lfoDepth", 0.9f, 0.4f, "Aim Sway Depth" },
                     { "threshold", 0.4f, 0.08f, "Threshold" },
                     { "tone", 0.9f, 0.4f, "Tone" },
                     { "age", 0.8f, 0.25f, "Age" } },
                   {}, 0,
                   "Tamed: Bounce, Gravity, Damping, Cooldown, Note Length, Min Velocity, Aim Sway Depth, Threshold, "
                   "Tone, Age" },
        TameCase { "SwayOffIsLeftAlone", { { "lfoRate", 5.0f }, { "lfoDepth", 0.9f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "SwaySlowIsLeftAlone", { { "lfoEnabled", 1.0f }, { "lfoRate", 0.6f }, { "lfoDepth", 0.9f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "SwayShallowIsLeftAlone", { { "lfoEnabled", 1.0f }, { "lfoRate", 5.0f }, { "lfoDepth", 0.7f } }, fourLines, true, {}, {}, 0, "" },
        TameCase { "TwoLinePitchesAndTone", { { "tone", 0.9f } }, std::vector<float> { 14.0f, 0.0f, -20.0f }, true,
                   { { "tone", 0.9f, 0.4f, "Tone" } }, { { 0, 14.0f, 12.0f }, { 2, -20.0f, -12.0f } }, 0,
                   "Tamed: Tone, 2 line pitches" },
        TameCase { "OneLinePitchNoSeparator", {}, std::vector<float> { 13.0f, 12.0f, -12.0f }, true,
                   {}, { { 0, 13.0f, 12.0f } }, 0, "Tamed: 1 line pitch" },
        TameCase { "LinePitchesIgnoredWithoutGeometry", { { "tone", 0.9f } }, std::nullopt, true,
                   { { "tone", 0.9f, 0.4f, "Tone" } }, {}, 0, "Tamed: Tone" },
        TameCase { "EmptyCanvas", {}, std::vector<float> {}, true, {}, {}, 1, "Canvas is empty -- try Roll or load a preset." },
        TameCase { "EmptyCanvasWinsOverDroppers", {}, std::vector<float> {}, false, {}, {}, 1,
                   "Canvas is empty -- try Roll or load a preset." },
        TameCase { "NoDroppers", {}, fourLines, false, {}, {}, 2, "No droppers enabled -- click A in the Droppers row." },
        TameCase { "NoDroppersWithFixesStillSaysSo", { { "age", 0.9f } }, std::vector<float> { 30.0f }, false,
                   { { "age", 0.9f, 0.25f, "Age" } }, { { 0, 30.0f, 12.0f } }, 2,
                   "No droppers enabled -- click A in the Droppers row." }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// The tree lacks gravitySync and lfoEnabled. Bounce 1.1 is therefore snapped as if free (to 0.82),
// gravity is snapped too, and lfoDepth at 1.0 is left alone because the sway counts as off. That
// leaves exactly two entries.
TEST (TameReportMissing, ParametersTheTreeLacksAreSkipped)
{
    // Only bounce and a synced-looking gravity: the missing sync counts as off, the missing
    // sway switch as off, and nothing else is looked at.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The defaults 1.1, 3000 and 1.0 are chosen to lie outside the tame ranges that the table
    // above exercises.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "bounce", 1 }, "Bounce",
                                                             juce::NormalisableRange<float> (0.0f, 1.2f), 1.1f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gravity", 1 }, "Gravity",
                                                             juce::NormalisableRange<float> (0.0f, 4000.0f), 3000.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "lfoDepth", 1 }, "Depth",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
    ParamsOnly p (std::move (layout));
    const auto report = Tame::computeChaosReport (p.tree, nullptr);
    ASSERT_EQ (report.params.size(), 2u);
    EXPECT_EQ (report.params[0].paramID, "bounce");
    EXPECT_EQ (report.params[0].to, 0.82f);
    EXPECT_EQ (report.params[1].paramID, "gravity");
    EXPECT_EQ (Tame::message (report), "Tamed: Bounce, Gravity");
}

} // namespace
