// The host project state: an XML document (root VellarinFXState) inside the framework's binary
// container. Anything that cannot be read is ignored and changes nothing.
#include "AudioPluginProcessor.h"

#include "../engine/ParamIds.h"

namespace Vellarin
{
namespace
{
const juce::Identifier kRootType ("VellarinFXState");
const juce::Identifier kVersion ("version");
const juce::Identifier kDivAnchor ("divAnchor");
const juce::Identifier kLastPreset ("lastPreset");
} // namespace

void AudioPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (kRootType);
    root.setProperty (kVersion, 2, nullptr);
    root.setProperty (kDivAnchor, engine.getDivAnchor(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);
    root.setProperty (kLastPreset, getLastPresetName(), nullptr);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto root = juce::ValueTree::fromXml (*xml);
    if (! root.isValid() || ! root.hasType (kRootType))
        return;

    const auto params = root.getChildWithName (apvts.state.getType());
    if (params.isValid())
        apvts.replaceState (params);

    // A restored project never starts frozen.
    if (auto* freeze = apvts.getParameter (ParamIds::freeze))
        freeze->setValueNotifyingHost (0.0f);

    const int anchor = root.getProperty (kDivAnchor, -1);
    engine.setDivAnchor (anchor >= 0 ? juce::jmin (anchor, 15) : currentDivisionIndex (6));

    {
        const juce::ScopedLock sl (lastPresetLock);
        lastPresetName = root.getProperty (kLastPreset, juce::String()).toString();
    }

    stateRestored = true;
    postGeometryReloaded();
}

} // namespace Vellarin
