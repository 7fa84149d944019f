// Applying a factory preset: every parameter back to its default, the preset's own settings on
// top, its geometry published, then the anchor, the name and the editor reload. Each parameter
// change is a begin/set/end gesture so a host in automation-write mode records ordinary edits.
#include "PresetApplication.h"

#include "AudioPluginProcessor.h"
#include "engine/core/ParameterTable.h"

namespace Vellarin
{
namespace
{
void setAsGesture (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}
} // namespace

void applyPresetSettings (juce::AudioProcessorValueTreeState& tree, const std::vector<Presets::ParamValue>& settings)
{
    // Every parameter is reset, so a preset never inherits a value from the previous state.
    for (const auto* row : resetOrder())
        if (auto* p = tree.getParameter (row->id))
            setAsGesture (*p, p->getDefaultValue());

    applySettingsAsGestures (tree, settings);
}

void applySettingsAsGestures (juce::AudioProcessorValueTreeState& tree, const std::vector<Presets::ParamValue>& settings)
{
    // convertTo0to1 clamps, so an out-of-range setting lands on the range's end.
    for (const auto& setting : settings)
        if (auto* p = tree.getParameter (setting.id))
            setAsGesture (*p, p->convertTo0to1 (setting.value));
}

void applyDesignSettings (juce::AudioProcessorValueTreeState& tree, const std::vector<Presets::ParamValue>& settings)
{
    namespace P = ParamIds;
    for (const auto* id : { P::panZones, P::panZoneL, P::panZoneR })
        if (auto* p = tree.getParameter (id))
            setAsGesture (*p, p->getDefaultValue());

    applySettingsAsGestures (tree, settings);
}

void AudioPluginProcessor::loadPreset (int index)
{
    engine.getMidiOut().requestAllOff(); // no note of the old canvas left sounding
    const auto& presets = Presets::all();
    const bool valid = index >= 0 && index < (int) presets.size();

    if (valid)
    {
        const auto& preset = presets[(size_t) index];

        applyPresetSettings (apvts, preset.settings);
        engine.publishGeometry (preset.geometry);
    }

    engine.setDivAnchor (currentDivisionIndex (6));

    if (valid)
    {
        setLastPresetName (presets[(size_t) index].name);
        // The host's preset menu shows what our own menu chose.
        if (currentProgram.exchange (index) != index)
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }

    postGeometryReloaded();
}

} // namespace Vellarin
