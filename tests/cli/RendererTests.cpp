// vellarin-render: option parsing, parameter settings, the render loop, and the binary's
// behaviour on good and bad command lines.
#include "RenderBinary.h"
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "WavIO.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;

// Returns the folder named by VELLARIN_TEST_OUTPUT_DIR, passed through TestUtil::makeFolder. The
// binary tests put their inputs and outputs beneath it, and most of them work in a child folder of
// their own.
juce::File outputDir()
{
    return TestUtil::makeFolder (juce::File (VELLARIN_TEST_OUTPUT_DIR));
}

// One bad command line. The name becomes the test's suffix through the lambda at the end of the
// instantiation, and messagePart is a fragment the parser's error text must contain.
struct BadArgs
{
    const char* name;
    std::vector<const char*> args;
    const char* messagePart;
};

class RenderOptionErrors : public ::testing::TestWithParam<BadArgs> {};

// Each case must fail to parse, so no options are returned, and the error must contain the
// expected fragment. The whole error is streamed on failure, so a changed wording shows up in the
// test output.
TEST_P (RenderOptionErrors, NameTheProblem)
{
    juce::StringArray args;
    for (auto* a : GetParam().args)
        args.add (a);
    juce::String error;
    EXPECT_FALSE (Cli::parseOptions (args, error).has_value());
    EXPECT_TRUE (error.contains (GetParam().messagePart)) << error;
}

