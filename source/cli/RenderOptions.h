// Command-line options of vellarin-render, parsed into one plain record. Each option is one row
// of the table in RenderOptions.cpp, which both the parser and the --help text are made from.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace Vellarin::Cli
{

struct RenderOptions
{
    juce::String inputPath, outputPath;
    double bpm = 120.0;
    std::optional<double> bpmRampTo; // --bpm-ramp FROM:TO: bpm holds FROM, the tempo glides to TO
    int blockSize = 512;
    double tailSeconds = 4.0;
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    bool listParams = false;
    bool listPresets = false;
    bool help = false;
    bool quiet = false;
    juce::String demoInputPath; // --demo-input FILE
    juce::String statePath;     // --state FILE: loaded first, as a host restores a project
    juce::String preset;        // --preset N|NAME: applied after the state, before any --set
    juce::String design;        // --design N|NAME: a canvas design, applied after the preset
    std::optional<juce::int64> rollSeed; // --roll SEED: a Roll pattern, applied after the design
    bool listDesigns = false;   // --list-designs
    juce::String saveStatePath; // --save-state FILE: written after every other option applied
    juce::String userPresetPath;     // --user-preset FILE: loaded after --preset, before any --set
    juce::String saveUserPresetName; // --save-user-preset NAME: saved in the preset folder after --save-state
    juce::String capturePath;     // --capture FILE: the render's collisions as CSV
    juce::String captureMidiPath; // --capture-midi FILE: the same collisions as a MIDI file
    bool pattern = false;         // --pattern: the Delay pattern as a table, instead of a render
    bool patternJson = false;     // --pattern-json: the same as JSON
    juce::String patternPngPath;  // --pattern-png FILE: the same as a picture
    std::optional<double> rate;   // --rate HZ: the pattern's sample rate when no input file is given
    juce::String editorPngPath;   // --editor-png FILE: the whole editor drawn after a short render
    double editorSeconds = 2.0;   // --editor-seconds S: how long the simulation runs before the picture
    bool editorSecondsGiven = false;

    static constexpr double kDefaultPatternRate = 48000.0;
    static constexpr double kMaxEditorSeconds = 600.0;

    bool wantsCapture() const { return capturePath.isNotEmpty() || captureMidiPath.isNotEmpty(); }
    bool wantsPattern() const { return pattern || patternJson || patternPngPath.isNotEmpty(); }
};

/** Parses argv (without the program name). On failure returns nothing and sets error. */
std::optional<RenderOptions> parseOptions (const juce::StringArray& args, juce::String& error);

/** A whole-text decimal number (no trailing words), finite. */
bool parseNumber (const juce::String& text, double& out);

/** A whole number, optionally negative, of at most 18 digits. */
bool parseSeed (const juce::String& text, juce::int64& out);

/** The --help text. */
juce::String usageText();

} // namespace Vellarin::Cli
