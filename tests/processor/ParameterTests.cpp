// The host-visible parameter set: order, names, kinds, ranges, defaults, choice lists and the
// gravity text conversion, checked against a list written out independently of the one table
// the layout is made from; and what the table feeds besides the layout (the engine's binding,
// the reset pass of a preset load, the panel's tooltips).
#include "TestSupport.h"

#include "processor/AudioPluginProcessor.h"
#include "engine/core/BpmSync.h"
#include "engine/core/EngineParams.h"
#include "panel/PanelTooltips.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using namespace Vellarin;

// One host parameter as the processor should expose it, written by hand. The id, name, unit and
// default are compared for every kind. The min and max are compared for every kind, and for a
// choice they span the index range. Interval and skew are compared only for floating rows. Every
// number is in the parameter's own units, not normalised.
struct Row
{
    const char* id;
    const char* name;
    ParamKind kind;
    // For a choice row, max + 1 is the label count: scaleType's 0..8 matches the nine scale names
    // listed in ChoiceListsAreVerbatimAndInIndexOrder.
    float min, max, interval, skew, def;
    const char* unit = ""; // the label a host shows beside the value
};

// One-letter aliases keep each kExpected row on a single line.
constexpr auto F = ParamKind::floating;
constexpr auto B = ParamKind::boolean;
constexpr auto C = ParamKind::choice;

// Written out independently of the table in the processor, so a change there shows up here.
const Row kExpected[] = {
    { "gravity", "Gravity", F, 0, 4000, 1, 0.5f, 1500 },
    { "bounce", "Bounce", F, 0, 1.2f, 0.02f, 1, 0.82f },
    { "launchSpeed", "Launch Speed", F, 0, 1500, 1, 1, 250, "px/s" },
    { "launchAngle", "Launch Angle", F, 0, 1, 0.001f, 1, 0.5f },
    { "noteLength", "Tap Length", F, 0.01f, 2, 0.01f, 0.4f, 0.45f, "s" },
    { "velocityDamping", "Velocity Damping", F, 0, 1, 0.05f, 1, 0.9f },
    { "ballRadius", "Ball Radius", F, 3, 30, 0.5f, 1, 9, "px" },
    { "cooldown", "Collision Cooldown", F, 0, 0.5f, 0.005f, 0.4f, 0.04f, "s" },
    { "wrap", "Horizontal Wrap", B, 0, 1, 1, 1, 1 },
    { "minVelocity", "Min Velocity", F, 0, 50, 0.5f, 1, 1, "px/s" },
    { "scaleType", "Scale", C, 0, 8, 1, 1, 1 },
    { "scaleRoot", "Root", C, 0, 11, 1, 1, 0 },
    { "lfoEnabled", "Aim Sway Enable", B, 0, 1, 1, 1, 0 },
    { "lfoRate", "Aim Sway Rate", F, 0.05f, 20, 0.001f, 0.35f, 0.5f, "Hz" },
    { "lfoDepth", "Aim Sway Depth", F, 0, 1, 0.001f, 1, 0.5f },
    { "lfoShape", "Aim Sway Shape", C, 0, 5, 1, 1, 0 },
    { "lfoSync", "Aim Sway Sync", B, 0, 1, 1, 1, 0 },
    { "lfoDivision", "Aim Sway Division", C, 0, 9, 1, 1, 5 },
    { "dropperMode", "Dropper Mode", C, 0, 3, 1, 1, 0 },
    { "engineMode", "Engine Mode", C, 0, 1, 1, 1, 1 },
    { "gravitySync", "Gravity Sync to BPM", B, 0, 1, 1, 1, 0 },
    { "gravityDivision", "Gravity Rate", C, 0, 15, 1, 1, 6 },
    { "scaleEnabled", "Scale Quantize", B, 0, 1, 1, 1, 1 },
    { "threshold", "Onset Threshold", F, 0.001f, 0.5f, 0.0005f, 0.4f, 0.05f },
    { "wetMix", "Wet Mix", F, 0, 1, 0.001f, 1, 0.4f },
    { "feedback", "Feedback", F, 0, 0.6f, 0.001f, 1, 0.2f },
    { "inputGain", "Input Gain", F, -24, 24, 0.1f, 1, 0, "dB" },
    { "duckAmount", "Duck", F, 0, 1, 0.001f, 1, 0 },
    { "duckRelease", "Duck Release", F, 10, 500, 1, 0.4f, 150, "ms" },
    { "tone", "Tone", F, 0, 1, 0.001f, 1, 0.2f },
    { "age", "Age", F, 0, 1, 0.001f, 1, 0 },
    { "highCut", "High Cut", F, 200, 20000, 1, 0.3f, 8000, "Hz" },
    { "panZones", "Pan Zones", B, 0, 1, 1, 1, 0 },
    { "panZoneL", "Pan Zone L", F, 0, 0.5f, 0.01f, 1, 0.5f },
    { "panZoneR", "Pan Zone R", F, 0, 0.5f, 0.01f, 1, 0.5f },
    { "fbDamp", "FB Damp", F, 200, 20000, 1, 0.3f, 12000, "Hz" },
    { "diffusion", "Diffusion", F, 0, 1, 0.01f, 1, 0 },
    { "outputTrim", "Output Trim", F, -12, 12, 0.1f, 1, 0, "dB" },
    { "freeze", "Freeze", B, 0, 1, 1, 1, 0 },
};