// The cases cover too few files, an unknown option, a non-numeric or missing --bpm value, a zero
// or fractional block size, a negative tail, and --set without '='. They also cover a ramp without
// ':', a ramp starting at 0, which counts as out of range, and --bpm with --bpm-ramp in either
// order.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderOptionErrors,
    ::testing::Values (BadArgs { "NoFiles", {}, "missing IN.wav" },
                       BadArgs { "OneFile", { "in.wav" }, "got 1 file" },
                       BadArgs { "UnknownOption", { "--frobnicate", "a.wav", "b.wav" }, "unknown option '--frobnicate'" },
                       BadArgs { "BpmNotANumber", { "--bpm", "fast", "a.wav", "b.wav" }, "--bpm takes" },
                       BadArgs { "BpmMissing", { "a.wav", "b.wav", "--bpm" }, "--bpm needs a value" },
                       BadArgs { "BlockZero", { "--block", "0", "a.wav", "b.wav" }, "--block takes" },
                       BadArgs { "BlockFraction", { "--block", "12.5", "a.wav", "b.wav" }, "--block takes" },
                       BadArgs { "TailNegative", { "--tail", "-1", "a.wav", "b.wav" }, "--tail takes" },
                       BadArgs { "SetWithoutEquals", { "--set", "feedback", "a.wav", "b.wav" }, "ID=VALUE" },
                       BadArgs { "RampWithoutColon", { "--bpm-ramp", "90", "a.wav", "b.wav" }, "--bpm-ramp takes FROM:TO" },
                       BadArgs { "RampOutOfRange", { "--bpm-ramp", "0:120", "a.wav", "b.wav" }, "--bpm-ramp takes FROM:TO" },
                       BadArgs { "RampAndBpm", { "--bpm", "100", "--bpm-ramp", "90:120", "a.wav", "b.wav" }, "not both" },
                       BadArgs { "BpmAfterRamp", { "--bpm-ramp", "90:120", "--bpm", "100", "a.wav", "b.wav" }, "not both" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RenderOptions, DefaultsAndRepeatedSettings)
{
    juce::String error;
    // Only --set and --block are given, so bpm and tail must come back at their defaults of 120
    // and 4 s.
    const auto o = Cli::parseOptions (juce::StringArray { "--set", "feedback=0.3", "--set", "engineMode = Trigger",
                                                          "--block", "64", "in.wav", "out.wav" },
                                      error);
    ASSERT_TRUE (o.has_value()) << error;
    EXPECT_DOUBLE_EQ (o->bpm, 120.0);
    EXPECT_DOUBLE_EQ (o->tailSeconds, 4.0);
    EXPECT_EQ (o->blockSize, 64);
    // Repeated --set options accumulate in command-line order, and spaces around '=' are trimmed:
    // "engineMode = Trigger" becomes the pair ("engineMode", "Trigger").
    ASSERT_EQ (o->settings.size(), 2u);
    EXPECT_EQ (o->settings[1].first, "engineMode");
    EXPECT_EQ (o->settings[1].second, "Trigger");
    EXPECT_EQ (o->inputPath, "in.wav");

    // --list-params and --demo-input are accepted without the IN.wav OUT.wav pair that a render
    // needs.
    EXPECT_TRUE (Cli::parseOptions (juce::StringArray { "--list-params" }, error).has_value());
    EXPECT_TRUE (Cli::parseOptions (juce::StringArray { "--demo-input", "x.wav" }, error).has_value());
}

// One applySetting case. Because expected is compared with the raw parameter value, choices are
// checked by index and booleans as 0 or 1.
struct SettingCase
{
    const char* id;
    const char* value;
    bool ok;
    float expected; // the raw value afterwards, when ok
};

class ApplySetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P (ApplySetting, ParsesInTheParametersOwnUnits)
{
    AudioPluginProcessor p;
    juce::String error;
    const auto& c = GetParam();
    // The error is streamed on failure. When the setting is refused, the only requirement is that
    // the error is not empty.
    EXPECT_EQ (Cli::applySetting (p, c.id, c.value, error), c.ok) << error;
    if (c.ok)
        EXPECT_NEAR (p.getAPVTS().getRawParameterValue (c.id)->load(), c.expected, 1e-4f);
    else
        EXPECT_FALSE (error.isEmpty());
    // Delivers messages still queued when the test body ends, before the processor goes out of
    // scope.
    TestUtil::deliverPostedMessages();
}

// Values are taken in the parameter's own units. Gravity 2500 stores 2500, not a normalised
// fraction, and 6240 is refused. Choices accept a name in any case ("delay" gives 1) or an index,
// but index 2 is refused. A boolean accepts "on", while "0.5" is refused for wrap.
INSTANTIATE_TEST_SUITE_P (
    Cases, ApplySetting,
    ::testing::Values (SettingCase { "gravity", "6240", false, 0 }, SettingCase { "gravity", "2500", true, 2500 },
                       SettingCase { "feedback", "0.45", true, 0.45f }, SettingCase { "feedback", "lots", false, 0 },
                       SettingCase { "engineMode", "Trigger", true, 0 }, SettingCase { "engineMode", "delay", true, 1 },
                       SettingCase { "engineMode", "0", true, 0 }, SettingCase { "engineMode", "2", false, 0 },
                       SettingCase { "gravityDivision", "1/8T", true, 13 }, SettingCase { "freeze", "on", true, 1 },
                       SettingCase { "wrap", "0", true, 0 }, SettingCase { "wrap", "0.5", false, 0 },
                       SettingCase { "inputGain", "-6.5", true, -6.5f }, SettingCase { "nonsense", "1", false, 0 }));

// An unknown id is quoted back in the error, followed by the valid ids in parameter order,
// comma-separated, from gravity through freeze.
TEST (ApplySetting, UnknownIdListsTheValidOnes)
{
    AudioPluginProcessor p;
    juce::String error;
    EXPECT_FALSE (Cli::applySetting (p, "gravitas", "1", error));
    EXPECT_TRUE (error.contains ("gravitas"));
    EXPECT_TRUE (error.contains ("gravity, bounce, launchSpeed"));
    EXPECT_TRUE (error.contains ("freeze"));
    TestUtil::deliverPostedMessages();
}

TEST (DescribeParameters, OneRowPerParameterWithHostText)
{
    AudioPluginProcessor p;
    // The table has one header line and then one row per parameter, so row i+1 describes parameter
    // i. Gravity, index 0, is row 1, and freeze, index 38, is row 39. The trimEnd stops a trailing
    // newline from adding an empty line.
    const auto text = Cli::describeParameters (p);
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 40); // header + 39
    EXPECT_TRUE (lines[1].startsWith ("0   gravity"));
    EXPECT_TRUE (lines[1].contains ("1020 ms"));
    EXPECT_TRUE (lines[22].contains ("gravityDivision"));
    // Choice parameters list their options as INDEX=TEXT, so gravityDivision's entry "13=1/8T"
    // matches the index 13 that applySetting stores for "1/8T".
    EXPECT_TRUE (lines[22].contains ("13=1/8T"));
    EXPECT_TRUE (lines[39].startsWith ("38  freeze"));

    // Every column starts where its heading does, whatever ran before it in the row; the choices,
    // the longest entries, come last, so nothing runs into the next column.
    for (const auto* heading : { "Kind", "Unit", "Default", "Host text", "Range / choices" })
    {
        const int column = lines[0].indexOf (heading);
        // The column must be greater than 0 so that column - 1, read below, is a valid index.
        ASSERT_GT (column, 0) << heading;
        for (int i = 1; i < lines.size(); ++i)
        {
            // A space just before the heading's column and a non-space at it show that every row's
            // value starts exactly there. This holds only if each earlier cell is padded past its
            // widest entry.
            EXPECT_EQ (lines[i][column - 1], ' ') << heading << " in: " << lines[i];
            EXPECT_NE (lines[i][column], ' ') << heading << " in: " << lines[i];
        }
    }

    // Units where a value has one, and none where its text already carries it.
    struct UnitCase
    {
        int row;
        const char* unit;
    };
    // Each unit is read as the first word starting at the Unit column. "-" marks a parameter with
    // no unit of its own, such as row 1, gravity, whose host text already says "ms".
    const int unitColumn = lines[0].indexOf ("Unit");
    for (const auto& c : { UnitCase { 1, "-" }, UnitCase { 5, "s" }, UnitCase { 14, "Hz" }, UnitCase { 27, "dB" },
                           UnitCase { 29, "ms" }, UnitCase { 32, "Hz" }, UnitCase { 3, "px/s" }, UnitCase { 25, "-" } })
        EXPECT_EQ (lines[c.row].substring (unitColumn).upToFirstOccurrenceOf (" ", false, false), juce::String (c.unit))
            << lines[c.row];
    TestUtil::deliverPostedMessages();
}

