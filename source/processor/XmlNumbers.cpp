#include "XmlNumbers.h"

#include <cmath>

namespace Vellarin
{

std::optional<double> finiteNumber (const juce::var& v)
{
    double d = 0.0;
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return std::nullopt;

        // The framework's number parser overflows an int on a long exponent; no double needs
        // more than three exponent digits anyway.
        if (const int e = text.indexOfAnyOf ("eE"); e >= 0)
        {
            const auto exponent = text.substring (e + 1).trimCharactersAtStart ("+-");
            if (exponent.length() > 4)
                return std::nullopt;
        }
        d = text.getDoubleValue();
    }
    else if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        d = (double) v;
    else
        return std::nullopt;

    return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
}

std::optional<float> finiteFloat (const juce::var& v)
{
    const auto d = finiteNumber (v);
    if (! d)
        return std::nullopt;
    const auto f = (float) *d;
    return std::isfinite (f) ? std::optional<float> (f) : std::nullopt;
}

} // namespace Vellarin
