// The text of the window's value boxes (the knobs' boxes, TIME, the line strip): a value shown
// with its unit, and what the user typed read back. Reading accepts the unit and the usual
// shorthands ("2k", "2 kHz", "-6 dB", "250 ms", "1.5 s", "40%") and clamps to the range, but never
// guesses: text that is not a number in a unit the box knows leaves the value as it was. The text
// a host reads is the parameter's own and is not touched here. Pure functions, any thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Vellarin::ValueText
{

enum class Unit
{
    plain, // the number itself, with `suffix` when it has one
    percent, // a 0..1 amount shown as 0..100 %
    hertz, // Hz below 1 kHz, kHz above
    decibels, // the value is in dB
    seconds, // the value is in seconds, shown in ms below one second
    milliseconds, // the value is in ms, shown in s from one second on
    semitones, // a signed whole number of semitones
    bouncePeriod, // gravity, shown as the period of one bounce (as the host sees it)
    spacingOffset // gravity, shown as how much longer or shorter it makes the echo spacing than
                  // `centre` does, in % ("+4.2%", "0%")
};

struct Format
{
    Unit unit = Unit::plain;
    double min = 0.0, max = 1.0;
    int decimals = 2; // plain numbers only
    juce::String suffix = {}; // plain numbers only, e.g. " px"
    double centre = 0.0; // spacing offsets only: the gravity that makes no offset
};

/** The synced TIME knob's format: the gravity as an offset of the echo spacing from the one the
    default gravity gives (spacing goes as one over the root of gravity). */
Format spacingOffset (const juce::NormalisableRange<float>& range, double centreGravity);

/** What the typed text sets the value to, clamped to the range; nothing when it does not parse. */
std::optional<double> parse (const juce::String& text, const Format&);

/** The value as its box shows it. */
juce::String format (double value, const Format&);

/** The box format of a parameter of the plug-in, by ID; a plain number over the parameter's
    range for an ID the table does not know. */
Format forParameter (const juce::String& parameterID, const juce::NormalisableRange<float>& range);

/** Makes the slider's box show and read values in this format. Text that does not parse keeps
    the slider's value. */
void attach (juce::Slider&, const Format&);

} // namespace Vellarin::ValueText
