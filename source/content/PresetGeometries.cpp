/*
 * Builds each factory preset's geometry in code with Shape, a builder that appends lines in call
 * order to a default Geometry, switches on droppers from A onwards and converts to Geometry on
 * return. Heights come from BeatHeight constants, the raw height 152.3 or fixed canvas
 * coordinates; many presets add a full-width line at 215 to 233 under the rest. singleBeatLine,
 * convergingWedge and ricochetRails are layouts shared by more than one preset. Lines are
 * unpitched unless given props from pitched.
 */
#include "PresetGeometries.h"

#include <juce_core/juce_core.h>

#include <array>
#include <initializer_list>

namespace Vellarin::Presets
{
namespace
{
// One dropper's horizontal position and launch angle, both normalised; droppers() switches it on.
struct DropperAim
{
    float xNorm, angleNorm;
};

// Fields not set here keep their LineProps defaults.
LineProps pitched (float semitones, float velocityScale = 1.0f, float probability = 1.0f)
{
    LineProps p;
    p.pitchOffset = semitones;
    p.velocityScale = velocityScale;
    p.probability = probability;
    return p;
}

/** Appends lines to a default geometry; converts to the finished Geometry. */
class Shape
{
public:
    Shape& line (float x1, float y1, float x2, float y2, LineProps props = {})
    {
        // Each call takes the next free slot, so props pair with lines in call order.
        jassert (g.numLines < Geometry::kMaxLines);
        const auto i = (size_t) g.numLines++;
        g.lines[i] = { x1, y1, x2, y2 };
        // groupIds are not touched, so every line keeps the default Geometry's group.
        g.props[i] = props;
        return *this;
    }

    /** A line across the canvas with a 40 px margin each side, e.g. at a beat height. */
    Shape& fullWidth (float y, LineProps props = {}) { return line (40.0f, y, 440.0f, y, props); }

    /** count lines evenly interpolated from first to last, both included. */
    Shape& fan (Line first, Line last, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // t runs from 0 to 1 in steps of 1/(count − 1). With count 8, metastaseisFan's fourth
            // line (i = 3, t = 3/7) goes from about (94.3, 108.6) to (340, 185.7). Fan lines take
            // default props.
            const float t = (float) i / (float) (count - 1);
            line (first.x1 + (last.x1 - first.x1) * t, first.y1 + (last.y1 - first.y1) * t,
                  first.x2 + (last.x2 - first.x2) * t, first.y2 + (last.y2 - first.y2) * t);
        }
        return *this;
    }

    /** Switches on droppers A, B, ... in order with these positions; the rest keep their defaults. */
    Shape& droppers (std::initializer_list<DropperAim> aims)
    {
        jassert (aims.size() <= (size_t) Geometry::kNumDroppers);
        // Always starts at dropper A, so a second call overwrites from A rather than continuing.
        size_t i = 0;
        for (const auto& aim : aims)
            g.droppers[i++] = { aim.xNorm, aim.angleNorm, true };
        return *this;
    }

    // Returns a copy of the built geometry.
    operator Geometry() const { return g; }

private:
    Geometry g;
};

Geometry singleBeatLine (float height)
{
    // One full-width line and a single dropper at the centre.
    return Shape().fullWidth (height).droppers ({ { 0.5f, 0.5f } });
}

/** Two slopes converging towards the bottom centre, so each bounce comes sooner than the last. */
Geometry convergingWedge()
{
    // The bottom ends at x 232 and 248 leave a 16-unit gap around x 240. The dropper at 0.42 × 480
    // ≈ 202 falls over the left slope.
    return Shape()
        .line (150, 48, 232, 214)
        .line (330, 48, 248, 214)
        .droppers ({ { 0.42f, 0.5f } });
}

/** Alternating tilted rails a thrown ball ricochets through, over a floor; the five rails carry
    the given pitch offsets. */
Geometry ricochetRails (const std::array<float, 5>& railPitches)
{
    // Each rail tilts the opposite way from the one before. A sixth, unpitched rail and a floor at
    // 232 follow.
    return Shape()
        .line (130, 56, 300, 84, pitched (railPitches[0]))
        .line (70, 116, 230, 92, pitched (railPitches[1]))
        .line (250, 108, 410, 138, pitched (railPitches[2]))
        .line (60, 168, 220, 144, pitched (railPitches[3]))
        .line (240, 158, 400, 186, pitched (railPitches[4]))
        .line (110, 206, 280, 184)
        .fullWidth (232)
        .droppers ({ { 0.3f, 0.66f } });
}
} // namespace

namespace H = BeatHeight;

