/*
 * Turns the command line into one RenderOptions record, and builds the --help text from the same
 * table. Each row of kOptions pairs its help lines with an apply function, which checks the value
 * and writes it into a Parsing record. parseOptions looks up each word in that table and hands the
 * option its value. After the loop it checks how the options combine and assigns the file
 * arguments. describeOptions walks the same table in order, so --help lists exactly the options
 * the parser accepts.
 */
#include "RenderOptions.h"

namespace Vellarin::Cli
{
// After trimming, accepts an optional leading minus followed by 1 to 18 digits. Eighteen digits
// stay below the largest 64-bit value (about 9.2e18), so the conversion cannot overflow. A plus
// sign, a lone "-", inner spaces or any other character return false and leave out untouched.
bool parseSeed (const juce::String& text, juce::int64& out)
{
    const auto t = text.trim();
    // The sign is removed only for the checks; the conversion below reads t with its sign, so
    // "-42" gives -42.
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        return false;
    out = t.getLargeIntValue();
    return true;
}

bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    // The character filter rejects words such as "fast" or "120bpm". Text made only of allowed
    // characters goes to getDoubleValue, and a result that is infinite or NaN is refused. out is
    // written before the finiteness test, even when false is returned.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite (out);
}

namespace
{
/** What the options have said so far. */
struct Parsing
{
    RenderOptions options;
    // Set only by --bpm. bpm has a default of 120, so its value cannot show whether --bpm was
    // typed, and --bpm-ramp needs to know that to refuse the pair.
    bool bpmGiven = false;
};

using Action = bool (*) (Parsing&, const juce::String& value, juce::String& error);

/** One command-line option: how --help shows it and what it does. */
struct Option
{
    const char* name;
    const char* shortName; // another spelling, or nullptr
    const char* argument;  // the value's name in --help; nullptr for a switch, which takes no value
    const char* help;      // lines for --help, already wrapped
    const char* example;   // what follows "e.g." in --help, or nullptr
    // For an option with an argument, value is the next command-line word, taken whatever it looks
    // like.
    Action apply;          // for a switch, value is empty
};

// Stores the message and returns false, so an apply function can report and fail in one return
// statement.
bool fail (juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

// Both bounds are inclusive: --bpm 1 and --bpm 999 are accepted. After a range failure out still
// holds the parsed number, but a failed option abandons the whole parse.
bool numberIn (const juce::String& text, double lowest, double highest, double& out)
{
    return parseNumber (text, out) && out >= lowest && out <= highest;
}

/** A switch: the option alone turns flag on. */
template <bool RenderOptions::*flag>
bool turnOn (Parsing& p, const juce::String&, juce::String&)
{
    // The pointer-to-member template argument lets one function serve every switch, as in
    // turnOn<&RenderOptions::quiet>; the value is ignored.
    p.options.*flag = true;
    return true;
}

/** The value kept as typed. */
template <juce::String RenderOptions::*field>
bool keep (Parsing& p, const juce::String& v, juce::String&)
{
    // Does no check. An empty value stays empty, so for example an empty --save-state does not
    // count as a standalone action in parseOptions.
    p.options.*field = v;
    return true;
}

/** A file to write, which must be named. */
bool fileName (const char* option, const juce::String& v, juce::String& field, juce::String& error)
{
    // Refuses only an empty value; unlike pictureName, it accepts a name starting with "-".
    if (v.isEmpty())
        return fail (error, juce::String (option) + " takes a file name");
    field = v;
    return true;
}

/** A picture to write: a name that cannot be mistaken for the next option. */
bool pictureName (const char* option, const char* sample, const juce::String& v, juce::String& field,
                  juce::String& error)
{
    // parseOptions hands over the next word whatever it is, so "--pattern-png --quiet" would
    // otherwise name a file --quiet. Refusing a leading "-" turns that slip into an error that
    // shows the option with a sample name.
    if (v.isEmpty() || v.startsWith ("-"))
        return fail (error, juce::String (option) + " takes a file name, for example " + option + " " + sample
                                + " (not '" + v + "')");
    field = v;
    return true;
}

/** Every option, in the order --help lists them. */
const Option kOptions[] = {
    { "--bpm", nullptr, "B", "tempo the host reports, in BPM (default 120)", "--bpm 96",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          double bpm = 0.0;
          if (! numberIn (v, 1.0, 999.0, bpm))
              return fail (error, "--bpm takes a tempo from 1 to 999, not '" + v + "'");
          // This checks bpmRampTo, and --bpm-ramp checks bpmGiven, so the pair is refused
          // whichever comes first on the line.
          if (p.options.bpmRampTo.has_value())
              return fail (error, "use either --bpm or --bpm-ramp, not both");
          p.options.bpm = bpm;
          p.bpmGiven = true;
          return true;
      } },
    { "--bpm-ramp", nullptr, "A:B",
      "the tempo glides from A to B BPM across the whole render, as a host's\n"
      "tempo automation would; tempo-locked gravity follows it (instead of --bpm)",
      "--bpm-ramp 90:140",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          double from = 0.0, to = 0.0;
          // FROM is the text before the first ':' and TO the text after it, so "90:140" gives 90
          // and 140. With "90:1:2" TO is "1:2", which the character filter refuses.
          if (! v.containsChar (':') || ! numberIn (v.upToFirstOccurrenceOf (":", false, false), 1.0, 999.0, from)
              || ! numberIn (v.fromFirstOccurrenceOf (":", false, false), 1.0, 999.0, to))
              return fail (error,
                           "--bpm-ramp takes FROM:TO, two tempos from 1 to 999, for example 90:140 (not '" + v + "')");
          if (p.bpmGiven)
              return fail (error, "use either --bpm or --bpm-ramp, not both");
          // bpm holds the starting tempo, as OfflinePlayHead in Renderer.cpp receives it.
          // bpmRampTo holding a value is what marks a ramp.
          p.options.bpm = from;
          p.options.bpmRampTo = to;
          return true;
      } },
    { "--block", nullptr, "N", "host block size in samples, 1..65536 (default 512)", "--block 64",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          double samples = 0.0;
          // numberIn accepts fractions and exponents, so the floor test keeps only whole values:
          // "64" and "64.0" give 64, "64.5" is refused, and "1e3" gives 1000.
          if (! numberIn (v, 1.0, 65536.0, samples) || samples != std::floor (samples))
              return fail (error, "--block takes a whole number of samples from 1 to 65536, not '" + v + "'");
          p.options.blockSize = (int) samples;
          return true;
      } },
    { "--tail", nullptr, "SECONDS", "silence rendered after the input, 0..600 (default 4)", "--tail 8",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          // Parses straight into tailSeconds; fractional seconds such as 0.25 are allowed.
          if (! numberIn (v, 0.0, 600.0, p.options.tailSeconds))
              return fail (error, "--tail takes seconds from 0 to 600, not '" + v + "'");
          return true;
      } },
    { "--preset", nullptr, "P", "apply a factory preset, by index or by name (any letter case)",
      "--preset 7   or   --preset \"wide dub\"",
      [] (Parsing& p, const juce::String& v, juce::String&)
      {
          // The value is only trimmed. Unlike --design, an all-space value is not refused here,
          // and empty text is stored.
          p.options.preset = v.trim();
          return true;
      } },
    { "--design", nullptr, "D",
      "apply a canvas design (lines, droppers and the parameters it lists) to the\n"
      "480 x 240 canvas, by index or by name (any letter case)",
      "--design \"Pipe Organ\" --pattern",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          p.options.design = v.trim();
          // The trim comes first, so a value of only spaces is refused as well as an empty one.
          if (p.options.design.isEmpty())
              return fail (error, "--design takes a design's index or name (see --list-designs)");
          return true;
      } },
    { "--roll", nullptr, "SEED",
      "replace the canvas with a Roll pattern from a generator seeded with SEED\n"
      "(a whole number; neighbouring seeds give unrelated patterns) and set tone\n"
      "and age to its hint; prints the pattern's name",
      "--roll 42 --pattern-png roll42.png",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          juce::int64 seed = 0;
          if (! parseSeed (v, seed))
              return fail (error, "--roll takes a whole-number seed, for example --roll 42 (not '" + v + "')");
          // Negative seeds are accepted. The optional marks the seed as given, so seed 0 counts
          // just like any other seed.
          p.options.rollSeed = seed;
          return true;
      } },
    { "--set", nullptr, "ID=VALUE",
      "set a parameter in its own units before rendering; repeatable.\n"
      "Choices take their index or their label, switches 0/1/on/off.",
      "--set engineMode=Trigger --set feedback=0.45 --set gravity=6240",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          // The ID is everything before the first '=' and the value everything after it, both
          // trimmed. "feedback = 0.45" gives feedback and 0.45, while "a=b=c" gives a and b=c.
          // Here the ID is only checked for being non-empty; applySetting in Renderer.cpp decides
          // whether it names a parameter.
          const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
          if (! v.containsChar ('=') || id.isEmpty())
              return fail (error, "--set takes ID=VALUE, for example --set feedback=0.4 (not '" + v + "')");
          // Appended, not merged: a repeated ID stays as a separate entry, and all entries keep
          // the order they were typed in.
          p.options.settings.emplace_back (id, v.fromFirstOccurrenceOf ("=", false, false).trim());
          return true;
      } },
    { "--state", nullptr, "FILE",
      "load a saved plug-in state (as a host restores a project) before\n"
      "anything else is applied",
      "--state song.vfxstate --set wetMix=0.6",
      keep<&RenderOptions::statePath> },
    { "--save-state", nullptr, "FILE",
      "write the plug-in state after all other options are applied; with no\n"
      "files to render, only the state is written",
      "--set engineMode=Trigger --save-state trigger.vfxstate",
      keep<&RenderOptions::saveStatePath> },
    { "--user-preset", nullptr, "FILE",
      "load a user preset file (parameters, freeze as stored, and canvas) as the\n"
      "editor loads one",
      "--user-preset \"~/Library/Audio/Presets/Tarnwick/Vellarin/Dub.vellarinpreset\"",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          if (v.isEmpty())
              return fail (error, "--user-preset takes a preset file");
          p.options.userPresetPath = v;
          return true;
      } },
    { "--save-user-preset", nullptr, "NAME",
      "save the sound after all other options are applied as the user preset\n"
      "NAME in the user preset folder (~/Library/Audio/Presets/Tarnwick/Vellarin)\n"
      "and print the file's path; with no files to render, only the preset is saved",
      "--preset \"Wide Dub\" --set feedback=0.6 --save-user-preset \"Wider Dub\"",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          // Only the blank test trims; the stored name keeps any surrounding spaces.
          if (v.trim().isEmpty())
              return fail (error, "--save-user-preset takes a preset name that is not only spaces");
          p.options.saveUserPresetName = v; // kept as typed: the file keeps it, the file name is sanitised
          return true;
      } },
    { "--capture", nullptr, "FILE",
      "write every collision fired during the render to a CSV file, one row\n"
      "each: time_s, sample, note, velocity, channel",
      "--capture hits.csv",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      { return fileName ("--capture", v, p.options.capturePath, error); } },
    { "--capture-midi", nullptr, "FILE",
      "write the same collisions as a standard MIDI file at the --bpm tempo,\n"
      "one short note each",
      "--capture-midi hits.mid",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      { return fileName ("--capture-midi", v, p.options.captureMidiPath, error); } },
    { "--pattern", nullptr, nullptr,
      "print the Delay pattern the settings make, once every other option is\n"
      "applied, and exit without rendering: a summary, then one row per tap with\n"
      "its delay in ms and in beats at the --bpm tempo, its left and right gains,\n"
      "its semitone shift and the pitch voice 0..5 that plays it (\"-\": unshifted)",
      "--preset \"Dotted Slap\" --bpm 100 --pattern",
      turnOn<&RenderOptions::pattern> },
    { "--pattern-json", nullptr, nullptr, "the same as one JSON object (cannot be combined with --pattern)",
      "--preset 2 --pattern-json > triplets.json",
      turnOn<&RenderOptions::patternJson> },
    { "--pattern-png", nullptr, "FILE",
      "draw the pattern as a 1200 x 400 PNG: time across in bars and beats, one\n"
      "mark per tap, its height the level and its colour the pan (blue left,\n"
      "white centre, orange right), shifts written beside the mark",
      "--preset \"Cathedral Bloom\" --pattern-png bloom.png",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      { return pictureName ("--pattern-png", "pattern.png", v, p.options.patternPngPath, error); } },
    { "--rate", nullptr, "HZ",
      "sample rate of the pattern, 8000..384000 (default 48000); with IN.wav\n"
      "given the pattern uses the file's rate instead",
      "--rate 44100 --pattern",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          double rate = 0.0;
          if (! numberIn (v, 8000.0, 384000.0, rate))
              return fail (error, "--rate takes a sample rate from 8000 to 384000 Hz, not '" + v + "'");
          // Stored as an optional, so parseOptions can tell that --rate was given. It then refuses
          // --rate without a pattern option, or together with IN.wav.
          p.options.rate = rate;
          return true;
      } },
    { "--editor-png", nullptr, "FILE",
      "draw the whole editor window, as a host shows it, into a 1000 x 834 PNG once\n"
      "every other option is applied and the balls have flown for --editor-seconds\n"
      "of IN.wav (the built-in demo phrase when no IN.wav is given); no audio is\n"
      "written",
      "--preset \"Octave Sparkle\" --editor-png editor.png",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      { return pictureName ("--editor-png", "editor.png", v, p.options.editorPngPath, error); } },
    { "--editor-seconds", nullptr, "S", "how long the simulation runs before --editor-png draws, 0..600 (default 2)",
      "--roll 7 --editor-seconds 3 --editor-png roll7.png",
      [] (Parsing& p, const juce::String& v, juce::String& error)
      {
          if (! numberIn (v, 0.0, RenderOptions::kMaxEditorSeconds, p.options.editorSeconds))
              return fail (error, "--editor-seconds takes a time from 0 to 600 seconds, not '" + v + "'");
          // Recorded apart from editorSeconds, which defaults to 2. parseOptions uses it to refuse
          // --editor-seconds without --editor-png.
          p.options.editorSecondsGiven = true;
          return true;
      } },
    { "--list-params", nullptr, nullptr, "list every parameter: index, ID, name, kind, range, default, host text",
      nullptr,
      turnOn<&RenderOptions::listParams> },
    { "--list-presets", nullptr, nullptr, "list the factory presets: index, name, category, description", nullptr,
      turnOn<&RenderOptions::listPresets> },
    { "--list-designs", nullptr, nullptr, "list the canvas designs: index, name, lines, droppers, description", nullptr,
      turnOn<&RenderOptions::listDesigns> },
    { "--demo-input", nullptr, "FILE", "write the built-in demo phrase (plucked notes at 120 BPM, 48 kHz stereo)",
      "--demo-input demo/phrase.wav",
      keep<&RenderOptions::demoInputPath> },
    { "--quiet", nullptr, nullptr, "no progress bar or summary", nullptr,
      turnOn<&RenderOptions::quiet> },
    { "--help", "-h", nullptr, "this text", nullptr,
      turnOn<&RenderOptions::help> },
};

