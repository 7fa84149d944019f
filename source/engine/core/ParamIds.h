// The 39 parameter IDs: the one key by which the engine, the processor, the presets, the saved
// state and the editor reach a parameter. Written once here; everything else uses these names.
#pragma once

namespace Vellarin::ParamIds
{
// The constants follow the rows of kParameters one for one, in host order; saved states and
// presets store the string text, not the constant's name, so editing a string orphans every value
// already saved under it.
inline constexpr const char* gravity = "gravity";
inline constexpr const char* bounce = "bounce";
inline constexpr const char* launchSpeed = "launchSpeed";
inline constexpr const char* launchAngle = "launchAngle";
// The host shows this row as "Tap Length"; the ID keeps its own text while the table's display
// name differs.
inline constexpr const char* noteLength = "noteLength";
inline constexpr const char* velocityDamping = "velocityDamping";
inline constexpr const char* ballRadius = "ballRadius";
inline constexpr const char* cooldown = "cooldown";
// On a preset load this row resets right after scaleRoot, not at its place here.
inline constexpr const char* wrap = "wrap";
inline constexpr const char* minVelocity = "minVelocity";
inline constexpr const char* scaleType = "scaleType";
inline constexpr const char* scaleRoot = "scaleRoot";
inline constexpr const char* lfoEnabled = "lfoEnabled";
// The lfo IDs back the controls the table names Aim Sway; only the display names carry that
// wording.
inline constexpr const char* lfoRate = "lfoRate";
inline constexpr const char* lfoDepth = "lfoDepth";
inline constexpr const char* lfoShape = "lfoShape";
inline constexpr const char* lfoSync = "lfoSync";
inline constexpr const char* lfoDivision = "lfoDivision";
inline constexpr const char* dropperMode = "dropperMode";
inline constexpr const char* engineMode = "engineMode";
inline constexpr const char* gravitySync = "gravitySync";
// A choice over BpmSync::kRateLabels, not over the lfoDivisions list that lfoDivision uses.
inline constexpr const char* gravityDivision = "gravityDivision";
inline constexpr const char* scaleEnabled = "scaleEnabled";
inline constexpr const char* threshold = "threshold";
inline constexpr const char* wetMix = "wetMix";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* duckAmount = "duckAmount";
inline constexpr const char* duckRelease = "duckRelease";
inline constexpr const char* tone = "tone";
inline constexpr const char* age = "age";
inline constexpr const char* highCut = "highCut";
// panZones, panZoneL and panZoneR reset after scaleEnabled on a preset load, as do engineMode and
// gravityDivision.
inline constexpr const char* panZones = "panZones";
inline constexpr const char* panZoneL = "panZoneL";
inline constexpr const char* panZoneR = "panZoneR";
// Shown as "FB Damp" but holds a cutoff in Hz (200..20000), not a 0..1 amount.
inline constexpr const char* fbDamp = "fbDamp";
inline constexpr const char* diffusion = "diffusion";
inline constexpr const char* outputTrim = "outputTrim";
inline constexpr const char* freeze = "freeze";
} // namespace Vellarin::ParamIds