// The int parameter is a row index that is used both in kExpected and in the host's parameter
// list.
class ParameterOrder : public ::testing::TestWithParam<int>
{
protected:
    static AudioPluginProcessor& processor()
    {
        // A function-local static builds one processor on first use and shares it across every
        // row's test; the tests only read from it.
        static AudioPluginProcessor p;
        return p;
    }
};

TEST (ParameterSet, HostSeesExactlyTheTableInOrder)
{
    AudioPluginProcessor p;
    // ASSERT stops the test here if the host's count differs from the hand-written list. The
    // second check ties the table's own count to the same number.
    ASSERT_EQ (p.getParameters().size(), (int) std::size (kExpected));
    EXPECT_EQ (kNumParameters, (int) std::size (kExpected));
}

TEST_P (ParameterOrder, MatchesTheTableRow)
{
    // Pairing the host's i-th parameter with the i-th row checks order as well as membership.
    const auto& row = kExpected[GetParam()];
    auto* param = processor().getParameters()[GetParam()];
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    // ASSERT stops before a null pointer is dereferenced when the parameter is not ranged.
    ASSERT_NE (ranged, nullptr);

    EXPECT_EQ (ranged->getParameterID(), row.id);
    // The length limit of 100 is longer than any name in the list, so a truncated name cannot
    // pass.
    EXPECT_EQ (ranged->getName (100), row.name);
    EXPECT_EQ (ranged->getVersionHint(), 1);
    EXPECT_TRUE (ranged->isAutomatable());
    EXPECT_FALSE (ranged->isMetaParameter());
    EXPECT_EQ (ranged->getLabel(), juce::String (row.unit));

    const auto& range = ranged->getNormalisableRange();
    EXPECT_FLOAT_EQ (range.start, row.min);
    EXPECT_FLOAT_EQ (range.end, row.max);
    // getDefaultValue is normalised, so it is mapped back through the range before comparing:
    // gravity's default must come back as 1500 in 0..4000.
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), row.def);

    // Boolean and choice rows are checked only by their concrete class; their step and skew are
    // not compared.
    switch (row.kind)
    {
        case ParamKind::floating:
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
            break;
        case ParamKind::boolean:
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
            break;
        case ParamKind::choice:
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (param), nullptr);
            break;
    }

    // The engine reads the current value through the raw pointer, in the parameter's own units.
    EXPECT_FLOAT_EQ (processor().getAPVTS().getRawParameterValue (row.id)->load(),
                     range.convertFrom0to1 (ranged->getValue()));
}

// One test per row. The generator names each test after the row's id, so a failure reads as
// …/MatchesTheTableRow/gravity rather than a bare index.
INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterOrder, ::testing::Range (0, (int) std::size (kExpected)),
                          [] (const auto& testInfo) { return std::string (kExpected[testInfo.param].id); });

