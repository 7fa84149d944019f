// The host project state: an XML document (root VellarinFXState) inside the framework's binary
// container, holding the parameters, the canvas geometry, the division anchor and the preset
// name. States from older versions are recognised by what they lack. Anything that cannot be
// read is ignored and changes nothing.
#include "AudioPluginProcessor.h"

#include <algorithm>

#include "../engine/ParamIds.h"
#include "GeometryXml.h"
#include "StateContainer.h"
#include "XmlNumbers.h"

namespace Vellarin
{
namespace
{
const juce::Identifier kRootType ("VellarinFXState");
const juce::Identifier kVersion ("version");
const juce::Identifier kDivAnchor ("divAnchor");
const juce::Identifier kLastPreset ("lastPreset");
const juce::Identifier kGeometry ("Geometry");
/** The stored parameter entries as a complete, clean tree: one PARAM per parameter, in the order
    a fresh instance saves them (sorted by ID), each with an explicit value. The first entry for
    an ID decides its value, as the framework would pick it; a missing entry, or one whose value
    is not a finite number, gives the default (the framework would pass a NaN on to the host and
    the engine). Duplicates, unknown IDs and stray children are dropped: kept, they would travel
    on in every later save, and a duplicate or an entry without a value does not read back the
    same. */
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
        const auto number = entry.hasType (param) ? finiteNumber (entry[value]) : std::nullopt;
        const double v = number ? *number : (double) p->convertFrom0to1 (p->getDefaultValue());
        params.appendChild (juce::ValueTree (param, { { id, p->getParameterID() }, { value, v } }), nullptr);
    }
    return params;
}
} // namespace

void AudioPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (kRootType);
    root.setProperty (kVersion, 2, nullptr);
    root.setProperty (kDivAnchor, engine.getDivAnchor(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);
    // One locked copy, so the saved lines and droppers belong together.
    root.appendChild (GeometryXml::write (engine.getGeometrySnapshot(), GeometryXml::LineOrder::projectState), nullptr);
    root.setProperty (kLastPreset, getLastPresetName(), nullptr);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readXmlContainer (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto root = juce::ValueTree::fromXml (*xml);
    if (! root.isValid() || ! root.hasType (kRootType))
        return;

    const auto params = root.getChildWithName (apvts.state.getType());
    if (params.isValid())
        apvts.replaceState (canonicalParams (params, *this));

    const auto geometry = root.getChildWithName (kGeometry);
    if (geometry.isValid())
        engine.publishGeometry (GeometryXml::read (geometry, GeometryXml::MissingDroppers::aimFromLaunchAngle));

    // A restored project never starts frozen; the host is told the new value.
    if (auto* freeze = apvts.getParameter (ParamIds::freeze))
        freeze->setValueNotifyingHost (0.0f);

    const double anchor = root.hasProperty (kDivAnchor) ? finiteNumber (root[kDivAnchor]).value_or (-1.0) : -1.0;
    engine.setDivAnchor (anchor >= 0.0 ? (int) juce::jmin (anchor, 15.0) : currentDivisionIndex (6));

    {
        const juce::ScopedLock sl (lastPresetLock);
        lastPresetName = root.getProperty (kLastPreset, juce::String()).toString();
    }

    stateRestored = true;
    postGeometryReloaded();
}

} // namespace Vellarin
