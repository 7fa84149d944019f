#include "ValueText.h"

#include "engine/core/ParamIds.h"
#include "../processor/ParameterLayout.h"

#include <cmath>

namespace Vellarin::ValueText
{

namespace
{
namespace P = ParamIds;

/** What a typed unit says about the number in front of it. */
enum class Typed
{
    none,
    percent,
    hertz,
    decibels,
    time, // in seconds after the multiplier
    semitones,
    suffix, // the box's own plain suffix
    unknown
};

struct TypedUnit
{
    Typed kind;
    double multiplier;
};

TypedUnit readUnit (juce::String unit, const juce::String& plainSuffix)
{
    unit = unit.removeCharacters (" ").toLowerCase();
    if (unit.isEmpty())
        return { Typed::none, 1.0 };
    if (plainSuffix.isNotEmpty() && unit == plainSuffix.removeCharacters (" ").toLowerCase())
        return { Typed::suffix, 1.0 };
    if (unit == "%")
        return { Typed::percent, 1.0 };
    if (unit == "hz")
        return { Typed::hertz, 1.0 };
    if (unit == "k" || unit == "khz")
        return { Typed::hertz, 1000.0 };
    if (unit == "db")
        return { Typed::decibels, 1.0 };
    if (unit == "ms")
        return { Typed::time, 0.001 };
    if (unit == "s" || unit == "sec" || unit == "secs")
        return { Typed::time, 1.0 };
    if (unit == "st" || unit == "semi" || unit == "semis" || unit == "semitone" || unit == "semitones")
        return { Typed::semitones, 1.0 };
    return { Typed::unknown, 1.0 };
}

/** Splits "  -2.5 kHz" into -2.5 and "kHz"; nothing when there is no number in front. A comma
    counts as the decimal point, as many keyboards type it. */
std::optional<std::pair<double, juce::String>> splitNumber (const juce::String& text)
{
    const auto t = text.trim().replace (juce::String::charToString ((juce::juce_wchar)0x2212), "-");
    int i = 0;
    const int n = t.length();
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    while (i < n && t[i] == ' ')
        ++i;

    juce::String digits;
    bool point = false, anyDigit = false;
    for (; i < n; ++i)
    {
        const auto c = t[i];
        if (c >= '0' && c <= '9')
        {
            digits += juce::String::charToString (c);
            anyDigit = true;
        }
        else if ((c == '.' || c == ',') && ! point)
        {
            digits += ".";
            point = true;
        }
        else
            break;
    }
    if (! anyDigit)
        return std::nullopt;

    const double value = digits.getDoubleValue();
    return std::make_pair (negative ? -value : value, t.substring (i));
}

/** The number in the box's own units, or nothing when the typed unit does not belong there. */
std::optional<double> inBoxUnits (double number, TypedUnit typed, Unit unit)
{
    const auto k = typed.kind;
    switch (unit)
    {
        case Unit::plain:
            if (k == Typed::none || k == Typed::suffix)
                return number;
            if (k == Typed::percent)
                return number / 100.0;
            return std::nullopt;
        case Unit::percent:
            if (k == Typed::none || k == Typed::percent)
                return number / 100.0;
            return std::nullopt;
        case Unit::hertz:
            if (k == Typed::none || k == Typed::hertz)
                return number * typed.multiplier;
            return std::nullopt;
        case Unit::decibels:
            if (k == Typed::none || k == Typed::decibels)
                return number;
            return std::nullopt;
        case Unit::seconds: // a bare number is in ms, as the box shows it
            if (k == Typed::none)
                return number / 1000.0;
            if (k == Typed::time)
                return number * typed.multiplier;
            return std::nullopt;
        case Unit::spacingOffset:
            if (k == Typed::none || k == Typed::percent)
                return number;
            return std::nullopt;
        case Unit::milliseconds:
        case Unit::bouncePeriod:
            if (k == Typed::none)
                return number;
            if (k == Typed::time)
                return number * typed.multiplier * 1000.0;
            return std::nullopt;
        case Unit::semitones:
            if (k == Typed::none || k == Typed::semitones)
                return number;
            return std::nullopt;
    }
    return std::nullopt;
}

/** Gravity for a bounce period in ms: the inverse of the period the host text shows. A period
    of zero or less is the strongest gravity. */
double gravityForPeriod (double ms, double maxGravity)
{
    if (! (ms > 0.0))
        return maxGravity;
    const double s = ms / 1000.0;
    return 1560.0 / (s * s);
}

juce::String withDecimals (double v, int decimals)
{
    return juce::String (v, juce::jmax (0, decimals));
}

/** Whole numbers where they are large enough to need no fraction. */
juce::String compact (double v)
{
    const auto a = std::abs (v);
    if (a < 10.0 && std::abs (v - std::round (v)) > 0.005)
        return withDecimals (v, a < 1.0 ? 2 : 1);
    return juce::String ((juce::int64)std::llround (v));
}

int decimalsFor (float interval)
{
    if (! (interval > 0.0f) || interval >= 1.0f)
        return interval >= 1.0f ? 0 : 2;
    return juce::jlimit (0, 3, (int)std::ceil (-std::log10 ((double)interval) - 1e-9));
}

struct Entry
{
    const char* id;
    Unit unit;
    const char* suffix;
};

// Units of the knobs' boxes. A knob whose tooltip explains its value as a 0..1 number (bounce,
// damping, duck) keeps the plain number, so box and tooltip speak the same language.
const Entry kEntries[] = {
    { P::gravity, Unit::bouncePeriod, "" },
    { P::bounce, Unit::plain, "" },
    { P::launchSpeed, Unit::plain, " px/s" },
    { P::noteLength, Unit::seconds, "" },
    { P::velocityDamping, Unit::plain, "" },
    { P::ballRadius, Unit::plain, " px" },
    { P::cooldown, Unit::seconds, "" },
    { P::lfoRate, Unit::hertz, "" },
    { P::lfoDepth, Unit::percent, "" },
    { P::threshold, Unit::plain, "" },
    { P::wetMix, Unit::percent, "" },
    { P::feedback, Unit::percent, "" },
    { P::inputGain, Unit::decibels, "" },
    { P::duckAmount, Unit::plain, "" },
    { P::duckRelease, Unit::milliseconds, "" },
    { P::tone, Unit::percent, "" },
    { P::age, Unit::percent, "" },
    { P::highCut, Unit::hertz, "" },
    { P::fbDamp, Unit::hertz, "" },
    { P::diffusion, Unit::percent, "" },
    { P::outputTrim, Unit::decibels, "" },
};
} // namespace

std::optional<double> parse (const juce::String& text, const Format& f)
{
    const auto split = splitNumber (text);
    if (! split)
        return std::nullopt;
    const auto typed = readUnit (split->second, f.unit == Unit::plain ? f.suffix : juce::String());
    if (typed.kind == Typed::unknown)
        return std::nullopt;
    auto value = inBoxUnits (split->first, typed, f.unit);
    if (! value || ! std::isfinite (*value))
        return std::nullopt;
    if (f.unit == Unit::bouncePeriod)
    {
        // Below 1 the period is unbounded and the host text reads "--": the slowest period is 1.
        return juce::jlimit (juce::jmax (f.min, 1.0), f.max, gravityForPeriod (*value, f.max));
    }
    if (f.unit == Unit::spacingOffset)
    {
        // -100% and below would be an instant echo: the strongest gravity.
        const double factor = 1.0 + *value / 100.0;
        if (! (factor > 0.0))
            return f.max;
        return juce::jlimit (juce::jmax (f.min, 1.0), f.max, f.centre / (factor * factor));
    }
    return juce::jlimit (f.min, f.max, *value);
}

juce::String format (double v, const Format& f)
{
    switch (f.unit)
    {
        case Unit::plain:
            return withDecimals (v, f.decimals) + f.suffix;
        case Unit::percent:
            return compact (v * 100.0) + "%";
        case Unit::hertz:
            if (v >= 1000.0)
                return withDecimals (v / 1000.0, v < 10000.0 ? 2 : 1) + " kHz";
            return withDecimals (v, v < 10.0 ? 2 : (v < 100.0 ? 1 : 0)) + " Hz";
        case Unit::decibels:
        {
            const auto rounded = std::round (v * 10.0) / 10.0;
            return (rounded > 0.0 ? "+" : "") + withDecimals (rounded == 0.0 ? 0.0 : rounded, 1) + " dB";
        }
        case Unit::seconds:
            return v < 1.0 ? compact (v * 1000.0) + " ms" : withDecimals (v, 2) + " s";
        case Unit::milliseconds:
            return v < 1000.0 ? compact (v) + " ms" : withDecimals (v / 1000.0, 2) + " s";
        case Unit::semitones:
        {
            const auto st = (int)std::lround (v);
            return (st > 0 ? "+" : "") + juce::String (st) + " st";
        }
        case Unit::bouncePeriod:
            return gravityToSpacingText ((float)v, 0);
        case Unit::spacingOffset:
        {
            if (! (v >= 1.0) || ! (f.centre > 0.0))
                return "--";
            const auto offset = (std::sqrt (f.centre / v) - 1.0) * 100.0;
            const auto a = std::abs (offset);
            // One decimal near the centre, where the detent sits; whole percent further out.
            const auto shown = a < 10.0 ? std::round (a * 10.0) / 10.0 : std::round (a);
            if (shown == 0.0)
                return "0%";
            return (offset > 0.0 ? "+" : "-") + withDecimals (shown, a < 10.0 ? 1 : 0) + "%";
        }
    }
    return juce::String (v);
}

Format forParameter (const juce::String& parameterID, const juce::NormalisableRange<float>& range)
{
    Format f;
    f.min = range.start;
    f.max = range.end;
    f.decimals = decimalsFor (range.interval);
    for (const auto& e : kEntries)
        if (parameterID == e.id)
        {
            f.unit = e.unit;
            f.suffix = e.suffix;
            break;
        }
    return f;
}

Format spacingOffset (const juce::NormalisableRange<float>& range, double centreGravity)
{
    Format f;
    f.unit = Unit::spacingOffset;
    f.min = range.start;
    f.max = range.end;
    f.centre = centreGravity;
    return f;
}

void attach (juce::Slider& slider, const Format& f)
{
    slider.textFromValueFunction = [f] (double v) { return format (v, f); };
    // Slider::getValueFromText is only ever asked about the slider's own box.
    slider.valueFromTextFunction
        = [f, &slider] (const juce::String& text) { return parse (text, f).value_or (slider.getValue()); };
    slider.updateText();
}

} // namespace Vellarin::ValueText
