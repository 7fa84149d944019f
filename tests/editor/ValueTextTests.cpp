// Value boxes: what typed text does to a value (junk, shorthands, units, out of range), how a
// value is shown, that showing and reading agree, and that the real boxes of the panel, TIME and
// the line strip keep their value on junk while the host's text stays the parameter's own.
#include "canvas/LinePropertiesPanel.h"
#include "editor/CanvasTestSupport.h"
#include "editor/PanelTestSupport.h"
#include "ui/ValueText.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <optional>

namespace Vellarin::EditorTest
{
namespace
{

namespace P = ParamIds;
using ValueText::Format;
using ValueText::Unit;

// Builds a box's format from the parameter's layout entry (min, max, step and skew), so each case
// uses the format its parameter id selects.
Format formatOf (const char* id)
{
    const auto* spec = findParamSpec (id);
    return ValueText::forParameter (id, { spec->min, spec->max, spec->interval, spec->skew });
}

// Line strip formats are set by hand: semitones show whole numbers (0 decimals), any other unit
// shows two decimals.
Format lineFormat (Unit unit, double min, double max)
{
    Format f;
    f.unit = unit;
    f.min = min;
    f.max = max;
    f.decimals = unit == Unit::semitones ? 0 : 2;
    return f;
}

// Sentinel that lies outside every tested range; it is only compared exactly against a case's
// expected value.
constexpr double kUnchanged = -12345.0;

struct ParseCase
{
    const char* box;
    Format format;
    const char* typed;
    double expected; // kUnchanged: the box keeps its value
};

// Turns a typed bounce period into the gravity value TIME stores, which scales as one over the
// period squared: 1500 ms gives 1560 / 2.25 ≈ 693.3, and 1020 ms gives about 1499.4, which is why
// gravity 1500 shows as "1020 ms".
double gravityForMs (double ms)
{
    return 1560.0 / ((ms / 1000.0) * (ms / 1000.0));
}

// Each case parses one typed string against one box's format and expects either a value or
// nothing; kUnchanged marks the cases where parse must return no value at all, which is how a box
// keeps its old value.
TEST (ValueTextParse, TypedTextToValueOrUnchanged)
{
    const auto hiCut = formatOf (P::highCut);
    const auto wet = formatOf (P::wetMix);
    const auto gain = formatOf (P::inputGain);
    const auto tapLength = formatOf (P::noteLength);
    const auto duckRelease = formatOf (P::duckRelease);
    const auto time = formatOf (P::gravity);
    const auto bounce = formatOf (P::bounce);
    const auto radius = formatOf (P::ballRadius);
    const auto pitch = lineFormat (Unit::semitones, -24.0, 24.0);
    const auto probability = lineFormat (Unit::plain, 0.0, 1.0);

    const ParseCase cases[] = {
        // Junk never moves a value (it used to set the minimum).
        { "HI CUT", hiCut, "abc", kUnchanged },
        { "HI CUT", hiCut, "", kUnchanged },
        { "HI CUT", hiCut, "   ", kUnchanged },
        { "HI CUT", hiCut, "k", kUnchanged },
        { "HI CUT", hiCut, "-", kUnchanged },
        { "HI CUT", hiCut, "2 furlongs", kUnchanged },
        { "HI CUT", hiCut, "2 dB", kUnchanged }, // a unit of another box
        { "TIME", time, "--", kUnchanged },
        { "TIME", time, "3 kHz", kUnchanged },
        { "WET", wet, "loud", kUnchanged },
        { "Pitch", pitch, "up", kUnchanged },
        { "Prob", probability, "often", kUnchanged },
        // Shorthands and units.
        { "HI CUT", hiCut, "2k", 2000.0 },
        { "HI CUT", hiCut, "2 kHz", 2000.0 },
        { "HI CUT", hiCut, "2.5KHZ", 2500.0 },
        { "HI CUT", hiCut, "2,5 k", 2500.0 },
        { "HI CUT", hiCut, "4000", 4000.0 },
        { "HI CUT", hiCut, " 4000 Hz ", 4000.0 },
        { "WET", wet, "40%", 0.4 },
        { "WET", wet, "40", 0.4 }, // the box shows percent, so a bare number is percent
        { "IN GAIN", gain, "-6 dB", -6.0 },
        { "IN GAIN", gain, "+3.5", 3.5 },
        { "IN GAIN", gain, "-6db", -6.0 },
        { "TAP LEN", tapLength, "250 ms", 0.25 },
        { "TAP LEN", tapLength, "250", 0.25 }, // shown in ms
        { "TAP LEN", tapLength, "1.5 s", 1.5 },
        { "DUCK REL", duckRelease, "0.2 s", 200.0 },
        { "DUCK REL", duckRelease, "75 ms", 75.0 },
        { "TIME", time, "1020 ms", gravityForMs (1020.0) },
        { "TIME", time, "1.5 s", gravityForMs (1500.0) },
        { "BOUNCE", bounce, "0.9", 0.9 },
        { "BOUNCE", bounce, "90%", 0.9 },
        { "RADIUS", radius, "12 px", 12.0 },
        { "Pitch", pitch, "+7", 7.0 },
        { "Pitch", pitch, "-12 st", -12.0 },
        { "Prob", probability, "50%", 0.5 },
        { "Prob", probability, ".25", 0.25 },
        // Out of range clamps.
        { "HI CUT", hiCut, "50", 200.0 },
        { "HI CUT", hiCut, "99k", 20000.0 },
        { "WET", wet, "250%", 1.0 },
        { "WET", wet, "-5%", 0.0 },
        { "IN GAIN", gain, "-96 dB", -24.0 },
        { "TAP LEN", tapLength, "5 s", 2.0 },
        { "TIME", time, "100 ms", 4000.0 }, // faster than the strongest gravity bounces
        { "TIME", time, "0 ms", 4000.0 },
        { "TIME", time, "60 s", 1.0 },
        { "Pitch", pitch, "+40", 24.0 },
        { "Prob", probability, "3", 1.0 },
    };

    for (const auto& c : cases)
    {
        // All cases share one assertion site, so the trace names the box and the typed text of the
        // failing case.
        SCOPED_TRACE (juce::String (c.box) + " <- \"" + c.typed + "\"");
        const auto result = ValueText::parse (c.typed, c.format);
        if (c.expected == kUnchanged)
        {
            // value_or prints what parse returned when it should have returned nothing.
            EXPECT_FALSE (result.has_value()) << "gave " << result.value_or (0.0);
        }
        else
        {
            // A missing value ends the whole test here, so the dereference below only runs when
            // parse gave a value.
            ASSERT_TRUE (result.has_value());
            // A relative margin of 1e-6 plus 1e-9 absolute, so a case expecting exactly 0.0 (WET
            // "-5%") still has a margin above zero.
            EXPECT_NEAR (*result, c.expected, std::abs (c.expected) * 1e-6 + 1e-9);
        }
    }
}

// Formats a value, checks the shown text, then parses that text back, so the format and the parse
// of each box agree.
TEST (ValueTextFormat, EveryBoxShowsItsUnitAndReadsItsOwnTextBack)
{
    const struct
    {
        const char* id;
        double value;
        const char* shown;
    } cases[] = {
        { P::highCut, 8000.0, "8.00 kHz" }, { P::highCut, 12500.0, "12.5 kHz" }, { P::highCut, 640.0, "640 Hz" },
        { P::fbDamp, 20000.0, "20.0 kHz" }, { P::lfoRate, 0.5, "0.50 Hz" },      { P::wetMix, 0.4, "40%" },
        { P::feedback, 0.2, "20%" },        { P::tone, 0.055, "5.5%" },          { P::inputGain, -6.0, "-6.0 dB" },
        { P::outputTrim, 3.5, "+3.5 dB" },  { P::outputTrim, 0.0, "0.0 dB" },    { P::noteLength, 0.45, "450 ms" },
        { P::noteLength, 1.2, "1.20 s" },   { P::cooldown, 0.04, "40 ms" },      { P::duckRelease, 150.0, "150 ms" },
        { P::gravity, 1500.0, "1020 ms" },  { P::bounce, 0.82, "0.82" },         { P::launchSpeed, 250.0, "250 px/s" },
        { P::ballRadius, 9.0, "9.0 px" },   { P::threshold, 0.05, "0.050" },     { P::lfoDepth, 0.5, "50%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto f = formatOf (c.id);
        const auto text = ValueText::format (c.value, f);
        EXPECT_EQ (text, c.shown);
        const auto back = ValueText::parse (text, f);
        ASSERT_TRUE (back.has_value());
        // Read back within what the text can say (the bounce period is rounded to a millisecond).
        EXPECT_NEAR (*back, c.value, std::abs (c.value) * 0.003 + 1e-9);
    }

    // Semitones show a sign on whole numbers above and below zero; zero itself is shown unsigned.
    const auto pitch = lineFormat (Unit::semitones, -24.0, 24.0);
    EXPECT_EQ (ValueText::format (7.0, pitch), "+7 st");
    EXPECT_EQ (ValueText::format (-12.0, pitch), "-12 st");
    EXPECT_EQ (ValueText::format (0.0, pitch), "0 st");
}

TEST (ValueTextFormat, TheSyncedTimeShowsHowFarItMovesTheSpacing)
{
    // Spacing goes as one over the root of gravity: +5% spacing is 1500 / 1.05^2.
    const auto f = ValueText::spacingOffset ({ 0.0f, 4000.0f, 1.0f, 0.5f }, 1500.0);
    // The offset is relative to gravity 1500: 1500 / 1.44 is 1500 / 1.2², so +20%; 375 is 1500 /
    // 2², so +100%; 1499.9 rounds to 0%; gravity 0.5 and 0 show "--" instead of a percentage.
    const struct
    {
        double gravity;
        const char* shown;
    } shown[] = { { 1500.0, "0%" },         { 1500.0 / (1.05 * 1.05), "+5.0%" }, { 1500.0 / (0.9 * 0.9), "-10.0%" },
                  { 1500.0 / 1.44, "+20%" }, { 1499.9, "0%" },                     { 375.0, "+100%" },
                  { 0.5, "--" },             { 0.0, "--" } };
    for (const auto& c : shown)
        EXPECT_EQ (ValueText::format (c.gravity, f), c.shown) << c.gravity;

    // A bare number reads as percent. "-50%" asks for 1500 / 0.25 = 6000 and clamps to the maximum
    // 4000, as does "-100%". "+3000%" gives a factor of 31, so 1500 / 961 ≈ 1.56. A unit of
    // another box ("ms") gives no value.
    const struct
    {
        const char* typed;
        std::optional<double> gravity;
    } typed[] = { { "+5%", 1500.0 / (1.05 * 1.05) }, { "5", 1500.0 / (1.05 * 1.05) }, { "-10 %", 1500.0 / 0.81 },
                  { "0", 1500.0 },                     { "-50%", 4000.0 },                 { "-100%", 4000.0 },
                  { "+3000%", 1500.0 / (31.0 * 31.0) },              { "abc", std::nullopt },           { "5 ms", std::nullopt } };
    for (const auto& c : typed)
    {
        SCOPED_TRACE (c.typed);
        const auto result = ValueText::parse (c.typed, f);
        // Presence must match first; only then is the result dereferenced below.
        ASSERT_EQ (result.has_value(), c.gravity.has_value());
        if (c.gravity)
        {
            // A relative margin is enough here, since every expected gravity is above zero.
            EXPECT_NEAR (*result, *c.gravity, *c.gravity * 1e-6);
        }
    }
}

// The host reads the parameter's own getText, not the box format: 8000 rather than "8.00 kHz" and
// 0.400 rather than "40%", while gravity's own text is already the bounce period.
TEST (ValueTextFormat, TheHostStillReadsTheParametersOwnText)
{
    AudioPluginProcessor processor;
    auto& tree = processor.getAPVTS();
    const struct
    {
        const char* id;
        float value;
        const char* hostText;
    } cases[] = { { P::highCut, 8000.0f, "8000" }, { P::wetMix, 0.4f, "0.400" }, { P::gravity, 1500.0f, "1020 ms" } };
    for (const auto& c : cases)
    {
        auto* p = tree.getParameter (c.id);
        // getText takes a normalised value, so the plain value is converted first; trim drops any
        // padding around the text.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0).trim(), c.hostText) << c.id;
    }
}

using ValueBoxes = PanelFixture;

/** Types into a slider's box as the user would and presses Return. */
void type (juce::Slider& slider, const juce::String& text)
{
    // Edits the first Label child, the slider's text box; hideEditor (false) keeps the typed text,
    // so it is applied as Return would.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->showEditor();
            auto* editor = box->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, false);
            box->hideEditor (false);
            return;
        }
    // Reached only when the slider has no Label child.
    FAIL() << "the slider has no value box";
}

TEST_F (ValueBoxes, TypingIntoThePanelKeepsTheValueOnJunkAndReadsUnits)
{
    setParam (P::highCut, 8000.0f);
    // With sync off, TIME shows and reads the bounce period in milliseconds.
    setParam (P::gravitySync, 0.0f);
    setParam (P::gravity, 1500.0f);
    auto panel = makePanel();
    auto& hiCut = panel->findKnob ("HI CUT")->slider;
    auto& time = panel->findKnob ("TIME")->slider;

    const struct
    {
        const char* typed;
        float expected;
    } steps[] = {
        { "abc", 8000.0f }, { "2k", 2000.0f }, { "2 kHz and then some", 2000.0f }, { "", 2000.0f }, { "50", 200.0f },
    };
    // Steps run in order, each starting from the value the previous step left: "abc" keeps 8000,
    // "2k" sets 2000, and "50" clamps to the minimum 200. The value was already 2000 before "2 kHz
    // and then some" and "", so those steps expect 2000 whether the text is read or rejected.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.typed);
        type (hiCut, s.typed);
        EXPECT_NEAR (valueOf (P::highCut), s.expected, 0.5f);
    }
    // After the clamp the box shows the value that was kept, not the text that was typed.
    EXPECT_EQ (hiCut.getTextFromValue (hiCut.getValue()), "200 Hz") << "the box shows the value it kept";

