// Live echo taps: the scale snapping an echo's shift goes through, tap creation (level, pan,
// length, slots, sustain) and rendering (replay, transposition, interpolation, normalisation,
// the feedback send, lifetime), all on a bare EchoTaps with a hand-filled history; the release
// of sustained taps comes from the input analysis, wired as the engine wires it.
#include "TestParameters.h"

#include "engine/echoes/EchoTaps.h"
#include "engine/input/InputAnalysis.h"
#include "engine/core/ParamIds.h"
#include "engine/echoes/ScaleSnap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Vellarin;

// The sample rate every rig uses unless a case gives its own; durations in seconds become sample
// counts through it, so 0.05 s is 2400 samples and 4 s is 192000.
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// ---- scale snapping ------------------------------------------------------------------------

struct SnapCase
{
    // The name becomes the test's suffix through the naming lambda of the instantiation, so
    // GoogleTest requires each to be unique and made only of letters, digits and underscores.
    const char* name;
    int note, root, type;
    int expected;
};

class ScaleSnapToScale : public ::testing::TestWithParam<SnapCase> {};

// The cases pin down the following: a note already in the scale stays; a note halfway between two
// degrees takes the lower one (61 gives 60); notes outside 0..127 are snapped without being
// clamped (-3 stays, 130 gives 129); and the root moves the degrees, so 63 gives 62 with root 2.
TEST_P (ScaleSnapToScale, FindsTheNearestDegree)
{
    const auto& c = GetParam();
    EXPECT_EQ (snapToScale (c.note, c.root, c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Scale, ScaleSnapToScale,
    ::testing::Values (SnapCase { "InScaleStays", 64, 0, 1, 64 },
                       SnapCase { "TieGoesToTheFirstDegree", 61, 0, 1, 60 },
                       SnapCase { "PentatonicMinorTie", 66, 0, 7, 65 },
                       SnapCase { "NeverWrapsUpAnOctave", 71, 0, 6, 69 },
                       SnapCase { "BelowZero", -3, 0, 1, -3 },
                       SnapCase { "AboveMidi", 130, 0, 1, 129 },
                       SnapCase { "RootShiftsTheDegrees", 63, 2, 1, 62 },
                       SnapCase { "BluesKeepsItsFlatFifth", 66, 0, 8, 66 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// One call of echoSemitones: the line's offset, whether the ball is pitched, its onset note, the
// scale switch, root and type, and the shift expected back.
struct SemitoneCase
{
    const char* name;
    float offset;
    bool pitched;
    int note;
    bool scaleEnabled;
    int root, type;
    int expected;
};

class ScaleEchoSemitones : public ::testing::TestWithParam<SemitoneCase> {};

// Traced from the table: a scale shift snaps onset plus offset and returns the distance, so 62 + 4
// = 66 snaps to 65 and gives 3. With the scale on, the target is clamped to 0..127, so 125 + 5
// gives 2 and 2 - 5 gives -2. Whole octaves and zero are never snapped. Offsets round half away
// from zero. Unpitched balls round to octaves, so 6/12 = 0.5 becomes +12 and 5 becomes 0.
TEST_P (ScaleEchoSemitones, ShiftForTheLineAndOnset)
{
    const auto& c = GetParam();
    EXPECT_EQ (echoSemitones (c.offset, c.pitched, c.note, c.scaleEnabled, c.root, c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Scale, ScaleEchoSemitones,
    ::testing::Values (SemitoneCase { "CMajorTieKeepsTheOnset", 1, true, 60, true, 0, 1, 0 },
                       SemitoneCase { "CPentMinorFromD", 4, true, 62, true, 0, 7, 3 },
                       SemitoneCase { "ChromaticKeepsTheShift", 5, true, 60, true, 0, 0, 5 },
                       SemitoneCase { "ChromaticClampsAt127", 5, true, 125, true, 0, 0, 2 },
                       SemitoneCase { "ScaleOffKeepsTheShift", 1, true, 60, false, 0, 1, 1 },
                       SemitoneCase { "ScaleOffDoesNotClamp", 5, true, 125, false, 0, 1, 5 },
                       SemitoneCase { "OctaveUpNeverSnapped", 12, true, 61, true, 0, 1, 12 },
                       SemitoneCase { "TwoOctavesDownNeverSnapped", -24, true, 61, true, 0, 7, -24 },
                       SemitoneCase { "ZeroNeverSnapped", 0, true, 61, true, 0, 1, 0 },
                       SemitoneCase { "OffsetHalfRoundsAwayFromZero", 0.5f, true, 60, false, 0, 1, 1 },
                       SemitoneCase { "NegativeHalfRoundsAwayFromZero", -0.5f, true, 60, false, 0, 1, -1 },
                       SemitoneCase { "UnpitchedFifthGoesUpAnOctave", 7, false, 60, true, 0, 1, 12 },
                       SemitoneCase { "UnpitchedFourthStays", 5, false, 60, true, 0, 1, 0 },
                       SemitoneCase { "UnpitchedTritoneRoundsAway", 6, false, 60, true, 0, 1, 12 },
                       SemitoneCase { "UnpitchedFifthDown", -7, false, 60, false, 0, 1, -12 },
                       SemitoneCase { "ClampedAtMidiZero", -5, true, 2, true, 0, 1, -2 },
                       SemitoneCase { "ClampedAtMidi127", 5, true, 125, true, 0, 1, 2 },
                       SemitoneCase { "DMajorHasCSharp", 1, true, 60, true, 2, 1, 1 },
                       SemitoneCase { "DMajorTieGoesToD", 3, true, 60, true, 2, 1, 2 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---- a bare tap stage ----------------------------------------------------------------------

/** Everything one tap stage needs: a history, a one-line geometry, a loud unpitched ball. */
struct TapRig
{
    // history.length() is copied into the context before any hit, because tap creation limits how
    // far back a read may reach (see the history-limited length cases). The render tests expect
    // replay at unit gain and centre pan (kCentreGain) with these defaults.
    explicit TapRig (double rate = kRate) : fs (rate)
    {
        history.prepare (fs);
        taps->prepare (fs);
        ctx.historyLength = history.length();
        g.numLines = 1;
        ball.velocity = 127.0f;
        ball.x = 240.0f;
    }

    // launchStamp is the onset clock the tap reads from. The tap starts at subStepStart +
    // hitOffset, as the length test checks.
    TapCreated hit (int64_t launchStamp, int64_t subStepStart, int hitOffset = 0, int line = 0)
    {
        return taps->create (ball, launchStamp, g, line, subStepStart, hitOffset, ctx);
    }

    /** Fills the history at clocks [from, from + n) from two functions of the clock. */
    template <typename Left, typename Right>
    void write (int64_t from, int n, Left left, Right right)
    {
        // Both channels are computed from the absolute clock, so a test can recompute any expected
        // sample from the same function.
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = left (from + i);
            r[(size_t) i] = right (from + i);
        }
        history.write (from, l.data(), r.data(), n);
        // Brings the decimated history levels up to the same clock, since an up-transposed tap
        // reads level 1 or 2 rather than the full-rate samples.
        history.updateLevels (from + n);
    }

    struct Output
    {
        // Each vector is indexed by clock minus the render's start. The fb vectors and fbCount are
        // the feedback send and its tap count.
        std::vector<float> wetL, wetR, count, fbL, fbR, fbCount;
    };

    /** Renders the clocks [from, from + total) in blocks; index i of the result is clock from + i. */
    Output render (int64_t from, int total, int block = 256, bool normalise = false,
                   float (*modulation) (int64_t clock) = nullptr)
    {
        // All six buffers start at zero, so any clock no tap covers stays silent in the result.
        Output out;
        for (auto* v : { &out.wetL, &out.wetR, &out.count, &out.fbL, &out.fbR, &out.fbCount })
            v->assign ((size_t) total, 0.0f);

        std::vector<float> m ((size_t) block);
        for (int done = 0; done < total; done += block)
        {
            // The last block may be short: 6000 clocks in blocks of 256 is 23 full blocks and one
            // of 112.
            const int n = std::min (block, total - done);
            const auto i = (size_t) done;
            // The modulation is sampled per clock into m, and a null pointer is passed instead
            // when no function is given.
            if (modulation != nullptr)
                for (int k = 0; k < n; ++k)
                    m[(size_t) k] = modulation (from + done + k);
            taps->render (history, { from + done, n, modulation != nullptr ? m.data() : nullptr },
                          { &out.wetL[i], &out.wetR[i], &out.fbL[i], &out.fbR[i], &out.count[i], &out.fbCount[i] });
            // Normalisation runs per block after that block's render, on the wet pair and the
            // count the render just produced.
            if (normalise)
                taps->normalise (&out.wetL[i], &out.wetR[i], &out.count[i], n);
        }
        return out;
    }

    double fs;
    // Held by pointer so that Releaser can keep a reference to the same EchoTaps the rig renders.
    std::unique_ptr<EchoTaps> taps = std::make_unique<EchoTaps>();
    InputHistory history;
    Geometry g;
    TapContext ctx;
    Ball ball;
};

/** The raised-cosine envelope of a tap of this length, a samples in. */
double envelope (int64_t a, int64_t length)
{
    // The fade is a quarter of the length, capped at 256: length 4800 fades over 256 samples and
    // 1000 over 250. For length 3 the fade is 0, neither branch is taken, and the envelope stays 1
    // without dividing by zero.
    const auto fade = (double) std::min (length / 4, (int64_t) 256);
    if ((double) a < fade)
        return 0.5 - 0.5 * std::cos (kPi * (double) a / fade);
    if ((double) a > (double) length - fade)
        return 0.5 - 0.5 * std::cos (kPi * (double) (length - a) / fade);
    return 1.0;
}

// cos(π/4) = sin(π/4): the equal-power gain of each side at pan 0.5.
const double kCentreGain = std::sqrt (0.5);

// ---- creation ------------------------------------------------------------------------------

struct CreatedCase
{
    const char* name;
    float velocity, velocityScale;
    bool pitched;
    int note;
    float pitchOffset;
    float gain;
    int semitones, captureNote;
};

class EchoTapCreated : public ::testing::TestWithParam<CreatedCase> {};

// The gain follows velocity/127 times velocityScale, held to 0..2, so 63.5 gives 0.5, a scale of 3
// gives 2 and -1 gives 0. A pitched capture note is the note plus the shift, clamped to 0..127. An
// unpitched one is not based on the ball's note: 40 shifted +12 gives 72.
TEST_P (EchoTapCreated, LevelShiftAndCaptureNote)
{
    const auto& c = GetParam();
    TapRig rig;
    rig.ball.velocity = c.velocity;
    rig.ball.pitched = c.pitched;
    rig.ball.note = c.note;
    rig.g.props[0].velocityScale = c.velocityScale;
    rig.g.props[0].pitchOffset = c.pitchOffset;

    const auto created = rig.hit (0, 1000);
    EXPECT_FLOAT_EQ (created.gain, c.gain);
    EXPECT_EQ (created.semitones, c.semitones);
    EXPECT_EQ (created.note, c.captureNote);

    const auto& t = rig.taps->tap (created.slot);
    EXPECT_TRUE (t.active);
    EXPECT_FLOAT_EQ (t.gain, c.gain);
    // The playback speed is the shift's equal-tempered ratio, so +12 reads at 2 and -12 at 0.5.
    EXPECT_DOUBLE_EQ (t.ratio, std::pow (2.0, c.semitones / 12.0));
}

INSTANTIATE_TEST_SUITE_P (
    EchoTap, EchoTapCreated,
    ::testing::Values (CreatedCase { "FullVelocityDoubledIsTwo", 127, 2, false, 60, 0, 2, 0, 60 },
                       CreatedCase { "LargerScaleIsLimitedToTwo", 127, 3, false, 60, 0, 2, 0, 60 },
                       CreatedCase { "HalfVelocity", 63.5f, 1, false, 60, 0, 0.5f, 0, 60 },
                       CreatedCase { "NegativeScaleIsSilent", 127, -1, false, 60, 0, 0, 0, 60 },
                       CreatedCase { "UnpitchedFifthPlaysAnOctaveUp", 127, 1, false, 40, 7, 1, 12, 72 },
                       CreatedCase { "PitchedNoteIsShifted", 127, 1, true, 64, -12, 1, -12, 52 },
                       CreatedCase { "CaptureNoteStopsAt127", 127, 1, true, 125, 12, 1, 12, 127 },
                       CreatedCase { "CaptureNoteStopsAtZero", 127, 1, true, 5, -12, 1, -12, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Equal-power pan: p = 0 is all left, 0.5 is √0.5 on each side and 1 is all right. `where` names
// the hit or case that failed.
void expectPan (const LiveTap& t, double p, const std::string& where)
{
    EXPECT_NEAR (t.gainL, std::cos (p * kPi / 2.0), 1e-6) << where;
    EXPECT_NEAR (t.gainR, std::sin (p * kPi / 2.0), 1e-6) << where;
}

TEST (EchoTapCreation, AlternatePanFlipsSidesOnSuccessiveHitsOfEachLine)
{
    TapRig rig;
    rig.g.numLines = 3;
    for (auto& props : rig.g.props)
        props.pan = 0.5f;
    rig.g.props[0].altPan = true;
    rig.g.props[1].altPan = true;

    // A second ball with a different x and note, to show the flip counts hits per line whichever
    // ball makes them.
    Ball other = rig.ball;
    other.x = 50.0f;
    other.note = 70;

    struct Hit
    {
        int line;
        bool otherBall;
        double p;
    };
    const Hit hits[] = { { 0, false, 0.75 }, { 0, true, 0.25 }, { 1, false, 0.75 }, { 2, false, 0.75 },
                         { 2, true, 0.75 },  { 0, false, 0.75 }, { 1, true, 0.25 }, { 0, true, 0.25 } };
    int i = 0;
    for (const auto& h : hits)
    {
        const auto created = rig.taps->create (h.otherBall ? other : rig.ball, 0, rig.g, h.line, 1000, 0, rig.ctx);
        expectPan (rig.taps->tap (created.slot), h.p, "hit " + std::to_string (i++));
    }

    rig.taps->reset();
    expectPan (rig.taps->tap (rig.hit (0, 1000).slot), 0.75, "after reset");
}

struct PanCase
{
    const char* name;
    bool zones;
    float zoneL, zoneR, canvasWidth, ballX, dropperX, linePan;
    double p;
};

class EchoTapPan : public ::testing::TestWithParam<PanCase> {};

// The ball uses dropper 2, so zones off pan it from that dropper's xNorm plus half the line pan.
// Zones on pan it from its x across the canvas width.
TEST_P (EchoTapPan, EqualPowerAtTheDropperOrTheZone)
{
    const auto& c = GetParam();
    TapRig rig;
    rig.ctx.panZones = c.zones;
    rig.ctx.panZoneL = c.zoneL;
    rig.ctx.panZoneR = c.zoneR;
    rig.g.canvasWidth = c.canvasWidth;
    rig.g.droppers[2].xNorm = c.dropperX;
    rig.g.props[0].pan = c.linePan;
    rig.ball.dropperIndex = 2;
    rig.ball.x = c.ballX;

    expectPan (rig.taps->tap (rig.hit (0, 1000).slot), c.p, c.name);
}

// Worked from the cases: zones off, 0.5 + 0.6/2 = 0.8 and 1.3 is held to 1. With 480 px and zones
// of 0.25, the left zone is 0..120 px, and halfway in (60 px) gives 0.05. A zone of 0.8 is held to
// 0.5, and 120 px, halfway into it, also gives 0.05. A line pan of -0.6 moves the centre to 0.5 -
// 0.3 = 0.2. A canvas 1 px wide falls back to the dropper.
INSTANTIATE_TEST_SUITE_P (
    EchoTap, EchoTapPan,
    ::testing::Values (PanCase { "ZonesOffFollowTheDropper", false, 0.25f, 0.25f, 480, 0, 0.1f, 0, 0.1 },
                       PanCase { "DropperIsLimitedToTheCanvas", false, 0.25f, 0.25f, 480, 0, 1.3f, 0, 1.0 },
                       PanCase { "LinePanMovesHalfItsValue", false, 0.25f, 0.25f, 480, 0, 0.5f, 0.6f, 0.8 },
                       PanCase { "LeftEdge", true, 0.25f, 0.25f, 480, 0, 0.8f, 0, 0.0 },
                       PanCase { "RightEdge", true, 0.25f, 0.25f, 480, 480, 0.1f, 0, 1.0 },
                       PanCase { "CentreIgnoresTheDropper", true, 0.25f, 0.25f, 480, 240, 0.1f, 0, 0.5 },
                       PanCase { "HalfwayIntoTheLeftZone", true, 0.25f, 0.25f, 480, 60, 0.5f, 0, 0.05 },
                       PanCase { "DeepInTheRightZoneSaturates", true, 0.25f, 0.25f, 480, 440, 0.5f, 0, 1.0 },
                       PanCase { "ZoneIsLimitedToHalf", true, 0.8f, 0.25f, 480, 120, 0.5f, 0, 0.05 },
                       PanCase { "EmptyZoneNeverPans", true, 0.0f, 0.25f, 480, 0, 0.1f, 0, 0.5 },
                       PanCase { "LinePanAddsToTheZone", true, 0.25f, 0.25f, 480, 240, 0.9f, -0.6f, 0.2 },
                       PanCase { "LinePanStopsAtTheEdge", true, 0.25f, 0.25f, 480, 0, 0.5f, -1, 0.0 },
                       PanCase { "NarrowCanvasIgnoresZones", true, 0.25f, 0.25f, 1, 0, 0.3f, 0, 0.3 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// One tap's creation: rate, line shift, the lead of the sub-step over the onset, hit offset, note
// length in seconds, tempo sync and host tempo, and the expected length, read distance and level.
struct LengthCase
{
    const char* name;
    double rate;
    float pitchOffset;
    int64_t lead; // subStepStart minus the launching onset
    int hitOffset;
    float noteLength;
    bool gravitySync;
    double bpm;
    int64_t length;
    int64_t readsBefore; // the echo's start minus the history position it reads first
    int level;           // the history level a transposed read takes
};

class EchoTapLength : public ::testing::TestWithParam<LengthCase> {};

// A transposed read looks ahead of its position by its sinc's half-width (on a decimated level,
// that many level samples, plus the level's lag), and the feedback's 4-sample margin on top: at
// +12 and +24 st 154 and 382 samples, at +7 st 57, one semitone up 40, and 22 for any read down.
TEST_P (EchoTapLength, NoteLengthTempoHistoryAndWritePosition)
{
    const auto& c = GetParam();
    TapRig rig (c.rate);
    // Pitched, so each offset reaches the ratio as given and the margins in the comment above
    // apply.
    rig.ball.pitched = true; // chromatic, so every offset is played as given
    rig.g.props[0].pitchOffset = c.pitchOffset;
    rig.ctx.noteLength = c.noteLength;
    rig.ctx.gravitySync = c.gravitySync;
    rig.ctx.hostBpm = c.bpm;

    // A clock far from zero, so every lead and margin in the cases lands on positive clocks.
    const int64_t subStepStart = 1000000;
    const int64_t launch = subStepStart - c.lead;
    const auto& t = rig.taps->tap (rig.hit (launch, subStepStart, c.hitOffset).slot);
    EXPECT_EQ (t.length, c.length);
    EXPECT_EQ (t.start, subStepStart + c.hitOffset);
    EXPECT_EQ (t.start - t.readStart, c.readsBefore);
    EXPECT_EQ (t.level, c.level);
    EXPECT_FALSE (t.sustained);
}

// A transposed read gains on the write position by ratio - 1 per sample. At +12 with a 48000 lead
// that is 48000 - 154 = 47846. At +7, (1000 - 57) / 0.4983 ≈ 1892. At +24, (48000 - 382) / 3 ≈
// 15872. One semitone up, 60 / 0.0595 ≈ 1009. Tempo sync scales by 120/bpm: 24000 at 120 becomes
// 48000 at 60. Both history-limited cases stop at 216000 history samples: 216000 unshifted and
// 54000 × 4.
INSTANTIATE_TEST_SUITE_P (
    EchoTap, EchoTapLength,
    ::testing::Values (
        LengthCase { "UnshiftedIsTheNoteLength", kRate, 0, 48000, 0, 0.5f, false, 120, 24000, 48000, 0 },
        LengthCase { "OctaveUpOneSecondAfterItsOnsetStopsItsReachShortOfIt", kRate, 12, 48000, 0, 2, false, 120, 47846, 48000, 1 },
        LengthCase { "OctaveUpWithRoomKeepsTheNoteLength", kRate, 12, 144000, 0, 2, false, 120, 96000, 144000, 1 },
        LengthCase { "HitOffsetAddsToTheLead", kRate, 12, 48000, 100, 2, false, 120, 47946, 48100, 1 },
        LengthCase { "LaunchInsideTheSubStepReadsFromItsStart", kRate, 0, -500, 100, 2, false, 120, 96000, 100, 0 },
        LengthCase { "OctaveUpTooCloseToItsOnsetHasNothingToPlay", kRate, 12, -500, 100, 2, false, 120, 0, 100, 1 },
        LengthCase { "FifthUpStopsAtTheWritePosition", kRate, 7, 1000, 0, 2, false, 120, 1892, 1000, 0 },
        LengthCase { "TwoOctavesUpStopsAtTheWritePosition", kRate, 24, 48000, 0, 2, false, 120, 15872, 48000, 2 },
        LengthCase { "TwoOctavesUpLimitedByTheHistory", kRate, 24, 480000, 0, 2, false, 120, 54000, 480000, 2 },
        LengthCase { "OctaveDownKeepsTheNoteLength", kRate, -12, 48000, 0, 2, false, 120, 96000, 48000, 0 },
        LengthCase { "OctaveDownRightAfterItsOnsetReadsFromFurtherBack", kRate, -12, 10, 0, 2, false, 120, 96000, 22, 0 },
        LengthCase { "LongUnshiftedLimitedByTheHistory", kRate, 0, 48000, 0, 10, false, 120, 216000, 48000, 0 },
        LengthCase { "ThreeOctavesDownReadsAsAQuarter", kRate, -36, 48000, 0, 20, false, 120, 864000, 48000, 0 },
        LengthCase { "GravitySyncAt60Doubles", kRate, 0, 48000, 0, 0.5f, true, 60, 48000, 48000, 0 },
        LengthCase { "GravitySyncAt120", kRate, 0, 48000, 0, 0.5f, true, 120, 24000, 48000, 0 },
        LengthCase { "GravitySyncAt240Halves", kRate, 0, 48000, 0, 0.5f, true, 240, 12000, 48000, 0 },
        LengthCase { "GravitySyncWithoutTempo", kRate, 0, 48000, 0, 0.5f, true, 0, 24000, 48000, 0 },
        LengthCase { "FreeGravityIgnoresTempo", kRate, 0, 48000, 0, 0.5f, false, 240, 24000, 48000, 0 },
        LengthCase { "SemitoneUpAtAHighRateKeepsTheNoteLength", 192000, 1, 192000, 0, 0.5f, false, 120, 96000, 192000, 0 },
        LengthCase { "SemitoneUpJustAfterItsOnset", kRate, 1, 100, 0, 2, false, 120, 1009, 100, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EchoTapCreation, TheTapesMotionKeepsATransposedReadFurtherBack)
{
    TapRig rig;
    rig.ball.pitched = true;
    rig.ctx.noteLength = 2.0f;
    // The tape's read-ahead adds to each margin: 1000 - 154 - 230 = 616 samples at +12.
    rig.ctx.readAhead = 230.0;
    const int64_t onset = 1000000;

    rig.g.props[0].pitchOffset = 12;
    EXPECT_EQ (rig.taps->tap (rig.hit (onset, onset + 1000).slot).length, 1000 - 154 - 230);
    rig.g.props[0].pitchOffset = -12;
    // Reading down, the start moves back by the 22-sample margin plus the 230, to 252 before the
    // tap's start.
    EXPECT_EQ (rig.taps->tap (rig.hit (onset, onset + 10).slot).readStart, onset + 10 - 22 - 230);
    rig.g.props[0].pitchOffset = 0;
    // An unshifted copy reads from its onset whatever the read-ahead.
    EXPECT_EQ (rig.taps->tap (rig.hit (onset, onset + 10).slot).readStart, onset) << "a copy looks nowhere ahead";
}

TEST (EchoTapCreation, FullPoolOverwritesTheEarliestStart)
{
    TapRig rig;
    rig.g.props[0].pitchOffset = 12; // transposed, so an overwritten slot has a read position to forget
    rig.ctx.noteLength = 1.0f;
    rig.write (0, 96000, [] (int64_t i) { return (float) std::sin (0.05 * (double) i); },
               [] (int64_t i) { return (float) std::cos (0.03 * (double) i); });

    // Starts all different, the earliest in a slot other than the first.
    int earliest = 0;
    for (int i = 0; i < EchoTaps::kMaxTaps; ++i)
    {
        // Offsets are multiples of 10 samples. The slot whose offset comes out 0 starts first, and
        // the assert below checks that it is not slot 0.
        const int hitOffset = ((i * 97 + 5) % EchoTaps::kMaxTaps) * 10;
        ASSERT_EQ (rig.hit (0, 48000, hitOffset).slot, i) << "a free slot is taken first";
        if (hitOffset == 0)
            earliest = i;
    }
    ASSERT_NE (earliest, 0);
    // Rendering 8192 clocks past 48000 moves every tap's phase, so the overwrite can be seen to
    // reset it.
    rig.render (48000, 8192);
    ASSERT_EQ (rig.taps->activeCount(), EchoTaps::kMaxTaps);
    ASSERT_GT (rig.taps->tap (earliest).phase, 0.0);

    // A full pool replaces the tap with the earliest start rather than adding one. Its start and
    // phase are new, and the active count stays at the pool size.
    const auto created = rig.hit (0, 70000);
    EXPECT_EQ (created.slot, earliest);
    const auto& t = rig.taps->tap (earliest);
    EXPECT_EQ (t.start, 70000);
    EXPECT_EQ (t.phase, 0.0);
    EXPECT_EQ (rig.taps->activeCount(), EchoTaps::kMaxTaps);

    // Equal starts: the lowest slot goes first, then the next.
    rig.taps->reset();
    for (int i = 0; i < EchoTaps::kMaxTaps; ++i)
        rig.hit (0, 48000);
    for (int expected : { 0, 1, 2 })
        EXPECT_EQ (rig.hit (0, 50000).slot, expected);
}

TEST (EchoTapCreation, EndedTapFreesItsSlot)
{
    TapRig rig;
    rig.ctx.noteLength = 1.0f;
    rig.hit (0, 1000);
    // 0.001 s is about 48 samples, so the middle tap ends near clock 1048, inside the 2048
    // rendered.
    rig.ctx.noteLength = 0.001f;
    rig.hit (0, 1000);
    rig.ctx.noteLength = 1.0f;
    rig.hit (0, 1000);

    rig.render (0, 2048);
    EXPECT_EQ (rig.taps->activeCount(), 2);
    // Free slots are taken lowest first: slot 1, freed by the ended tap, then slot 3, since 0 and
    // 2 still play.
    EXPECT_EQ (rig.hit (0, 3000).slot, 1);
    EXPECT_EQ (rig.hit (0, 3000).slot, 3);
}

TEST (EchoTapCreation, SustainedTapsLastFourSecondsUntilTheInputHasBeenQuietFor50Ms)
{
    // The input analysis hears when the input stops sounding, sample by sample, and ends the
    // sustained taps through its launcher, as the engine wires them: a held tone, then silence,
    // at several block sizes. The first quiet sample is where the fast envelope of the 0.3 tone
    // falls below 0.8 x the 0.05 threshold (the sustain tracker's own test); the release comes
    // at the sample more than 50 ms after it, and the sustained taps end 40 ms after that.
    struct Releaser : BallLauncher
    {
        explicit Releaser (EchoTaps& t) : taps (t) {}
        // Only the release matters here, so launches are ignored.
        void launchBallFromDropper (int, int, bool, float, int64_t) noexcept override {}
        // Counts releases and passes the end clock straight to the taps the rig renders, which is
        // how the engine connects the two.
        void sustainReleased (int64_t endClock) noexcept override
        {
            ++releases;
            taps.endSustained (endClock);
        }
        EchoTaps& taps;
        int releases = 0;
    };

    // 2400 and 1920 samples at 48 kHz.
    const int64_t releaseDelay = (int64_t) (0.05 * kRate), tail = (int64_t) (0.04 * kRate);
    // 30000 clocks divide into 1000-sample blocks; with 256 the last block is 48 samples.
    for (const int block : { 1, 64, 256, 1000 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        TapRig rig;
        const TestUtil::TestParameters params { { ParamIds::threshold, 0.05f } };
        InputAnalysis analysis;
        analysis.prepare (kRate);
        analysis.reset();
        EngineRandom random;
        Releaser releaser (*rig.taps);

        const int64_t stop = 12000, end = 30000;
        int sustained = -1, plain = -1;
        int64_t stamp = -1, cutAt = -1;
        std::vector<float> x ((size_t) block);
        for (int64_t blockStart = 0; blockStart < end; blockStart += block)
        {
            const int n = (int) std::min ((int64_t) block, end - blockStart);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = blockStart + i < stop ? ((blockStart + i) % 2 == 0 ? 0.3f : -0.3f) : 0.0f;
            rig.history.write (blockStart, x.data(), x.data(), n);
            analysis.detectOnsets (x.data(), x.data(), n, blockStart, rig.history, rig.g, params.params(), random,
                                   releaser);

            // Two taps while the tone sounds: one made sustained, one not.
            if (sustained < 0 && blockStart + n > 10000)
            {
                ASSERT_TRUE (analysis.isSustaining());
                rig.ctx.noteLength = 0.12f;
                rig.ctx.sustaining = true;
                // Made while the analysis reports sustain: a sustained tap ignores its 0.12 s and
                // takes 4 s until released. The plain tap keeps its 3 s.
                sustained = rig.hit (9000, 10000).slot;
                rig.ctx.sustaining = false;
                rig.ctx.noteLength = 3.0f;
                plain = rig.hit (9000, 10000).slot;
            }
            if (stamp < 0)
                stamp = analysis.getReleaseStamp();
            // cutAt is set in the first block whose last sample reaches 50 ms past the stamp. From
            // then on, the sustained tap must already be shortened.
            if (cutAt < 0 && stamp >= 0 && blockStart + n - 1 >= stamp + releaseDelay)
                cutAt = stamp + releaseDelay + 1;

            if (sustained >= 0)
            {
                const auto& t = rig.taps->tap (sustained);
                if (cutAt < 0)
                {
                    EXPECT_EQ (t.length, (int64_t) (4 * kRate)) << "block starting " << blockStart;
                    EXPECT_TRUE (t.sustained);
                }
                else
                {
                    // With the stamp at 14013, cutAt is 14013 + 2400 + 1 = 16414, and the length
                    // becomes 16414 + 1920 - 10000 = 8334.
                    EXPECT_EQ (t.length, cutAt + tail - 10000) << "block starting " << blockStart;
                    EXPECT_FALSE (t.sustained);
                }
                // Rendering each block after the analysis is what retires the sustained tap once
                // its shortened end has passed.
                rig.render (blockStart, n, n);
                EXPECT_EQ (t.active, cutAt < 0 || blockStart + n <= cutAt + tail) << "block starting " << blockStart;
            }
        }
        // Exactly one release in 30000 clocks, and the plain tap keeps 144000 samples and is still
        // playing.
        EXPECT_EQ (stamp, stop + 2013);
        EXPECT_EQ (releaser.releases, 1);
        EXPECT_EQ (rig.taps->tap (plain).length, (int64_t) (3 * kRate));
        EXPECT_TRUE (rig.taps->tap (plain).active);
    }
}

// ---- rendering -----------------------------------------------------------------------------

float testLeft (int64_t i)
{
    // Two sines on the left and a cosine on the right, so a swapped or mixed channel would fail
    // the comparisons.
    return (float) (0.5 * std::sin (0.013 * (double) i) + 0.2 * std::sin (0.31 * (double) i));
}

float testRight (int64_t i)
{
    return (float) (0.4 * std::cos (0.021 * (double) i));
}

TEST (EchoTapRender, UnshiftedTapReplaysTheHistoryDelayedWithItsEnvelope)
{
    TapRig rig;
    rig.ctx.noteLength = 0.1f;
    rig.write (0, 20000, testLeft, testRight);
    const auto created = rig.hit (1000, 5000, 37);
    // 0.1 s gives 4800 samples. The tap starts at 5000 + 37 and reads from its onset at 1000.
    const int64_t start = 5037, readStart = 1000, length = 4800;
    ASSERT_EQ (rig.taps->tap (created.slot).length, length);

    // 19 × 256, so the render opens 173 clocks before the tap and runs past its end at 9837.
    const int64_t from = 4864;
    const auto out = rig.render (from, 6000);
    for (size_t i = 0; i < out.wetL.size(); ++i)
    {
        const int64_t a = from + (int64_t) i - start;
        const bool sounding = a >= 0 && a < length;
        const double env = sounding ? envelope (a, length) : 0.0;
        const double expectedL = sounding ? testLeft (readStart + a) * env * kCentreGain : 0.0;
        const double expectedR = sounding ? testRight (readStart + a) * env * kCentreGain : 0.0;
        ASSERT_NEAR (out.wetL[i], expectedL, 1e-6) << "clock " << from + (int64_t) i;
        ASSERT_NEAR (out.wetR[i], expectedR, 1e-6) << "clock " << from + (int64_t) i;
        // The count is exactly 1 over the 4800 sounding clocks and 0 elsewhere, whatever the
        // envelope.
        ASSERT_EQ (out.count[i], sounding ? 1.0f : 0.0f);
        // An unshifted tap sends exactly its wet output to the feedback.
        ASSERT_EQ (out.fbL[i], out.wetL[i]);
        ASSERT_EQ (out.fbR[i], out.wetR[i]);
        ASSERT_EQ (out.fbCount[i], out.count[i]);
    }
    // Nothing is left active once the render has passed the tap's end.
    EXPECT_EQ (rig.taps->activeCount(), 0);
}

struct PitchCase
{
    const char* name;
    float pitchOffset;
};

class EchoTapPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P (EchoTapPitch, PlaybackSpeedScalesTheFrequency)
{
    const auto& c = GetParam();
    constexpr double kInputHz = 250.0;
    TapRig rig;
    rig.ball.pitched = true; // chromatic, so a fifth stays a fifth
    rig.g.props[0].pitchOffset = c.pitchOffset;
    rig.ctx.noteLength = 1.0f;
    // Left only; the right channel is silent.
    const auto sine = [] (int64_t i) { return (float) std::sin (2.0 * kPi * kInputHz * (double) i / kRate + 0.3); };
    rig.write (0, 4 * (int) kRate, sine, [] (int64_t) { return 0.0f; });

    const int64_t start = 2 * (int64_t) kRate;
    const auto created = rig.hit (0, start);
    ASSERT_EQ (rig.taps->tap (created.slot).length, (int64_t) kRate);
    // The tap reads from clock 0 and starts at 96000. Even at +12 the 96000 lead minus 154 exceeds
    // its 48000 samples, so the full second plays.
    const auto out = rig.render (start, (int) kRate);

    // The steady part: past the fades and the anti-alias filter's settling.
    const size_t from = 1024, to = (size_t) kRate - 512;
    // A sine of f Hz changes sign 2f times per second.
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((out.wetL[i - 1] < 0.0f) != (out.wetL[i] < 0.0f))
            ++crossings;

    const double expectedHz = kInputHz * std::pow (2.0, c.pitchOffset / 12.0);
    const double seconds = (double) (to - from - 1) / kRate;
    // At +12 the window is 46463 samples, about 0.968 s, so about 968 crossings are expected, with
    // two either way allowed.
    EXPECT_NEAR (crossings, 2.0 * expectedHz * seconds, 2.0) << "about " << crossings / (2.0 * seconds) << " Hz";
}

INSTANTIATE_TEST_SUITE_P (EchoTap, EchoTapPitch,
                          ::testing::Values (PitchCase { "Unshifted", 0 }, PitchCase { "OctaveUpDoubles", 12 },
                                             PitchCase { "OctaveDownHalves", -12 }, PitchCase { "FifthUp", 7 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct RampCase
{
    const char* name;
    float pitchOffset;
    // Adds an offset in samples to the read position at each clock; negative values read earlier.
    float (*modulation) (int64_t clock); // null = none
};

class EchoTapInterpolation : public ::testing::TestWithParam<RampCase> {};

float rampLeft (int64_t i)
{
    return (float) (1e-5 * (double) i - 0.3);
}

float rampRight (int64_t i)
{
    return (float) (0.5 - 2e-5 * (double) i);
}

// A linear ramp is reproduced exactly by an interpolator that is exact for straight lines, so each
// output equals the ramp at the fractional position readStart + a × ratio + modulation.
TEST_P (EchoTapInterpolation, ExactForALinearRamp)
{
    const auto& c = GetParam();
    TapRig rig;
    rig.g.props[0].pitchOffset = c.pitchOffset;
    rig.ctx.noteLength = 0.2f;
    rig.write (0, 60000, rampLeft, rampRight);

    const int64_t start = 30000, readStart = 10000;
    const auto created = rig.hit (readStart, start);
    const auto& t = rig.taps->tap (created.slot);
    const auto length = t.length;
    const double ratio = t.ratio;
    const auto out = rig.render (start, (int) length, 256, false, c.modulation);

    // The first and last 256 samples are skipped, because the fades scale the output there (fade =
    // 256 for any length of 1024 or more).
    for (int64_t a = 256; a < length - 256; ++a)
    {
        const double pos = (double) readStart + (double) a * ratio
                           + (c.modulation != nullptr ? c.modulation (start + a) : 0.0);
        // Dividing by kCentreGain removes the centre pan, leaving the ramp value to 2e-6.
        ASSERT_NEAR (out.wetL[(size_t) a] / kCentreGain, 1e-5 * pos - 0.3, 2e-6) << "a = " << a;
        ASSERT_NEAR (out.wetR[(size_t) a] / kCentreGain, 0.5 - 2e-5 * pos, 2e-6) << "a = " << a;
    }
}

// Octave down reads at half samples. The constant -3.6 reads 3.6 samples behind the copy position.
// The last case swings the position ±3 samples over 4800 clocks while reading at a fifth up.
INSTANTIATE_TEST_SUITE_P (
    EchoTap, EchoTapInterpolation,
    ::testing::Values (RampCase { "OctaveDownReadsHalfSamples", -12, nullptr },
                       RampCase { "FifthDownReadsUnevenFractions", -7, nullptr },
                       RampCase { "ModulationMovesTheRead",
                                  0, [] (int64_t clock) { return 0.25f + 0.1f * (float) (clock % 7); } },
                       RampCase { "NegativeModulation", 0, [] (int64_t) { return -3.6f; } },
                       RampCase { "FifthUpReadsTheFullRateHistory", 7, nullptr },
                       RampCase { "OctaveUpReadsTheHalfRateLevel", 12, nullptr },
                       RampCase { "TwoOctavesUpReadsTheQuarterRateLevel", 24, nullptr },
                       RampCase { "TransposedOnMovingTape", 7,
                                  [] (int64_t clock) { return 3.0f * (float) std::sin (2.0 * kPi * (double) clock / 4800.0); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct CountCase
{
    const char* name;
    int taps;
    double gain;
};

class EchoTapNormalisation : public ::testing::TestWithParam<CountCase> {};

TEST_P (EchoTapNormalisation, SimultaneousTapsSettleAtTheQuarterPowerOfTheirCount)
{
    const auto& c = GetParam();
    TapRig rig;
    rig.ctx.noteLength = 0.5f;
    // Constant input, so after the fade each tap contributes exactly 0.5 and 0.25 times the centre
    // gain.
    rig.write (0, 60000, [] (int64_t) { return 0.5f; }, [] (int64_t) { return 0.25f; });
    for (int i = 0; i < c.taps; ++i)
        rig.hit (0, 1000);

    // 12000 clocks after the taps start; at 32 Hz the smoother's remainder is then about e^-50, so
    // the gain has settled on count^-0.25, 0.5 for 16 taps.
    const auto out = rig.render (0, 1000 + 12000, 256, true);
    EXPECT_NEAR (rig.taps->normalisationGain(), c.gain, 1e-5);
    const size_t last = out.wetL.size() - 1;
    EXPECT_NEAR (out.wetL[last], c.taps * 0.5 * kCentreGain * c.gain, 1e-5);
    EXPECT_NEAR (out.wetR[last], c.taps * 0.25 * kCentreGain * c.gain, 1e-5);
}

INSTANTIATE_TEST_SUITE_P (EchoTap, EchoTapNormalisation,
                          ::testing::Values (CountCase { "OneIsUntouched", 1, 1.0 },
                                             CountCase { "TwoSettleAtTwoToTheMinusQuarter", 2, std::pow (2.0, -0.25) },
                                             CountCase { "SixteenHalve", 16, 0.5 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EchoTapNormalisation, FollowsTheCountThroughA32HzSmoother)
{
    EchoTaps taps;
    taps.prepare (kRate);
    constexpr int n = 4096;
    // A count of 2 throughout, with wet values of 1 and 2, so the output is the gain itself and
    // twice it.
    std::vector<float> wetL ((size_t) n, 1.0f), wetR ((size_t) n, 2.0f), count ((size_t) n, 2.0f);
    taps.normalise (wetL.data(), wetR.data(), count.data(), n);

    // One-pole coefficient of a 32 Hz smoother, about 0.00418 at 48 kHz.
    const double c = 1.0 - std::exp (-2.0 * kPi * 32.0 / kRate);
    const double target = std::pow (2.0, -0.25);
    for (int k : { 0, 1, 100, 1000, n - 1 })
    {
        // The gain starts at 1 and moves toward 2^-0.25 from the very first sample. At k = 1000,
        // (1 - c)^1001 ≈ 0.015 of the gap remains.
        const double g = target + (1.0 - target) * std::pow (1.0 - c, k + 1);
        EXPECT_NEAR (wetL[(size_t) k], g, 1e-5) << "sample " << k;
        EXPECT_NEAR (wetR[(size_t) k], 2.0 * g, 2e-5) << "sample " << k;
    }

    // Silence (no taps) counts as one.
    std::fill (count.begin(), count.end(), 0.0f);
    std::fill (wetL.begin(), wetL.end(), 1.0f);
    taps.normalise (wetL.data(), wetR.data(), count.data(), n);
    // A count of zero pulls the gain back toward 1, and after 4096 samples the remainder, about
    // e^-17, is below 1e-3.
    EXPECT_NEAR (wetL[(size_t) n - 1], 1.0, 1e-3);

    taps.reset();
    // Reset puts the gain straight back to 1 without smoothing.
    EXPECT_EQ (taps.normalisationGain(), 1.0f);
}

TEST (EchoTapRender, FeedbackSendTakesOnlyUnshiftedTaps)
{
    // Each offset gets its own line, and every tap reads from clock 0 and starts at 24000 for
    // 12000 samples. The rig is returned by pointer because it is a member of nothing and must
    // outlive the lambda.
    const auto build = [] (std::initializer_list<float> offsets)
    {
        auto rig = std::make_unique<TapRig>();
        rig->ctx.noteLength = 0.25f;
        rig->write (0, 48000, testLeft, testRight);
        rig->g.numLines = (int) offsets.size();
        int line = 0;
        for (float offset : offsets)
        {
            rig->g.props[(size_t) line].pitchOffset = offset;
            rig->hit (0, 24000, 0, line++);
        }
        return rig;
    };

    auto alone = build ({ 0 });
    auto mixed = build ({ 12, 0, -12, 7 });
    const auto reference = alone->render (23808, 16384);
    const auto out = mixed->render (23808, 16384);

    bool anyShifted = false;
    for (size_t i = 0; i < out.wetL.size(); ++i)
    {
        // Bit-for-bit equality: the shifted taps add nothing to the send, and the unshifted tap
        // sounds exactly as it does alone.
        ASSERT_EQ (out.fbL[i], reference.wetL[i]) << i;
        ASSERT_EQ (out.fbR[i], reference.wetR[i]) << i;
        ASSERT_EQ (out.fbCount[i], reference.count[i]) << i;
        anyShifted = anyShifted || out.count[i] > out.fbCount[i];
    }
    EXPECT_TRUE (anyShifted);
    // Clock 25808, where all four taps sound and only one of them is unshifted.
    EXPECT_EQ (out.count[2000], 4.0f);
    EXPECT_EQ (out.fbCount[2000], 1.0f);
}

struct LifetimeCase
{
    const char* name;
    int64_t start;
    int64_t length;
};

class EchoTapLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P (EchoTapLifetime, SoundsForItsLengthThenFreesItsSlot)
{
    const auto& c = GetParam();
    constexpr int kBlock = 256;
    TapRig rig;
    // The note length is chosen to give exactly the case's length: 3/48000 s is 3 samples.
    rig.ctx.noteLength = (float) ((double) c.length / kRate);
    rig.write (0, 20000, [] (int64_t) { return 0.5f; }, [] (int64_t) { return 0.5f; });
    const int slot = rig.hit (0, c.start).slot;
    ASSERT_EQ (rig.taps->tap (slot).length, c.length);

    // Rendering runs three blocks past the end, so a slot that stayed active after its end would
    // be caught.
    for (int64_t blockStart = 0; blockStart < c.start + c.length + 3 * kBlock; blockStart += kBlock)
    {
        const auto out = rig.render (blockStart, kBlock);
        for (int k = 0; k < kBlock; ++k)
        {
            const int64_t clock = blockStart + k;
            const bool sounding = clock >= c.start && clock < c.start + c.length;
            ASSERT_EQ (out.count[(size_t) k], sounding ? 1.0f : 0.0f) << "clock " << clock;
            ASSERT_TRUE (sounding || out.wetL[(size_t) k] == 0.0f) << "clock " << clock;
        }
        // A tap is freed by the render of the block that passes its end, not by one that ends on
        // it. A length of 512 from 256 is still active after the block 512..767, and a zero-length
        // tap stays active until the render reaches its start.
        const bool stillActive = blockStart + kBlock <= c.start + c.length;
        EXPECT_EQ (rig.taps->tap (slot).active, stillActive) << "after the block at " << blockStart;
        EXPECT_EQ (rig.taps->activeCount(), stillActive ? 1 : 0);
    }
}

// EndsMidBlock ends at 1300, so the block starting at 1280 frees it.
INSTANTIATE_TEST_SUITE_P (EchoTap, EchoTapLifetime,
                          ::testing::Values (LifetimeCase { "EndsMidBlock", 300, 1000 },
                                             LifetimeCase { "LastSampleEndsABlock", 256, 512 },
                                             LifetimeCase { "StartsSeveralBlocksLater", 5000, 100 },
                                             LifetimeCase { "ShorterThanItsFades", 10, 3 },
                                             LifetimeCase { "NothingToPlay", 700, 0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
