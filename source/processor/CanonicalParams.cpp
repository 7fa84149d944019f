/*
 * Rebuilds a stored Params tree by walking the processor's own ranged parameters rather than the
 * stored children, so the result holds exactly one entry per current parameter, whatever the input
 * held. Each parameter's entry is found by ID, its number checked and clamped, and a fresh PARAM
 * child is appended.
 */
#include "CanonicalParams.h"

#include "XmlNumbers.h"

#include <algorithm>
#include <limits>

namespace Vellarin
{
namespace
{
/** Choices and switches are rounded to an integer on the way to the engine. */
bool isWholeNumbered (juce::RangedAudioParameter& p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr || dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr
           || dynamic_cast<juce::AudioParameterInt*> (&p) != nullptr;
}

bool fitsAnInt (float v)
{
    // The bounds are strict because the int maximum cast to float rounds up to 2^31, so allowing
    // equality would admit a value no int can hold; a NaN fails both tests.
    return v > (float) std::numeric_limits<int>::min() && v < (float) std::numeric_limits<int>::max();
}
} // namespace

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
        auto number = entry.hasType (param) ? finiteFloat (entry[value]) : std::nullopt;
        if (number && isWholeNumbered (*p) && ! fitsAnInt (*number))
            number.reset();
        const auto& range = p->getNormalisableRange();
        // A stored 25 on a 0..10 range becomes 10. With no usable number, the normalised default
        // is mapped back to a real value.
        const double v = number ? (double) juce::jlimit (range.start, range.end, *number)
                                : (double) p->convertFrom0to1 (p->getDefaultValue());
        params.appendChild (juce::ValueTree (param, { { id, p->getParameterID() }, { value, v } }), nullptr);
    }
    return params;
}

} // namespace Vellarin