TEST (ParameterSet, ChoiceListsAreVerbatimAndInIndexOrder)
{
    // Each label's position in its list is the integer value the parameter stores for it.
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        { "scaleType", { "Chromatic", "Major", "Minor", "Harm. Minor", "Dorian", "Mixolydian", "Pent. Major", "Pent. Minor", "Blues" } },
        { "scaleRoot", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "lfoShape", { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random S&H" } },
        { "lfoDivision", { "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/2", "1 bar", "2 bars", "4 bars" } },
        { "dropperMode", { "Sequence", "Random", "Pitch", "All" } },
        { "engineMode", { "Trigger", "Delay" } },
        { "gravityDivision", { "1/64", "1/32", "1/16", "1/8", "1/4T", "1/4D", "1/4", "1/2T", "1/2D", "1/2", "1 bar", "1D bar", "2 bar", "1/8T", "1/8D", "1/16T" } },
    };

    AudioPluginProcessor p;
    for (const auto& [id, labels] : lists)
    {
        SCOPED_TRACE (id);
        // The cast yields null both for a missing id and for a parameter of another kind; the
        // ASSERT catches either.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.getAPVTS().getParameter (id));
        ASSERT_NE (choice, nullptr);
        // The size is asserted before the loop indexes both lists.
        ASSERT_EQ (choice->choices.size(), (int) labels.size());
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ (choice->choices[(int) i], juce::String (labels[i]));
        // The table's own list, which the layout was made from.
        const auto* spec = findParamSpec (id);
        ASSERT_NE (spec, nullptr);
        // Compares the host's choices with the labels that findParamSpec's table row gives for the
        // same id.
        EXPECT_EQ (choiceLabels (*spec), choice->choices);
    }

    // Both division defaults read "1/4", from different lists.
    EXPECT_EQ (p.getAPVTS().getParameter ("gravityDivision")->getCurrentValueAsText(), "1/4");
    // gravityDivision's default 6 and lfoDivision's default 5 each land on "1/4" in their own
    // list.
    EXPECT_EQ (p.getAPVTS().getParameter ("lfoDivision")->getCurrentValueAsText(), "1/4");
}

// Where the engine's values for an unbound slot differ from the host defaults, as documented.
const std::map<std::string, float> kDocumentedUnbound = {
    { "noteLength", 0.12f }, { "panZoneL", 0.25f }, { "panZoneR", 0.25f }, { "scaleType", 0.0f }
};

// The lookup records each id the engine asks for and returns the atomic at that row's table
// position; ids not in the table get nullptr.
TEST (ParameterTable, TheEngineBindsEveryRowToItsOwnSlot)
{
    std::vector<std::string> asked;
    std::array<std::atomic<float>, kNumParameters> values;
    EngineParams params;
    params.bind ([&] (const char* id) -> std::atomic<float>*
    {
        asked.push_back (id);
        const auto* row = findParamSpec (id);
        // Subtracting the table's start turns the returned row pointer into its index, so row i is
        // bound to values[i].
        return row != nullptr ? &values[(size_t) (row - kParameters.data())] : nullptr;
    });

    // One request per row; together with the per-index check below, this means the engine asks in
    // table order with no repeats.
    ASSERT_EQ (asked.size(), (size_t) kNumParameters) << "the engine asks for nothing the table lacks";
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& row = kParameters[(size_t) i];
        const auto slot = (EngineParams::Id) i;
        // The value is stored after binding, and each slot gets a distinct number: slot 2 must
        // read 2.25. This shows that get reads through the bound pointer and picks its own slot.
        values[(size_t) i].store ((float) i + 0.25f);
        EXPECT_EQ (asked[(size_t) i], row.id);
        EXPECT_STREQ (EngineParams::idOf (slot), row.id);
        EXPECT_TRUE (params.isBound (slot)) << row.id;
        EXPECT_EQ (params.get (slot), (float) i + 0.25f) << row.id;
    }
}

TEST (ParameterTable, UnboundSlotsReadTheDocumentedValues)
{
    // A default-constructed EngineParams with nothing bound, so every get falls back to the
    // table's unboundValue.
    const EngineParams unbound;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& row = kParameters[(size_t) i];
        const auto slot = (EngineParams::Id) i;
        SCOPED_TRACE (row.id);
        const auto documented = kDocumentedUnbound.find (row.id);
        // The expected value is the host default, except for the four listed slots: noteLength
        // expects 0.12 rather than its host default of 0.45.
        const float expected = documented != kDocumentedUnbound.end() ? documented->second : row.defaultValue;
        EXPECT_FALSE (unbound.isBound (slot));
        EXPECT_EQ (row.unboundValue, expected);
        EXPECT_EQ (unbound.get (slot), expected);
        if (row.kind == ParamKind::boolean)
        {
            // A boolean reads as on only when its unbound value is above 0.5.
            EXPECT_EQ (unbound.isOn (slot), expected > 0.5f);
        }
        if (row.kind == ParamKind::choice)
        {
            // A choice slot reads as its value cast to int: scaleType's unbound 0 gives index 0,
            // while the host default is 1.
            EXPECT_EQ (unbound.choice (slot), (int) expected);
        }
    }
}

