/*
 * Builds rolled patterns on the 480-wide reference canvas. Each of the twenty builders in
 * kTemplates appends horizontal lines through appendLine at heights from beatHeight, switches on
 * droppers over them, disables the rest and returns the display name. roll draws a template index
 * that differs from the previous one and runs its builder on a default Geometry with the same
 * Random, so any draws a builder makes come after the pick. It then copies the template's hints
 * and rescales the result, anchored, to the current canvas size.
 */
#include "Generator.h"

#include "engine/core/GeometryScaling.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace Vellarin::Generator
{
namespace
{
// One lane of a cradle or cascade: its line is centred on x and carries the lane's pitch and pan.
struct Lane
{
    float x; // centre of the lane's line on the reference canvas
    float pitch; // semitones
    float pan; // -1 .. 1
};

using Builder = juce::String (*) (Geometry&, juce::Random&);

// A roll template: the builder fills the geometry and returns its name, and the hints are copied
// into Rolled unchanged.
struct Template
{
    Builder build;
    CharacterHint characterHint;
    const char* followupHint;
};

/** Where a ball of radius 9 dropped under gravity 1500 touches a line t seconds after release. */
float beatHeight (double t)
{
    // Half of gravity 1500 times t squared, plus 20. For example, t = 0.125 gives 750 × 0.015625 +
    // 20 = 31.71875, and t = 0.25 gives 66.875; these are the heights the eighth and quarter
    // builders use.
    return (float) (750.0 * t * t + 20.0);
}

void appendLine (Geometry& g, float x1, float x2, float y, float pitch, float pan)
{
    // Once the geometry is full, further lines are dropped silently, so builders never write past
    // lines, props or groupIds.
    if (g.numLines >= Geometry::kMaxLines)
        return;
    const auto i = (size_t) g.numLines++;
    g.lines[i] = { x1, y, x2, y };
    LineProps props;
    props.pitchOffset = pitch;
    props.pan = pan;
    // Only pitch and pan are set; the other LineProps fields keep their defaults.
    g.props[i] = props;
    g.groupIds[i] = 0;
}

/** Disables droppers from..3 and leaves their position and aim alone. */
void disableDroppersFrom (Geometry& g, size_t from)
{
    // A from at or past kNumDroppers disables nothing.
    for (size_t i = from; i < (size_t) Geometry::kNumDroppers; ++i)
        g.droppers[i].enabled = false;
}

void addSingleLine (Geometry& g, float y, float pitch)
{
    // The line spans 40 to 440, centred on x 240, which is why dropper 0 sits at 0.5.
    appendLine (g, 40.0f, 440.0f, y, pitch, 0.0f);
    g.droppers[0] = { 0.5f, 0.5f, true };
    disableDroppersFrom (g, 1);
}

/** One lane per line, laid out at the heights of times (one each); lanes beyond the times are
    left out. The line length always follows the number of lanes. */
void addLanes (Geometry& g, std::initializer_list<Lane> lanes, std::initializer_list<double> times, bool usePan)
{
    const auto n = lanes.size();
    // Each lane gets an equal share of the 400-unit span, less 4 on each side. With three lanes,
    // 400 / 3 / 2 − 4 ≈ 62.67, so a lane at x 100 runs from about 37.3 to 162.7.
    const float halfWidth = (400.0f / (float) n) * 0.5f - 4.0f;
    // Lanes beyond the times get neither a line nor a dropper.
    const auto laid = std::min (n, times.size());

    auto t = times.begin();
    auto lane = lanes.begin();
    for (size_t i = 0; i < laid; ++i, ++t, ++lane)
    {
        appendLine (g, lane->x - halfWidth, lane->x + halfWidth, beatHeight (*t), lane->pitch,
                    usePan ? lane->pan : 0.0f);
        // Over the lane even when the line did not fit; the divisor is the reference width.
        g.droppers[i] = { lane->x / 480.0f, 0.5f, true };
    }
    disableDroppersFrom (g, laid);
}

void addCradle (Geometry& g, double t, std::initializer_list<Lane> lanes, bool usePan)
{
    // An initializer_list's length is fixed where it is written, so each lane count gets its own
    // list repeating t, and every line then sits at one height. With more than four lanes the list
    // still holds four times, so only four lanes are laid.
    switch (lanes.size())
    {
        case 1:
            addLanes (g, lanes, { t }, usePan);
            break;
        case 2:
            addLanes (g, lanes, { t, t }, usePan);
            break;
        case 3:
            addLanes (g, lanes, { t, t, t }, usePan);
            break;
        default:
            addLanes (g, lanes, { t, t, t, t }, usePan);
            break;
    }
}

void addCascade (Geometry& g, std::initializer_list<Lane> lanes, std::initializer_list<double> times, bool usePan)
{
    // Unlike a cradle, each lane gets its own time, so the lines step in height from lane to lane.
    addLanes (g, lanes, times, usePan);
}

// ---- the builders ---------------------------------------------------------------------------

juce::String genEighthSlap (Geometry& g, juce::Random&)
{
    // The height is beatHeight(0.125).
    addSingleLine (g, 31.71875f, 0.0f);
    return "Eighth Slap";
}

juce::String genQuarterEcho (Geometry& g, juce::Random&)
{
    // The height is beatHeight(0.25).
    addSingleLine (g, 66.875f, 0.0f);
    return "Quarter Note Echo";
}

juce::String genDottedEighthEdge (Geometry& g, juce::Random&)
{
    // The height is beatHeight(0.1875): 750 × 0.03515625 + 20.
    addSingleLine (g, 46.3671875f, 0.0f);
    return "Edge Dotted-8";
}

juce::String genTripletPulse (Geometry& g, juce::Random&)
{
    // The height is beatHeight(1/12): 750 / 144 + 20 ≈ 25.2085.
    addSingleLine (g, 25.208542f, 0.0f);
    return "Triplet Pulse";
}

juce::String genSubOctaveSlap (Geometry& g, juce::Random&)
{
    // The height is beatHeight(0.375), pitched an octave down.
    addSingleLine (g, 125.46875f, -12.0f);
    return "Sub-Octave Echo";
}

juce::String genOctaveUpSlap (Geometry& g, juce::Random&)
{
    addSingleLine (g, 125.46875f, 12.0f);
    return "Octave-Up Echo";
}

juce::String genTresilloClave (Geometry& g, juce::Random&)
{
    // Same height as the two octave echoes, with no pitch offset.
    addSingleLine (g, 125.46875f, 0.0f);
    return "Tresillo Clave";
}

juce::String genMajorTriadCradle (Geometry& g, juce::Random&)
{
    // All three lines sit at beatHeight(0.25), pitched 0, 4 and 7 semitones and panned left,
    // centre and right.
    addCradle (g, 0.25, { { 100, 0, -0.45f }, { 240, 4, 0 }, { 380, 7, 0.45f } }, true);
    return "Major Triad Cradle";
}

juce::String genMinorTriadCradle (Geometry& g, juce::Random&)
{
    addCradle (g, 0.375, { { 100, 0, -0.45f }, { 240, 3, 0 }, { 380, 7, 0.45f } }, true);
    return "Minor Triad Cradle";
}

juce::String genSusTriadCradle (Geometry& g, juce::Random& random)
{
    // One draw picks sus4 (middle lane +5) or sus2 (+2), and the name follows the same draw.
    const bool sus4 = random.nextBool();
    addCradle (g, 0.125, { { 100, 0, -0.45f }, { 240, sus4 ? 5.0f : 2.0f, 0 }, { 380, 7, 0.45f } }, true);
    return sus4 ? "Sus4 Cradle" : "Sus2 Cradle";
}

juce::String genQuartalStackCradle (Geometry& g, juce::Random&)
{
    addCradle (g, 0.5, { { 100, 0, -0.45f }, { 240, 5, 0 }, { 380, 10, 0.45f } }, true);
    return "Quartal Stack";
}

juce::String genOctaveCradle (Geometry& g, juce::Random&)
{
    addCradle (g, 0.16667, { { 140, 0, -0.35f }, { 340, 12, 0.35f } }, true);
    return "Octave Cradle";
}

juce::String genPentatonicCradle (Geometry& g, juce::Random&)
{
    addCradle (g, 0.25, { { 90, 0, -0.6f }, { 190, 3, -0.2f }, { 290, 7, 0.2f }, { 390, 10, 0.6f } }, true);
    return "Pentatonic Cradle";
}

juce::String genTriadCascade (Geometry& g, juce::Random& random)
{
    struct Shape
    {
        float a, b;
    };
    static constexpr std::array<Shape, 4> shapes { { { 4, 7 }, { 3, 7 }, { 5, 7 }, { 5, 10 } } };
    static constexpr std::array<const char*, 4> names { "Major Triad Cascade", "Minor Triad Cascade", "Sus4 Cascade",
                                                        "Quartal Cascade" };
    // One draw from 0 to 3 indexes both tables, so the name always matches the shape.
    const auto k = (size_t) random.nextInt (4);
    addCascade (g, { { 120, 0, -0.5f }, { 240, shapes[k].a, 0 }, { 360, shapes[k].b, 0.5f } }, { 0.125, 0.25, 0.375 },
                true);
    return names[k];
}

juce::String genPentatonicCascade (Geometry& g, juce::Random& random)
{
    const bool down = random.nextBool();
    // Down mirrors the lane pitches to 12, 10, 7, 3 instead of 0, 3, 7, 10, while the drop times
    // still run from 0.125 to 0.5, left to right.
    const float p0 = down ? 12.0f : 0.0f, p1 = down ? 10.0f : 3.0f, p3 = down ? 3.0f : 10.0f;
    addCascade (g, { { 90, p0, -0.6f }, { 190, p1, -0.2f }, { 290, 7, 0.2f }, { 390, p3, 0.6f } },
                { 0.125, 0.25, 0.375, 0.5 }, true);
    return down ? "Pentatonic Cascade Down" : "Pentatonic Cascade Up";
}

juce::String genReverseCascade (Geometry& g, juce::Random&)
{
    // Pitches fall from 12 to 0, left to right, while the drop times grow, so later hits sound
    // lower.
    addCascade (g, { { 120, 12, 0.5f }, { 240, 7, 0 }, { 360, 0, -0.5f } }, { 0.125, 0.25, 0.375 }, true);
    return "Reverse Cascade";
}

juce::String genCallResponse (Geometry& g, juce::Random& random)
{
    // Two separate draws, call first, so the order of draws is fixed.
    const float call = random.nextInt (2) == 1 ? 12.0f : 7.0f;
    // This gives an upward call of 12 or 7 on the left and a downward response of −12 or −5 on the
    // right.
    const float response = random.nextInt (2) == 1 ? -12.0f : -5.0f;
    // Times 0.125 and 0.375 put the response 0.25 after the call.
    addCascade (g, { { 140, call, -0.55f }, { 340, response, 0.55f } }, { 0.125, 0.375 }, true);
    return "Call & Response";
}

juce::String genPingPongLanes (Geometry& g, juce::Random&)
{
    // Both lanes are unpitched, at one height, and panned almost fully apart.
    addCradle (g, 0.375, { { 140, 0, -0.95f }, { 340, 0, 0.95f } }, true);
    return "Ping-Pong Lanes";
}

juce::String genOctaveShimmer (Geometry& g, juce::Random&)
{
    addCradle (g, 0.25, { { 160, 0, -0.35f }, { 320, 12, 0.35f } }, true);
    return "Octave Shimmer";
}

juce::String genHaasWidener (Geometry& g, juce::Random&)
{
    // Two short lines 12 ms apart (t = 0.0625 and 0.0745): a width effect rather than an echo.
    appendLine (g, 60.0f, 220.0f, 22.9296875f, 0.0f, -0.95f);
    appendLine (g, 260.0f, 420.0f, 24.162689f, 0.0f, 0.95f);
    // 0.29166666 × 480 = 140 and 0.70833331 × 480 = 340, the centres of the two lines.
    g.droppers[0] = { 0.29166666f, 0.5f, true };
    g.droppers[1] = { 0.70833331f, 0.5f, true };
    disableDroppersFrom (g, 2);
    return "Haas Widener";
}

// clang-format off
const std::array<Template, kNumTemplates> kTemplates { {
    { genEighthSlap,         { 0.1f, 0.05f },  "Drop Bounce to 0.55 for a true single slap" },
    { genQuarterEcho,        { 0.35f, 0.15f }, "Crank Feedback past 50% for dub feel" },
    { genDottedEighthEdge,   { 0.25f, 0.1f },  "The classic dotted-1/8 ring - try Tone 0.40" },
    { genTripletPulse,       { 0.2f, 0.05f },  "Pairs well with shuffle/swing sources" },
    { genSubOctaveSlap,      { 0.45f, 0.1f },  "Try Duck so it sits under the source" },
    { genOctaveUpSlap,       { 0.25f, 0.3f },  "Crank Wet past 60% for shimmer pad" },
    { genTresilloClave,      { 0.2f, 0.1f },   "Bounce 0.45-0.65 lands on the clave" },
    { genMajorTriadCradle,   { 0.35f, 0.15f }, "Bypass Scale to hear the pure triad" },
    { genMinorTriadCradle,   { 0.45f, 0.2f },  "Mode = Sequence for arpeggiated feel" },
    { genSusTriadCradle,     { 0.3f, 0.2f },   "Add a +Shape on top for a chord pad" },
    { genQuartalStackCradle, { 0.4f, 0.2f },   "Modal source material loves quartals" },
    { genOctaveCradle,       { 0.25f, 0.3f },  "Try +12 Pitch on every line for sparkle" },
    { genPentatonicCradle,   { 0.35f, 0.2f },  "Set Scale to Pent. Major + Root C/F/G" },
    { genTriadCascade,       { 0.4f, 0.2f },   "Wet 70%+ feels like a chord roll" },
    { genPentatonicCascade,  { 0.4f, 0.3f },   "Mode = Sequence for rolling arp" },
    { genReverseCascade,     { 0.45f, 0.2f },  "Drop a Long Note for a vocal-fall feel" },
    { genCallResponse,       { 0.25f, 0.1f },  "Mode = Random so the dialogue varies" },
    { genPingPongLanes,      { 0.2f, 0.1f },   "Use on a 100% wet send for stereo magic" },
    { genOctaveShimmer,      { 0.35f, 0.35f }, "Wet 80%+, low Feedback, on a send" },
    { genHaasWidener,        { 0.1f, 0.05f },  "Use 100% wet on a parallel bus" },
} };
// clang-format on
} // namespace

Rolled roll (const Geometry& current, juce::Random& random, int previousIndex, float ballRadius)
{
    // A zero or negative size falls back to the 480 by 240 reference canvas.
    const float width = current.canvasWidth > 0.0f ? current.canvasWidth : 480.0f;
    const float height = current.canvasHeight > 0.0f ? current.canvasHeight : 240.0f;

    Geometry g; // the reference canvas; nothing of current survives but its size

    // The draw is 0 to 19. A repeat of previousIndex moves to the next template, wrapping 19 to 0.
    // A previousIndex of −1 never matches, so the first roll can be any template.
    int idx = random.nextInt (kNumTemplates);
    if (idx == previousIndex)
        idx = (previousIndex + 1) % kNumTemplates;

    const auto& chosen = kTemplates[(size_t) idx];
    Rolled rolled;
    // The builder may draw from random too, after the index draw.
    rolled.name = chosen.build (g, random);
    rolled.templateIndex = idx;
    rolled.characterHint = chosen.characterHint;
    rolled.followupHint = chosen.followupHint;

    // Margin-anchored like presets and designs: the engine scales gravity with the canvas height
    // and releases balls at a fixed height, so plain y scaling would pull every line off its beat.
    rolled.geometry = rescaleAnchored (g, width, height, ballRadius);
    // Set after rescaling, so the launch angle is 0.5 whatever rescaleAnchored left there.
    rolled.geometry.launchAngleNorm = 0.5f;
    return rolled;
}

} // namespace Vellarin::Generator
