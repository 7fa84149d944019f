// The Delay pattern shown by vellarin-render: its timing against the tempo, the voice each
// shifted tap gets, agreement with the engine's own pattern, the text, JSON and picture forms,
// the options and the binary.
#include "RenderBinary.h"
#include "TestSupport.h"

#include "PatternPicture.h"
#include "PatternReport.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "WavIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace Vellarin;

// Returns the folder named by sub under VELLARIN_TEST_OUTPUT_DIR, made through
// TestUtil::makeFolder; the picture tests and the binary tests write their PNGs and input WAV
// there.
juce::File outputDir (const char* sub)
{
    return TestUtil::makeFolder (juce::File (VELLARIN_TEST_OUTPUT_DIR).getChildFile (sub));
}

/** A processor on a factory preset, named as the --preset option takes it. */
std::unique_ptr<AudioPluginProcessor> processorOn (const juce::String& preset)
{
    auto p = std::make_unique<AudioPluginProcessor>();
    juce::String error;
    // findPreset fills error when the name matches no preset; EXPECT_GE only records the failure
    // and prints that error, so the calling test goes on.
    const int index = Cli::findPreset (preset, error);
    EXPECT_GE (index, 0) << error;
    p->loadPreset (index);
    return p;
}

// One parsed table row, in the order of the text's columns after the tap index: delay in ms,
// beats, left and right gain, semitones, and the voice cell, kept as text because it is either a
// number or "-".
struct TextRow
{
    double delayMs = 0.0, beats = 0.0, gainL = 0.0, gainR = 0.0;
    int semitones = 0;
    juce::String voice;
};

/** The rows of the --pattern text: everything after the summary and the header line. */
std::vector<TextRow> textRows (const juce::String& text)
{
    juce::StringArray lines;
    // trimEnd drops the trailing newline so no empty last line is added; such a line would fail
    // the seven-cell check below anyway.
    lines.addLines (text.trimEnd());
    std::vector<TextRow> rows;
    for (int i = 2; i < lines.size(); ++i)
    {
        juce::StringArray cells;
        cells.addTokens (lines[i], " ", "");
        // Columns are padded with runs of spaces, and each extra space yields an empty token;
        // removing them leaves one cell per column.
        cells.removeEmptyStrings();
        // A tap row has exactly seven cells and a numeric index first; notes such as "No taps:
        // ..." or the Trigger-mode line fail this and are skipped.
        if (cells.size() != 7 || ! cells[0].containsOnly ("0123456789"))
            continue;
        rows.push_back ({ cells[1].getDoubleValue(), cells[2].getDoubleValue(), cells[3].getDoubleValue(),
                          cells[4].getDoubleValue(), cells[5].getIntValue(), cells[6] });
    }
    return rows;
}

// A tap at 4800 samples with equal 0.5 gains, so only the shift differs between taps; the voice
// tests read nothing but semitones.
DelayTap tapWith (int semitones, int64_t delay = 4800)
{
    return { delay, 0.5f, 0.5f, semitones };
}

// ---- timing against the tempo ------------------------------------------------------------

struct FirstTapCase
{
    const char* preset;
    double bpm;
    double divisionSeconds; // the preset's division at this tempo
};