TEST (Render, OutputHasTheInputLayoutPlusTheTail)
{
    // Both mono and stereo inputs are rendered, and the output must keep the input's channel
    // count.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        AudioPluginProcessor p;
        Cli::RenderOptions options;
        options.blockSize = 100; // not a divisor of the length: the last block is short
        options.tailSeconds = 0.5;
        const auto input = TestUtil::noiseBlock (channels, 1234, 0.5f);

        double lastProgress = 0.0;
        // The progress callback keeps only the last fraction reported, which must be exactly 1.0
        // once the render is done.
        const auto result = Cli::render (p, input, 44100.0, options, [&] (double f) { lastProgress = f; });
        EXPECT_EQ (result.output.getNumChannels(), channels);
        // Length is the input plus the tail in samples: 1234 + 0.5 × 44100 = 1234 + 22050 = 23284.
        EXPECT_EQ (result.output.getNumSamples(), 1234 + 22050);
        EXPECT_DOUBLE_EQ (lastProgress, 1.0);
        EXPECT_TRUE (TestUtil::allFinite (result.output));
        EXPECT_GT (result.peak, 0.0f);
        // With options left at their defaults, the processor is told a tempo of 120 BPM.
        EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 120.0);
        TestUtil::deliverPostedMessages();
    }
}

