#include "Tame.h"

#include "engine/core/ParamIds.h"

#include <cmath>
#include <optional>

namespace Vellarin::Tame
{
namespace
{
std::optional<float> valueOf (juce::AudioProcessorValueTreeState& state, const char* id)
{
    if (const auto* v = state.getRawParameterValue (id))
        return v->load();
    return std::nullopt;
}

/** A parameter snaps to its step, so one set to a range's end may sit a rounding error beyond
    it (bounce 0.3 on its 0.02 grid is 0.29999998): that still counts as the end. */
bool below (float v, float limit) { return v < limit - 1.0e-6f * juce::jmax (1.0f, std::abs (limit)); }
bool above (float v, float limit) { return v > limit + 1.0e-6f * juce::jmax (1.0f, std::abs (limit)); }

/** One range rule: both ends count as inside; a parameter the tree lacks is left alone. */
void check (juce::AudioProcessorValueTreeState& state, ChaosReport& report, const char* id, const char* label,
            float low, float high, float target)
{
    if (const auto v = valueOf (state, id); v && (below (*v, low) || above (*v, high)))
        report.params.push_back ({ id, *v, target, label });
}
} // namespace

ChaosReport computeChaosReport (juce::AudioProcessorValueTreeState& state, const Geometry* geometry)
{
    using namespace ParamIds;
    ChaosReport report;

    // Tempo-locked gravity needs bounces up to 1 to land on the beat, and sets gravity itself.
    const bool synced = valueOf (state, gravitySync).value_or (0.0f) >= 0.5f;
    if (synced)
        check (state, report, bounce, "Bounce", 0.0f, 1.0f, 1.0f);
    else
        check (state, report, bounce, "Bounce", 0.3f, 0.99f, 0.82f);
    if (! synced)
        check (state, report, gravity, "Gravity", 400.0f, 2800.0f, 1500.0f);

    check (state, report, velocityDamping, "Damping", 0.3f, 0.98f, 0.5f);
    check (state, report, cooldown, "Cooldown", 0.012f, 0.3f, 0.04f);
    check (state, report, noteLength, "Note Length", 0.02f, 1.5f, 0.18f);
    check (state, report, minVelocity, "Min Velocity", 1.0f, 100.0f, 5.0f);

    // Fast, deep aim sway only when it is switched on.
    const float depth = valueOf (state, lfoDepth).value_or (0.5f);
    if (valueOf (state, lfoEnabled).value_or (0.0f) > 0.5f && above (valueOf (state, lfoRate).value_or (0.0f), 0.6f)
        && above (depth, 0.7f))
        report.params.push_back ({ lfoDepth, depth, 0.4f, "Aim Sway Depth" });

    check (state, report, threshold, "Threshold", 0.005f, 0.35f, 0.08f);
    check (state, report, tone, "Tone", 0.0f, 0.85f, 0.4f);
    check (state, report, age, "Age", 0.0f, 0.7f, 0.25f);

    if (geometry != nullptr)
    {
        const int count = juce::jlimit (0, Geometry::kMaxLines, (int) geometry->numLines);
        for (int i = 0; i < count; ++i)
        {
            const float p = geometry->props[(size_t) i].pitchOffset;
            if (std::abs (p) > 12.0f)
                report.lineFixes.push_back ({ i, p, juce::jlimit (-12.0f, 12.0f, p) });
        }

        bool anyDropper = false;
        for (const auto& d : geometry->droppers)
            anyDropper = anyDropper || d.enabled;
        report.emptyReason = geometry->numLines < 1 ? 1 : (anyDropper ? 0 : 2);
    }
    return report;
}

juce::String message (const ChaosReport& report)
{
    if (report.emptyReason == 2)
        return "No droppers enabled -- click A in the Droppers row.";
    if (report.emptyReason == 1)
        return "Canvas is empty -- try Roll or load a preset.";

    juce::StringArray labels;
    for (const auto& s : report.params)
        labels.add (s.label);

    auto text = "Tamed: " + labels.joinIntoString (", ");
    if (! report.lineFixes.empty())
    {
        const auto n = (int) report.lineFixes.size();
        text << (labels.isEmpty() ? "" : ", ") << n << (n == 1 ? " line pitch" : " line pitches");
    }
    return text;
}

} // namespace Vellarin::Tame