TEST (PatternReport, FirstTapIsOneDivisionAfterTheInput)
{
    // Worked divisions: a quarter at 120 BPM is 60/120 = 0.5 s and at 90 BPM 60/90 = 2/3 s; a
    // dotted eighth at 120 BPM is 1.5 × 0.25 = 0.375 s; an eighth triplet is 2/3 × 0.25 = 1/6 s.
    const FirstTapCase cases[] = {
        { "Quarter Echo", 120.0, 0.5 }, // 1/4
        { "Quarter Echo", 90.0, 2.0 / 3.0 }, // 1/4
        { "Dotted Slap", 120.0, 0.375 }, // 1/8 dotted
        { "Triplet Bounce", 120.0, 1.0 / 6.0 }, // 1/8 triplet
    };
    // Each fall is timed at the start of the 0.5 ms step it ends in, and a tempo-locked pattern
    // starts one fall later, so the first tap is the first fall counted twice: up to two steps.
    constexpr double toleranceMs = 2.0 * 0.5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " at " + juce::String (c.bpm) + " BPM");
        auto p = processorOn (c.preset);
        const auto report = Cli::makePatternReport (*p, c.bpm, 48000.0);
        ASSERT_FALSE (report.taps.empty());

        const auto rows = textRows (Cli::patternText (report));
        // Equal counts show the parser kept one row per tap, so no row was lost to the seven-cell
        // filter.
        ASSERT_EQ (rows.size(), report.taps.size());
        // The earliest row is found by delay, not taken as the first row, so the check does not
        // rest on the order the text lists taps in.
        const auto first = *std::min_element (rows.begin(), rows.end(),
                                              [] (const auto& a, const auto& b) { return a.delayMs < b.delayMs; });
        EXPECT_NEAR (first.delayMs, 1000.0 * c.divisionSeconds, toleranceMs);
        // The ms tolerance is turned into beats: at 120 BPM, 1 ms is 0.001 × 2 = 0.002 beats; the
        // extra 0.0005 is half the last printed digit of the beats column.
        EXPECT_NEAR (first.beats, c.divisionSeconds * c.bpm / 60.0, toleranceMs / 1000.0 * c.bpm / 60.0 + 0.0005);

        const auto json = juce::JSON::parse (Cli::patternJson (report));
        // Starts far above any tap delay so the first tap read replaces it; the ASSERT above
        // guarantees at least one tap.
        double firstJsonMs = 1.0e9;
        for (const auto& tap : *json["taps"].getArray())
            firstJsonMs = std::min (firstJsonMs, (double) tap["delayMs"]);
        EXPECT_NEAR (firstJsonMs, 1000.0 * c.divisionSeconds, toleranceMs);
        // Every test here that builds a processor calls this at the end of each case, while that
        // processor is still alive.
        TestUtil::deliverPostedMessages();
    }
}

TEST (PatternReport, SummaryNamesThePresetTempoRateAndLength)
{
    auto p = processorOn ("Quarter Echo");
    const auto report = Cli::makePatternReport (*p, 96.0, 44100.0);
    const auto summary = Cli::patternText (report).upToFirstOccurrenceOf ("\n", false, false);
    // The summary opens with the preset name and the tap count, so a count that differs from
    // report.taps fails here.
    EXPECT_TRUE (summary.startsWith ("Quarter Echo: " + juce::String ((int) report.taps.size()) + " taps over "))
        << summary;
    // The length is printed to two decimals, and a whole tempo is printed without any decimals, as
    // "96 BPM".
    EXPECT_TRUE (summary.contains (juce::String (report.lengthMs(), 2) + " ms at 96 BPM, 44100 Hz")) << summary;
    EXPECT_FALSE (summary.contains ("Trigger"));

    juce::String error;
    ASSERT_TRUE (Cli::applySetting (*p, "engineMode", "Trigger", error)) << error;
    // The report is still made in Trigger mode; the text adds a note that the pattern plays only
    // in Delay mode.
    EXPECT_TRUE (Cli::patternText (Cli::makePatternReport (*p, 96.0, 44100.0)).contains ("plays only in Delay mode"));
    TestUtil::deliverPostedMessages();
}

TEST (PatternReport, EmptyPatternSaysWhy)
{
    AudioPluginProcessor p;
    // An empty Geometry gives the droppers nothing to land on, so the pattern has no taps.
    p.getPhysicsHost().publishGeometry (Geometry {}); // no lines
    const auto report = Cli::makePatternReport (p, 120.0, 48000.0);
    EXPECT_TRUE (report.taps.empty());
    EXPECT_DOUBLE_EQ (report.lengthMs(), 0.0);
    const auto text = Cli::patternText (report);
    // The "No taps" message is not a seven-cell numeric row, so the parser yields nothing even
    // though the text is not empty.
    EXPECT_TRUE (textRows (text).empty());
    EXPECT_TRUE (text.contains ("No taps: no enabled dropper or no lines")) << text;
    // The JSON keeps a taps array even when it is empty, so getArray() is non-null and its size is
    // 0.
    EXPECT_EQ (juce::JSON::parse (Cli::patternJson (report))["taps"].getArray()->size(), 0);
    TestUtil::deliverPostedMessages();
}

// ---- the same pattern as the engine ------------------------------------------------------

struct EngineCase
{
    const char* preset;
    double bpm;
    double rate;
};

