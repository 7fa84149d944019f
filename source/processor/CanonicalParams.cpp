#include "CanonicalParams.h"

#include "XmlNumbers.h"

#include <algorithm>

namespace Vellarin
{

juce::ValueTree canonicalParams (const juce::ValueTree& stored, juce::AudioProcessor& processor)
{
    static const juce::Identifier param ("PARAM"), id ("id"), value ("value");

    juce::Array<juce::RangedAudioParameter*> parameters;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameters.add (ranged);
    std::sort (parameters.begin(), parameters.end(),
               [] (auto* a, auto* b) { return a->getParameterID().compare (b->getParameterID()) < 0; });

    juce::ValueTree params (stored.getType());
    for (auto* p : parameters)
    {
        const auto entry = stored.getChildWithProperty (id, p->getParameterID());
        const auto number = entry.hasType (param) ? finiteFloat (entry[value]) : std::nullopt;
        const auto& range = p->getNormalisableRange();
        const double v = number ? (double) juce::jlimit (range.start, range.end, *number)
                                : (double) p->convertFrom0to1 (p->getDefaultValue());
        params.appendChild (juce::ValueTree (param, { { id, p->getParameterID() }, { value, v } }), nullptr);
    }
    return params;
}

} // namespace Vellarin
