#include "RenderOptions.h"

namespace Vellarin::Cli
{
bool parseSeed (const juce::String& text, juce::int64& out)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        return false;
    out = t.getLargeIntValue();
    return true;
}

bool parseNumber (const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite (out);
}

juce::String usageText()
{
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
  --bpm B            tempo the host reports, in BPM (default 120)
                       e.g. --bpm 96
  --bpm-ramp A:B     the tempo glides from A to B BPM across the whole render, as a host's
                     tempo automation would; tempo-locked gravity follows it (instead of --bpm)
                       e.g. --bpm-ramp 90:140
  --block N          host block size in samples, 1..65536 (default 512)
                       e.g. --block 64
  --tail SECONDS     silence rendered after the input, 0..600 (default 4)
                       e.g. --tail 8
  --preset P         apply a factory preset, by index or by name (any letter case)
                       e.g. --preset 7   or   --preset "wide dub"
  --design D         apply a canvas design (lines, droppers and the parameters it lists) to the
                     480 x 240 canvas, by index or by name (any letter case)
                       e.g. --design "Pipe Organ" --pattern
  --roll SEED        replace the canvas with a Roll pattern from a generator seeded with SEED
                     (a whole number; neighbouring seeds give unrelated patterns) and set tone
                     and age to its hint; prints the pattern's name
                       e.g. --roll 42 --pattern-png roll42.png
  --set ID=VALUE     set a parameter in its own units before rendering; repeatable.
                     Choices take their index or their label, switches 0/1/on/off.
                       e.g. --set engineMode=Trigger --set feedback=0.45 --set gravity=6240
  --state FILE       load a saved plug-in state (as a host restores a project) before
                     anything else is applied
                       e.g. --state song.vfxstate --set wetMix=0.6
  --save-state FILE  write the plug-in state after all other options are applied; with no
                     files to render, only the state is written
                       e.g. --set engineMode=Trigger --save-state trigger.vfxstate
  --user-preset FILE load a user preset file (parameters, freeze as stored, and canvas) as the
                     editor loads one
                       e.g. --user-preset "~/Library/Audio/Presets/Tarnwick/Vellarin/Dub.vellarinpreset"
  --save-user-preset NAME
                     save the sound after all other options are applied as the user preset
                     NAME in the user preset folder (~/Library/Audio/Presets/Tarnwick/Vellarin)
                     and print the file's path; with no files to render, only the preset is saved
                       e.g. --preset "Wide Dub" --set feedback=0.6 --save-user-preset "Wider Dub"
  --capture FILE     write every collision fired during the render to a CSV file, one row
                     each: time_s, sample, note, velocity, channel
                       e.g. --capture hits.csv
  --capture-midi FILE
                     write the same collisions as a standard MIDI file at the --bpm tempo,
                     one short note each
                       e.g. --capture-midi hits.mid
  --pattern          print the Delay pattern the settings make, once every other option is
                     applied, and exit without rendering: a summary, then one row per tap with
                     its delay in ms and in beats at the --bpm tempo, its left and right gains,
                     its semitone shift and the pitch voice 0..5 that plays it ("-": unshifted)
                       e.g. --preset "Dotted Slap" --bpm 100 --pattern
  --pattern-json     the same as one JSON object (cannot be combined with --pattern)
                       e.g. --preset 2 --pattern-json > triplets.json
  --pattern-png FILE draw the pattern as a 1200 x 400 PNG: time across in bars and beats, one
                     mark per tap, its height the level and its colour the pan (blue left,
                     white centre, orange right), shifts written beside the mark
                       e.g. --preset "Cathedral Bloom" --pattern-png bloom.png
  --rate HZ          sample rate of the pattern, 8000..384000 (default 48000); with IN.wav
                     given the pattern uses the file's rate instead
                       e.g. --rate 44100 --pattern
  --editor-png FILE  draw the whole editor window, as a host shows it, into a 1000 x 834 PNG once
                     every other option is applied and the balls have flown for --editor-seconds
                     of IN.wav (the built-in demo phrase when no IN.wav is given); no audio is
                     written
                       e.g. --preset "Octave Sparkle" --editor-png editor.png
  --editor-seconds S how long the simulation runs before --editor-png draws, 0..600 (default 2)
                       e.g. --roll 7 --editor-seconds 3 --editor-png roll7.png
  --list-params      list every parameter: index, ID, name, kind, range, default, host text
  --list-presets     list the factory presets: index, name, category, description
  --list-designs     list the canvas designs: index, name, lines, droppers, description
  --demo-input FILE  write the built-in demo phrase (plucked notes at 120 BPM, 48 kHz stereo)
                       e.g. --demo-input demo/phrase.wav
  --quiet            no progress bar or summary
  -h, --help         this text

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

std::optional<RenderOptions> parseOptions (const juce::StringArray& args, juce::String& error)
{
    RenderOptions o;
    juce::StringArray positional;
    bool bpmGiven = false;

    auto needValue = [&] (int& i, const juce::String& name, juce::String& value) -> bool
    {
        if (i + 1 >= args.size())
        {
            error = name + " needs a value (see --help)";
            return false;
        }
        value = args[++i];
        return true;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        juce::String v;
        double number = 0.0;

        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--list-params")
            o.listParams = true;
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--list-designs")
            o.listDesigns = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--bpm")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! parseNumber (v, number) || number < 1.0 || number > 999.0)
            {
                error = "--bpm takes a tempo from 1 to 999, not '" + v + "'";
                return std::nullopt;
            }
            if (o.bpmRampTo.has_value())
            {
                error = "use either --bpm or --bpm-ramp, not both";
                return std::nullopt;
            }
            o.bpm = number;
            bpmGiven = true;
        }
        else if (a == "--bpm-ramp")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            double from = 0.0, to = 0.0;
            if (! v.containsChar (':') || ! parseNumber (v.upToFirstOccurrenceOf (":", false, false), from)
                || ! parseNumber (v.fromFirstOccurrenceOf (":", false, false), to) || from < 1.0 || from > 999.0
                || to < 1.0 || to > 999.0)
            {
                error = "--bpm-ramp takes FROM:TO, two tempos from 1 to 999, for example 90:140 (not '" + v + "')";
                return std::nullopt;
            }
            if (bpmGiven)
            {
                error = "use either --bpm or --bpm-ramp, not both";
                return std::nullopt;
            }
            o.bpm = from;
            o.bpmRampTo = to;
        }
        else if (a == "--block")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! parseNumber (v, number) || number < 1.0 || number > 65536.0 || number != std::floor (number))
            {
                error = "--block takes a whole number of samples from 1 to 65536, not '" + v + "'";
                return std::nullopt;
            }
            o.blockSize = (int) number;
        }
        else if (a == "--tail")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! parseNumber (v, number) || number < 0.0 || number > 600.0)
            {
                error = "--tail takes seconds from 0 to 600, not '" + v + "'";
                return std::nullopt;
            }
            o.tailSeconds = number;
        }
        else if (a == "--set")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! v.containsChar ('=') || v.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--set takes ID=VALUE, for example --set feedback=0.4 (not '" + v + "')";
                return std::nullopt;
            }
            o.settings.emplace_back (v.upToFirstOccurrenceOf ("=", false, false).trim(),
                                     v.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (a == "--preset")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            o.preset = v.trim();
        }
        else if (a == "--design")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            o.design = v.trim();
            if (o.design.isEmpty())
            {
                error = "--design takes a design's index or name (see --list-designs)";
                return std::nullopt;
            }
        }
        else if (a == "--roll")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            juce::int64 seed = 0;
            if (! parseSeed (v, seed))
            {
                error = "--roll takes a whole-number seed, for example --roll 42 (not '" + v + "')";
                return std::nullopt;
            }
            o.rollSeed = seed;
        }
        else if (a == "--state" || a == "--save-state")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            (a == "--state" ? o.statePath : o.saveStatePath) = v;
        }
        else if (a == "--user-preset")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (v.isEmpty())
            {
                error = "--user-preset takes a preset file";
                return std::nullopt;
            }
            o.userPresetPath = v;
        }
        else if (a == "--save-user-preset")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (v.trim().isEmpty())
            {
                error = "--save-user-preset takes a preset name that is not only spaces";
                return std::nullopt;
            }
            o.saveUserPresetName = v; // kept as typed: the file keeps it, the file name is sanitised
        }
        else if (a == "--capture" || a == "--capture-midi")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (v.isEmpty())
            {
                error = a + " takes a file name";
                return std::nullopt;
            }
            (a == "--capture" ? o.capturePath : o.captureMidiPath) = v;
        }
        else if (a == "--pattern")
            o.pattern = true;
        else if (a == "--pattern-json")
            o.patternJson = true;
        else if (a == "--pattern-png")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (v.isEmpty() || v.startsWith ("-"))
            {
                error = "--pattern-png takes a file name, for example --pattern-png pattern.png (not '" + v + "')";
                return std::nullopt;
            }
            o.patternPngPath = v;
        }
        else if (a == "--editor-png")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (v.isEmpty() || v.startsWith ("-"))
            {
                error = "--editor-png takes a file name, for example --editor-png editor.png (not '" + v + "')";
                return std::nullopt;
            }
            o.editorPngPath = v;
        }
        else if (a == "--editor-seconds")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! parseNumber (v, number) || number < 0.0 || number > RenderOptions::kMaxEditorSeconds)
            {
                error = "--editor-seconds takes a time from 0 to 600 seconds, not '" + v + "'";
                return std::nullopt;
            }
            o.editorSeconds = number;
            o.editorSecondsGiven = true;
        }
        else if (a == "--rate")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            if (! parseNumber (v, number) || number < 8000.0 || number > 384000.0)
            {
                error = "--rate takes a sample rate from 8000 to 384000 Hz, not '" + v + "'";
                return std::nullopt;
            }
            o.rate = number;
        }
        else if (a == "--demo-input")
        {
            if (! needValue (i, a, v))
                return std::nullopt;
            o.demoInputPath = v;
        }
        else if (a.startsWith ("-") && a.length() > 1)
        {
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
        else
            positional.add (a);
    }

    if (o.pattern && o.patternJson)
    {
        error = "--pattern and --pattern-json both print the pattern; choose one";
        return std::nullopt;
    }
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

    if (o.wantsCapture() && positional.isEmpty())
    {
        error = juce::String (o.capturePath.isNotEmpty() ? "--capture" : "--capture-midi")
                + " records the collisions of a render and needs IN.wav and OUT.wav (see --help)";
        return std::nullopt;
    }

    const bool standalone = o.help || o.listParams || o.listPresets || o.listDesigns || o.demoInputPath.isNotEmpty()
                            || o.saveStatePath.isNotEmpty() || o.saveUserPresetName.isNotEmpty();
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