// Linear search, exact and case-sensitive: "--BPM" or "--bp" finds nothing. In the table only
// --help has a short spelling, "-h".
const Option* findOption (const juce::String& typed)
{
    for (const auto& option : kOptions)
        if (typed == option.name || (option.shortName != nullptr && typed == option.shortName))
            return &option;
    return nullptr;
}

/** The option list of --help: the name and value in a column of their own (on a line of their
    own when too wide for it), the help beside or below, the example under that. */
juce::String describeOptions()
{
    // The label column is 19 characters wide after a two-space margin, so help starts 21
    // characters in, and the indent puts later lines under it. "--bpm B" (7 characters) gets 12
    // spaces before its help. "--save-user-preset NAME" (23 characters) does not fit, so its help
    // starts on the next line at the indent.
    constexpr int nameColumn = 19;
    const auto indent = juce::String::repeatedString (" ", 2 + nameColumn);

    juce::String out;
    for (const auto& option : kOptions)
    {
        juce::String label;
        if (option.shortName != nullptr)
            label << option.shortName << ", ";
        label << option.name;
        if (option.argument != nullptr)
            label << " " << option.argument;

        out << "  " << label;
        auto lines = juce::StringArray::fromLines (option.help);
        // The comparison is strict, so a label of exactly 19 characters also moves its help to the
        // next line. This keeps at least one space between label and help.
        if (label.length() < nameColumn)
            out << juce::String::repeatedString (" ", nameColumn - label.length()) << lines[0];
        else
            out << "\n" << indent << lines[0];
        out << "\n";

        // The first help line has already been written beside or under the label, so it is dropped
        // before the rest are indented.
        lines.remove (0);
        for (const auto& line : lines)
            out << indent << line << "\n";
        if (option.example != nullptr)
            out << indent << "  e.g. " << option.example << "\n";
    }
    return out;
}
} // namespace