TEST (PatternReport, MatchesTheEnginesOwnPatternAndVoices)
{
    const EngineCase cases[] = {
        { "Quarter Echo", 100.0, 48000.0 },  { "Cathedral Bloom", 120.0, 44100.0 }, { "Staircase", 133.0, 48000.0 },
        { "Polyrhythm 3:2", 90.0, 96000.0 }, { "Ricochet", 120.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " at " + juce::String (c.bpm) + " BPM, " + juce::String (c.rate)
                      + " Hz");
        auto p = processorOn (c.preset);
        auto& engine = p->getEngine();
        engine.setHostBpm (c.bpm); // no play head: the engine keeps this tempo
        // One silent block through processBlock lets the engine build its pattern and assign pitch
        // voices before current() and getPitchVoices() are read.
        p->prepareToPlay (c.rate, 512);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        p->processBlock (block, midi);

        const auto& engineTaps = engine.getDelayPattern().current();
        const auto report = Cli::makePatternReport (*p, c.bpm, c.rate);
        // Gains are compared with EXPECT_EQ, not NEAR: the report must hold the engine's own
        // values, not a close recomputation.
        ASSERT_EQ (report.taps.size(), engineTaps.size());
        ASSERT_FALSE (report.taps.empty());
        for (size_t i = 0; i < engineTaps.size(); ++i)
        {
            EXPECT_EQ (report.taps[i].delay, engineTaps[i].delay) << i;
            EXPECT_EQ (report.taps[i].gainL, engineTaps[i].gainL) << i;
            EXPECT_EQ (report.taps[i].gainR, engineTaps[i].gainR) << i;
            EXPECT_EQ (report.taps[i].semitones, engineTaps[i].semitones) << i;
            const int expectedVoice
                = engineTaps[i].semitones != 0 ? engine.getPitchVoices().voiceFor (engineTaps[i].semitones) : -1;
            EXPECT_EQ (report.voices[i], expectedVoice) << i;
        }
        p->releaseResources();
        TestUtil::deliverPostedMessages();
    }
}

// ---- pitch voices ------------------------------------------------------------------------

struct VoiceCase
{
    const char* name;
    // One tap per entry, in pattern order.
    std::vector<int> shifts;
    // The shift each voice holds before the pattern; 0 marks a free voice, as the held-shift case
    // shows.
    std::array<int, PitchVoices::kNumVoices> held;
    std::vector<int> voices;
};

