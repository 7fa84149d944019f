// vellarin-render: renders a sound file through the Vellarin FX processor offline.
#include "CanvasContent.h"
#include "CaptureFiles.h"
#include "DemoPhrase.h"
#include "PatternPicture.h"
#include "PatternReport.h"
#include "RenderOptions.h"
#include "EditorPicture.h"
#include "Renderer.h"
#include "WavIO.h"

#include "library/UserPresets.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
using namespace Vellarin;

// Prints the message to stderr with the tool's prefix and returns the exit code. run passes 2 for
// bad arguments (parse errors, unknown preset or design, rejected --set) and keeps the default 1
// for files that cannot be read or written.
int fail (const juce::String& message, int code = 1)
{
    std::cerr << "vellarin-render: " << message << std::endl;
    return code;
}

/** A one-line progress bar on stderr, redrawn only when it changes. */
class ProgressBar
{
public:
    // Maps a fraction of 0..1 onto 40 cells. For example, 0.50 and 0.51 both give 20 cells, so the
    // second call prints nothing. The carriage return redraws the same line.
    void update (double fraction)
    {
        // Truncation means 0.99 still shows 39 cells, so the closing newline comes only once the
        // fraction reaches 1.0.
        const int filled = (int) (fraction * kWidth);
        if (filled == shown)
            return;
        shown = filled;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (kWidth - filled), ' ').c_str(), (int) (fraction * 100.0));
        if (filled == kWidth)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    }

private:
    static constexpr int kWidth = 40;
    // Starts at -1 so the first update always draws, even at a fraction of 0.
    int shown = -1;
};

/** The pattern options: the Delay pattern of the processor as it now stands, at the input
    file's rate when one is given; nothing is rendered. */
int showPattern (AudioPluginProcessor& processor, const Cli::RenderOptions& options, const juce::File& cwd)
{
    juce::String error;
    // Starts from the given or default rate; when an input path is set, the file's own rate
    // replaces it, and a file that cannot be read ends the run.
    double rate = options.rate.value_or (Cli::RenderOptions::kDefaultPatternRate);
    if (options.inputPath.isNotEmpty() && ! Cli::readSampleRate (cwd.getChildFile (options.inputPath), rate, error))
        return fail (error);

    // Reads the processor as run left it, after the state file, presets, design, roll and --set
    // values were applied.
    const auto report = Cli::makePatternReport (processor, options.bpm, rate);
    // Text and JSON may both be asked for; both go to stdout, text first.
    if (options.pattern)
        std::cout << Cli::patternText (report);
    if (options.patternJson)
        std::cout << Cli::patternJson (report);

    if (options.patternPngPath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options.patternPngPath);
        if (! Cli::writePatternPng (file, report, error))
            return fail (error);
        // Kept off stdout when it carries JSON, so the JSON stays parseable.
        if (! options.quiet && ! options.patternJson)
            std::cout << "wrote pattern picture to " << file.getFullPathName() << std::endl;
    }
    std::cout.flush();
    return 0;
}


/** --editor-png: the window over a short render of IN.wav, or of the demo phrase. */
int drawEditor (AudioPluginProcessor& processor, const Cli::RenderOptions& options, const juce::File& cwd)
{
    juce::String error;
    // Without an input path the editor is drawn over the built-in demo phrase at its own rate.
    Cli::LoadedAudio input;
    if (options.inputPath.isNotEmpty())
    {
        if (! Cli::readAudioFile (cwd.getChildFile (options.inputPath), input, error))
            return fail (error);
    }
    else
    {
        input.samples = Cli::makeDemoPhrase();
        input.sampleRate = Cli::kDemoSampleRate;
    }
    const auto file = cwd.getChildFile (options.editorPngPath);
    if (! Cli::writeEditorPicture (processor, input.samples, input.sampleRate, options, file, error))
        return fail (error);
    if (! options.quiet)
        std::cout << "drew the editor after " << juce::String (options.editorSeconds, 2) << " s to "
                  << file.getFullPathName() << std::endl;
    return 0;
}