juce::String usageText()
{
    // The option list in the middle comes from describeOptions and so follows kOptions. The text
    // around it, including the stated order in which options are applied, is written here by hand.
    return R"(Usage: vellarin-render [options] IN.wav OUT.wav
       vellarin-render --list-params
       vellarin-render --list-presets
       vellarin-render --list-designs
       vellarin-render --demo-input FILE.wav
       vellarin-render --pattern | --pattern-json | --pattern-png FILE [IN.wav]
       vellarin-render [options] --editor-png FILE [IN.wav]

Renders a mono or stereo WAV or AIFF file through the Vellarin FX processor, exactly as a host
would run it, then renders some silence so the echoes ring out. The output is a 24-bit WAV with
the input's sample rate and channel count. It is written to a temporary file and renamed only
when the render succeeds.

Options:
)" + describeOptions()
        + R"(
Options are applied in this order: --state, then --preset, then --user-preset, then --design,
then --roll, then each --set in turn, then --save-state, then --save-user-preset, then the
pattern options. A new processor starts on the first factory preset, "Quarter Echo".

Example:
  vellarin-render --demo-input phrase.wav
  vellarin-render --bpm 120 --set wetMix=0.5 phrase.wav out.wav
  vellarin-render --capture hits.csv --capture-midi hits.mid phrase.wav out.wav
  vellarin-render --preset "Quarter Echo" --bpm 90 --pattern --pattern-png quarter.png
  vellarin-render --design Heartbeat --roll 7 --pattern
)";
}