TEST (Render, ReportsTheTempoToTheProcessor)
{
    AudioPluginProcessor p;
    Cli::RenderOptions options;
    options.bpm = 87.0;
    // With a tail of 0, the render covers only the 512 input samples, which is still enough for
    // the tempo to reach the processor.
    options.tailSeconds = 0.0;
    Cli::render (p, TestUtil::noiseBlock (2, 512, 0.1f), 48000.0, options);
    EXPECT_DOUBLE_EQ (p.getCurrentHostBpm(), 87.0);
    TestUtil::deliverPostedMessages();
}

TEST (Render, TempoRampGlidesAcrossTheRenderAndGravityFollows)
{
    // A tempo-locked preset: the engine's gravity scales with the square of the tempo, so the
    // gravity seen at the end tells the tempo the play head reported there.
    juce::String error;
    const auto options = Cli::parseOptions ({ "--bpm-ramp", "60:180", "--tail", "0", "in.wav", "out.wav" }, error);
    ASSERT_TRUE (options.has_value()) << error;
    // The ramp's starting tempo is also stored as bpm, 60 here.
    EXPECT_DOUBLE_EQ (options->bpm, 60.0);

    AudioPluginProcessor p;
    // One second of silence at 48 kHz, so the ramp climbs 120 BPM per second, about 1.28 BPM per
    // 512-sample block.
    Cli::render (p, TestUtil::noiseBlock (2, 48000, 0.0f), 48000.0, *options);
    // The tolerance is 180 × 512 / 48000 × 2 = 3.84 BPM, two 512-sample blocks' worth of climb.
    // The tempo last reported may come from a block that starts before the very end.
    EXPECT_NEAR (p.getCurrentHostBpm(), 180.0, 180.0 * 512.0 / 48000.0 * 2.0) << "the last block is near the end";
    // The expected gravity is 1500 × (bpm / 120)², so at 180 BPM it is 1500 × 2.25 = 3375.
    EXPECT_NEAR (p.getEngine().getEffectiveGravity(), 1500.0f * std::pow ((float) p.getCurrentHostBpm() / 120.0f, 2.0f), 1.0f);
    TestUtil::deliverPostedMessages();
}

TEST (DemoPhrase, PluckedNotesWithClearOnsets)
{
    const auto phrase = Cli::makeDemoPhrase();
    EXPECT_EQ (phrase.getNumChannels(), 2);
    // The phrase is stereo and lasts 4 s at kDemoSampleRate, with its peak magnitude at 0.7.
    EXPECT_EQ (phrase.getNumSamples(), (int) (4.0 * Cli::kDemoSampleRate));
    EXPECT_NEAR (phrase.getMagnitude (0, phrase.getNumSamples()), 0.7f, 1e-4f);

    // Silence before the first note of the second bar, then a sudden attack on its beat.
    const int bar2 = (int) (2.0 * Cli::kDemoSampleRate);
    // The 2400 samples just before the 2 s mark are compared with the 2400 samples just after it.
    // The attack must be more than four times louder in RMS.
    const float before = phrase.getRMSLevel (0, bar2 - 2400, 2400);
    const float after = phrase.getRMSLevel (0, bar2, 2400);
    EXPECT_GT (after, 4.0f * before);

    const auto again = Cli::makeDemoPhrase();
    // Two separate calls must give the same sample at the same position.
    EXPECT_EQ (again.getSample (1, 12345), phrase.getSample (1, 12345)); // deterministic
}

// ---- the binary itself -------------------------------------------------------------------

using TestUtil::runRenderer;

