// The 39 parameters, in host order, as the one table everything else reads: the processor's
// layout, the engine's binding, the values it reads when unbound and the limits it holds them to,
// the inputs of the Delay pattern's change key, the reset pass of a preset load, the panel's
// tooltips and the tests' parameter rig. A new parameter is one row here, its ID in ParamIds.h
// and, where the engine reads it, a slot name in EngineParams; what it does is written where it
// is read.
//
// The host sees the parameters in this order, and saved states and presets refer to them by ID,
// so neither the order nor an ID may change. Constant data, safe on any thread.
#pragma once

#include "BpmSync.h"
#include "ParamIds.h"

#include <juce_core/juce_core.h>

#include <array>

namespace Vellarin
{

enum class ParamKind
{
    floating,
    boolean,
    choice
};

struct ParamSpec
{
    const char* id;
    const char* name;
    ParamKind kind;
    float min, max, interval, skew; // floats only
    float defaultValue;             // a choice's default is its index, a bool's 0 or 1
    const char* const* choices;     // choices only
    int numChoices;
    const char* unit;               // the host's unit label; empty where the value has none
                                    // (ratios and 0..1 amounts) or its text carries it (gravity)
    float unboundValue;             // what the engine reads while the slot is not bound
    float engineMin, engineMax;     // floats only: where the engine holds a value it clamps
    bool shapesPattern;             // the Delay pattern is simulated from it: a change rebuilds it
    const char* resetAfter;         // null: a preset load resets it in host order; else right
                                    // after this row
    const char* tooltip;            // the hover text of the panel's control; empty without one

    /** The engine's own value for an unbound slot, where it is not the host default. */
    constexpr ParamSpec whenUnbound (float v) const
    {
        auto s = *this;
        s.unboundValue = v;
        return s;
    }

    /** The engine's clamp, where it is wider than the host range. */
    constexpr ParamSpec engineLimits (float lo, float hi) const
    {
        auto s = *this;
        s.engineMin = lo;
        s.engineMax = hi;
        return s;
    }

    /** The Delay pattern depends on the value: its change key covers the row. Without the mark
        a change would leave the old pattern playing; the pattern tests catch a missing one. */
    constexpr ParamSpec shapingThePattern() const
    {
        auto s = *this;
        s.shapesPattern = true;
        return s;
    }

    /** A preset load returns the row to its default right after another one (which itself
        resets in host order) instead of in host order. */
    constexpr ParamSpec resetsAfter (const char* otherId) const
    {
        auto s = *this;
        s.resetAfter = otherId;
        return s;
    }

