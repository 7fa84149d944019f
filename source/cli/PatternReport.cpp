/*
 * Builds a PatternReport from the processor's current parameters and geometry, and prints it as an
 * aligned text table or as JSON. makePatternReport binds EngineParams to the parameter tree, takes
 * a geometry snapshot and lets DelayPattern::generate fill the taps. It then maps each shifted tap
 * to a pitch voice through tapVoices. Both printers read the same fields and treat a voices list
 * shorter than the taps as no voice.
 */
#include "PatternReport.h"

#include "engine/core/EngineParams.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::Cli
{
namespace
{
/** Rounded for the JSON, so it reads 0.7071 rather than 0.70710676908493042. */
double rounded (double value, int decimals)
{
    // For example, 0.70710676 at 4 decimals scales to 7071.0676, rounds to 7071 and divides back
    // to 0.7071.
    const double scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}
} // namespace

juce::String compactNumber (double value, int decimals)
{
    // Trailing zeros and a bare point are trimmed only when a point is present: 120.00 gives "120"
    // and 44.10 gives "44.1".
    auto text = juce::String (value, decimals);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

double PatternReport::lengthMs() const noexcept
{
    // Starting at 0 makes an empty pattern 0 ms long; 48000 samples at 48000 Hz give 1000 ms.
    int64_t longest = 0;
    for (const auto& tap : taps)
        longest = std::max (longest, tap.delay);
    return 1000.0 * (double) longest / sampleRate;
}

juce::String PatternReport::emptyReason() const
{
    if (! taps.empty())
        return {};
    // An empty pattern is blamed on missing lines or droppers first, and otherwise on balls that
    // hit nothing.
    if (! hasLines || ! hasDropper)
        return "No taps: no enabled dropper or no lines";
    return "No taps: no ball hits a line";
}

juce::String PatternReport::displayName() const
{
    return presetName.isNotEmpty() ? presetName : juce::String ("(no preset)");
}

PatternReport makePatternReport (AudioPluginProcessor& processor, double bpm, double sampleRate)
{
    auto& tree = processor.getAPVTS();
    EngineParams params;
    // EngineParams reads the live parameter values from the tree, looked up by id.
    params.bind ([&tree] (const char* id) { return tree.getRawParameterValue (id); });

    const auto& host = processor.getPhysicsHost();
    const Geometry g = host.getGeometrySnapshot();

    PatternReport report;
    report.presetName = processor.getLastPresetName();
    report.bpm = bpm;
    report.sampleRate = sampleRate;
    // engineMode above 0.5 means Delay mode; anything else is reported as Trigger.
    report.delayMode = params.get (EngineParams::engineMode) > 0.5f;
    report.hasLines = g.numLines > 0;
    report.hasDropper = std::any_of (g.droppers.begin(), g.droppers.end(), [] (const Dropper& d) { return d.enabled; });

    // The history is as long as InputHistory::prepare makes it at this rate.
    const PatternContext context { sampleRate, (int) (10.0 * sampleRate), bpm, host.getDivAnchor() };
    report.taps.reserve (DelayPattern::kMaxTaps);
    DelayPattern::generate (g, params, context, report.taps);
    // The voices already holding shifts in the engine are passed along for the assignment.
    report.voices = tapVoices (report.taps, processor.getEngine().getPitchVoices().heldSemitones());
    return report;
}

std::vector<int> tapVoices (const std::vector<DelayTap>& taps, const std::array<int, PitchVoices::kNumVoices>& held)
{
    const auto assignment = PitchVoices::assign (taps, held);
    std::vector<int> voices;
    voices.reserve (taps.size());
    for (const auto& tap : taps)
        voices.push_back (tap.semitones != 0 ? assignment.voiceFor (tap.semitones) : -1);
    return voices;
}

juce::String semitoneText (int semitones)
{
    // Positive shifts get an explicit plus sign; 0 prints as "0".
    return semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones);
}

juce::String patternText (const PatternReport& report)
{
    juce::String out;
    out << report.displayName() << ": " << (int) report.taps.size() << " taps over "
        << juce::String (report.lengthMs(), 2) << " ms at " << compactNumber (report.bpm, 3) << " BPM, "
        << compactNumber (report.sampleRate, 2) << " Hz";
    if (! report.delayMode)
        out << " (engineMode is Trigger: the pattern plays only in Delay mode)";
    out << "\n";

    // Header widths match the padding below: 4, 9, 10, 9, 9, 11 and 7 characters.
    out << "#    delay_ms     beats    gainL    gainR  semitones  voice\n";
    for (size_t i = 0; i < report.taps.size(); ++i)
    {
        const auto& tap = report.taps[i];
        const int voice = i < report.voices.size() ? report.voices[i] : -1;
        out << juce::String ((int) i).paddedRight (' ', 4) << juce::String (report.delayMs (tap), 2).paddedLeft (' ', 9)
            << juce::String (report.beats (tap), 3).paddedLeft (' ', 10)
            << juce::String (tap.gainL, 4).paddedLeft (' ', 9) << juce::String (tap.gainR, 4).paddedLeft (' ', 9)
            << semitoneText (tap.semitones).paddedLeft (' ', 11)
            << (voice >= 0 ? juce::String (voice) : juce::String ("-")).paddedLeft (' ', 7) << "\n";
    }

    if (report.taps.empty())
        out << report.emptyReason() << "\n";
    return out;
}

juce::String patternJson (const PatternReport& report)
{
    juce::Array<juce::var> taps;
    for (size_t i = 0; i < report.taps.size(); ++i)
    {
        const auto& tap = report.taps[i];
        // Each tap object is wrapped in a var, which holds it by reference count.
        auto* t = new juce::DynamicObject();
        t->setProperty ("delayMs", rounded (report.delayMs (tap), 3));
        t->setProperty ("delaySamples", (juce::int64) tap.delay);
        t->setProperty ("beats", rounded (report.beats (tap), 6));
        t->setProperty ("gainL", rounded (tap.gainL, 6));
        t->setProperty ("gainR", rounded (tap.gainR, 6));
        t->setProperty ("semitones", (int) tap.semitones);
        t->setProperty ("voice", i < report.voices.size() ? report.voices[i] : -1);
        taps.add (juce::var (t));
    }

    auto* root = new juce::DynamicObject();
    // Wrapped in a var at once, so root is owned before any property is set.
    const juce::var json (root);
    root->setProperty ("preset", report.presetName);
    root->setProperty ("engineMode", report.delayMode ? "Delay" : "Trigger");
    root->setProperty ("bpm", report.bpm);
    root->setProperty ("sampleRate", report.sampleRate);
    root->setProperty ("lengthMs", rounded (report.lengthMs(), 3));
    root->setProperty ("taps", taps);
    // The trailing newline ends the output line, as the text table's lines do.
    return juce::JSON::toString (json) + "\n";
}

} // namespace Vellarin::Cli
