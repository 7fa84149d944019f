/*
 * Builds the host parameter list from the engine's table, one JUCE parameter per row according to
 * its kind. Gravity also gets a text form, shown as a bounce period in milliseconds, together with
 * its inverse.
 */
#include "ParameterLayout.h"

#include "AudioPluginProcessor.h"

#include <cmath>

namespace Vellarin
{
juce::String gravityToSpacingText (float value, int)
{
    // Written negated so that a NaN also shows "--".
    if (! (value >= 1.0f))
        return "--";
    // For 1500: 390/1500 is 0.26, its root is 0.5099, and doubled that is 1.0198 s, shown as 1020
    // ms.
    const double ms = 2.0 * std::sqrt (390.0 / (double) value) * 1000.0;
    return juce::String ((juce::int64) std::nearbyint (ms)) + " ms"; // ties to even
}

float spacingTextToGravity (const juce::String& text)
{
    const double number = text.getDoubleValue();
    // Text without a leading number reads as 0 and, like anything under 1 ms, gives 1500.
    if (! (number >= 1.0))
        return 1500.0f;
    const double s = number / 1000.0;
    // This inverts the display, since 1560 is 4 x 390. A typed 1020 ms gives 1560/1.0404, about
    // 1499.4, so a round trip may not be exact.
    return (float) juce::jlimit (1.0, 4000.0, 1560.0 / (s * s));
}

juce::AudioProcessorValueTreeState::ParameterLayout AudioPluginProcessor::makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameterTable())
    {
        const juce::ParameterID pid { p.id, 1 };
        switch (p.kind)
        {
            case ParamKind::floating:
            {
                juce::NormalisableRange<float> range (p.min, p.max, p.interval, p.skew);
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (p.unit);
                if (juce::StringRef (p.id) == juce::StringRef (ParamIds::gravity))
                    attributes = attributes.withStringFromValueFunction (gravityToSpacingText)
                                     .withValueFromStringFunction (spacingTextToGravity);
                layout.add (std::make_unique<juce::AudioParameterFloat> (pid, p.name, range, p.defaultValue, attributes));
                break;
            }
            case ParamKind::boolean:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, p.name, p.defaultValue > 0.5f));
                break;
            case ParamKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, p.name, choiceLabels (p), (int) p.defaultValue));
                break;
        }
    }
    return layout;
}

} // namespace Vellarin
