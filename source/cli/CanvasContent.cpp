/*
 * Carries out the renderer's design and roll options. Both read the engine's current geometry
 * resized to 480 x 240, build new lines from it with the engine's ball radius, publish the result
 * to the engine and clear the processor's last preset name. A design applies its parameter
 * settings before it builds lines. A roll sets tone and age from its hint afterwards.
 * describeDesigns and findDesign read the same design list, so the indices in the table are the
 * ones findDesign accepts.
 */
#include "CanvasContent.h"

#include "NameLookup.h"

#include "content/Generator.h"
#include "content/Shapes.h"
#include "engine/core/ParamIds.h"
#include "processor/PresetApplication.h"

#include <algorithm>

namespace Vellarin::Cli
{
namespace
{
/** The engine's geometry moved onto the renderer's 480 x 240 canvas; only its droppers and
    group ids matter to what replaces its lines. */
Geometry renderCanvas (AudioPluginProcessor& processor)
{
    auto g = processor.getEngine().getGeometrySnapshot();
    g.canvasWidth = 480.0f;
    g.canvasHeight = 240.0f;
    return g;
}

/** The canvas no longer holds the last preset's geometry, so the pattern report stops naming it. */
void forgetPresetName (AudioPluginProcessor& processor)
{
    processor.setLastPresetName ({});
}
} // namespace

juce::String describeDesigns()
{
    juce::String out;
    out << "#   Name             Lines Droppers Description\n";
    const auto& designs = Shapes::canvasDesigns();
    // Each column is padded to its header's width; paddedRight never shortens text, so a name of
    // 17 or more characters pushes the later columns right.
    for (size_t i = 0; i < designs.size(); ++i)
        out << juce::String ((int) i).paddedRight (' ', 4) << designs[i].name.paddedRight (' ', 17)
            << juce::String ((int) designs[i].lines.size()).paddedRight (' ', 6)
            << juce::String ((int) designs[i].droppers.size()).paddedRight (' ', 9) << designs[i].description << "\n";
    return out;
}

int findDesign (const juce::String& text, juce::String& error)
{
    juce::StringArray names;
    for (const auto& design : Shapes::canvasDesigns())
        names.add (design.name);
    return findByIndexOrName (names, text, "canvas design", "designs", error);
}

void applyDesign (AudioPluginProcessor& processor, int index)
{
    const auto& designs = Shapes::canvasDesigns();
    // An index outside the list changes nothing, neither parameters nor geometry.
    if (index < 0 || index >= (int) designs.size())
        return;
    const auto& design = designs[(size_t) index];

    // Parameters first: the ball radius the lines are scaled with may be among them.
    applyDesignSettings (processor.getAPVTS(), design.settings);

    const auto current = renderCanvas (processor);
    // New lines get a group id above every existing one and at least 1: with ids 0 and 3 present
    // they get 4, and on an empty canvas they get 1.
    int32_t group = 1;
    for (int i = 0; i < current.numLines; ++i)
        group = std::max (group, current.groupIds[(size_t) i] + 1);

    auto& engine = processor.getEngine();
    engine.publishGeometry (Shapes::designGeometry (design, current, engine.getBallRadius(), group));
    forgetPresetName (processor);
}

juce::Random rollRandom (juce::int64 seed)
{
    // The splitmix64 finaliser.
    auto z = (juce::uint64) seed + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return juce::Random ((juce::int64) z);
}

RollResult applyRoll (AudioPluginProcessor& processor, juce::int64 seed)
{
    auto& engine = processor.getEngine();
    auto random = rollRandom (seed);
    const auto rolled = Generator::roll (renderCanvas (processor), random, -1, engine.getBallRadius());
    engine.publishGeometry (rolled.geometry);

    const auto& hint = rolled.characterHint;
    std::vector<Presets::ParamValue> targets;
    // A negative hint leaves that parameter alone, so targets may be empty.
    if (hint.tone >= 0.0f)
        targets.push_back ({ ParamIds::tone, hint.tone });
    if (hint.age >= 0.0f)
        targets.push_back ({ ParamIds::age, hint.age });
    applySettingsAsGestures (processor.getAPVTS(), targets);
    forgetPresetName (processor);

    // The report line needs only these three values from the roll.
    return { rolled.templateIndex, rolled.name, rolled.followupHint };
}

} // namespace Vellarin::Cli