TEST (PatternVoices, AssignedInPatternOrderAsTheEngineDoes)
{
    // Traces: in RepeatsShareAVoice 12 takes voice 0, 7 voice 1, 2 voice 2, and each repeat reuses
    // its shift's voice; in NoFreeVoiceTakesAnyUnused every voice holds another shift, so 12 and
    // 24 take voices 0 and 1, the first ones this pattern does not hold; a seventh distinct shift
    // always gets -1.
    const VoiceCase cases[] = {
        { "SevenShiftsFillSixVoices", { 7, 12, -12, 5, 3, -5, 2 }, {}, { 0, 1, 2, 3, 4, 5, -1 } },
        { "RepeatsShareAVoice", { 12, 0, 12, 7, 7, 2, 12 }, {}, { 0, -1, 0, 1, 1, 2, 0 } },
        { "TheSeventhShiftEveryTime", { 7, 12, -12, 5, 3, -5, 2, 2, 7 }, {}, { 0, 1, 2, 3, 4, 5, -1, -1, 0 } },
        { "AHeldShiftKeepsItsVoice", { 7, 12 }, { 0, 0, 0, 12, 0, 0 }, { 0, 3 } },
        { "NoFreeVoiceTakesAnyUnused", { 12, 24 }, { 1, 2, 3, 4, 5, 6 }, { 0, 1 } },
        { "UnshiftedTapsNeedNoVoice", { 0, 0 }, {}, { -1, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<DelayTap> taps;
        for (const int s : c.shifts)
            taps.push_back (tapWith (s));
        EXPECT_EQ (Cli::tapVoices (taps, c.held), c.voices);
    }

    std::vector<DelayTap> seven;
    for (const int s : { 7, 12, -12, 5, 3, -5, 2 })
        seven.push_back (tapWith (s));
    // The engine's own assignment, with nothing held, agrees with tapVoices: six voices marked
    // used and no voice for the seventh shift, 2.
    const auto assignment = PitchVoices::assign (seven, {});
    EXPECT_EQ (std::count (assignment.used.begin(), assignment.used.end(), true), 6);
    EXPECT_EQ (assignment.voiceFor (2), -1);

    Cli::PatternReport report;
    report.taps = seven;
    // The report is built by hand, so its voices come from tapVoices with its default held state
    // rather than from a processor.
    report.voices = Cli::tapVoices (seven);
    const auto rows = textRows (Cli::patternText (report));
    ASSERT_EQ (rows.size(), 7u);
    EXPECT_EQ (rows[0].voice, "0");
    EXPECT_EQ (rows[0].semitones, 7);
    // The text prints "-" for a tap with no voice, while the JSON writes -1.
    EXPECT_EQ (rows[6].voice, "-");
    EXPECT_EQ ((int) juce::JSON::parse (Cli::patternJson (report))["taps"][6]["voice"], -1);
}

TEST (PatternVoices, ThePitchVoicesThemselvesAgree)
{
    InputHistory history;
    history.prepare (48000.0);
    PitchVoices voices;
    voices.prepare (48000.0, 512, history.length());
    voices.provide (PitchVoices::kNumVoices);

    // Two blocks: the second pattern finds its shifts' voices where the first left them.
    const std::vector<std::vector<int>> blocks { { 7, 12, -12, 5, 3, -5, 2 }, { 2, 12, 0, -5, 19 } };
    int64_t clock = 0;
    for (const auto& shifts : blocks)
    {
        std::vector<DelayTap> taps;
        for (const int s : shifts)
            taps.push_back (tapWith (s));
        // The expectation must use what the voices hold before process, because process reassigns
        // them for this block.
        const auto expected = Cli::tapVoices (taps, voices.heldSemitones());
        // After the first block six shifts hold the six voices; in the second, 12 and -5 keep
        // voices 1 and 5, and 2 finds no free voice, so it takes voice 0, the first not held by a
        // shift of this pattern.
        voices.process (taps, history, clock, 512);
        // Advancing the clock by the block length makes the second block follow on from the first.
        clock += 512;
        for (size_t i = 0; i < taps.size(); ++i)
            EXPECT_EQ (expected[i], taps[i].semitones != 0 ? voices.voiceFor (taps[i].semitones) : -1) << i;
    }
    EXPECT_EQ (voices.voiceFor (12), 1) << "a held shift keeps its voice";
    EXPECT_EQ (voices.voiceFor (2), 0) << "the first voice not used yet, once no voice is free";
}

// ---- text and JSON -----------------------------------------------------------------------

TEST (PatternReport, JsonParsesBackWithTheTextRows)
{
    for (const auto* preset : { "Quarter Echo", "Cathedral Bloom", "Staircase", "Call & Response" })
    {
        SCOPED_TRACE (preset);
        auto p = processorOn (preset);
        const auto report = Cli::makePatternReport (*p, 110.0, 48000.0);
        const auto rows = textRows (Cli::patternText (report));

        juce::var json;
        ASSERT_TRUE (juce::JSON::parse (Cli::patternJson (report), json).wasOk());
        EXPECT_EQ (json["preset"].toString(), preset);
        EXPECT_DOUBLE_EQ ((double) json["bpm"], 110.0);
        EXPECT_DOUBLE_EQ ((double) json["sampleRate"], 48000.0);
        EXPECT_NEAR ((double) json["lengthMs"], report.lengthMs(), 0.001);

        const auto* taps = json["taps"].getArray();
        ASSERT_NE (taps, nullptr);
        // Three-way count check: the JSON, the parsed text rows and the report must all list the
        // same taps.
        ASSERT_EQ ((size_t) taps->size(), rows.size());
        ASSERT_EQ (rows.size(), report.taps.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& tap = taps->getReference ((int) i);
            // Every tap object carries all seven fields, including voice when no voice is
            // assigned.
            for (const auto* field : { "delayMs", "delaySamples", "beats", "gainL", "gainR", "semitones", "voice" })
                EXPECT_TRUE (tap.hasProperty (field)) << field;
            // Sample delays are integers and must match exactly; only the millisecond and beat
            // forms are rounded.
            EXPECT_EQ ((juce::int64) tap["delaySamples"], (juce::int64) report.taps[i].delay);
            // The text rounds to its last printed digit; half a digit either way, and a hair more.
            EXPECT_NEAR ((double) tap["delayMs"], rows[i].delayMs, 0.0051);
            // Beats are printed to three places and gains to four, hence 0.00051 here and 0.000051
            // for the gains.
            EXPECT_NEAR ((double) tap["beats"], rows[i].beats, 0.00051);
            EXPECT_NEAR ((double) tap["gainL"], rows[i].gainL, 0.000051);
            EXPECT_NEAR ((double) tap["gainR"], rows[i].gainR, 0.000051);
            EXPECT_EQ ((int) tap["semitones"], rows[i].semitones);
            // The text's "-" stands for the JSON's -1; any other voice cell is the voice number
            // itself.
            EXPECT_EQ ((int) tap["voice"], rows[i].voice == "-" ? -1 : rows[i].voice.getIntValue());
        }
        TestUtil::deliverPostedMessages();
    }
}

TEST (PatternReport, SemitonesAreWrittenWithTheirSign)
{
    // Positive shifts carry a plus sign, negative ones their minus, and zero is written bare.
    const std::pair<int, const char*> cases[] = { { 12, "+12" }, { -5, "-5" }, { 0, "0" }, { 7, "+7" } };
    for (const auto& [semitones, text] : cases)
        EXPECT_EQ (Cli::semitoneText (semitones), text);
}

// ---- options -----------------------------------------------------------------------------

struct PatternArgs
{
    std::vector<const char*> args;
    const char* errorPart; // null: accepted
};

TEST (PatternOptions, ParseOrNameTheProblem)
{
    // Rates from 8000 to 384000 Hz are accepted at both edges and rejected one past them; --rate
    // needs a pattern option and no input file; --pattern-png rejects another option or an empty
    // string as its file; --pattern and --pattern-json exclude each other; rendering to an output
    // file or capturing is refused; option order does not matter.
    const PatternArgs cases[] = {
        { { "--pattern" }, nullptr },
        { { "--pattern-json", "--rate", "44100" }, nullptr },
        { { "--rate", "8000", "--pattern" }, nullptr },
        { { "--rate", "384000", "--pattern-png", "p.png" }, nullptr },
        { { "--pattern", "--pattern-png", "p.png", "--bpm", "90", "--preset", "2" }, nullptr },
        { { "--pattern", "in.wav" }, nullptr },
        { { "--pattern", "--save-state", "s.vfxstate", "--list-presets" }, nullptr },
        { { "--pattern", "--rate", "7999" }, "--rate takes a sample rate from 8000 to 384000 Hz" },
        { { "--pattern", "--rate", "384001" }, "--rate takes a sample rate" },
        { { "--pattern", "--rate", "fast" }, "not 'fast'" },
        { { "--pattern", "--rate" }, "--rate needs a value" },
        { { "--rate", "44100", "in.wav", "out.wav" }, "--rate sets the sample rate of --pattern" },
        { { "--pattern", "--rate", "44100", "in.wav" }, "--rate and IN.wav both" },
        { { "--pattern-png" }, "--pattern-png needs a value" },
        { { "--pattern-png", "--pattern" }, "--pattern-png takes a file name" },
        { { "--pattern-png", "" }, "--pattern-png takes a file name" },
        { { "--pattern", "--pattern-json" }, "choose one" },
        { { "--pattern", "in.wav", "out.wav" }, "without rendering" },
        { { "--pattern", "--capture", "hits.csv" }, "do not render" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args;
        for (auto* a : c.args)
            args.add (a);
        SCOPED_TRACE (args.joinIntoString (" "));
        juce::String error;
        const auto o = Cli::parseOptions (args, error);
        // A case is accepted exactly when it names no error part, and every accepted case must ask
        // for a pattern, including one with only --pattern-png.
        EXPECT_EQ (o.has_value(), c.errorPart == nullptr) << error;
        if (c.errorPart != nullptr)
            EXPECT_TRUE (error.contains (c.errorPart)) << error;
        else
            EXPECT_TRUE (o->wantsPattern());
    }

    juce::String error;
    // Options given after --pattern-png and --rate still parse into the same fields, and no input
    // path is set when none is given.
    const auto o
        = Cli::parseOptions (juce::StringArray { "--pattern-png", "p.png", "--rate", "44100", "--pattern" }, error);
    ASSERT_TRUE (o.has_value()) << error;
    EXPECT_TRUE (o->pattern);
    EXPECT_FALSE (o->patternJson);
    EXPECT_EQ (o->patternPngPath, "p.png");
    EXPECT_EQ (o->rate.value_or (0.0), 44100.0);
    EXPECT_TRUE (o->inputPath.isEmpty());

    const auto withInput = Cli::parseOptions (juce::StringArray { "--pattern-json", "in.wav" }, error);
    ASSERT_TRUE (withInput.has_value()) << error;
    EXPECT_EQ (withInput->inputPath, "in.wav");
    // With an input file no rate is stored; the binary test below shows the report then takes the
    // WAV's own rate.
    EXPECT_FALSE (withInput->rate.has_value());
}

// ---- the picture -------------------------------------------------------------------------

TEST (PatternPicture, BarsRoundTheLengthUpToWholeBars)
{
    const std::pair<int64_t, int> cases[] = {
        { 0, 1 }, { 48000, 1 }, { 96000, 1 }, { 96001, 2 }, { 222768, 3 }, { 300000, 4 },
    };
    for (const auto& [longest, bars] : cases)
    {
        Cli::PatternReport report; // 120 BPM, 48 kHz: a 4/4 bar is 96000 samples
        // A longest delay of 0 means no tap at all, which still draws one bar.
        if (longest > 0)
            report.taps.push_back ({ longest, 0.5f, 0.5f, 0 });
        EXPECT_EQ (Cli::patternBars (report), bars) << longest;
    }
}

TEST (PatternPicture, PanAndLevelFromTheGains)
{
    struct Case
    {
        float gainL, gainR, pan, level;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, -1.0f, 1.0f }, { 0.70710678f, 0.70710678f, 0.0f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f },
        { 0.0f, 0.0f, 0.0f, 0.0f },  { 0.9239f, 0.3827f, -0.5f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const DelayTap tap { 100, c.gainL, c.gainR, 0 };
        EXPECT_NEAR (Cli::tapPan (tap), c.pan, 1.0e-3f) << c.gainL << " " << c.gainR;
        EXPECT_NEAR (Cli::tapLevel (tap), c.level, 1.0e-3f) << c.gainL << " " << c.gainR;
    }

    EXPECT_EQ (Cli::panColour (0.0f), juce::Colours::white);
    const auto left = Cli::panColour (-1.0f), right = Cli::panColour (1.0f);
    EXPECT_GT (left.getBlue(), left.getRed()) << "blue at the left";
    EXPECT_GT (right.getRed(), right.getBlue()) << "orange at the right";
}

/** How many different colours a picture has, on a coarse grid. */
int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    // Sampling every third pixel both ways reads about one pixel in nine, enough to tell a drawn
    // picture from a flat fill.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

TEST (PatternPicture, WritesReadablePngsOfPresetsAndAnEmptyPattern)
{
    const auto dir = outputDir ("pattern");
    struct Picture
    {
        const char* preset; // null: a canvas with no lines
        const char* file;
    };
    const Picture pictures[] = {
        { "Quarter Echo", "quarter-echo.png" },
        { "Cathedral Bloom", "cathedral-bloom.png" },
        { "Staircase", "staircase.png" },
        { "Polyrhythm 3:2", "polyrhythm-3-2.png" },
        { nullptr, "empty.png" },
    };

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.file);
        // A canvas with no lines gets a fresh processor whose geometry is then emptied, as in
        // EmptyPatternSaysWhy.
        auto p = picture.preset != nullptr ? processorOn (picture.preset) : std::make_unique<AudioPluginProcessor>();
        if (picture.preset == nullptr)
            p->getPhysicsHost().publishGeometry (Geometry {});
        const auto report = Cli::makePatternReport (*p, 120.0, 48000.0);
        EXPECT_EQ (report.taps.empty(), picture.preset == nullptr);

        const auto file = dir.getChildFile (picture.file);
        // Deleting first makes the load below read this run's file, not one left by an earlier
        // run.
        file.deleteFile();
        juce::String error;
        ASSERT_TRUE (Cli::writePatternPng (file, report, error)) << error;

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), Cli::kPatternPictureWidth);
        EXPECT_EQ (image.getHeight(), Cli::kPatternPictureHeight);
        // The empty picture must pass this too, so even a pattern with no taps must draw more than
        // flat colour.
        EXPECT_GT (distinctColours (image), 8) << "not one flat colour";
        TestUtil::deliverPostedMessages();
    }

    // The picture of a pattern is the pattern: another preset draws differently.
    auto a = processorOn ("Quarter Echo");
    auto b = processorOn ("Staircase");
    const auto imageA = Cli::drawPatternPicture (Cli::makePatternReport (*a, 120.0, 48000.0));
    const auto imageB = Cli::drawPatternPicture (Cli::makePatternReport (*b, 120.0, 48000.0));
    int differing = 0;
    // Every second pixel both ways is compared; more than 500 differing samples shows the drawing
    // follows the pattern.
    for (int y = 0; y < imageA.getHeight(); y += 2)
        for (int x = 0; x < imageA.getWidth(); x += 2)
            differing += imageA.getPixelAt (x, y) != imageB.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 500);
    TestUtil::deliverPostedMessages();
}

