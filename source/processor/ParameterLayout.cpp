#include "ParameterLayout.h"

#include "AudioPluginProcessor.h"
#include "../engine/BpmSync.h"

#include <cmath>

namespace Vellarin
{
namespace
{
const char* const kScaleTypes[] = { "Chromatic", "Major", "Minor", "Harm. Minor", "Dorian",
                                    "Mixolydian", "Pent. Major", "Pent. Minor", "Blues" };
const char* const kScaleRoots[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const kLfoShapes[] = { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random S&H" };
const char* const kLfoDivisions[] = { "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/2", "1 bar", "2 bars", "4 bars" };
const char* const kDropperModes[] = { "Sequence", "Random", "Pitch", "All" };
const char* const kEngineModes[] = { "Trigger", "Delay" };

template <size_t N>
constexpr ParamSpec choiceParam (const char* id, const char* name, int defaultIndex, const char* const (&labels)[N])
{
    return { id, name, ParamKind::choice, 0, 0, 0, 0, (float) defaultIndex, labels, (int) N };
}

constexpr ParamSpec floatParam (const char* id, const char* name, float min, float max,
                                float interval, float skew, float def, const char* unit = "")
{
    return { id, name, ParamKind::floating, min, max, interval, skew, def, nullptr, 0, unit };
}

constexpr ParamSpec boolParam (const char* id, const char* name, bool def)
{
    return { id, name, ParamKind::boolean, 0, 1, 1, 1, def ? 1.0f : 0.0f, nullptr, 0 };
}
} // namespace

const std::array<ParamSpec, kNumParameters>& parameterTable()
{
    namespace P = ParamIds;
    static const std::array<ParamSpec, kNumParameters> table {
        floatParam (P::gravity, "Gravity", 0, 4000, 1, 0.5f, 1500),
        floatParam (P::bounce, "Bounce", 0, 1.2f, 0.02f, 1, 0.82f),
        floatParam (P::launchSpeed, "Launch Speed", 0, 1500, 1, 1, 250, "px/s"),
        floatParam (P::launchAngle, "Launch Angle", 0, 1, 0.001f, 1, 0.5f),
        floatParam (P::noteLength, "Tap Length", 0.01f, 2, 0.01f, 0.4f, 0.45f, "s"),
        floatParam (P::velocityDamping, "Velocity Damping", 0, 1, 0.05f, 1, 0.9f),
        floatParam (P::ballRadius, "Ball Radius", 3, 30, 0.5f, 1, 9, "px"),
        floatParam (P::cooldown, "Collision Cooldown", 0, 0.5f, 0.005f, 0.4f, 0.04f, "s"),
        boolParam (P::wrap, "Horizontal Wrap", true),
        floatParam (P::minVelocity, "Min Velocity", 0, 50, 0.5f, 1, 1, "px/s"),
        choiceParam (P::scaleType, "Scale", 1, kScaleTypes),
        choiceParam (P::scaleRoot, "Root", 0, kScaleRoots),
        boolParam (P::lfoEnabled, "Aim Sway Enable", false),
        floatParam (P::lfoRate, "Aim Sway Rate", 0.05f, 20, 0.001f, 0.35f, 0.5f, "Hz"),
        floatParam (P::lfoDepth, "Aim Sway Depth", 0, 1, 0.001f, 1, 0.5f),
        choiceParam (P::lfoShape, "Aim Sway Shape", 0, kLfoShapes),
        boolParam (P::lfoSync, "Aim Sway Sync", false),
        choiceParam (P::lfoDivision, "Aim Sway Division", 5, kLfoDivisions),
        choiceParam (P::dropperMode, "Dropper Mode", 0, kDropperModes),
        choiceParam (P::engineMode, "Engine Mode", 1, kEngineModes),
        boolParam (P::gravitySync, "Gravity Sync to BPM", false),
        choiceParam (P::gravityDivision, "Gravity Rate", 6, BpmSync::kRateLabels),
        boolParam (P::scaleEnabled, "Scale Quantize", true),
        floatParam (P::threshold, "Onset Threshold", 0.001f, 0.5f, 0.0005f, 0.4f, 0.05f),
        floatParam (P::wetMix, "Wet Mix", 0, 1, 0.001f, 1, 0.4f),
        floatParam (P::feedback, "Feedback", 0, 0.6f, 0.001f, 1, 0.2f),
        floatParam (P::inputGain, "Input Gain", -24, 24, 0.1f, 1, 0, "dB"),
        floatParam (P::duckAmount, "Duck", 0, 1, 0.001f, 1, 0),
        floatParam (P::duckRelease, "Duck Release", 10, 500, 1, 0.4f, 150, "ms"),
        floatParam (P::tone, "Tone", 0, 1, 0.001f, 1, 0.2f),
        floatParam (P::age, "Age", 0, 1, 0.001f, 1, 0),
        floatParam (P::highCut, "High Cut", 200, 20000, 1, 0.3f, 8000, "Hz"),
        boolParam (P::panZones, "Pan Zones", false),
        floatParam (P::panZoneL, "Pan Zone L", 0, 0.5f, 0.01f, 1, 0.5f),
        floatParam (P::panZoneR, "Pan Zone R", 0, 0.5f, 0.01f, 1, 0.5f),
        floatParam (P::fbDamp, "FB Damp", 200, 20000, 1, 0.3f, 12000, "Hz"),
        floatParam (P::diffusion, "Diffusion", 0, 1, 0.01f, 1, 0),
        floatParam (P::outputTrim, "Output Trim", -12, 12, 0.1f, 1, 0, "dB"),
        boolParam (P::freeze, "Freeze", false),
    };
    return table;
}

const ParamSpec* findParamSpec (juce::StringRef id)
{
    for (const auto& p : parameterTable())
        if (id == juce::StringRef (p.id))
            return &p;
    return nullptr;
}

juce::StringArray choiceLabels (const ParamSpec& p)
{
    return p.kind == ParamKind::choice ? juce::StringArray (p.choices, p.numChoices) : juce::StringArray();
}

juce::String gravityToSpacingText (float value, int)
{
    if (! (value >= 1.0f))
        return "--";
    const double ms = 2.0 * std::sqrt (390.0 / (double) value) * 1000.0;
    return juce::String ((juce::int64) std::nearbyint (ms)) + " ms"; // ties to even
}

float spacingTextToGravity (const juce::String& text)
{
    const double number = text.getDoubleValue();
    if (! (number >= 1.0))
        return 1500.0f;
    const double s = number / 1000.0;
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
