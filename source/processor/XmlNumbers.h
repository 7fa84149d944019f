// Reading numbers out of stored XML attributes, where anything may have been written.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vellarin
{

/** The value as a finite number, or nothing: empty text, text that is not a plain decimal
    number, NaN and infinities all count as missing. */
std::optional<double> finiteNumber (const juce::var& value);

/** finiteNumber, narrowed to a float; a value beyond the float range also counts as missing. */
std::optional<float> finiteFloat (const juce::var& value);

} // namespace Vellarin