    type (time, "abc");
    EXPECT_NEAR (valueOf (P::gravity), 1500.0f, 0.5f);
    type (time, "1.5 s");
    // "1.5 s" becomes about 693.3; the margin of 1.0 allows for the parameter being a float.
    EXPECT_NEAR (valueOf (P::gravity), (float)gravityForMs (1500.0), 1.0f);
    EXPECT_EQ (time.getTextFromValue (time.getValue()), "1500 ms");
}

// With sync on, TIME becomes a percentage offset around the gravity it had (1500), with a detent
// at that centre and a double click that resets to it.
TEST_F (ValueBoxes, SyncedTimeIsAFineOffsetWithItsReadoutCentreAndReset)
{
    setParam (P::gravitySync, 1.0f);
    setParam (P::gravity, 1500.0f);
    auto panel = makePanel();
    auto& time = panel->findKnob ("TIME")->slider;

    EXPECT_EQ (time.getTextBoxPosition(), juce::Slider::TextBoxBelow) << "the offset has a readout";
    EXPECT_EQ (time.getTextFromValue (time.getValue()), "0%");
    EXPECT_TRUE (time.isDoubleClickReturnEnabled());
    EXPECT_EQ (time.getDoubleClickReturnValue(), 1500.0) << "a double click goes back to the centre";

    // A drag passing near the centre rests on it; elsewhere, and typed values, are left alone.
    const struct
    {
        double attempted;
        juce::Slider::DragMode mode;
        double expected;
    } drags[] = { { 1480.0, juce::Slider::absoluteDrag, 1500.0 },   { 1530.0, juce::Slider::velocityDrag, 1500.0 },
                  { 1300.0, juce::Slider::absoluteDrag, 1300.0 },   { 1700.0, juce::Slider::absoluteDrag, 1700.0 },
                  { 1480.0, juce::Slider::notDragging, 1480.0 } };
    // Drags at 1480 and 1530 snap to the centre 1500, drags at 1300 and 1700 are left as they are,
    // and a value set while not dragging (such as a typed one) is never snapped.
    for (const auto& d : drags)
        EXPECT_EQ (time.snapValue (d.attempted, d.mode), d.expected) << d.attempted;

    type (time, "+5%");
    // "+5%" means a factor of 1.05, so gravity becomes 1500 / 1.1025 ≈ 1360.5.
    EXPECT_NEAR (valueOf (P::gravity), 1500.0f / 1.1025f, 1.0f);
    EXPECT_EQ (time.getTextFromValue (time.getValue()), "+5.0%");

    // Synced, a full turn of the fine knob takes a long drag.
    const auto fineSensitivity = time.getMouseDragSensitivity();
    setParam (P::gravitySync, 0.0f);
    // The panel is ticked once after the sync change, since the checks below expect the slider to
    // be in free mode.
    tick (*panel);
    // Synced, the drag sensitivity is higher, so a full turn takes a longer drag than when free.
    EXPECT_GT (fineSensitivity, time.getMouseDragSensitivity());
    EXPECT_EQ (time.getTextFromValue (1500.0), "1020 ms") << "free, TIME shows the bounce period again";
    EXPECT_EQ (time.snapValue (1480.0, juce::Slider::absoluteDrag), 1480.0) << "no detent when free";
}