Geometry quarterPulseLocked() { return singleBeatLine (H::quarter); }
Geometry edgeDottedEighthLocked() { return singleBeatLine (H::dottedEighth); }
Geometry tripletPulseLocked() { return singleBeatLine (H::eighthTriplet); }
Geometry tresilloLocked() { return singleBeatLine (H::dottedQuarter); }
Geometry sixteenthPulseLocked() { return singleBeatLine (H::sixteenth); }

Geometry pingPongDub()
{
    // Two droppers share one quarter-height line, at 0.18 and 0.82 across.
    return Shape().fullWidth (H::quarter).droppers ({ { 0.18f, 0.5f }, { 0.82f, 0.5f } });
}

Geometry polyThreeTwo()
{
    // The left half sits at eighth height and the right half at eighth-triplet height, with a
    // 10-unit gap between them; each dropper is over its own half.
    return Shape()
        .line (40, H::eighth, 235, H::eighth)
        .line (245, H::eighthTriplet, 440, H::eighthTriplet)
        .droppers ({ { 0.24f, 0.5f }, { 0.76f, 0.5f } });
}

Geometry slapbackEcho() { return singleBeatLine (H::eighth); }

// All five rails are unpitched.
Geometry tresilloThrow() { return ricochetRails ({ 0, 0, 0, 0, 0 }); }

Geometry edgeCathedral()
{
    return Shape()
        .line (40, H::dottedEighth, 215, H::dottedEighth)
        .line (265, H::quarter, 440, H::quarter)
        .droppers ({ { 0.2f, 0.5f }, { 0.8f, 0.5f } });
}

Geometry bellRoll()
{
    // Four slanted lines, 18 apart in height, alternate direction to form a zigzag above the
    // floor.
    return Shape()
        .line (90, 62, 400, 80)
        .line (400, 98, 90, 116)
        .line (90, 134, 400, 152)
        .line (400, 170, 90, 188)
        .fullWidth (232)
        .droppers ({ { 0.5f, 0.5f } });
}

// Same layout as fractalWedge.
Geometry pendulumSettle() { return convergingWedge(); }

Geometry ghostGroove()
{
    return Shape()
        .fullWidth (H::sixteenth)
        .line (60, H::eighth, 420, H::eighth, pitched (7, 0.6f, 0.5f))
        .fullWidth (H::dottedEighth, pitched (4))
        .line (80, H::quarter, 400, H::quarter, pitched (12, 0.55f, 0.5f))
        .droppers ({ { 0.5f, 0.5f } });
}

Geometry auroraDrift()
{
    return Shape()
        .line (120, H::quarter, 360, H::quarter, pitched (12))
        .line (70, 152.3f, 410, 152.3f)
        .fullWidth (H::half)
        .droppers ({ { 0.22f, 0.5f }, { 0.78f, 0.5f } });
}

Geometry cathedralBloom()
{
    return Shape()
        .line (150, H::quarter, 330, H::quarter, pitched (24))
        .line (100, H::halfTriplet, 380, H::halfTriplet, pitched (12))
        .line (60, 152.3f, 420, 152.3f)
        .fullWidth (H::half, pitched (-12))
        .droppers ({ { 0.28f, 0.5f }, { 0.5f, 0.5f }, { 0.72f, 0.5f } });
}

Geometry halfTimePulseLocked() { return singleBeatLine (H::half); }

Geometry droneBed()
{
    // Eight 120-wide lines in four rows 42 apart (70, 112, 154, 196), with alternate rows shifted
    // right by 70, above a floor at 232.
    return Shape()
        .line (60, 70, 180, 70)
        .line (220, 70, 340, 70)
        .line (130, 112, 250, 112)
        .line (290, 112, 410, 112)
        .line (60, 154, 180, 154)
        .line (220, 154, 340, 154)
        .line (130, 196, 250, 196)
        .line (290, 196, 410, 196)
        .fullWidth (232)
        .droppers ({ { 0.5f, 0.5f } });
}

Geometry shimmerCloud()
{
    // Short lines pitched +12 or +24 sit between heights 80 and 150, over an unpitched floor at
    // 215.
    return Shape()
        .line (50, 80, 150, 80, pitched (12))
        .line (170, 105, 270, 105, pitched (12))
        .line (290, 90, 400, 90, pitched (24))
        .line (90, 135, 210, 135, pitched (24))
        .line (250, 150, 380, 150, pitched (12))
        .fullWidth (215)
        .droppers ({ { 0.25f, 0.5f }, { 0.55f, 0.5f }, { 0.8f, 0.5f } });
}

Geometry pyramid()
{
    // Widths are 100, 200, 300 and 400, in the order added; only the first line is pitched, at
    // +12.
    return Shape()
        .line (190, H::quarter, 290, H::quarter, pitched (12))
        .line (140, H::halfTriplet, 340, H::halfTriplet)
        .line (90, 152.3f, 390, 152.3f)
        .fullWidth (H::half)
        .droppers ({ { 0.25f, 0.5f }, { 0.5f, 0.5f }, { 0.75f, 0.5f } });
}