TEST (PatternPicture, AFailedWriteLeavesNothingAndSaysWhy)
{
    const auto dir = outputDir ("pattern");
    Cli::PatternReport report;
    juce::String error;
    EXPECT_FALSE (Cli::writePatternPng (dir.getChildFile ("no/such/folder/p.png"), report, error));
    EXPECT_TRUE (error.contains ("does not exist")) << error;
    // The failed write leaves the missing folders uncreated.
    EXPECT_FALSE (dir.getChildFile ("no").exists());
}

// ---- the binary --------------------------------------------------------------------------

using TestUtil::runRenderer;

TEST (PatternBinary, PrintsThePatternOfAPresetAtATempo)
{
    const auto r = runRenderer ({ "--preset", "Dotted Slap", "--bpm", "100", "--pattern" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.startsWith ("Dotted Slap: ")) << r.output;
    EXPECT_TRUE (r.output.contains ("at 100 BPM, 48000 Hz")) << r.output;
    const auto rows = textRows (r.output);
    ASSERT_GE (rows.size(), 3u) << r.output;
    // Within two 0.5 ms simulation steps, as in FirstTapIsOneDivisionAfterTheInput.
    EXPECT_NEAR (rows.front().delayMs, 450.0, 1.0) << "a dotted eighth at 100 BPM";
    // One ms at 100 BPM is 1/600 beat, plus half the last printed digit.
    EXPECT_NEAR (rows.front().beats, 0.75, 1.0 / 600.0 + 0.0005);
}

TEST (PatternBinary, JsonAndPictureAtTheInputsRateWithoutRendering)
{
    const auto dir = outputDir ("pattern");
    const auto input = dir.getChildFile ("rate-44100.wav");
    juce::String error;
    // A tenth of a second of stereo noise at 44100 Hz; only its sample rate matters to the report.
    ASSERT_TRUE (Cli::writeWav24 (input, TestUtil::noiseBlock (2, 4410, 0.1f), 44100.0, error)) << error;
    const auto picture = dir.getChildFile ("binary-triplet-bounce.png");
    picture.deleteFile();

    // With --pattern-json the whole output must parse as JSON, and the report takes the input's
    // 44100 Hz, though no rate option is given.
    const auto r = runRenderer ({ "--preset", "Triplet Bounce", "--set", "engineMode=Delay", "--pattern-json",
                                  "--pattern-png", picture.getFullPathName(), input.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::var json;
    ASSERT_TRUE (juce::JSON::parse (r.output, json).wasOk()) << r.output;
    EXPECT_EQ (json["preset"].toString(), "Triplet Bounce");
    EXPECT_DOUBLE_EQ ((double) json["sampleRate"], 44100.0);
    ASSERT_GT (json["taps"].getArray()->size(), 0);
    // An eighth triplet at the 120 BPM the report uses when no --bpm is given is 1000 / 6 ≈ 166.67
    // ms.
    EXPECT_NEAR ((double) json["taps"][0]["delayMs"], 1000.0 / 6.0, 1.0);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture).isValid());

    const auto bad = runRenderer ({ "--pattern", "--rate", "1000" });
    // A rejected option makes the binary exit with 2 and print the parser's message.
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.output.contains ("--rate takes a sample rate")) << bad.output;
}

} // namespace