// The reset pass of a preset load follows the table: PresetTests.

// How each parameter's hover text starts, written out here; parameters without a panel control
// have none.
const std::map<std::string, const char*> kTooltipOpenings = {
    { "gravity", "Echo SPACING." },
    { "bounce", "SYNC off: energy retained per collision" },
    { "launchSpeed", "Initial velocity of each spawned ball." },
    { "noteLength", "Echo duration." },
    { "velocityDamping", "Per-collision velocity multiplier." },
    { "ballRadius", "Visual + physical size of balls." },
    { "cooldown", "Minimum time between consecutive collisions" },
    { "scaleType", "SCALE: the notes echo pitches snap to." },
    { "scaleRoot", "ROOT: the key the echo pitches snap to." },
    { "lfoEnabled", "Turn Aim Sway on." },
    { "lfoRate", "Free-running Aim Sway speed" },
    { "lfoDepth", "How far Aim Sway sweeps the launch angle." },
    { "lfoShape", "Aim Sway waveform." },
    { "lfoSync", "Lock the Aim Sway rate to the host BPM." },
    { "lfoDivision", "Aim Sway beat division" },
    { "engineMode", "ENGINE - Delay:" },
    { "gravitySync", "Lock echo spacing to host BPM." },
    { "gravityDivision", "Echo spacing as a beat division" },
    { "scaleEnabled", "Snap echo pitches to the scale" },
    { "threshold", "Onset detection threshold." },
    { "wetMix", "Dry/wet crossfade." },
    { "feedback", "Tap output re-injected" },
    { "inputGain", "Gain trim for the audio input" },
    { "duckAmount", "Ducks the wet output while the dry input is loud" },
    { "duckRelease", "How quickly the duck recovers" },
    { "tone", "Morphs from clean to tape character." },
    { "age", "Wow and flutter modulation." },
    { "highCut", "Low-pass filter on the wet echoes." },
    { "fbDamp", "High-cut inside the feedback loop" },
    { "diffusion", "Smears the echoes into a reverb-like bloom" },
    { "outputTrim", "Makeup gain on the wet output" },
};

// Walks the hand-written list rather than the table. Ids missing from kTooltipOpenings must get an
// empty tooltip, which covers launchAngle, wrap, minVelocity, dropperMode, panZones, panZoneL,
// panZoneR and freeze. Every other id's tooltip must start with its listed opening.
TEST (ParameterTable, PanelTooltipsSayWhatEachParameterDoes)
{
    int withTip = 0;
    for (const auto& row : kExpected)
    {
        const auto tip = PanelTooltips::forParameter (row.id);
        const auto opening = kTooltipOpenings.find (row.id);
        if (opening == kTooltipOpenings.end())
        {
            EXPECT_TRUE (tip.isEmpty()) << row.id << ": " << tip;
            continue;
        }
        EXPECT_TRUE (tip.startsWith (opening->second)) << row.id << ": " << tip;
        // Counting matches catches a map entry whose id no row has, because the loop would never
        // visit that entry.
        withTip += tip.isNotEmpty() ? 1 : 0;
    }
    EXPECT_EQ (withTip, 31) << "one per parameter the panel has a control for";
    // An id that is not a parameter also yields an empty tooltip.
    EXPECT_TRUE (PanelTooltips::forParameter ("noSuchParameter").isEmpty());
}

/** The length of a division in beats, read from its label: "1/N" is a 1/N note, "T" a triplet
    (two thirds), "D" dotted (one and a half), "bar" four beats. */
double beatsOf (const juce::String& label)
{
    // "T" is tested before "D". "1/4T" gives 4/4 × 2/3 ≈ 0.667 beats. "1D bar" contains D and ends
    // in "bar", so it gives 4 × 1 × 1.5 = 6 beats.
    const double scale = label.contains ("T") ? 2.0 / 3.0 : label.contains ("D") ? 1.5 : 1.0;
    if (label.endsWith ("bar"))
        return 4.0 * label.getIntValue() * scale;
    // Takes the denominator after the slash: "1/16" gives 4/16 = 0.25 beats, and "1/8D" reads as 8
    // (the trailing D is ignored), giving 0.5 × 1.5 = 0.75.
    return 4.0 / label.fromFirstOccurrenceOf ("/", false, false).getIntValue() * scale;
}