// Works in two stages. The loop applies each option as it meets it, so the first bad value stops
// the parse. The checks after the loop judge the combinations and the file arguments. Order on the
// line matters only where apply functions compare notes, as --bpm and --bpm-ramp do, and for --set
// entries, which keep their order.
std::optional<RenderOptions> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Parsing parsing;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (const auto* option = findOption (a))
        {
            juce::String value;
            if (option->argument != nullptr)
            {
                // Any option with an argument takes the following word, even one starting with
                // "-". So "--bpm --quiet" reports a bad tempo, and only running out of words gives
                // "needs a value".
                if (i + 1 >= args.size())
                {
                    error = a + " needs a value (see --help)";
                    return std::nullopt;
                }
                value = args[++i];
            }
            if (! option->apply (parsing, value, error))
                return std::nullopt;
        }
        else if (a.startsWith ("-") && a.length() > 1)
        {
            // A lone "-" does not reach this branch (length 1) and is kept as a file argument.
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
        else
            positional.add (a);
    }

    // What the options mean together.
    auto& o = parsing.options;
    // Checked after all words are read, so the order of --pattern and --pattern-json on the line
    // does not matter.
    if (o.pattern && o.patternJson)
    {
        error = "--pattern and --pattern-json both print the pattern; choose one";
        return std::nullopt;
    }
    // o.rate tests whether the optional holds a value, not whether the rate is non-zero.
    if (o.rate && ! o.wantsPattern())
    {
        error = "--rate sets the sample rate of --pattern, --pattern-json or --pattern-png; a render runs at its "
                "input's rate";
        return std::nullopt;
    }

    if (o.editorSecondsGiven && o.editorPngPath.isEmpty())
    {
        error = "--editor-seconds sets how long --editor-png lets the balls fly; give --editor-png FILE too";
        return std::nullopt;
    }
    // This branch returns early, so the pattern and capture rules below never apply to an editor
    // picture. It accepts zero or one file argument; with none, inputPath stays empty.
    if (o.editorPngPath.isNotEmpty())
    {
        // The picture replaces the render: an input file only provides what the balls react to.
        if (o.wantsPattern() || o.wantsCapture())
        {
            error = "--editor-png draws the editor instead of rendering; it cannot be combined with the pattern "
                    "or capture options";
            return std::nullopt;
        }
        if (positional.size() > 1)
        {
            error = "--editor-png takes IN.wav alone (the sound the balls react to; the demo phrase when none is "
                    "given), not an output file";
            return std::nullopt;
        }
        if (positional.size() == 1)
            o.inputPath = positional[0];
        return o;
    }

    // Takes zero or one file argument. One file fills inputPath for its rate, and --rate together
    // with that file is refused so the rate has a single source. With neither, rate and inputPath
    // both stay unset.
    if (o.wantsPattern())
    {
        // The pattern is shown instead of a render: an input file only lends its sample rate.
        if (o.wantsCapture())
        {
            error = "--capture and --capture-midi record a render, and the pattern options do not render";
            return std::nullopt;
        }
        if (positional.size() > 1)
        {
            error = "the pattern options show the pattern without rendering: give IN.wav alone (for its sample "
                    "rate) or no file";
            return std::nullopt;
        }
        if (positional.size() == 1 && o.rate)
        {
            error = "--rate and IN.wav both give the pattern's sample rate; use one";
            return std::nullopt;
        }
        if (positional.size() == 1)
            o.inputPath = positional[0];
        return o;
    }

    // Reached only without pattern or editor options. With no files at all, capture gets its own
    // message; with one file it falls through to the count message below. When both capture
    // options are given, the message names --capture.
    if (o.wantsCapture() && positional.isEmpty())
    {
        error = juce::String (o.capturePath.isNotEmpty() ? "--capture" : "--capture-midi")
                + " records the collisions of a render and needs IN.wav and OUT.wav (see --help)";
        return std::nullopt;
    }

    // These actions need no audio files, so they may run with no file arguments; with exactly two
    // files a render is set up as well. --state is not in the list, so --state without files is
    // refused.
    const bool standalone = o.help || o.listParams || o.listPresets || o.listDesigns || o.demoInputPath.isNotEmpty()
                            || o.saveStatePath.isNotEmpty() || o.saveUserPresetName.isNotEmpty();
    // Exactly two words are IN and OUT. One word, or three or more, is refused, and so are none
    // unless a standalone action was asked for.
    if (positional.size() == 2)
    {
        o.inputPath = positional[0];
        o.outputPath = positional[1];
    }
    else if (! (standalone && positional.isEmpty()))
    {
        error = positional.isEmpty() ? "missing IN.wav and OUT.wav (see --help)"
                                     : "expected IN.wav and OUT.wav, got " + juce::String (positional.size())
                                           + " file argument(s) (see --help)";
        return std::nullopt;
    }

    return o;
}

} // namespace Vellarin::Cli
