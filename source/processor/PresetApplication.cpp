// Applying a factory preset: every parameter back to its default, the preset's own settings on
// top, its geometry published, then the anchor, the name and the editor reload. Each parameter
// change is a begin/set/end gesture so a host in automation-write mode records ordinary edits.
#include "PresetApplication.h"

#include "AudioPluginProcessor.h"
#include "../engine/ParamIds.h"
#include "ParameterLayout.h"

#include <array>

namespace Vellarin
{
namespace
{
/** Every parameter, in the order a preset load returns them to their defaults. */
const std::array<const char*, kNumParameters>& resetOrder()
{
    namespace P = ParamIds;
    static const std::array<const char*, kNumParameters> order {
        P::gravity, P::bounce, P::launchSpeed, P::launchAngle, P::noteLength, P::velocityDamping,
        P::ballRadius, P::cooldown, P::wrap, P::scaleType, P::scaleRoot, P::minVelocity, P::lfoEnabled,
        P::lfoRate, P::lfoDepth, P::lfoShape, P::lfoSync, P::lfoDivision, P::dropperMode, P::gravitySync,
        P::scaleEnabled, P::engineMode, P::gravityDivision, P::panZones, P::panZoneL, P::panZoneR,
        P::threshold, P::wetMix, P::feedback, P::inputGain, P::duckAmount, P::duckRelease, P::tone,
        P::age, P::highCut, P::fbDamp, P::diffusion, P::outputTrim, P::freeze
    };
    return order;
}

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
    for (const auto* id : resetOrder())
        if (auto* p = tree.getParameter (id))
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
        {
            const juce::ScopedLock sl (lastPresetLock);
            lastPresetName = presets[(size_t) index].name;
        }
        // The host's preset menu shows what our own menu chose.
        if (currentProgram.exchange (index) != index)
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }

    postGeometryReloaded();
}

} // namespace Vellarin