TEST_F (ValueBoxes, TheEditedTextStaysCentredAndWhole)
{
    auto panel = makePanel();
    auto& slider = panel->findKnob ("HI CUT")->slider;
    juce::Label* box = nullptr;
    // This loop keeps the last Label child, while type() edits the first one.
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            box = l;
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->getJustificationType() == juce::Justification::centred);

    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The editor opens on the formatted text, unit included, not on a raw number.
    EXPECT_EQ (editor->getText(), "8.00 kHz");
    EXPECT_TRUE (editor->getJustificationType() == juce::Justification::centred);
    EXPECT_LE (editor->getTextHeight(), editor->getHeight()) << "no line cut at the bottom";
    EXPECT_LE (editor->getTextWidth(), editor->getWidth());
    snapshot (*panel, "editing-hi-cut");
    // Passing true discards the editor's text, so closing it leaves the value unchanged.
    box->hideEditor (true);
}

class LineStripBoxes : public CanvasFixture
{
};

TEST_F (LineStripBoxes, JunkKeepsTheLinesPropertyAndUnitsAreRead)
{
    addLine (physics.initial, 100.0f, 200.0f, 400.0f, 220.0f);
    auto& c = makeCanvas();
    c.select (0);
    LinePropertiesPanel strip (c);
    dress (strip, 984, 48);
    strip.refresh();

    type (strip.pitchSlider, "+7");
    // An exact compare holds because semitones are whole numbers.
    EXPECT_EQ (c.getGeometry().props[0].pitchOffset, 7.0f);
    type (strip.pitchSlider, "up a fifth");
    EXPECT_EQ (c.getGeometry().props[0].pitchOffset, 7.0f);
    EXPECT_EQ (strip.pitchSlider.getTextFromValue (strip.pitchSlider.getValue()), "+7 st");

    type (strip.probSlider, "50%");
    EXPECT_FLOAT_EQ (c.getGeometry().props[0].probability, 0.5f);
    type (strip.probSlider, "abc");
    EXPECT_FLOAT_EQ (c.getGeometry().props[0].probability, 0.5f) << "junk used to set 0: a line that never sounds";
    // "-3" is below the pan range and clamps to -1.
    type (strip.panSlider, "-3");
    EXPECT_FLOAT_EQ (c.getGeometry().props[0].pan, -1.0f);
    snapshot (strip, "after-typing");
}

} // namespace
} // namespace Vellarin::EditorTest