// Applies the options to one processor in a fixed order: state file, factory preset, user preset,
// design, roll, then each --set. Each step works on what the earlier ones left, so --set values
// land on top of any preset or design. After that it saves, lists or shows the pattern. Only then
// does it draw the editor or render, and each of those ends the run early when that is all that
// was asked.
int run (const juce::StringArray& args)
{
    juce::String error;
    const auto options = Cli::parseOptions (args, error);
    if (! options)
        return fail (error, 2);

    if (options->help)
    {
        std::cout << Cli::usageText();
        return 0;
    }

    // Handled before any processor exists; with nothing else requested, for example only the demo
    // output path, the run ends here with 0.
    if (options->demoInputPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options->demoInputPath);
        if (! Cli::writeWav24 (file, Cli::makeDemoPhrase(), Cli::kDemoSampleRate, error))
            return fail (error);
        if (! options->quiet)
            std::cout << "wrote demo phrase to " << file.getFullPathName() << std::endl;
        if (options->inputPath.isEmpty() && ! options->listParams && ! options->listPresets && ! options->listDesigns
            && ! options->wantsPattern())
            return 0;
    }

    AudioPluginProcessor processor;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options->statePath.isNotEmpty() && ! Cli::loadStateFile (processor, cwd.getChildFile (options->statePath), error))
        return fail (error);

    if (options->preset.isNotEmpty())
    {
        // A negative index is findPreset's miss, and the error it filled already names every
        // preset.
        const int index = Cli::findPreset (options->preset, error);
        if (index < 0)
            return fail ("--preset: " + error, 2);
        processor.loadPreset (index);
    }

    if (options->userPresetPath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options->userPresetPath);
        // The user preset is named after the file name without its extension.
        if (! UserPresets::load (processor, { file.getFileNameWithoutExtension(), file }))
            return fail (file.getFullPathName() + " is not a readable Vellarin FX user preset; nothing was loaded");
    }

    if (options->design.isNotEmpty())
    {
        const int index = Cli::findDesign (options->design, error);
        if (index < 0)
            return fail ("--design: " + error, 2);
        Cli::applyDesign (processor, index);
    }

    if (options->rollSeed.has_value())
    {
        const auto rolled = Cli::applyRoll (processor, *options->rollSeed);
        if (! options->quiet)
        {
            // Kept off stdout when it carries JSON, so the JSON stays parseable.
            auto& stream = options->patternJson ? std::cerr : std::cout;
            stream << "Rolled: " << rolled.name
                   << (rolled.followupHint.isNotEmpty() ? "  -  " + rolled.followupHint : juce::String()) << std::endl;
        }
    }

    // Settings apply in the order given, and the first rejected one stops the run with exit 2,
    // naming that id and value.
    for (const auto& [id, value] : options->settings)
        if (! Cli::applySetting (processor, id, value, error))
            return fail ("--set " + id + "=" + value + ": " + error, 2);

    // Saved after every change above, so the state file holds the settings as well.
    if (options->saveStatePath.isNotEmpty() && ! Cli::saveStateFile (processor, cwd.getChildFile (options->saveStatePath), error))
        return fail (error);

    if (options->saveUserPresetName.isNotEmpty())
    {
        const auto& name = options->saveUserPresetName;
        const auto file = UserPresets::presetFile (name);
        if (! UserPresets::save (name, processor.getAPVTS(), processor.getEngine().getGeometrySnapshot()))
            return fail ("cannot save the user preset " + file.getFullPathName());
        // The path is the answer; kept off stdout when it carries JSON.
        (options->patternJson ? std::cerr : std::cout) << file.getFullPathName() << std::endl;
    }

    // Saving alone ends the run; a listing, a pattern or an input still carries on below.
    if ((options->saveStatePath.isNotEmpty() || options->saveUserPresetName.isNotEmpty())
        && options->inputPath.isEmpty() && ! options->listParams && ! options->listPresets && ! options->listDesigns
        && ! options->wantsPattern())
        return 0;

    if (options->listParams || options->listPresets || options->listDesigns)
    {
        if (options->listParams)
            std::cout << Cli::describeParameters (processor);
        if (options->listPresets)
            std::cout << Cli::describePresets();
        if (options->listDesigns)
            std::cout << Cli::describeDesigns();
        // Listings end the run unless an input or pattern is also wanted.
        if (options->inputPath.isEmpty() && ! options->wantsPattern())
            return 0;
    }

    // A pattern request returns before any rendering, even when an input path is given; the editor
    // picture likewise returns before the render below.
    if (options->wantsPattern())
        return showPattern (processor, *options, cwd);

    if (options->editorPngPath.isNotEmpty())
        return drawEditor (processor, *options, cwd);

    const auto inFile = cwd.getChildFile (options->inputPath);
    const auto outFile = cwd.getChildFile (options->outputPath);

    Cli::LoadedAudio input;
    if (! Cli::readAudioFile (inFile, input, error))
        return fail (error);

    // The bar is drawn only when stderr is a terminal, so redirected stderr gets no
    // carriage-return redraws.
    const bool showProgress = ! options->quiet && isatty (fileno (stderr));
    ProgressBar bar;
    const auto result = Cli::render (processor, input.samples, input.sampleRate, *options,
                                     [&] (double f) { if (showProgress) bar.update (f); });

    // The output keeps the input's sample rate.
    if (! Cli::writeWav24 (outFile, result.output, input.sampleRate, error))
        return fail (error);

    // Collected only to name the written capture files in the closing summary.
    juce::StringArray captureFiles;
    if (options->capturePath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options->capturePath);
        if (! Cli::writeCaptureCsv (file, result.captured, input.sampleRate, error))
            return fail (error);
        captureFiles.add (file.getFullPathName());
    }
    if (options->captureMidiPath.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options->captureMidiPath);
        if (! Cli::writeCaptureMidi (file, result.captured, input.sampleRate, options->bpm, error))
            return fail (error);
        captureFiles.add (file.getFullPathName());
    }

    if (! options->quiet)
    {
        // Speed is audio length over render time, with the render time kept above 1e-9 s so an
        // instant render cannot divide by zero; 10 s rendered in 0.5 s prints "20x real time".
        const double audioSeconds = result.output.getNumSamples() / input.sampleRate;
        std::cout << "rendered " << juce::String (audioSeconds, 2) << " s to " << outFile.getFullPathName()
                  << " (peak " << juce::String (juce::Decibels::gainToDecibels (result.peak), 1) << " dBFS, "
                  << juce::roundToInt (audioSeconds / juce::jmax (1.0e-9, result.renderSeconds))
                  << "x real time)" << std::endl;
        if (! captureFiles.isEmpty())
            std::cout << "captured " << (int) result.captured.size() << " collisions to "
                      << captureFiles.joinIntoString (" and ") << std::endl;
    }
    return 0;
}
} // namespace

// Arguments after the program name are decoded as UTF-8 and handed to run, whose result is the
// exit code.
int main (int argc, char* argv[])
{
    // The processor's parameter tree needs a message manager; no window is ever opened.
    const juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return run (args);
}
