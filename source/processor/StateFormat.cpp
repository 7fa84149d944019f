// The host project state: an XML document (root VellarinFXState) inside the framework's binary
// container, holding the parameters, the canvas geometry, the division anchor and the preset
// name. States from older versions are recognised by what they lack. Anything that cannot be
// read is ignored and changes nothing.
#include "AudioPluginProcessor.h"

#include "../content/Presets.h"
#include "engine/core/ParamIds.h"
#include "CanonicalParams.h"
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
const juce::Identifier kProgram ("program");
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
    root.setProperty (kProgram, currentProgram.load(), nullptr);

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

    // A program the host asked for before this restore must not land on top of it.
    pendingProgram = -1;
    // The notes the old state started belong to it.
    engine.getMidiOut().requestAllOff();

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

    setLastPresetName (root.getProperty (kLastPreset, juce::String()).toString());

    // The program the project was saved with (older projects: the preset of the saved name), so
    // a host that sends that program again after the restore leaves the project as it was.
    const double program = root.hasProperty (kProgram) ? finiteNumber (root[kProgram]).value_or (-1.0) : -1.0;
    if (program >= 0.0 && program < (double) getNumPrograms() && program == std::floor (program))
        currentProgram = (int) program;
    else if (const int named = Presets::indexOf (getLastPresetName()); named >= 0)
        currentProgram = named;

    stateRestored = true;
    postGeometryReloaded();
}

} // namespace Vellarin
