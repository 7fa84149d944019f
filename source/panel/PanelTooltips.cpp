#include "PanelTooltips.h"

#include "../engine/ParamIds.h"

namespace Vellarin::PanelTooltips
{

namespace
{
struct KnobTip
{
    const char* paramID;
    const char* text;
};

const KnobTip kKnobTips[] = {
    { ParamIds::gravity, "Echo SPACING. SYNC off: this is the whole control. SYNC on: fine offset around the chosen "
                         "division - the stepper picks the grid, this nudges it." },
    { ParamIds::bounce, "SYNC off: energy retained per collision (0-1.2); 0.9 = ~10 audible echoes. SYNC on: this "
                        "becomes ECHO TAIL LENGTH - how long repeats ring - held steady across divisions." },
    { ParamIds::launchSpeed, "Initial velocity of each spawned ball." },
    { ParamIds::noteLength, "Echo duration. MIDI mode = note gate; Trigger mode = grain tap length.\n"
                            "(Delay mode uses point-read taps - this knob is inactive there.)\n"
                            "Held input notes auto-extend echoes." },
    { ParamIds::velocityDamping, "Per-collision velocity multiplier. 0.9 = each echo is 90% of previous." },
    { ParamIds::ballRadius, "Visual + physical size of balls. Bigger balls collide further from line center." },
    { ParamIds::cooldown, "Minimum time between consecutive collisions on the same line." },
    { ParamIds::lfoRate, "Free-running Aim Sway speed in Hz when SYNC is off." },
    { ParamIds::lfoDepth, "How far Aim Sway sweeps the launch angle. 0 = no motion." },
    { ParamIds::threshold, "Onset detection threshold. Lower = picks up softer hits. (Mainly bites in Trigger mode.)" },
    { ParamIds::wetMix, "Dry/wet crossfade. 50% = equal mix; 100% = pure wet (use on aux send)." },
    { ParamIds::feedback, "Tap output re-injected into the input buffer for echo-of-echo trails." },
    { ParamIds::inputGain, "Gain trim for the audio input before onset detection." },
    { ParamIds::duckAmount, "Ducks the wet output while the dry input is loud -- vocals breathe, delays sit behind. "
                            "0 = off, 1 = max ducking (~-12 dB at peak dry)." },
    { ParamIds::duckRelease, "How quickly the duck recovers once the dry input quiets. Lower = snappier, higher = "
                             "smoother." },
    { ParamIds::tone, "Morphs from clean to tape character. Adds a low-mid head-bump (~70 Hz) and progressively rolls "
                      "off highs as you turn it up." },
    { ParamIds::age, "Wow and flutter modulation. Wow (~0.7 Hz) is slow pitch drift; flutter (~9 Hz) is shorter "
                     "wobble. The 'this delay is alive' fingerprint." },
    { ParamIds::highCut, "Low-pass filter on the wet echoes. Lower = darker, tape-like repeats; tames harsh highs on "
                         "the tail." },
    { ParamIds::diffusion, "Smears the echoes into a reverb-like bloom (allpass diffusion). 0 = clean distinct taps; "
                           "higher = lush and washed." },
    { ParamIds::outputTrim, "Makeup gain on the wet output (-12..+12 dB). Push into the soft-clip for a 'louder than "
                            "source' character, or pull back for a subtle send." },
    { ParamIds::fbDamp, "High-cut inside the feedback loop -- each repeat gets progressively darker, like generations "
                        "of analog tape." },
};
} // namespace

juce::String forKnob (const juce::String& paramID)
{
    for (const auto& tip : kKnobTips)
        if (paramID == tip.paramID)
            return tip.text;
    return {};
}

const char* const kAimSway = "Turn Aim Sway on. When on, the launch angle is auto-modulated.";
const char* const kLfoSync = "Lock the Aim Sway rate to the host BPM. Pick a beat division when on.";
const char* const kShapeSelector = "Aim Sway waveform. Sine = smooth sweep, Triangle = symmetrical, Saw = ramps, "
                                   "Square = abrupt flips, Random = stepped. Click a glyph.";
const char* const kGravitySync = "Lock echo spacing to host BPM. When on, TIME becomes a note-division picker (the "
                                 "dimmed knob beside it stays live as a fine offset) and taps hold the grid at any "
                                 "tempo.";
const char* const kEngineStrip = "ENGINE - Delay: clean continuous delay (the balls drive clean taps; top-tier for "
                                 "live recording). Trigger: the bouncing-ball grain engine (creative).";
const char* const kGravityDivision = "Echo spacing as a beat division, locked to host BPM. Arrows step 1/64 ... 2 "
                                     "bar, including 1/8T, 1/8D and 1/16T. Stepping re-times the whole scene.";
const char* const kLfoDivision = "Aim Sway beat division when SYNC is on. One sweep per this division, locked to "
                                 "host BPM.";
const char* const kQuantize = "Snap echo pitches to the scale below, in the key of ROOT. Off: every line plays the "
                              "pitch it is set to.";
const char* const kScaleRoot = "ROOT: the key the echo pitches snap to.";
const char* const kScaleType = "SCALE: the notes echo pitches snap to. Chromatic allows every semitone.";

const char* const kNeedsTrigger = "needs ENGINE on TRIGGER. Delay mode plays fixed taps, with no grains and no Aim Sway.";
const char* const kNeedsFreeTime = "needs TIME's SYNC off. Synced, balls drop straight down at the tempo's pace.";
const char* const kNeedsQuantize = "needs QUANTIZE on. Echo pitches are not snapped to a scale now.";
const char* const kNeedsAScale = "needs a SCALE other than Chromatic, which sounds the same in every key.";

} // namespace Vellarin::PanelTooltips