TEST (RenderBinary, RendersTheDemoPhrase)
{
    const auto dir = outputDir();
    const auto in = dir.getChildFile ("demo-in.wav");
    const auto out = dir.getChildFile ("demo-out.wav");
    // The old output is deleted first, so a file left by an earlier run cannot make the checks
    // below pass.
    out.deleteFile();

    // The first run writes the demo phrase to IN.wav and renders nothing. The second run renders
    // that file with a 1 s tail and wetMix at 0.5.
    auto r = runRenderer ({ "--demo-input", in.getFullPathName(), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    r = runRenderer ({ "--quiet", "--tail", "1", "--set", "wetMix=0.5", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    Cli::LoadedAudio rendered;
    juce::String error;
    ASSERT_TRUE (Cli::readAudioFile (out, rendered, error)) << error;
    EXPECT_EQ (rendered.samples.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (rendered.sampleRate, Cli::kDemoSampleRate);
    // A 4 s phrase plus a 1 s tail gives 5 s at the demo rate.
    EXPECT_EQ (rendered.samples.getNumSamples(), (int) (5.0 * Cli::kDemoSampleRate));
    EXPECT_GT (rendered.samples.getMagnitude (0, rendered.samples.getNumSamples()), 0.1f);

    juce::WavAudioFormat wav;
    // The file is opened with a JUCE reader to check the bit depth in its header. release() hands
    // the stream over to createReaderFor.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
}

TEST (RenderBinary, ErrorsExitNonZeroAndLeaveNoFileBehind)
{
    const auto dir = outputDir().getChildFile ("errors");
    // The folder is emptied and recreated, so the leftovers count at the end sees only this run's
    // files.
    dir.deleteRecursively();
    dir.createDirectory();

    // A four-channel file is refused.
    juce::AudioBuffer<float> quad (4, 100);
    quad.clear();
    juce::String error;
    const auto quadFile = dir.getChildFile ("quad.wav");
    ASSERT_TRUE (Cli::writeWav24 (quadFile, quad, 48000.0, error)) << error;
    const auto notAudio = dir.getChildFile ("notes.txt");
    notAudio.replaceWithText ("not audio");
    const auto out = dir.getChildFile ("out.wav");

    // Each case pairs a command line with the fragment its error line must contain. The --set case
    // also names the four-channel file, yet expects only the parameter error on a single line.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { dir.getChildFile ("missing.wav").getFullPathName(), out.getFullPathName() }, "not found" },
        { { notAudio.getFullPathName(), out.getFullPathName() }, "not a WAV or AIFF" },
        { { quadFile.getFullPathName(), out.getFullPathName() }, "4 channels" },
        { { "--set", "nope=1", quadFile.getFullPathName(), out.getFullPathName() }, "unknown parameter 'nope'" },
        { { "--bogus" }, "unknown option" },
    };
    for (const auto& [args, message] : cases)
    {
        const auto r = runRenderer (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (message)) << r.output;
        // After trimming, the output must hold no newline: each failure is reported on exactly one
        // line.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << "one line: " << r.output;
    }

    // An unwritable destination: the render fails and nothing is left in the target folder.
    const auto demo = dir.getChildFile ("in.wav");
    ASSERT_TRUE (Cli::writeWav24 (demo, TestUtil::noiseBlock (2, 4800, 0.2f), 48000.0, error));
    // The output path sits in folders that do not exist. The run must fail and say so.
    const auto r = runRenderer ({ "--quiet", demo.getFullPathName(), dir.getChildFile ("no/such/folder/out.wav").getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("does not exist")) << r.output;

    EXPECT_FALSE (out.exists());
    juce::Array<juce::File> leftovers;
    dir.findChildFiles (leftovers, juce::File::findFiles, false, "*");
    // Only quad.wav, notes.txt and in.wav may remain. Neither out.wav nor any other file is left
    // by the failed renders.
    EXPECT_EQ (leftovers.size(), 3) << "only the three inputs this test wrote";
}

TEST (RenderBinary, ListsParametersAndHelp)
{
    auto r = runRenderer ({ "--list-params" });
    ASSERT_EQ (r.exitCode, 0);
    // --list-params prints the same table as describeParameters, including gravity's "1020 ms" and
    // the engineMode choices as "0=Trigger, 1=Delay".
    EXPECT_TRUE (r.output.contains ("1020 ms"));
    EXPECT_TRUE (r.output.contains ("0=Trigger, 1=Delay"));

    r = runRenderer ({ "--help" });
    ASSERT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("Usage: vellarin-render"));
}

} // namespace

namespace
{
TEST (RenderBinary, StateFilesRoundTripAndApplyBeforeSettings)
{
    const auto dir = outputDir().getChildFile ("state");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto first = dir.getChildFile ("first.vfxstate");
    const auto second = dir.getChildFile ("second.vfxstate");

    // No IN/OUT pair is needed when only --save-state is requested.
    auto r = runRenderer ({ "--set", "feedback=0.5", "--set", "engineMode=Trigger", "--save-state", first.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Loaded, then overridden by a setting, then saved again.
    r = runRenderer ({ "--state", first.getFullPathName(), "--set", "feedback=0.25", "--save-state", second.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    AudioPluginProcessor p;
    juce::String error;
    ASSERT_TRUE (Cli::loadStateFile (p, second, error)) << error;
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("feedback")->load(), 0.25f, 1e-6f);
    EXPECT_EQ (p.getAPVTS().getRawParameterValue ("engineMode")->load(), 0.0f);

    // A file that is not a state is an error and changes nothing.
    const auto junk = dir.getChildFile ("junk.vfxstate");
    junk.replaceWithText ("VC2! but not really");
    // wetMix is set to 0.9 before the bad load, so the check below proves that a refused file
    // leaves every parameter as it was.
    p.getAPVTS().getParameter ("wetMix")->setValueNotifyingHost (0.9f);
    EXPECT_FALSE (Cli::loadStateFile (p, junk, error));
    EXPECT_TRUE (error.contains ("not a Vellarin FX state"));
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("wetMix")->load(), 0.9f, 1e-6f);

    // The binary refuses the same file with the same message and a non-zero exit.
    r = runRenderer ({ "--state", junk.getFullPathName(), "--save-state", second.getFullPathName() });
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("not a Vellarin FX state")) << r.output;
    TestUtil::deliverPostedMessages();
}
} // namespace

namespace
{
TEST (FindPreset, ByIndexOrNameInAnyCase)
{
    // Presets are found by index 0 to 30 or by full name in any case, with surrounding spaces
    // ignored. Out-of-range indices, a partial name, an empty string and an index padded with
    // zeros all give -1.
    const std::pair<const char*, int> cases[] = {
        { "0", 0 },       { "7", 7 },           { "30", 30 },          { "SLAPBACK", 7 },
        { " wide dub ", 5 }, { "16th sparkle", 4 }, { "call & response", 21 }, { "31", -1 },
        { "-1", -1 },     { "Slap", -1 },       { "", -1 },            { "0000000000007", -1 },
    };
    for (const auto& [text, index] : cases)
    {
        juce::String error;
        EXPECT_EQ (Cli::findPreset (text, error), index) << "'" << text << "'";
        // The error is empty exactly when a preset is found.
        EXPECT_EQ (error.isEmpty(), index >= 0) << text;
        if (index < 0)
        {
            // On failure, the error lists every preset with its index, from 0 "Quarter Echo" to 30
            // "Skid".
            EXPECT_TRUE (error.contains ("0 \"Quarter Echo\"") && error.contains ("30 \"Skid\"")) << error;
        }
    }
}

TEST (RenderBinary, PresetsAreListedAndApplyBetweenStateAndSettings)
{
    auto r = runRenderer ({ "--list-presets" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray rows;
    rows.addLines (r.output.trim());
    // The listing has one heading row and 31 preset rows, so row 22 is preset 21.
    EXPECT_EQ (rows.size(), 32) << "a heading and 31 presets";
    EXPECT_TRUE (rows[22].startsWith ("21  Call & Response   Special   A stereo dialogue")) << rows[22];

    r = runRenderer ({ "--preset", "Nope", "--save-state", "unused.vfxstate" });
    // An unknown preset exits with code 2, and its message lists the preset names.
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_TRUE (r.output.contains ("no factory preset 'Nope'") && r.output.contains ("\"Tumbling Bells\"")) << r.output;

    const auto dir = outputDir().getChildFile ("presets");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto start = dir.getChildFile ("start.vfxstate");
    const auto result = dir.getChildFile ("result.vfxstate");
    // The starting state has non-zero feedback and age, so the preset's effect on them can be
    // seen.
    r = runRenderer ({ "--set", "feedback=0.5", "--set", "age=0.7", "--save-state", start.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The state is loaded, the preset replaces it, and the setting comes last.
    r = runRenderer ({ "--set", "wetMix=0.66", "--preset", "slapback", "--state", start.getFullPathName(),
                       "--save-state", result.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    AudioPluginProcessor p;
    juce::String error;
    ASSERT_TRUE (Cli::loadStateFile (p, result, error)) << error;
    EXPECT_EQ (p.getLastPresetName(), "Slapback");
    EXPECT_EQ (p.getAPVTS().getRawParameterValue ("feedback")->load(), 0.0f);
    EXPECT_EQ (p.getAPVTS().getRawParameterValue ("age")->load(), 0.0f);
    EXPECT_NEAR (p.getAPVTS().getRawParameterValue ("wetMix")->load(), 0.66f, 1e-6f);
    TestUtil::deliverPostedMessages();
}
} // namespace

namespace
{
TEST (RenderBinary, DrawsTheWholeEditorWithBallsInFlight)
{
    const auto dir = outputDir().getChildFile ("editor");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto home = dir.getChildFile ("home");
    home.createDirectory();
    const auto png = dir.getChildFile ("octave-sparkle-editor.png");

    // A home folder of the test's own is passed to runRenderer. This lets the test check below
    // that no welcome flag is written anywhere beneath it.
    const auto r = runRenderer ({ "--preset", "Octave Sparkle", "--editor-seconds", "1.5", "--editor-png", png.getFullPathName() },
                                home);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("drew the editor after 1.50 s")) << r.output;
    juce::Array<juce::File> flags;
    home.findChildFiles (flags, juce::File::findFiles, true, "welcome_shown.flag");
    EXPECT_TRUE (flags.isEmpty()) << "a picture does not count as the user having seen the welcome";
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // The picture is the whole editor, 1000 × 834 pixels.
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 834);

    // Balls are in flight: bright, saturated pixels inside the canvas (8, 126, 984, 440), below
    // the droppers and their aim beads, that neither the gold grid nor the white lines draw.
    int coloured = 0;
    // Every second pixel is sampled across y 175 to 559 and x 10 to 989, which is 193 × 490
    // samples. At least 21 must be saturated and bright with a hue above 0.2, which leaves out the
    // reds, oranges and yellows among which gold falls.
    for (int y = 175; y < 560; y += 2)
        for (int x = 10; x < 990; x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            coloured += (c.getSaturation() > 0.5f && c.getBrightness() > 0.5f && c.getHue() > 0.2f) ? 1 : 0;
        }
    EXPECT_GT (coloured, 20);

    // Each misuse of the editor options exits with code 2. The cases are a duration without a PNG
    // path, the PNG with --pattern, a negative duration, and the PNG with two WAV paths.
    const std::pair<juce::StringArray, const char*> errors[] = {
        { { "--editor-seconds", "1" }, "give --editor-png FILE too" },
        { { "--editor-png", png.getFullPathName(), "--pattern" }, "cannot be combined" },
        { { "--editor-png", png.getFullPathName(), "--editor-seconds", "-1" }, "from 0 to 600 seconds" },
        { { "--editor-png", png.getFullPathName(), "a.wav", "b.wav" }, "takes IN.wav alone" },
    };
    for (const auto& [args, message] : errors)
    {
        const auto e = runRenderer (args, home);
        EXPECT_EQ (e.exitCode, 2) << args.joinIntoString (" ") << ": " << e.output;
        EXPECT_TRUE (e.output.contains (message)) << e.output;
    }
}
} // namespace