TEST (BpmSync, EachDivisionFallsInHalfItsDurationAt120Bpm)
{
    // The labels come from BpmSync and must match kRateLabels entry by entry.
    const auto labels = BpmSync::divisionLabels();
    ASSERT_EQ (labels.size(), BpmSync::kNumDivisions);
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
    {
        SCOPED_TRACE (labels[i]);
        EXPECT_EQ (labels[i], juce::String (BpmSync::kRateLabels[i]));

        // A beat lasts half a second at 120 BPM; one bounce (fall and rise) spans the division.
        const double fall = 0.5 * beatsOf (labels[i]) / 2.0;
        // A tolerance of 5e-5 is half a unit in the fourth decimal.
        EXPECT_NEAR (BpmSync::kRateT1At120[i], fall, 5.0e-5) << "stored to four decimals";
        // Falling 195 px takes sqrt (2 * 195 / g). The gravities were rounded when the presets
        // were tuned against them (the 2-bar one most, 0.26 % in time), and stay as stored.
        EXPECT_NEAR (std::sqrt (390.0 / BpmSync::kRateGravity[i]), fall, 3.0e-3 * fall);
    }
    // Index 13 comes after "2 bar", so the list is not sorted by length.
    EXPECT_EQ (labels[13], "1/8T") << "stored states keep the division's index";
}

// One example: a gravity value and the exact text it must show.
struct GravityText
{
    float value;
    const char* text;
};

class GravityToText : public ::testing::TestWithParam<GravityText> {};

TEST_P (GravityToText, ShowsTheBouncePeriod)
{
    // The examples fit a bounce period of 2 × sqrt(390/g) seconds, shown in whole ms. 1500 gives 2
    // × 0.5099 s ≈ 1020 ms, 390 gives 2000 ms, and 1 gives 39497 ms, while 0 and 0.5 both give
    // "--".
    EXPECT_EQ (gravityToSpacingText (GetParam().value, 0), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Examples, GravityToText,
                          ::testing::Values (GravityText { 1500, "1020 ms" }, GravityText { 390, "2000 ms" },
                                             GravityText { 4000, "624 ms" }, GravityText { 1, "39497 ms" },
                                             GravityText { 1560, "1000 ms" }, GravityText { 0, "--" },
                                             GravityText { 0.5f, "--" }));

struct TextGravity
{
    const char* text;
    float gravity;
};

class TextToGravity : public ::testing::TestWithParam<TextGravity> {};

TEST_P (TextToGravity, ReadsTheLeadingNumberAsMilliseconds)
{
    // The examples invert that period as g = 1560/t² with t in seconds. "1000 ms" gives 1560, and
    // "2000ms" gives 390 despite leading spaces and no gap before the unit. "250" would give 24960
    // and reads as the maximum 4000, while "100000" gives 0.156 and reads as 1. Empty,
    // non-numeric, negative and "0.5" all give 1500.
    EXPECT_FLOAT_EQ (spacingTextToGravity (GetParam().text), GetParam().gravity);
}

INSTANTIATE_TEST_SUITE_P (Examples, TextToGravity,
                          ::testing::Values (TextGravity { "1000 ms", 1560 }, TextGravity { "1000", 1560 },
                                             TextGravity { "  2000ms", 390 }, TextGravity { "250", 4000 },
                                             TextGravity { "100000", 1 }, TextGravity { "0.5", 1500 },
                                             TextGravity { "", 1500 }, TextGravity { "fast", 1500 },
                                             TextGravity { "-500", 1500 }));

TEST (ParameterSet, GravityUsesItsTextConversionThroughTheHostInterface)
{
    AudioPluginProcessor p;
    auto* gravity = p.getAPVTS().getParameter ("gravity");
    // At the default gravity of 1500 the host sees the period text rather than the number.
    EXPECT_EQ (gravity->getCurrentValueAsText(), "1020 ms");
    // The host's text-to-value path goes through spacingTextToGravity and returns normalised;
    // converting back must give 1560.
    EXPECT_FLOAT_EQ (gravity->convertFrom0to1 (gravity->getValueForText ("1000 ms")), 1560.0f);

    // Every other float uses the framework's plain number text.
    auto* bounce = p.getAPVTS().getParameter ("bounce");
    // Bounce has no custom conversion, so its default shows as a plain number.
    EXPECT_EQ (bounce->getText (bounce->getDefaultValue(), 100), "0.82");
}

} // namespace