    constexpr ParamSpec tip (const char* text) const
    {
        auto s = *this;
        s.tooltip = text;
        return s;
    }
};

inline constexpr int kNumParameters = 39;

namespace ParamChoices
{
inline constexpr const char* scaleTypes[] = { "Chromatic", "Major", "Minor", "Harm. Minor", "Dorian",
                                              "Mixolydian", "Pent. Major", "Pent. Minor", "Blues" };
inline constexpr const char* scaleRoots[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
inline constexpr const char* lfoShapes[] = { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random S&H" };
inline constexpr const char* lfoDivisions[] = { "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/2", "1 bar", "2 bars", "4 bars" };
inline constexpr const char* dropperModes[] = { "Sequence", "Random", "Pitch", "All" };
inline constexpr const char* engineModes[] = { "Trigger", "Delay" };
} // namespace ParamChoices

namespace ParamRows
{
// A row unbound reads as its default unless whenUnbound says otherwise; the engine clamps a float
// to its host range unless engineLimits says otherwise.
constexpr ParamSpec floatParam (const char* id, const char* name, float min, float max, float interval, float skew,
                                float def, const char* unit = "")
{
    return { id, name, ParamKind::floating, min, max, interval, skew, def, nullptr, 0, unit, def, min, max,
             false, nullptr, "" };
}

constexpr ParamSpec boolParam (const char* id, const char* name, bool def)
{
    const float v = def ? 1.0f : 0.0f;
    return { id, name, ParamKind::boolean, 0, 1, 1, 1, v, nullptr, 0, "", v, 0, 1, false, nullptr, "" };
}

template <size_t N>
constexpr ParamSpec choiceParam (const char* id, const char* name, int defaultIndex, const char* const (&labels)[N])
{
    return { id, name, ParamKind::choice, 0, 0, 0, 0, (float) defaultIndex, labels, (int) N, "",
             (float) defaultIndex, 0, 0, false, nullptr, "" };
}
} // namespace ParamRows

/** The parameter table, in host order.

    The unbound values are the engine's documented ones and differ from the host defaults in
    three places: a tap length of 0.12 s (not 0.45), pan zones of 0.25 (not 0.5) and a Chromatic
    scale (not Major). They only matter when the engine runs without a parameter tree; gravity
    unbound and synced is the 1/4 division's own (Physics).

    A preset load resets the rows in host order, except where a row says it resets after another:
    hosts recording the load as automation have always seen the reset gestures in that order. */
inline constexpr std::array<ParamSpec, kNumParameters> kParameters {
    ParamRows::floatParam (ParamIds::gravity, "Gravity", 0, 4000, 1, 0.5f, 1500)
        .shapingThePattern()
        .tip ("Echo SPACING. SYNC off: this is the whole control. SYNC on: fine offset around the chosen "
              "division - the stepper picks the grid, this nudges it."),
    ParamRows::floatParam (ParamIds::bounce, "Bounce", 0, 1.2f, 0.02f, 1, 0.82f)
        .shapingThePattern()
        .tip ("SYNC off: energy retained per collision (0-1.2); 0.9 = ~10 audible echoes. SYNC on: this "
              "becomes ECHO TAIL LENGTH - how long repeats ring - held steady across divisions."),
    ParamRows::floatParam (ParamIds::launchSpeed, "Launch Speed", 0, 1500, 1, 1, 250, "px/s")
        .shapingThePattern()
        .tip ("Initial velocity of each spawned ball."),
    ParamRows::floatParam (ParamIds::launchAngle, "Launch Angle", 0, 1, 0.001f, 1, 0.5f)
        .shapingThePattern(),
    ParamRows::floatParam (ParamIds::noteLength, "Tap Length", 0.01f, 2, 0.01f, 0.4f, 0.45f, "s")
        .whenUnbound (0.12f)
        .tip ("Echo duration. Trigger mode = grain tap length.\n"
              "(Delay mode uses point-read taps - this knob is inactive there.)\n"
              "Held input notes auto-extend echoes."),
    ParamRows::floatParam (ParamIds::velocityDamping, "Velocity Damping", 0, 1, 0.05f, 1, 0.9f)
        .shapingThePattern()
        .tip ("Per-collision velocity multiplier. 0.9 = each echo is 90% of previous."),
    ParamRows::floatParam (ParamIds::ballRadius, "Ball Radius", 3, 30, 0.5f, 1, 9, "px")
        .shapingThePattern()
        .tip ("Visual + physical size of balls. Bigger balls collide further from line center."),
    ParamRows::floatParam (ParamIds::cooldown, "Collision Cooldown", 0, 0.5f, 0.005f, 0.4f, 0.04f, "s")
        .shapingThePattern()
        .tip ("Minimum time between consecutive collisions on the same line."),
    ParamRows::boolParam (ParamIds::wrap, "Horizontal Wrap", true)
        .shapingThePattern(),
    ParamRows::floatParam (ParamIds::minVelocity, "Min Velocity", 0, 50, 0.5f, 1, 1, "px/s")
        .resetsAfter (ParamIds::scaleRoot),
    ParamRows::choiceParam (ParamIds::scaleType, "Scale", 1, ParamChoices::scaleTypes)
        .shapingThePattern()
        .whenUnbound (0)
        .tip ("SCALE: the notes echo pitches snap to. Chromatic allows every semitone."),
    ParamRows::choiceParam (ParamIds::scaleRoot, "Root", 0, ParamChoices::scaleRoots)
        .shapingThePattern()
        .tip ("ROOT: the key the echo pitches snap to."),
    ParamRows::boolParam (ParamIds::lfoEnabled, "Aim Sway Enable", false)
        .tip ("Turn Aim Sway on. When on, the launch angle is auto-modulated."),
    ParamRows::floatParam (ParamIds::lfoRate, "Aim Sway Rate", 0.05f, 20, 0.001f, 0.35f, 0.5f, "Hz")
        .tip ("Free-running Aim Sway speed in Hz when SWAY SYNC is off."),
    ParamRows::floatParam (ParamIds::lfoDepth, "Aim Sway Depth", 0, 1, 0.001f, 1, 0.5f)
        .tip ("How far Aim Sway sweeps the launch angle. 0 = no motion."),
    ParamRows::choiceParam (ParamIds::lfoShape, "Aim Sway Shape", 0, ParamChoices::lfoShapes)
        .tip ("Aim Sway waveform. Sine = smooth sweep, Triangle = symmetrical, Saw = ramps, "
              "Square = abrupt flips, Random = stepped. Click a glyph."),
    ParamRows::boolParam (ParamIds::lfoSync, "Aim Sway Sync", false)
        .tip ("Lock the Aim Sway rate to the host BPM. Pick a beat division when on."),
    ParamRows::choiceParam (ParamIds::lfoDivision, "Aim Sway Division", 5, ParamChoices::lfoDivisions)
        .tip ("Aim Sway beat division when SWAY SYNC is on. One sweep per this division, locked to "
              "host BPM."),
    ParamRows::choiceParam (ParamIds::dropperMode, "Dropper Mode", 0, ParamChoices::dropperModes),
    ParamRows::choiceParam (ParamIds::engineMode, "Engine Mode", 1, ParamChoices::engineModes)
        .resetsAfter (ParamIds::scaleEnabled)
        .tip ("ENGINE - Delay: clean continuous delay (the balls drive clean taps; top-tier for "
              "live recording). Trigger: the bouncing-ball grain engine (creative)."),
    ParamRows::boolParam (ParamIds::gravitySync, "Gravity Sync to BPM", false)
        .shapingThePattern()
        .tip ("Lock echo spacing to host BPM. When on, TIME becomes a note-division picker (the "
              "dimmed knob beside it stays live as a fine offset) and taps hold the grid at any "
              "tempo."),
    ParamRows::choiceParam (ParamIds::gravityDivision, "Gravity Rate", 6, BpmSync::kRateLabels)
        .shapingThePattern()
        .resetsAfter (ParamIds::scaleEnabled)
        .tip ("Echo spacing as a beat division, locked to host BPM. Arrows step 1/64 ... 2 "
              "bar, including 1/8T, 1/8D and 1/16T. Stepping re-times the whole scene."),
    ParamRows::boolParam (ParamIds::scaleEnabled, "Scale Quantize", true)
        .shapingThePattern()
        .tip ("Snap echo pitches to the scale below, in the key of ROOT. Off: every line plays the "
              "pitch it is set to."),
    ParamRows::floatParam (ParamIds::threshold, "Onset Threshold", 0.001f, 0.5f, 0.0005f, 0.4f, 0.05f)
        .tip ("Onset detection threshold. Lower = picks up softer hits. (Mainly bites in Trigger mode.)"),
    ParamRows::floatParam (ParamIds::wetMix, "Wet Mix", 0, 1, 0.001f, 1, 0.4f)
        .tip ("Dry/wet crossfade. 50% = equal mix; 100% = pure wet (use on aux send)."),
    // The engine's own ceiling for the loop gain is 0.95; the host range stops below it.
    ParamRows::floatParam (ParamIds::feedback, "Feedback", 0, 0.6f, 0.001f, 1, 0.2f)
        .engineLimits (0, 0.95f)
        .tip ("Tap output re-injected into the input buffer for echo-of-echo trails."),
    ParamRows::floatParam (ParamIds::inputGain, "Input Gain", -24, 24, 0.1f, 1, 0, "dB")
        .tip ("Gain trim for the audio input before onset detection."),
    ParamRows::floatParam (ParamIds::duckAmount, "Duck", 0, 1, 0.001f, 1, 0)
        .tip ("Ducks the wet output while the dry input is loud -- vocals breathe, delays sit behind. "
              "0 = off, 1 = max ducking (~-12 dB at peak dry)."),
    ParamRows::floatParam (ParamIds::duckRelease, "Duck Release", 10, 500, 1, 0.4f, 150, "ms")
        .tip ("How quickly the duck recovers once the dry input quiets. Lower = snappier, higher = "
              "smoother."),
    ParamRows::floatParam (ParamIds::tone, "Tone", 0, 1, 0.001f, 1, 0.2f)
        .tip ("Morphs from clean to tape character. Adds a low-mid head-bump (~70 Hz) and progressively rolls "
              "off highs as you turn it up."),
    ParamRows::floatParam (ParamIds::age, "Age", 0, 1, 0.001f, 1, 0)
        .tip ("Wow and flutter modulation. Wow (~0.7 Hz) is slow pitch drift; flutter (~9 Hz) is shorter "
              "wobble. The 'this delay is alive' fingerprint."),
    ParamRows::floatParam (ParamIds::highCut, "High Cut", 200, 20000, 1, 0.3f, 8000, "Hz")
        .tip ("Low-pass filter on the wet echoes. Lower = darker, tape-like repeats; tames harsh highs on "
              "the tail."),
    ParamRows::boolParam (ParamIds::panZones, "Pan Zones", false)
        .shapingThePattern()
        .resetsAfter (ParamIds::scaleEnabled),
    ParamRows::floatParam (ParamIds::panZoneL, "Pan Zone L", 0, 0.5f, 0.01f, 1, 0.5f)
        .whenUnbound (0.25f)
        .shapingThePattern()
        .resetsAfter (ParamIds::scaleEnabled),
    ParamRows::floatParam (ParamIds::panZoneR, "Pan Zone R", 0, 0.5f, 0.01f, 1, 0.5f)
        .whenUnbound (0.25f)
        .shapingThePattern()
        .resetsAfter (ParamIds::scaleEnabled),
    ParamRows::floatParam (ParamIds::fbDamp, "FB Damp", 200, 20000, 1, 0.3f, 12000, "Hz")
        .tip ("High-cut inside the feedback loop -- each repeat gets progressively darker, like generations "
              "of analog tape."),
    ParamRows::floatParam (ParamIds::diffusion, "Diffusion", 0, 1, 0.01f, 1, 0)
        .tip ("Smears the echoes into a reverb-like bloom (allpass diffusion). 0 = clean distinct taps; "
              "higher = lush and washed."),
    ParamRows::floatParam (ParamIds::outputTrim, "Output Trim", -12, 12, 0.1f, 1, 0, "dB")
        .tip ("Makeup gain on the wet output (-12..+12 dB). Push into the soft-clip for a 'louder than "
              "source' character, or pull back for a subtle send."),
    ParamRows::boolParam (ParamIds::freeze, "Freeze", false),
};

/** The parameter table, in host order. */
inline const std::array<ParamSpec, kNumParameters>& parameterTable() noexcept { return kParameters; }

/** Whether two IDs are the same text; usable at compile time. */
constexpr bool sameId (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/** The row of an ID at compile time; an ID the table lacks does not compile where a constant
    is needed. */
constexpr int rowOf (const char* id)
{
    for (int i = 0; i < kNumParameters; ++i)
        if (sameId (kParameters[(size_t) i].id, id))
            return i;
    throw "no such parameter";
}

/** The table row for an ID, or null. */
const ParamSpec* findParamSpec (juce::StringRef id);

/** The rows in the order a preset load returns them to their defaults. */
const std::array<const ParamSpec*, kNumParameters>& resetOrder();

/** The choice labels of a choice row (empty for other kinds). */
juce::StringArray choiceLabels (const ParamSpec&);

} // namespace Vellarin
