/*
 * Supplies the Shape menu's two lists, nine fixed stamps and sixteen canvas designs, each built
 * once on first request. Designs are assembled from helpers: ln makes a full-probability line on
 * the 480 x 240 reference canvas, droppersAt makes enabled droppers, and locked or playground
 * produce the ordered settings list. designGeometry then merges a design into a copy of the
 * caller's current Geometry. It scales the design's lines to the real canvas and overwrites the
 * dropper slots.
 */
#include "Shapes.h"

#include "engine/core/GeometryScaling.h"
#include "engine/core/ParamIds.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Vellarin::Shapes
{
namespace
{
using DesignLine = CanvasDesign::DesignLine;

/** A design line with probability 1 (every design line fires on every hit). */
DesignLine ln (float x1, float y1, float x2, float y2, float pitch, float pan = 0.0f, float velocity = 1.0f)
{
    // The brace order follows DesignLine: coordinates, pitch, pan, probability fixed at 1, then
    // velocity. A caller wanting a velocity must also pass pan, as Heartbeat and Trance Riser do
    // with 0.
    return { x1, y1, x2, y2, pitch, pan, 1.0f, velocity };
}

// Each pair is (xNorm, angleNorm), and every dropper comes out enabled.
std::vector<CanvasDesign::DesignDropper> droppersAt (std::initializer_list<std::pair<float, float>> aims)
{
    std::vector<CanvasDesign::DesignDropper> out;
    for (const auto& [x, angle] : aims)
        out.push_back ({ x, angle, true });
    return out;
}

namespace P = ParamIds;

/** The settings of the tempo-locked designs 0 to 11, in their order of application; a negative
    cooldown or dropper mode is one the design does not list. */
std::vector<CanvasDesign::ParamValue> locked (float gravity, float bounce, float damping, float noteLength,
                                              float cooldown, float scaleType, float scaleRoot, float dropperMode,
                                              bool panZones)
{
    // These five settings always come first. locked never lists engineMode, launchSpeed or wrap.
    std::vector<CanvasDesign::ParamValue> s { { P::gravity, gravity },
                                              { P::bounce, bounce },
                                              { P::velocityDamping, damping },
                                              { P::noteLength, noteLength },
                                              { P::gravitySync, 1.0f } };
    // Any negative cooldown is skipped; that is how none works. Pipe Organ passes none, so its
    // list holds the first five entries, the three scale entries, dropperMode 3, panZones 1 and
    // both zone widths: 12 entries.
    if (cooldown >= 0.0f)
        s.push_back ({ P::cooldown, cooldown });
    s.push_back ({ P::scaleEnabled, 1.0f });
    s.push_back ({ P::scaleType, scaleType });
    s.push_back ({ P::scaleRoot, scaleRoot });
    // Skipped when the design passes none, as Lighthouse and Trance Riser do.
    if (dropperMode >= 0.0f)
        s.push_back ({ P::dropperMode, dropperMode });
    // panZones is always listed, as 0 or 1. The two widths follow only for 1, so Lighthouse gets
    // panZones 0 and no widths.
    s.push_back ({ P::panZones, panZones ? 1.0f : 0.0f });
    if (panZones)
    {
        s.push_back ({ P::panZoneL, 0.5f });
        s.push_back ({ P::panZoneR, 0.5f });
    }
    return s;
}

/** The settings of the Trigger-mode playgrounds 12 to 15, in their order of application. */
std::vector<CanvasDesign::ParamValue> playground (float gravity, float launchSpeed, float bounce, float damping,
                                                  float noteLength, float cooldown)
{
    // Every playground lists the same 14 settings in this order, and only six values vary. Gravity
    // sync is off, wrap is on, dropper mode is Sequence, the scale is Pent. Major on root 0, and
    // pan zones are off.
    return { { P::engineMode, 0.0f },         { P::gravity, gravity },
             { P::launchSpeed, launchSpeed }, { P::bounce, bounce },
             { P::velocityDamping, damping }, { P::noteLength, noteLength },
             { P::gravitySync, 0.0f },        { P::wrap, 1.0f },
             { P::cooldown, cooldown },       { P::dropperMode, 0.0f },
             { P::scaleEnabled, 1.0f },       { P::scaleType, 6.0f },
             { P::scaleRoot, 0.0f },          { P::panZones, 0.0f } };
}

// locked tests with >= 0, so any negative value would also mean "not listed".
constexpr float none = -1.0f; // a setting the design does not list

// Choice indices: scaleType 1 Major, 2 Minor, 6 Pent. Major; dropperMode 0 Sequence, 1 Random,
// 2 Pitch, 3 All.
std::vector<CanvasDesign> buildDesigns()
{
    std::vector<CanvasDesign> d;
    // Sixteen designs, in menu order. Heights such as 31.71875, 66.875, 125.46875 and 207.5 equal
    // BeatHeight values, and dropper xNorm times 480 gives pixels. For example, Pipe Organ's
    // 0.18229167 × 480 = 87.5, the centre of its column 60..115. Its four droppers sit over
    // columns one, two, three and five, with none over 270..325.
    d.reserve (16);

    // clang-format off
    d.push_back ({ "Pipe Organ", "Five columns voiced as a Cmaj triad with octave doubling. Chord input stacks chords.",
                   { ln (60, 31.71875f, 115, 31.71875f, 0), ln (60, 125.46875f, 115, 125.46875f, 0),
                     ln (130, 31.71875f, 185, 31.71875f, 4), ln (130, 125.46875f, 185, 125.46875f, 4),
                     ln (200, 31.71875f, 255, 31.71875f, 7), ln (200, 125.46875f, 255, 125.46875f, 7),
                     ln (270, 31.71875f, 325, 31.71875f, 10), ln (270, 125.46875f, 325, 125.46875f, 10),
                     ln (340, 31.71875f, 395, 31.71875f, 12), ln (340, 125.46875f, 395, 125.46875f, 12) },
                   droppersAt ({ { 0.18229167f, 0.5f }, { 0.328125f, 0.5f }, { 0.47395834f, 0.5f }, { 0.765625f, 0.5f } }),
                   locked (1500, 0.92f, 0.55f, 0.2f, none, 1, 0, 3, true) });

    // The droppers at 96, 216, 312 and 408 px each lie over one short line (60..100, 200..240,
    // 290..330, 380..420). Dropper mode 1 is Random.
    d.push_back ({ "Constellation", "Sparse pentatonic dots scattered like stars.",
                   { ln (60, 31.71875f, 100, 31.71875f, 12), ln (200, 31.71875f, 240, 31.71875f, 7),
                     ln (340, 31.71875f, 380, 31.71875f, 10), ln (130, 66.875f, 170, 66.875f, 3),
                     ln (290, 66.875f, 330, 66.875f, 5), ln (100, 125.46875f, 140, 125.46875f, 0),
                     ln (240, 125.46875f, 280, 125.46875f, 7), ln (380, 125.46875f, 420, 125.46875f, 15) },
                   droppersAt ({ { 0.2f, 0.5f }, { 0.45f, 0.5f }, { 0.65f, 0.5f }, { 0.85f, 0.5f } }),
                   locked (1500, 0.85f, 0.6f, 0.16f, none, 6, 0, 1, true) });

    // All four lines are centred on x = 240 and widen as y grows. The droppers at 80, 140, 240 and
    // 300 px lie over one, two, four and three lines respectively.
    d.push_back ({ "Pyramid", "MONO - Stepped chord stack arpeggio; play single notes for a clean Cmaj7 climb.",
                   { ln (200, 31.71875f, 280, 31.71875f, 12), ln (160, 66.875f, 320, 66.875f, 7),
                     ln (120, 125.46875f, 360, 125.46875f, 4), ln (60, 207.5f, 420, 207.5f, 0) },
                   droppersAt ({ { 0.16666667f, 0.5f }, { 0.29166666f, 0.5f }, { 0.5f, 0.5f }, { 0.625f, 0.5f } }),
                   locked (1500, 0.9f, 0.55f, 0.18f, none, 1, 0, 0, true) });

    // The heights rise from 50.875 to 78.875, then fall back to 72.875. The droppers sit at 87.5,
    // 157.5, 227.5 and 297.5 px, so the fifth line, 340..395, has none over it.
    d.push_back ({ "Wave", "First four major-scale degrees undulating from each single note.",
                   { ln (60, 50.875f, 115, 50.875f, 0), ln (130, 60.875f, 185, 60.875f, 2),
                     ln (200, 72.875f, 255, 72.875f, 4), ln (270, 78.875f, 325, 78.875f, 5),
                     ln (340, 72.875f, 395, 72.875f, 7) },
                   droppersAt ({ { 0.18229167f, 0.5f }, { 0.328125f, 0.5f }, { 0.47395834f, 0.5f }, { 0.6197917f, 0.5f } }),
                   locked (1500, 0.92f, 0.55f, 0.16f, none, 1, 0, 0, true) });

    // One long line under a single centred dropper. The settings list a cooldown of 0.06 but no
    // dropper mode, and pan zones are off.
    d.push_back ({ "Lighthouse", "Slow majestic beacon - like a foghorn through a quiet sea.",
                   { ln (40, 215, 440, 215, 0) },
                   droppersAt ({ { 0.5f, 0.5f } }),
                   locked (1500, 0.78f, 0.45f, 0.45f, 0.06f, 2, 0, none, false) });

    // The three lines overlap in x, and each dropper (120, 240, 360 px) sits at one line's centre.
    // Gravity 800 differs from the 1500 that the BeatHeight values assume.
    d.push_back ({ "Aurora", "Three-voice ambient wash - northern lights drifting across the canvas.",
                   { ln (40, 110, 200, 110, 0), ln (160, 150, 320, 150, 7), ln (280, 110, 440, 110, 12) },
                   droppersAt ({ { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f } }),
                   locked (800, 0.93f, 0.55f, 0.9f, 0.08f, 1, 0, 3, true) });

    // All five lines sit at the quarter height, with Wave's dropper positions, so again the fifth
    // line has no dropper over it.
    d.push_back ({ "Sunrise", "MONO - Each single note climbs one rung; a pent arpeggio sweeps from dawn into morning.",
                   { ln (60, 66.875f, 115, 66.875f, 0), ln (130, 66.875f, 185, 66.875f, 2),
                     ln (200, 66.875f, 255, 66.875f, 4), ln (270, 66.875f, 325, 66.875f, 7),
                     ln (340, 66.875f, 395, 66.875f, 9) },
                   droppersAt ({ { 0.18229167f, 0.5f }, { 0.328125f, 0.5f }, { 0.47395834f, 0.5f }, { 0.6197917f, 0.5f } }),
                   locked (1500, 0.92f, 0.5f, 0.16f, 0.04f, 6, 0, 0, true) });

    // Pan 0 is passed only to reach the velocity argument (0.85 and 1.05). The second line has a
    // negative pitch offset, and scaleRoot is 9 rather than 0.
    d.push_back ({ "Heartbeat", "Lub-DUB pulse in stereo - a chest in a quiet room.",
                   { ln (40, 31.71875f, 240, 31.71875f, 0, 0.0f, 0.85f), ln (240, 125.46875f, 440, 125.46875f, -7, 0.0f, 1.05f) },
                   droppersAt ({ { 0.3f, 0.5f }, { 0.7f, 0.5f } }),
                   locked (1500, 0.55f, 0.7f, 0.18f, 0.04f, 2, 9, 3, true) });

    // The droppers sit at the centres of the first four lines (100, 190, 280, 370 px). 370 also
    // lies inside the fifth line's span, 360..440. Dropper mode 2 is Pitch.
    d.push_back ({ "Tower", "MONO - Five stacked rungs of a Cmaj7 climb; each single input pitch picks a rung.",
                   { ln (60, 207.5f, 140, 207.5f, 0), ln (150, 125.46875f, 230, 125.46875f, 4),
                     ln (240, 66.875f, 320, 66.875f, 7), ln (330, 46.3671875f, 410, 46.3671875f, 11),
                     ln (360, 31.71875f, 440, 31.71875f, 16) },
                   droppersAt ({ { 0.20833333f, 0.5f }, { 0.39583334f, 0.5f }, { 0.5833333f, 0.5f }, { 0.7708333f, 0.5f } }),
                   locked (1500, 0.9f, 0.55f, 0.18f, 0.04f, 1, 0, 2, true) });

    // The droppers at 80, 150, 290 and 430 px cover lanes one, two, four and six; lanes 190..250
    // and 330..390 have none.
    d.push_back ({ "Marimba Roll", "MONO - Six pent-major lanes; every single input note advances a fast 1/16 marimba roll.",
                   { ln (50, 22.9296875f, 110, 22.9296875f, 0), ln (120, 22.9296875f, 180, 22.9296875f, 2),
                     ln (190, 22.9296875f, 250, 22.9296875f, 4), ln (260, 22.9296875f, 320, 22.9296875f, 7),
                     ln (330, 22.9296875f, 390, 22.9296875f, 9), ln (400, 22.9296875f, 460, 22.9296875f, 12) },
                   droppersAt ({ { 0.16666667f, 0.5f }, { 0.3125f, 0.5f }, { 0.6041667f, 0.5f }, { 0.8958333f, 0.5f } }),
                   locked (1500, 1.0f, 0.45f, 0.06f, 0.02f, 6, 0, 0, true) });

    // Velocity rises rung by rung from 1.05 to 1.15. The design passes none for dropper mode, so
    // its list has no dropperMode entry.
    d.push_back ({ "Trance Riser", "MONO - Each input note climbs one rung of a major-7+9 riser via Sequence mode.",
                   { ln (50, 31.71875f, 150, 31.71875f, 0), ln (155, 46.3671875f, 255, 46.3671875f, 5, 0.0f, 1.05f),
                     ln (260, 66.875f, 360, 66.875f, 9, 0.0f, 1.1f), ln (365, 125.46875f, 440, 125.46875f, 14, 0.0f, 1.15f) },
                   droppersAt ({ { 0.20833333f, 0.5f }, { 0.42708334f, 0.5f }, { 0.6458333f, 0.5f }, { 0.8333333f, 0.5f } }),
                   locked (1500, 0.75f, 0.6f, 0.1f, 0.025f, 1, 0, none, true) });

    // Four lines at the quarter height, one dropper centred on each (90, 170, 250, 330 px), with
    // dropper mode 3 (All).
    d.push_back ({ "Pulse Pad", "Lush Maj9 chord blooms on every input note - instant pad sound.",
                   { ln (60, 66.875f, 120, 66.875f, 0), ln (140, 66.875f, 200, 66.875f, 4),
                     ln (220, 66.875f, 280, 66.875f, 7), ln (300, 66.875f, 360, 66.875f, 14) },
                   droppersAt ({ { 0.1875f, 0.5f }, { 0.35416666f, 0.5f }, { 0.5208333f, 0.5f }, { 0.6875f, 0.5f } }),
                   locked (1500, 0.95f, 0.55f, 0.8f, 0.06f, 1, 0, 3, true) });

    // The bumpers are mirrored about x = 240 with pans of opposite sign, above a floor at y 232
    // running from 40 to 440. One centred dropper, launch speed 300.
    d.push_back ({ "Bumper Field", "A launched ball ricochets off angled bumpers + side rails - WRAP keeps it in play. Pent-snapped so every hit is in key.",
                   { ln (120, 70, 200, 95, 0, -0.4f), ln (360, 70, 280, 95, 7, 0.4f),
                     ln (68, 135, 160, 108, 4, -0.7f), ln (412, 135, 320, 108, 9, 0.7f),
                     ln (200, 142, 280, 168, 12), ln (90, 188, 190, 208, 5, -0.3f),
                     ln (390, 188, 290, 208, 2, 0.3f), ln (40, 232, 440, 232, 0) },
                   droppersAt ({ { 0.5f, 0.5f } }),
                   playground (1000, 300, 0.88f, 0.9f, 0.22f, 0.025f) });

    // Four staggered rows of 4, 3, 4 and 3 pegs plus the floor make 15 lines; launch speed is 0.
    d.push_back ({ "Peg Field", "Staggered pegs - a dropped ball scatters down through dozens of angled pins, a different sparkle every time.",
                   { ln (100, 72, 134, 60, 0, -0.5f), ln (180, 72, 214, 60, 7, -0.2f),
                     ln (260, 72, 294, 60, 12, 0.2f), ln (340, 72, 374, 60, 4, 0.5f),
                     ln (140, 112, 174, 124, 9, -0.4f), ln (220, 112, 254, 124, 2),
                     ln (300, 112, 334, 124, 7, 0.4f), ln (100, 152, 134, 140, 12, -0.5f),
                     ln (180, 152, 214, 140, 5, -0.2f), ln (260, 152, 294, 140, 0, 0.2f),
                     ln (340, 152, 374, 140, 9, 0.5f), ln (140, 192, 174, 204, 7, -0.3f),
                     ln (220, 192, 254, 204, 12), ln (300, 192, 334, 204, 4, 0.3f),
                     ln (40, 230, 440, 230, 0) },
                   droppersAt ({ { 0.5f, 0.5f } }),
                   playground (1400, 0, 0.62f, 0.85f, 0.16f, 0.015f) });

    // Rows of 5, 4 and 5 tilted bricks plus the floor make 15 lines. The playground values match
    // Peg Field's except bounce 0.5.
    d.push_back ({ "Brick Tumble", "A dropped ball trickles DOWN through staggered angled bricks - each brick a pent note, deflecting L/R to a fresh path every drop.",
                   { ln (60, 86, 120, 74, 0, -0.6f), ln (140, 74, 200, 86, 7, -0.3f),
                     ln (220, 86, 280, 74, 12), ln (300, 74, 360, 86, 4, 0.3f),
                     ln (380, 86, 440, 74, 9, 0.6f), ln (100, 130, 160, 118, 9, -0.4f),
                     ln (180, 118, 240, 130, 2), ln (260, 130, 320, 118, 7, 0.2f),
                     ln (340, 118, 400, 130, 12, 0.5f), ln (60, 174, 120, 162, 4, -0.5f),
                     ln (140, 162, 200, 174, 0, -0.2f), ln (220, 174, 280, 162, 9, 0.2f),
                     ln (300, 162, 360, 174, 5, 0.4f), ln (380, 174, 440, 162, 2, 0.6f),
                     ln (40, 232, 440, 232, 0) },
                   droppersAt ({ { 0.5f, 0.5f } }),
                   playground (1400, 0, 0.5f, 0.85f, 0.16f, 0.015f) });

    // The only design with a dropper angleNorm other than 0.5. It also has the highest launch
    // speed (420) and the lowest gravity (700).
    d.push_back ({ "Comet", "A ball launched sideways streaks across the canvas, caroming off long angled rails - WRAP sends it round for a long unpredictable trail.",
                   { ln (80, 70, 280, 110, 0, -0.5f), ln (400, 120, 200, 160, 7, 0.5f),
                     ln (90, 175, 320, 205, 12, -0.3f), ln (40, 232, 440, 232, 4) },
                   droppersAt ({ { 0.15f, 0.85f } }),
                   playground (700, 420, 0.9f, 0.93f, 0.2f, 0.025f) });
    // clang-format on

    return d;
}
} // namespace

// Stamp lines are fixed pixel offsets from the canvas centre, and each braced quartet initialises
// one Line.
const std::vector<ShapeDef>& all()
{
    // A function-local static gives the thread-safe one-time construction.
    static const std::vector<ShapeDef> shapes {
        { "Triangle", { { -60, 40, 60, 40 }, { -60, 40, 0, -50 }, { 60, 40, 0, -50 } } },
        { "V Shape", { { -60, -40, 0, 40 }, { 60, -40, 0, 40 } } },
        { "Diagonal", { { -60, -30, 60, 30 } } },
        { "Funnel", { { -70, -40, 0, 25 }, { 70, -40, 0, 25 }, { -55, 55, 55, 55 } } },
        { "Zigzag", { { -75, 30, -25, -30 }, { -25, -30, 25, 30 }, { 25, 30, 75, -30 } } },
        { "Stairs", { { -75, 35, -25, 35 }, { -35, 0, 20, 0 }, { 10, -35, 60, -35 } } },
        { "Slope", { { -70, -25, 70, 35 } } },
        { "Wedge", { { -45, -25, 45, -25 }, { 45, -25, 0, 35 }, { 0, 35, -45, -25 } } },
        { "Arch", { { -55, 35, -55, -20 }, { -55, -20, 55, -20 }, { 55, -20, 55, 35 } } },
    };
    return shapes;
}

const std::vector<CanvasDesign>& canvasDesigns()
{
    static const std::vector<CanvasDesign> designs = buildDesigns();
    return designs;
}

Geometry designGeometry (const CanvasDesign& design, const Geometry& current, float ballRadius, int32_t groupId)
{
    // Works on a copy, so current is never modified, and every field not assigned below keeps
    // current's value.
    Geometry g = current;

    if (! design.lines.empty())
    {
        // Resetting the count discards all existing lines rather than appending; the old entries
        // past the new count stay in the arrays but fall outside numLines.
        g.numLines = 0;
        for (const auto& dl : design.lines)
        {
            // Design lines past kMaxLines are dropped.
            if (g.numLines >= Geometry::kMaxLines)
                break;
            const auto i = (size_t) g.numLines++;
            // Maps each line from the 480 x 240 reference canvas to current's canvas size, passing
            // the ball radius along.
            g.lines[i] = scaleLineAnchored ({ dl.x1, dl.y1, dl.x2, dl.y2 }, 480.0f, 240.0f, current.canvasWidth,
                                            current.canvasHeight, ballRadius);
            // Starts from default LineProps, so any property the design does not carry gets the
            // default rather than the old line's value.
            LineProps props;
            props.pitchOffset = dl.pitch;
            props.pan = dl.pan;
            props.velocityScale = dl.velocity;
            props.probability = dl.probability;
            g.props[i] = props;
            g.groupIds[i] = groupId;
        }
    }

    if (! design.droppers.empty())
    {
        // n caps the design's droppers at the slot count; the tail of a longer list is ignored.
        const auto n = std::min (design.droppers.size(), (size_t) Geometry::kNumDroppers);
        for (size_t i = 0; i < (size_t) Geometry::kNumDroppers; ++i)
        {
            // Slots past n are disabled but keep their position and angle. Lighthouse, for
            // example, fills slot 0 and disables the rest.
            if (i < n)
                g.droppers[i] = { design.droppers[i].xNorm, design.droppers[i].angleNorm, design.droppers[i].enabled };
            else
                g.droppers[i].enabled = false;
        }
    }

    return g;
}

} // namespace Vellarin::Shapes
