/*
 * Turns a fixed table of 31 preset rows into the Preset list, built on the first call to all().
 * Each row pairs display text with a geometry builder from PresetGeometries.h and a SettingsRow.
 * all() calls the builder and passes the row through toSettings, which keeps only the columns the
 * row fills, in one fixed key order. indexOf searches that same list, so calling it first also
 * triggers the build.
 */
#include "Presets.h"

#include "engine/core/ParamIds.h"
#include "PresetGeometries.h"

#include <array>
#include <cmath>
#include <limits>

namespace Vellarin::Presets
{
namespace
{
// A quiet NaN marks an empty column. toSettings tests it with std::isnan because NaN compares
// unequal to everything, itself included, so an == test against this constant would never match.
// Any real number, 0 included, is kept.
constexpr float no = std::numeric_limits<float>::quiet_NaN(); // the preset leaves this parameter alone

/** The settings a preset may name, in the order every settings list follows. panZoneL/R and
    scaleRoot are not columns: a preset with pan zones on sets both zones to 0.5, and every
    preset sets the root to C. */
struct SettingsRow
{
    // The table rows fill these fields by position, so their order must match the column header
    // above the table. Every field is a float, so reordering them would move each preset's values
    // into other parameters without any compile error.
    float engineMode, gravity, bounce, velocityDamping, launchSpeed, noteLength, cooldown, gravitySync,
        gravityDivision, wrap, dropperMode, wetMix, feedback, diffusion, panZones, highCut, fbDamp,
        scaleEnabled, scaleType;
};

std::vector<ParamValue> toSettings (const SettingsRow& r)
{
    namespace P = ParamIds;
    // The zone widths follow panZones: only an exact 1 gives both zones 0.5. A NaN panZones fails
    // the comparison and yields NaN, so a row without panZones emits neither zone.
    const float zoneWidth = r.panZones == 1.0f ? 0.5f : no;
    // The 22 candidate settings in the order they are emitted. panZoneL/R sit right after
    // panZones, and scaleRoot is the constant 0, so every preset's list ends with it.
    const std::pair<const char*, float> inKeyOrder[] = {
        { P::engineMode, r.engineMode },   { P::gravity, r.gravity },
        { P::bounce, r.bounce },           { P::velocityDamping, r.velocityDamping },
        { P::launchSpeed, r.launchSpeed }, { P::noteLength, r.noteLength },
        { P::cooldown, r.cooldown },       { P::gravitySync, r.gravitySync },
        { P::gravityDivision, r.gravityDivision },
        { P::wrap, r.wrap },               { P::dropperMode, r.dropperMode },
        { P::wetMix, r.wetMix },           { P::feedback, r.feedback },
        { P::diffusion, r.diffusion },     { P::panZones, r.panZones },
        { P::panZoneL, zoneWidth },        { P::panZoneR, zoneWidth },
        { P::highCut, r.highCut },         { P::fbDamp, r.fbDamp },
        { P::scaleEnabled, r.scaleEnabled },
        { P::scaleType, r.scaleType },     { P::scaleRoot, 0.0f },
    };

    // Worked example, Quarter Echo: seven of its 19 columns are NaN and zoneWidth is NaN too, so 9
    // of the 22 pairs drop out and 13 settings remain, with scaleRoot 0 last.
    std::vector<ParamValue> settings;
    for (const auto& [id, value] : inKeyOrder)
        if (! std::isnan (value))
            settings.push_back ({ id, value });
    return settings;
}

// One table row. build is a plain function pointer, so no geometry is made while the static table
// is initialised; the geometry is built only when all() calls it.
struct Entry
{
    // Shown to the user and matched exactly by indexOf. It need not echo the builder's name:
    // Octave Sparkle uses pyramid and Drifting Halo uses halfTimePulseLocked.
    const char* name;
    const char* category;
    const char* description;
    Geometry (*build)();
    SettingsRow settings;
};

// clang-format off
// Choice values are item indices: engineMode 0 Trigger, 1 Delay; dropperMode 0 Sequence, 3 All;
// gravityDivision 2 = 1/16, 3 = 1/8, 5 = 1/4D, 6 = 1/4, 7 = 1/2T, 9 = 1/2, 13 = 1/8T, 14 = 1/8D;
// scaleType 1 Major, 6 Pent. Major.
//  engineMode gravity bounce velDamp launchSpd noteLen cooldown gSync gDiv wrap dropMode wet feedback diffusion panZones highCut fbDamp scaleOn scaleType
const std::array<Entry, 31> entries { {
    { "Quarter Echo", "Rhythmic", "Steady quarter-note echoes - the classic delay time, crystal clear.", quarterPulseLocked,
      { 1, 1500, 1, 0.7f, no, 0.4f, 0.04f, 1, no, no, 0, 0.4f, 0.16f, no, no, no, no, 1, 1 } },
    { "Dotted Slap", "Rhythmic", "Syncopated dotted-eighth taps that lock to the groove - the iconic ringing delay trick.", edgeDottedEighthLocked,
      { 1, 1500, 1, 0.7f, no, 0.3f, 0.04f, 1, 14, no, 0, 0.4f, 0.2f, no, no, no, no, 1, 1 } },
    { "Triplet Bounce", "Rhythmic", "Rolling eighth-note triplets with a swung, tumbling lilt.", tripletPulseLocked,
      { 1, 1500, 1, 0.7f, no, 0.3f, 0.03f, 1, 13, no, 0, 0.4f, 0.2f, no, no, no, no, 1, 1 } },
    { "Tresillo", "Rhythmic", "The 3-3-2 Latin clave pulse - instant syncopation from one line.", tresilloLocked,
      { 1, 1500, 1, 0.7f, no, 0.3f, 0.03f, 1, 5, no, 0, 0.45f, 0.2f, no, no, no, no, 1, 1 } },
    { "16th Sparkle", "Rhythmic", "Fast sixteenth-note shimmer that fills space without washing out.", sixteenthPulseLocked,
      { 1, 1500, 1, 0.7f, no, 0.25f, 0.02f, 1, 2, no, 0, 0.35f, 0.13f, no, no, 9000, no, 1, 1 } },
    { "Wide Dub", "Rhythmic", "A dark, wide quarter-note dub echo spread across the stereo field.", pingPongDub,
      { 1, 1500, 1, 0.7f, no, 0.45f, 0.05f, 1, no, no, 3, 0.5f, 0.6f, no, 1, 3400, 3000, 1, 1 } },
    { "Polyrhythm 3:2", "Rhythmic", "Two cross-rhythms at once - eighths against triplets, left and right.", polyThreeTwo,
      { 1, 1500, 1, 0.7f, no, 0.28f, 0.03f, 1, 13, no, 3, 0.45f, 0.2f, no, 1, no, no, 1, 1 } },
    { "Slapback", "Rhythmic", "One quick rockabilly slap - thickens the sound with no tail.", slapbackEcho,
      { 1, 1500, 0.3f, 0.45f, no, 0.18f, 0.04f, 1, 3, no, 0, 0.35f, 0, no, no, no, no, 0, 1 } },
    { "Tresillo Throw", "Rhythmic", "A single ball ricochets the tresillo left to right across the field.", tresilloThrow,
      { 1, 1100, 0.85f, 0.92f, 380, 0.28f, 0.03f, 0, no, 1, 0, 0.45f, 0.16f, 0.25f, 1, 9000, no, 1, 1 } },
    { "Edge Cathedral", "Rhythmic", "Dotted-eighths against quarters, thrown cathedral-wide in stereo.", edgeCathedral,
      { 1, 1500, 1, 0.7f, no, 0.35f, 0.04f, 1, 14, no, 3, 0.45f, 0.4f, no, 1, 4500, 3500, 1, 1 } },
    { "Bell Roll", "Rhythmic", "A ball tumbles side to side down the rails - a rolling bell cascade.", bellRoll,
      { 1, 900, 0.78f, 0.9f, 210, 0.28f, 0.02f, 0, no, 1, 0, 0.42f, 0.14f, 0.25f, 1, 9000, no, 1, 1 } },
    { "Pendulum Settle", "Rhythmic", "Echoes accelerate and settle to center, like a pendulum coming to rest.", pendulumSettle,
      { 1, 1100, 0.85f, 0.92f, 340, 0.3f, 0.03f, 0, no, 1, 0, 0.45f, 0.16f, 0.25f, 1, no, no, 1, 1 } },
    { "Ghost Groove", "Rhythmic", "A living sixteenth groove - accents lock, ghost notes flicker in and out.", ghostGroove,
      { 0, 1500, 1, 0.7f, no, 0.22f, 0.02f, 1, 2, no, 0, 0.4f, 0.14f, no, no, 9000, no, 1, 6 } },
    { "Aurora Drift", "Ambient", "Hold one note and a lush, evolving stereo pad blooms open.", auroraDrift,
      { 1, 1500, 1, 0.7f, no, 0.95f, 0.06f, 1, 5, no, 3, 0.55f, 0.34f, 0.7f, 1, 9000, no, 1, 1 } },
    { "Cathedral Bloom", "Ambient", "Play a chord and it swells into a wide, octave-stacked choir.", cathedralBloom,
      { 1, 1500, 1, 0.7f, no, 0.95f, 0.06f, 1, no, no, 3, 0.55f, 0.34f, 0.7f, 1, 9000, no, 1, 1 } },
    { "Drifting Halo", "Ambient", "A slow half-note wash that blooms and drifts behind you.", halfTimePulseLocked,
      { 1, 1500, 1, 0.7f, no, 0.7f, 0.06f, 1, 9, no, 0, 0.5f, 0.29f, 0.5f, no, no, no, 1, 1 } },
    { "Drone Bed", "Ambient", "A woven lattice of taps melts into a sustained, humming bed.", droneBed,
      { 1, 1500, 1, 0.7f, no, 1, 0.08f, 1, no, no, 0, 0.5f, 0.34f, 0.7f, no, no, no, 1, 1 } },
    { "Shimmer Cloud", "Ambient", "A diffuse cloud of octave grains drifting wide and weightless.", shimmerCloud,
      { 1, 1500, 1, 0.7f, no, 0.7f, 0.05f, 1, 6, no, 3, 0.5f, 0.3f, 0.6f, 1, 10000, no, 1, 1 } },
    { "Octave Sparkle", "Octave", "An octave-up bloom flanked by unison taps - bright and chord-safe.", pyramid,
      { 1, 1500, 1, 0.7f, no, 0.45f, 0.04f, 1, no, no, 3, 0.45f, 0.16f, no, no, no, no, 1, 1 } },
    { "Shimmer", "Octave", "Your note plus a shimmering octave above, clean and consonant.", octaveShimmer,
      { 1, 1500, 1, 0.7f, no, 0.6f, 0.05f, 1, no, no, 3, 0.5f, 0.26f, no, no, no, no, 1, 1 } },
    { "Octave Tower", "Octave", "A stepped tower of octaves climbing up and out.", octaveTower,
      { 1, 1500, 1, 0.7f, no, 0.45f, 0.04f, 1, no, no, 3, 0.4f, 0.2f, no, no, no, no, 1, 1 } },
    { "Call & Response", "Special", "A stereo dialogue - a slow call on the left, a quick reply on the right.", callResponse,
      { 1, 1500, 1, 0.7f, no, 0.26f, 0.03f, 1, 2, no, 3, 0.45f, 0.22f, no, 1, no, no, 1, 1 } },
    { "Pendulum Wave", "Special", "A wide pendulum swing of taps arcing left to right.", pendulum,
      { 1, 1500, 1, 0.7f, no, 0.4f, 0.04f, 1, 7, no, 3, 0.45f, 0.26f, no, no, no, no, 1, 1 } },
    { "Staircase", "Special", "A four-step arpeggio that climbs one rung per note.", stairCascadeLocked,
      { 1, 1500, 1, 0.7f, no, 0.3f, 0.03f, 1, 2, no, 0, 0.4f, 0.2f, no, no, no, no, 1, 1 } },
    { "Fractal", "Special", "A converging wedge tightens each bounce into an accelerating trill.", fractalWedge,
      { 0, 1500, 0.82f, 0.9f, 80, 0.15f, 0.01f, 0, no, no, 0, 0.5f, 0.12f, 0.2f, no, no, no, 1, 6 } },
    { "Scatter Fan", "Playful", "Drop a ball through a fan of pins - a different sparkle every time.", metastaseisFan,
      { 0, 1500, 0.62f, 0.85f, 70, 0.25f, 0.02f, 0, no, 1, 0, 0.5f, 0.12f, no, no, no, no, 1, 6 } },
    { "Ricochet", "Playful", "A ball caroms off angled bumpers in a ringing, kinetic flurry.", pinball,
      { 1, 1100, 0.85f, 0.92f, 380, 0.28f, 0.03f, 0, no, 1, 0, 0.45f, 0.18f, 0.3f, no, no, no, 1, 6 } },
    { "Brick Tumble", "Playful", "A ball trickles down through tilted bricks, scattering taps.", breakoutBricks,
      { 0, 1400, 0.5f, 0.85f, 0, 0.16f, 0.015f, 0, no, 1, 0, 0.5f, 0.1f, no, no, no, no, 1, 6 } },
    { "Comet", "Playful", "A hard sideways launch streaks across the canvas, caroming off long rails.", cometStreak,
      { 0, 700, 0.9f, 0.93f, 420, 0.2f, 0.025f, 0, no, 1, 0, 0.5f, 0.12f, no, no, no, no, 1, 6 } },
    { "Tumbling Bells", "Playful", "A ball tumbles through bell-tuned rails - a melody that falls into place.", tumblingBells,
      { 1, 1100, 0.85f, 0.92f, 380, 0.28f, 0.03f, 0, no, 1, 0, 0.45f, 0.18f, 0.3f, no, no, no, 1, 6 } },
    { "Skid", "Playful", "A hard left-to-right skid that streaks taps across the stereo field.", skid,
      { 1, 700, 0.88f, 0.92f, 420, 0.16f, 0.025f, 0, no, 1, 0, 0.5f, 0.12f, 0.25f, 1, no, no, 1, 1 } },
} };
// clang-format on
} // namespace

// Each builder runs exactly once, during the first call. Later calls return the same vector, so
// the table's row order is the index order that indexOf and callers see.
const std::vector<Preset>& all()
{
    // A function-local static gives the thread-safe one-time construction.
    static const std::vector<Preset> presets = [] {
        // The list is filled inside an immediately invoked lambda so the static can be const and
        // initialised in one expression. The reserve matches the table size.
        std::vector<Preset> list;
        list.reserve (entries.size());
        for (const auto& e : entries)
            list.push_back ({ e.name, e.category, e.description, e.build(), toSettings (e.settings) });
        return list;
    }();
    return presets;
}

// A linear scan using juce::String's exact, case-sensitive equality. The first match wins, and -1
// means no preset has this name. All 31 names in the table are distinct, so at most one index can
// match.
int indexOf (const juce::String& name)
{
    const auto& presets = all();
    // The size_t index is cast to int for the return; 31 entries fit easily.
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

} // namespace Vellarin::Presets