Geometry octaveShimmer()
{
    return Shape()
        .fullWidth (H::half)
        .line (60, H::quarter, 420, H::quarter, pitched (12))
        .droppers ({ { 0.35f, 0.5f }, { 0.65f, 0.5f } });
}

Geometry octaveTower()
{
    // Widths shrink from 400 to 260 to 120 as the pitch rises from 0 to 12 to 24.
    return Shape()
        .fullWidth (H::half)
        .line (110, 152.3f, 370, 152.3f, pitched (12))
        .line (180, H::quarter, 300, H::quarter, pitched (24))
        .droppers ({ { 0.3f, 0.5f }, { 0.5f, 0.5f }, { 0.7f, 0.5f } });
}

Geometry callResponse()
{
    // The left line is at quarter height; the right line is at sixteenth height and pitched +7.
    return Shape()
        .line (40, H::quarter, 235, H::quarter)
        .line (245, H::sixteenth, 440, H::sixteenth, pitched (7))
        .droppers ({ { 0.2f, 0.5f }, { 0.8f, 0.5f } });
}

Geometry pendulum()
{
    // Two slopes from (40, 230) and (440, 230) meet at (240, 100), with no floor.
    return Shape()
        .line (40, 230, 240, 100)
        .line (440, 230, 240, 100)
        .droppers ({ { 0.5f, 0.5f } });
}

Geometry stairCascadeLocked()
{
    // Four 80-wide steps, each with a dropper over its centre: 80/480, 180/480, 280/480 and
    // 380/480.
    return Shape()
        .line (40, H::sixteenth, 120, H::sixteenth)
        .line (140, H::eighth, 220, H::eighth)
        .line (240, H::dottedEighth, 320, H::dottedEighth, pitched (12))
        .line (340, H::quarter, 420, H::quarter, pitched (12))
        .droppers ({ { 0.16666667f, 0.5f }, { 0.375f, 0.5f }, { 0.5833333f, 0.5f }, { 0.7916667f, 0.5f } });
}

// Same layout as pendulumSettle.
Geometry fractalWedge() { return convergingWedge(); }

Geometry metastaseisFan()
{
    // Eight lines fanned between the two given ones, over a floor.
    return Shape()
        .fan ({ 60, 100, 280, 160 }, { 140, 120, 420, 220 }, 8)
        .fullWidth (232)
        .droppers ({ { 0.5f, 0.5f } });
}

Geometry pinball()
{
    // The floor is at 233 rather than the 232 most presets use.
    return Shape()
        .line (210, 58, 340, 92)
        .line (80, 122, 210, 90)
        .line (270, 104, 405, 138)
        .line (70, 170, 205, 142)
        .line (255, 152, 395, 188)
        .line (120, 208, 265, 182)
        .fullWidth (233)
        .droppers ({ { 0.34f, 0.64f } });
}

Geometry breakoutBricks()
{
    // Fourteen short tilted bricks in rows of five, four and five, plus a floor, make fifteen
    // lines.
    return Shape()
        .line (60, 86, 120, 74)
        .line (140, 74, 200, 86)
        .line (220, 86, 280, 74)
        .line (300, 74, 360, 86)
        .line (380, 86, 440, 74)
        .line (100, 130, 160, 118)
        .line (180, 118, 240, 130)
        .line (260, 130, 320, 118)
        .line (340, 118, 400, 130)
        .line (60, 174, 120, 162)
        .line (140, 162, 200, 174)
        .line (220, 174, 280, 162)
        .line (300, 162, 360, 174)
        .line (380, 174, 440, 162)
        .fullWidth (232)
        .droppers ({ { 0.5f, 0.5f } });
}

Geometry cometStreak()
{
    // The dropper is near the left edge with angle 0.85, close to skid's 0.12 and 0.86.
    return Shape()
        .line (80, 70, 280, 110)
        .line (400, 120, 200, 160)
        .line (90, 175, 320, 205)
        .fullWidth (232)
        .droppers ({ { 0.15f, 0.85f } });
}

// Rail pitches descend 12, 9, 7, 4 and 2 from the first rail to the fifth.
Geometry tumblingBells() { return ricochetRails ({ 12, 9, 7, 4, 2 }); }

Geometry skid()
{
    return Shape()
        .line (70, 64, 300, 104)
        .line (410, 116, 180, 156)
        .line (90, 172, 340, 204)
        .fullWidth (232)
        .droppers ({ { 0.12f, 0.86f } });
}

} // namespace Vellarin::Presets
