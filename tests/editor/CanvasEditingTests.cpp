// Editing on the canvas: drawing, selection, groups, undo and redo, duplication, erasing,
// droppers, pan zones and keys, checked through the geometry the canvas publishes to the engine.
#include "CanvasTestSupport.h"
#include "canvas/BeatGrid.h"
#include "engine/core/BpmSync.h"

#include <cmath>

namespace Vellarin::EditorTest
{
namespace
{

using Canvas = CanvasComponent;

// Uses the fixture's canvas, physics object and pointer and key helpers; results are read from the
// canvas getters and from the geometry last published to physics.
class CanvasEditing : public CanvasFixture
{
};

TEST_F (CanvasEditing, ClickWithoutMovementAddsNoLineButLeavesOneUndoEntry)
{
    auto& c = makeCanvas();
    const auto before = c.getGeometry();
    // A press and release at one point in Draw mode still takes an undo snapshot, though no line
    // results.
    clickAt ({ 300.0f, 200.0f });
    EXPECT_EQ (c.getGeometry().numLines, 0);
    EXPECT_EQ (lastPublished().numLines, 0);
    EXPECT_EQ (c.getUndoDepth(), 1);
    EXPECT_EQ (c.getSelectedLine(), -1);

    // Undoing that entry restores and republishes the geometry from before the click.
    EXPECT_TRUE (command ('Z'));
    EXPECT_EQ (c.getGeometry(), before);
    EXPECT_EQ (lastPublished(), before);
}

TEST_F (CanvasEditing, DrawnLineStartsAtTheClickAndEndsOnAColumnAndABeatLine)
{
    auto& c = makeCanvas();
    // Free gravity 1500 on a 400 px canvas is 2500 px/s^2; a 9 px ball released at 11 px.
    const float gravity = 1500.0f * kHeight / 240.0f;
    // Height of a beat line for one division: release at 11 px, free fall g t^2 / 2 over the
    // division's time at 120 bpm, plus the 9 px radius to reach the line's surface.
    const auto beatLine = [gravity] (int division) {
        const float t = BpmSync::kRateT1At120[division];
        return 11.0f + gravity * t * t / 2.0f + 9.0f;
    };
    ASSERT_NEAR (c.beatGridGravity(), gravity, 1e-3f);

    const int division = 6;
    // The end is aimed 3 px below the beat line, so the snap must pull it back up; the start is
    // off the grid to show it is kept as clicked.
    const juce::Point<float> start (123.4f, 57.3f), end (395.0f, beatLine (division) + 3.0f);
    dragLine (start, end);

    ASSERT_EQ (c.getGeometry().numLines, 1);
    const auto& l = lastPublished().lines[0];
    EXPECT_EQ (l.x1, start.x);
    EXPECT_EQ (l.y1, start.y);
    EXPECT_FLOAT_EQ (l.x2, 400.0f); // 395 / 100 rounds to the fourth eighth of 800
    EXPECT_NEAR (l.y2, beatLine (division), 1e-3f);
    EXPECT_EQ (c.getUndoDepth(), 1);
    // A whole drag counts as one edit: one undo entry and one begun edit.
    EXPECT_EQ (editsBegun, 1);
}

TEST_F (CanvasEditing, SnappingFollowsTempoSyncAnchorAndHalfwayRounding)
{
    auto& c = makeCanvas();
    setParam (processor(), ParamIds::gravitySync, 1.0f);
    setParam (processor(), ParamIds::gravityDivision, 3.0f);
    physics.anchor = 6;
    physics.bpm = 90.0;

    // With tempo sync on, division 3, anchor 6 and 90 bpm, grid gravity is 1500 times the ratio of
    // the two divisions' rate gravities, times (90/120)^2, times canvas height over 240.
    const float g = 1500.0f * BpmSync::kRateGravity[3] / BpmSync::kRateGravity[6] * (90.0f / 120.0f) * (90.0f / 120.0f)
                    * kHeight / 240.0f;
    EXPECT_NEAR (c.beatGridGravity(), g, g * 1e-5f);

    // Columns are 100 px wide: 50 rounds away from zero to 100, -50 to -100.
    EXPECT_FLOAT_EQ (c.applySnap ({ 50.0f, 100.0f }).x, 100.0f);
    EXPECT_FLOAT_EQ (c.applySnap ({ -50.0f, 100.0f }).x, -100.0f);
    // 149 is nearer 100 than 200, so it rounds down.
    EXPECT_FLOAT_EQ (c.applySnap ({ 149.0f, 100.0f }).x, 100.0f);

    // The snapped height is one of the beat lines at this tempo, and the nearest one.
    const float y = c.applySnap ({ 0.0f, 150.0f }).y;
    float nearest = -1.0f;
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
    {
        // Each division's time at 120 bpm stretches by 120/90 at this tempo.
        const float t = BpmSync::kRateT1At120[i] * 120.0f / 90.0f;
        // A beat line sits 20 px (release point plus radius) below the top, plus the fall
        // distance; only lines on the canvas are candidates.
        const float yi = 20.0f + g * t * t / 2.0f;
        if (yi >= 0.0f && yi <= kHeight && (nearest < 0.0f || std::abs (yi - 150.0f) < std::abs (nearest - 150.0f)))
            nearest = yi;
    }
    EXPECT_NEAR (y, nearest, 1e-2f);

    c.beatGridEnabled = false;
    // With the grid off, snapping returns the point unchanged.
    EXPECT_EQ (c.applySnap ({ 51.0f, 151.0f }), juce::Point<float> (51.0f, 151.0f));
}

TEST_F (CanvasEditing, UndoKeepsThirtyTwoStepsAndTheThirtyThirdUndoDoesNothing)
{
    auto& c = makeCanvas();
    c.beatGridEnabled = false;
    // Thirty-three short lines one after another; with the grid off each lands where it is drawn.
    for (int i = 0; i < 33; ++i)
        dragLine ({ 20.0f + (float) i * 20.0f, 120.0f }, { 30.0f + (float) i * 20.0f, 300.0f });
    ASSERT_EQ (c.getGeometry().numLines, 32) << "a click on a full canvas only clears the selection";
    EXPECT_EQ (c.getUndoDepth(), 32);

    // (25, 210) lies on the first line, which runs from (20, 120) to (30, 300).
    clickAt ({ 25.0f, 210.0f });
    ASSERT_EQ (c.getSelectedLine(), 0);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey)); // the 33rd edit drops the oldest entry
    // Still 32: at the cap, a new snapshot pushes out the oldest.
    EXPECT_EQ (c.getUndoDepth(), 32);

    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (command ('Z'));
    // After 32 undos one line remains, since the snapshots from before it were discarded.
    EXPECT_EQ (c.getGeometry().numLines, 1);
    const auto published = physics.published.size();
    EXPECT_TRUE (command ('Z')) << "consumed even with nothing to undo";
    EXPECT_EQ (c.getGeometry().numLines, 1);
    // An empty undo publishes nothing, yet the key is still reported as handled.
    EXPECT_EQ (physics.published.size(), published);

    EXPECT_TRUE (command ('Z', true));
    EXPECT_EQ (c.getGeometry().numLines, 2);
    // One redo used leaves 31 of the 32 undone steps.
    EXPECT_EQ (c.getRedoDepth(), 31);
}

TEST_F (CanvasEditing, ANewEditAfterUndoClearsRedo)
{
    auto& c = makeCanvas();
    dragLine ({ 100.0f, 100.0f }, { 200.0f, 300.0f });
    dragLine ({ 400.0f, 100.0f }, { 500.0f, 300.0f });
    command ('Z');
    ASSERT_EQ (c.getRedoDepth(), 1);
    dragLine ({ 600.0f, 100.0f }, { 700.0f, 300.0f });
    // Drawing after an undo clears the redo stack, so the later redo finds nothing and the canvas
    // keeps its two lines.
    EXPECT_EQ (c.getRedoDepth(), 0);
    EXPECT_TRUE (command ('Z', true));
    EXPECT_EQ (c.getGeometry().numLines, 2);
}

TEST_F (CanvasEditing, UndoAfterAResizeLandsOnTheCurrentCanvasSize)
{
    // Radius 9 gives the 20 px drop margin (2 · 9 + 2) that vertical rescaling keeps fixed.
    physics.radius = 9.0f;
    auto& c = makeCanvas (480, 240);
    // The first line is drawn with the grid on and the second with it off, so the second keeps its
    // exact heights.
    dragLine ({ 100.0f, 100.0f }, { 200.0f, 150.0f });
    c.beatGridEnabled = false;
    dragLine ({ 300.0f, 60.0f }, { 400.0f, 220.0f });
    const auto firstLine = c.getGeometry().lines[0];

    c.setSize (960, 480);
    // The snapshot was taken at 480 x 240 but is restored rescaled to the current 960 x 480.
    ASSERT_TRUE (command ('Z'));
    ASSERT_EQ (c.getGeometry().numLines, 1);
    EXPECT_EQ (c.getGeometry().canvasWidth, 960.0f);
    EXPECT_EQ (c.getGeometry().canvasHeight, 480.0f);
    // Widths double; heights double below the 20 px drop margin.
    EXPECT_FLOAT_EQ (c.getGeometry().lines[0].x1, firstLine.x1 * 2.0f);
    EXPECT_FLOAT_EQ (c.getGeometry().lines[0].y1, (firstLine.y1 - 20.0f) * 2.0f + 20.0f);
    EXPECT_EQ (lastPublished(), c.getGeometry());

    ASSERT_TRUE (command ('Z', true));
    EXPECT_EQ (c.getGeometry().numLines, 2);
    EXPECT_EQ (c.getGeometry().canvasWidth, 960.0f);
    // 220 becomes (220 - 20) · 2 + 20 = 420, so redo rescales too.
    EXPECT_FLOAT_EQ (c.getGeometry().lines[1].y2, (220.0f - 20.0f) * 2.0f + 20.0f);
}

TEST_F (CanvasEditing, ResizeRescalesLinesAnchoredBelowTheDropper)
{
    addLine (physics.initial, 100.0f, 30.0f, 300.0f, 200.0f);
    physics.initial.canvasWidth = 480.0f;
    physics.initial.canvasHeight = 240.0f;
    // Built straight from physics.initial, so the resize starts from the 480 x 240 size recorded
    // in the geometry.
    CanvasComponent c (physics, processor().getAPVTS());
    EXPECT_EQ (c.getGeometry().canvasWidth, 480.0f);
    // Width and height scale separately: x by 720/480 (100 to 150), y by 2 below the margin (30 to
    // 40, 200 to 380).
    c.setSize (720, 480);
    const auto& l = lastPublished().lines[0];
    EXPECT_FLOAT_EQ (l.x1, 150.0f);
    EXPECT_FLOAT_EQ (l.y1, (30.0f - 20.0f) * 2.0f + 20.0f);
    EXPECT_FLOAT_EQ (l.y2, (200.0f - 20.0f) * 2.0f + 20.0f);
    EXPECT_EQ (lastPublished().canvasWidth, 720.0f);
}

TEST_F (CanvasEditing, GroupSelectionByShiftOrBySecondClick)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f, 5);
    addLine (physics.initial, 100.0f, 200.0f, 300.0f, 200.0f, 5);
    addLine (physics.initial, 500.0f, 200.0f, 700.0f, 200.0f, 0);
    auto& c = makeCanvas();

    clickAt ({ 200.0f, 100.0f });
    EXPECT_EQ (c.getSelectedLine(), 0);
    EXPECT_EQ (c.getSelectedGroup(), 0) << "a first click selects only the line";

    clickAt ({ 200.0f, 200.0f });
    EXPECT_EQ (c.getSelectedLine(), 1);
    EXPECT_EQ (c.getSelectedGroup(), 5) << "a second click on the same group selects the group";

    clickAt ({ 600.0f, 200.0f });
    EXPECT_EQ (c.getSelectedGroup(), 0) << "an ungrouped line clears the group selection";

    clickAt ({ 200.0f, 100.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (c.getSelectedGroup(), 5) << "Shift selects the group at once";

    // Dragging a selected group moves every member, and takes no undo snapshot.
    down ({ 200.0f, 200.0f });
    EXPECT_EQ (c.getDragMode(), Canvas::MoveGroup);
    drag ({ 210.0f, 230.0f });
    up ({ 210.0f, 230.0f });
    EXPECT_FLOAT_EQ (lastPublished().lines[0].y1, 130.0f);
    EXPECT_FLOAT_EQ (lastPublished().lines[1].x2, 310.0f);
    EXPECT_FLOAT_EQ (lastPublished().lines[2].x1, 500.0f);
    EXPECT_EQ (c.getUndoDepth(), 0);
}

TEST_F (CanvasEditing, TheLastLineWinsWhereLinesOverlap)
{
    addLine (physics.initial, 100.0f, 200.0f, 700.0f, 200.0f);
    addLine (physics.initial, 100.0f, 203.0f, 700.0f, 203.0f);
    auto& c = makeCanvas();
    // y 201 is within reach of both lines; the one later in the list is picked.
    clickAt ({ 400.0f, 201.0f });
    EXPECT_EQ (c.getSelectedLine(), 1);
    // Selecting alone takes no undo snapshot.
    EXPECT_EQ (c.getUndoDepth(), 0);
}

TEST_F (CanvasEditing, DraggingAnEndPointSnapsItAndMovingALineDoesNot)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 300.0f);
    auto& c = makeCanvas();

    // A press a few pixels from (100, 100) grabs that end point rather than the whole line.
    down ({ 103.0f, 102.0f });
    EXPECT_EQ (c.getDragMode(), Canvas::MoveEndpoint);
    EXPECT_EQ (c.selectedEndpoint, 0);
    drag ({ 148.0f, 160.0f });
    up ({ 148.0f, 160.0f });
    // 148 rounds to the 100 px column; y is whatever the grid snap gives for 160.
    EXPECT_FLOAT_EQ (lastPublished().lines[0].x1, 100.0f);
    EXPECT_EQ (lastPublished().lines[0].y1, c.applySnap ({ 148.0f, 160.0f }).y);
    // Releasing ends the end-point grab.
    EXPECT_EQ (c.selectedEndpoint, -1);

    const auto before = lastPublished().lines[0];
    // The line's midpoint: x 200 and y halfway between the new y1 and 300, which is 200 + (y1 -
    // 100) / 2.
    down ({ 200.0f, 200.0f + (before.y1 - 100.0f) / 2.0f });
    EXPECT_EQ (c.getDragMode(), Canvas::MoveLine);
    drag ({ 207.0f, 205.0f + (before.y1 - 100.0f) / 2.0f });
    up ({ 207.0f, 205.0f });
    // A moved line shifts by the raw drag offset (7, 5), with no snapping.
    EXPECT_FLOAT_EQ (lastPublished().lines[0].x1, before.x1 + 7.0f);
    EXPECT_FLOAT_EQ (lastPublished().lines[0].y2, before.y2 + 5.0f);
    EXPECT_EQ (c.getUndoDepth(), 0);
}

TEST_F (CanvasEditing, DuplicatingAGroupOnANearlyFullCanvasAddsOneCopy)
{
    // 28 ungrouped lines plus a three-line group make 31, one short of the 32-line limit.
    for (int i = 0; i < 28; ++i)
        addLine (physics.initial, 20.0f, 40.0f + (float) i * 12.0f, 60.0f, 40.0f + (float) i * 12.0f);
    for (int i = 0; i < 3; ++i)
        addLine (physics.initial, 300.0f, 100.0f + (float) i * 60.0f, 500.0f, 100.0f + (float) i * 60.0f, 7);
    auto& c = makeCanvas();
    const int handedOut = c.allocateGroupId(); // the copies take the id after it
    // The largest group id in use is 7, so the next id handed out is 8.
    ASSERT_EQ (handedOut, 8) << "beyond every group id in use";
    clickAt ({ 400.0f, 160.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (c.getSelectedGroup(), 7);

    EXPECT_TRUE (command ('D'));
    ASSERT_EQ (c.getGeometry().numLines, 32);
    // The copy's group takes the id after the one already handed out, so it shares no existing
    // group.
    EXPECT_EQ (c.getGeometry().groupIds[31], handedOut + 1);
    // A copy is offset by 18 px in x and y from its source, here the group's first line at (300,
    // 100).
    EXPECT_FLOAT_EQ (c.getGeometry().lines[31].x1, 318.0f);
    EXPECT_FLOAT_EQ (c.getGeometry().lines[31].y1, 118.0f);
    EXPECT_EQ (c.getSelectedGroup(), handedOut + 1);
    EXPECT_EQ (c.getSelectedLine(), 31);
    // Only the first of the three copies fits, and the duplicate counts as one edit.
    EXPECT_EQ (c.getUndoDepth(), 1);

    // Full: a further duplicate still takes its undo snapshot but adds nothing.
    EXPECT_TRUE (command ('D'));
    EXPECT_EQ (c.getGeometry().numLines, 32);
    EXPECT_EQ (c.getUndoDepth(), 2);
}

TEST_F (CanvasEditing, DuplicatingAGroupNeverJoinsAnotherGroup)
{
    // Groups 1 and 2 came in with the canvas (as from a preset); no id has been handed out yet.
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f, 1);
    addLine (physics.initial, 100.0f, 300.0f, 300.0f, 300.0f, 2);
    auto& c = makeCanvas();
    clickAt ({ 200.0f, 300.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (c.getSelectedGroup(), 2);

    EXPECT_TRUE (command ('D'));
    ASSERT_EQ (c.getGeometry().numLines, 3);
    const int copyGroup = c.getGeometry().groupIds[2];
    EXPECT_GT (copyGroup, 2) << "a group of its own, so moving group 1 leaves the copy where it is";
    EXPECT_EQ (c.getSelectedGroup(), copyGroup);
}

TEST_F (CanvasEditing, DuplicatingOneLineCopiesItsPropertiesUngrouped)
{
    LineProps props;
    props.pitchOffset = 7.0f;
    props.pan = -0.5f;
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 300.0f, 3, props);
    auto& c = makeCanvas();
    clickAt ({ 200.0f, 200.0f });
    // Duplicating a single selected line gives the copy no group, keeps its props and offsets it
    // by 18 px.
    c.duplicateSelection();
    ASSERT_EQ (c.getGeometry().numLines, 2);
    EXPECT_EQ (c.getSelectedLine(), 1);
    EXPECT_EQ (c.getGeometry().groupIds[1], 0);
    EXPECT_EQ (c.getGeometry().props[1], props);
    EXPECT_FLOAT_EQ (c.getGeometry().lines[1].x2, 318.0f);
}

TEST_F (CanvasEditing, ErasingTheLastLineOfTheSelectedGroupClearsItButTheDeleteKeyDoesNot)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f, 4);
    addLine (physics.initial, 100.0f, 200.0f, 300.0f, 200.0f, 4);
    auto& c = makeCanvas();

    clickAt ({ 200.0f, 100.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (c.getSelectedGroup(), 4);
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (c.getGeometry().numLines, 1);
    EXPECT_EQ (c.getSelectedGroup(), 4);
    EXPECT_EQ (c.getSelectedLine(), -1);

    c.setTool (Canvas::Erase);
    const auto published = physics.published.size();
    const int changes = selectionChanges;
    // An erase click on empty space neither publishes nor reports a selection change.
    clickAt ({ 600.0f, 300.0f });
    EXPECT_EQ (physics.published.size(), published) << "erasing empty space does nothing at all";
    EXPECT_EQ (selectionChanges, changes);

    // (200, 205) is in reach of the remaining line at y 200; erasing the group's last member
    // clears the group selection.
    clickAt ({ 200.0f, 205.0f });
    EXPECT_EQ (c.getGeometry().numLines, 0);
    EXPECT_EQ (c.getSelectedGroup(), 0);
    // Two entries: the Delete and the erase.
    EXPECT_EQ (c.getUndoDepth(), 2);
}

TEST_F (CanvasEditing, ErasingOneLineKeepsAnotherSelected)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f);
    addLine (physics.initial, 100.0f, 200.0f, 300.0f, 200.0f);
    addLine (physics.initial, 100.0f, 300.0f, 300.0f, 300.0f);
    auto& c = makeCanvas();
    c.select (2);
    c.setTool (Canvas::Erase);
    clickAt ({ 200.0f, 100.0f });
    ASSERT_EQ (c.getGeometry().numLines, 2);
    ASSERT_EQ (c.getSelectedLine(), 1) << "the same line, a place further down";
    EXPECT_EQ (c.getGeometry().lines[1].y1, 300.0f);

    clickAt ({ 200.0f, 300.0f });
    EXPECT_EQ (c.getSelectedLine(), -1) << "erasing the selected line ends the selection";
}

TEST_F (CanvasEditing, RemovingALineKeepsEachLinesPropertiesAndGroupTogether)
{
    LineProps a, b;
    a.pitchOffset = -5.0f;
    b.probability = 0.3f;
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f, 0);
    addLine (physics.initial, 100.0f, 200.0f, 300.0f, 200.0f, 2, a);
    addLine (physics.initial, 100.0f, 300.0f, 300.0f, 300.0f, 3, b);
    auto& c = makeCanvas();
    c.setTool (Canvas::Erase);
    clickAt ({ 200.0f, 100.0f });
    ASSERT_EQ (c.getGeometry().numLines, 2);
    EXPECT_EQ (c.getGeometry().props[0], a);
    EXPECT_EQ (c.getGeometry().groupIds[0], 2);
    EXPECT_EQ (c.getGeometry().lines[1].y1, 300.0f);
    EXPECT_EQ (c.getGeometry().props[1], b);
    EXPECT_EQ (c.getGeometry().groupIds[1], 3);
}

struct DropperDragCase
{
    const char* name;
    juce::Point<float> grab;   // relative to the dot
    juce::Point<float> target; // absolute
    float xNorm;               // expected, or < 0 when unchanged
    float angleNorm;           // expected, or < 0 when unchanged
};

class CanvasDropperDrag : public CanvasFixture, public ::testing::WithParamInterface<DropperDragCase>
{
};

TEST_P (CanvasDropperDrag, PinsPositionAndAimWithEveryTool)
{
    const auto& tc = GetParam();
    // Dropper 0 sits at the centre with aim 0.5; on the 800 px canvas its dot is at (400, 11).
    physics.initial.droppers[0] = { 0.5f, 0.5f, true };
    // A line under the drag: no tool may draw, pick or erase it while a dropper is held.
    addLine (physics.initial, 100.0f, 60.0f, 700.0f, 60.0f);
    for (const auto tool : { Canvas::Draw, Canvas::Select, Canvas::Erase })
    {
        SCOPED_TRACE ("tool " + juce::String ((int) tool));
        auto& c = makeCanvas();
        c.setTool (tool);
        const auto dot = c.dropperPosition (0);
        ASSERT_EQ (dot, juce::Point<float> (400.0f, 11.0f));

        // The press lands at the case's offset from the dot, so grabs off the dot's centre are
        // covered.
        down (dot + tc.grab);
        drag (tc.target);
        up (tc.target);
        const auto& d = lastPublished().droppers[0];
        // Cases that set xNorm or angleNorm below zero expect the starting 0.5 to stay.
        EXPECT_FLOAT_EQ (d.xNorm, tc.xNorm < 0.0f ? 0.5f : tc.xNorm);
        EXPECT_NEAR (d.angleNorm, tc.angleNorm < 0.0f ? 0.5f : tc.angleNorm, 1e-6f);
        EXPECT_EQ (c.getGeometry().numLines, 1);
        // Dropper drags take no undo snapshot and leave no drag mode behind.
        EXPECT_EQ (c.getUndoDepth(), 0);
        EXPECT_EQ (c.getDragMode(), Canvas::None);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, CanvasDropperDrag,
                          ::testing::Values (DropperDragCase { "PastLeftEdge", { 0, 0 }, { -40, 11 }, 0.02f, -1 },
                                             DropperDragCase { "PastRightEdge", { 2, 1 }, { 900, 30 }, 0.98f, -1 },
                                             DropperDragCase { "Inside", { 0, 0 }, { 200, 11 }, 0.25f, -1 },
                                             DropperDragCase { "AimUpLeft", { 0, 20 }, { 399, -200 }, -1, 0.0f },
                                             DropperDragCase { "AimUpRight", { 0, 20 }, { 401, -200 }, -1, 1.0f },
                                             DropperDragCase { "AimFortyFiveRight", { 0, 20 }, { 500, 111 }, -1, 125.0f / 160.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CanvasEditing, TheAimArrowFollowsADragWhileTheHostIsStopped)
{
    physics.initial.droppers[0] = { 0.5f, 0.5f, true };
    physics.effectiveAngleOverride = 0.5f; // the engine has run no block since
    auto& c = makeCanvas();
    const auto dot = c.dropperPosition (0);
    down (dot + juce::Point<float> (0.0f, 20.0f));
    drag ({ 500.0f, 111.0f }); // 45 degrees to the right
    // Before release the aim read back is the dragged one, not the engine's value.
    EXPECT_NEAR (c.aimNorm (0), 125.0f / 160.0f, 1e-5f);
    const auto arrow = c.aimTip (0) - dot;
    // Equal x and y parts mean the arrow points 45 degrees down and to the right.
    EXPECT_NEAR (arrow.x, arrow.y, 1e-3f);
    EXPECT_GT (arrow.x, 0.0f);
    up ({ 500.0f, 111.0f });

    // While the aim sway moves the droppers, the arrow shows the engine's live aim.
    physics.lfo = true;
    // With sway on, 0.5 comes from effectiveAngleOverride, not from the dragged 125/160.
    EXPECT_FLOAT_EQ (c.aimNorm (0), 0.5f);
}

TEST_F (CanvasEditing, DisabledDroppersCannotBeGrabbed)
{
    physics.initial.droppers[0] = { 0.5f, 0.5f, false };
    auto& c = makeCanvas();
    down (c.dropperPosition (0));
    // A press on a disabled dropper's dot starts some other drag mode, or none.
    EXPECT_NE (c.getDragMode(), Canvas::MoveDropper);
}

struct PanDragCase
{
    const char* name;
    float grabX;  // a point in the strip
    float dragX;
    const char* param;
    float expected;
};

class CanvasPanDrag : public CanvasFixture, public ::testing::WithParamInterface<PanDragCase>
{
};

TEST_P (CanvasPanDrag, HandlesAreClampedAndTheRightOneIsMeasuredFromTheRight)
{
    const auto& tc = GetParam();
    auto& c = makeCanvas();
    setParam (processor(), ParamIds::panZones, 1.0f);
    setParam (processor(), ParamIds::panZoneL, 0.25f);
    setParam (processor(), ParamIds::panZoneR, 0.25f);
    // 10 px above the bottom lies in the pan strip.
    const float y = (float) kHeight - 10.0f;
    down ({ tc.grabX, y });
    drag ({ tc.dragX, y });
    up ({ tc.dragX, y });
    EXPECT_NEAR (paramValue (processor(), tc.param), tc.expected, 1e-4f);
    // Releasing clears the active handle, and pan drags take no undo snapshot.
    EXPECT_EQ (c.activePanHandle, -1);
    EXPECT_EQ (c.getUndoDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, CanvasPanDrag,
                          ::testing::Values (PanDragCase { "LeftPastMiddle", 100, 700, ParamIds::panZoneL, 0.5f },
                                             PanDragCase { "LeftPastEdge", 100, -30, ParamIds::panZoneL, 0.0f },
                                             PanDragCase { "LeftJumpsToPointer", 120, 120, ParamIds::panZoneL, 0.15f },
                                             PanDragCase { "RightFromRightEdge", 700, 600, ParamIds::panZoneR, 0.25f },
                                             PanDragCase { "RightPastMiddle", 700, 10, ParamIds::panZoneR, 0.5f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (CanvasEditing, AGrabbedHandleFollowsThePointerWithoutJumping)
{
    auto& c = makeCanvas();
    setParam (processor(), ParamIds::panZones, 1.0f);
    for (const int handle : { 0, 1 })
    {
        SCOPED_TRACE (handle);
        setParam (processor(), ParamIds::panZoneL, 0.5f);
        setParam (processor(), ParamIds::panZoneR, 0.5f); // both at the centre, side by side
        const auto* id = handle == 0 ? ParamIds::panZoneL : ParamIds::panZoneR;
        // Grabbing a handle at its box centre ties it to the pointer by offset, not by absolute
        // position.
        const auto grab = c.panHandleBox (handle).getCentre();
        down (grab);
        EXPECT_NEAR (paramValue (processor(), id), 0.5f, 1e-4f) << "the press alone moves nothing";
        drag (grab.translated (handle == 0 ? -80.0f : 80.0f, 0.0f));
        up (grab.translated (handle == 0 ? -80.0f : 80.0f, 0.0f));
        // An 80 px move outwards shifts the value by 80/800 = 0.1, to 0.4, for either side.
        EXPECT_NEAR (paramValue (processor(), id), 0.5f - 80.0f / (float) kWidth, 1e-4f);
    }
}

TEST_F (CanvasEditing, EraseShowsTheLineItWouldRemove)
{
    addLine (physics.initial, 100.0f, 100.0f, 700.0f, 100.0f);
    addLine (physics.initial, 100.0f, 200.0f, 700.0f, 200.0f);
    auto& c = makeCanvas();
    // Sends a hover move with no buttons held.
    const auto move = [&c] (juce::Point<float> p) { c.mouseMove (mouseEventAt (c, p, juce::ModifierKeys())); };

    move ({ 400.0f, 203.0f });
    EXPECT_EQ (c.getEraseHoverLine(), -1) << "only the Erase tool marks a line";

    c.setTool (CanvasComponent::Erase);
    move ({ 400.0f, 203.0f });
    EXPECT_EQ (c.getEraseHoverLine(), 1);
    const auto image = snapshot (c, "hover");
    // Pixel (250, 200) lies on the marked line, and (250, 100) on the other.
    const auto red = image.getPixelAt (250, 200);
    EXPECT_GT (red.getRed(), 200);
    EXPECT_LT (red.getGreen(), 120) << "the marked line is red";
    const auto other = image.getPixelAt (250, 100);
    EXPECT_GT (other.getGreen(), 150) << "the other line keeps its colour";

    move ({ 400.0f, 150.0f });
    // y 150 is out of reach of both lines, so nothing is marked.
    EXPECT_EQ (c.getEraseHoverLine(), -1);
    move ({ 400.0f, 98.0f });
    EXPECT_EQ (c.getEraseHoverLine(), 0);

    // The click takes exactly the marked line.
    clickAt ({ 400.0f, 98.0f });
    ASSERT_EQ (c.getGeometry().numLines, 1);
    EXPECT_EQ (c.getGeometry().lines[0].y1, 200.0f);
    // The mark is cleared by the erase, and leaving the canvas keeps it clear.
    EXPECT_EQ (c.getEraseHoverLine(), -1);
    c.mouseExit (mouseEventAt (c, { 0.0f, 0.0f }, juce::ModifierKeys()));
    EXPECT_EQ (c.getEraseHoverLine(), -1);
}

TEST_F (CanvasEditing, DrawingWithTheGridShowsWhereTheEndWillLand)
{
    auto& c = makeCanvas();
    setParam (processor(), ParamIds::gravitySync, 1.0f);
    setParam (processor(), ParamIds::gravityDivision, 6.0f); // 1/4
    // The beat line for division 6 under the grid's gravity must lie on the canvas for the checks
    // below to mean anything.
    const float quarter = BeatGrid::lineHeight (6, 9.0f, 120.0, c.beatGridGravity());
    ASSERT_LT (quarter, (float) kHeight);
    // 5 px below that line, so the preview should show the end pulled up onto it.
    const juce::Point<float> pointer (333.0f, quarter + 5.0f);

    EXPECT_FALSE (c.getSnapPreview().active);
    down ({ 100.0f, 40.0f });
    drag (pointer);
    const auto preview = c.getSnapPreview();
    ASSERT_TRUE (preview.active) << "shown while the button is still down";
    EXPECT_EQ (preview.end, c.applySnap (pointer));
    // The preview end differs from the raw pointer, so snapping took place.
    EXPECT_NE (preview.end, pointer);
    EXPECT_EQ (preview.end.y, quarter);
    EXPECT_EQ (preview.division, 6);
    const auto image = snapshot (c, "dragging");
    // Checks the ring's colour 5 px above the snapped end, within a tolerance of 80.
    EXPECT_TRUE (pixelIs (image, (int) preview.end.x, (int) preview.end.y - 5, juce::Colour (0xFFFFD926), 80))
        << "a ring on the snapped end";

    up (pointer);
    EXPECT_FALSE (c.getSnapPreview().active);
    // Releasing puts the line's end exactly on the previewed point.
    EXPECT_EQ (juce::Point<float> (c.getGeometry().lines[0].x2, c.getGeometry().lines[0].y2), preview.end) << "it lands where shown";

    // Without the grid there is nothing to preview: the end is where the pointer is.
    c.beatGridEnabled = false;
    down ({ 100.0f, 300.0f });
    drag ({ 500.0f, 320.0f });
    EXPECT_FALSE (c.getSnapPreview().active);
    up ({ 500.0f, 320.0f });
}

TEST_F (CanvasEditing, TheDeleteButtonStaysAboveThePanStripAndWorks)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 300.0f);
    auto& c = makeCanvas();
    setParam (processor(), ParamIds::panZones, 1.0f);
    setParam (processor(), ParamIds::panZoneR, 0.25f);
    clickAt ({ 200.0f, 200.0f });
    ASSERT_EQ (c.getSelectedLine(), 0);

    const auto button = c.deleteButtonBounds();
    // With pan zones on, the button's bottom stays at or above the top of the pan strip, and its
    // right edge is 10 px from the canvas edge.
    EXPECT_LE (button.getBottom(), (float) kHeight - (float) Canvas::kPanStripHeight);
    EXPECT_EQ (button.getRight(), (float) kWidth - 10.0f);

    const auto image = snapshot (c, "pan-zones-with-selection");
    EXPECT_TRUE (pixelIs (image, (int) button.getCentreX() - 8, (int) button.getY() + 3, juce::Colour (0xFFFA4438), 24))
        << "the button's red is on screen";

    clickAt (button.getCentre());
    EXPECT_EQ (c.getGeometry().numLines, 0);
    // The click hit the button, not the pan handle, so panZoneR is still 0.25.
    EXPECT_NEAR (paramValue (processor(), ParamIds::panZoneR), 0.25f, 1e-6f) << "no pan zone was dragged";

    // Without pan zones the button sits in the corner.
    setParam (processor(), ParamIds::panZones, 0.0f);
    // With zones off, the button's bottom is 10 px above the canvas bottom.
    EXPECT_EQ (c.deleteButtonBounds().getBottom(), (float) kHeight - 10.0f);
}

TEST_F (CanvasEditing, KeysAndTheirFallThrough)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f, 2);
    auto& c = makeCanvas();
    EXPECT_FALSE (key (juce::KeyPress::deleteKey)) << "Delete without a selection is left to the editor or host";
    EXPECT_FALSE (key (juce::KeyPress::backspaceKey));
    // A plain z without the command modifier is not an undo and is passed on.
    EXPECT_FALSE (key ('z'));
    EXPECT_FALSE (canvas->keyPressed (juce::KeyPress (juce::KeyPress::F1Key, juce::ModifierKeys::commandModifier, 0)));
    // Even with nothing selected, command-d is handled.
    EXPECT_TRUE (command ('d')) << "lower case matches";

    clickAt ({ 200.0f, 100.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (c.getSelectedGroup(), 2);
    // Escape clears both the line selection and the group selection.
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (c.getSelectedLine(), -1);
    EXPECT_EQ (c.getSelectedGroup(), 0);
}

TEST_F (CanvasEditing, EveryDragStepReachesTheEngine)
{
    addLine (physics.initial, 100.0f, 100.0f, 300.0f, 100.0f);
    makeCanvas();
    down ({ 200.0f, 100.0f });
    // Counts publishes from after the press, so only the drag steps are measured.
    const auto before = physics.published.size();
    for (int i = 1; i <= 5; ++i)
        drag ({ 200.0f, 100.0f + (float) i });
    // Each of the five drag steps publishes once, and the last leaves y1 at 105.
    EXPECT_EQ (physics.published.size(), before + 5);
    EXPECT_FLOAT_EQ (lastPublished().lines[0].y1, 105.0f);
    up ({ 200.0f, 105.0f });
}

TEST_F (CanvasEditing, ToolChangesNotifyOnlyWhenTheToolChanges)
{
    auto& c = makeCanvas();
    std::vector<Canvas::Tool> seen;
    c.onToolChanged = [&seen] (Canvas::Tool t) { seen.push_back (t); };
    // The canvas starts in Draw, so setting Draw again reports nothing; only the changes to Select
    // and to Erase are reported, once each.
    c.setTool (Canvas::Draw);
    c.setTool (Canvas::Select);
    c.setTool (Canvas::Select);
    c.setTool (Canvas::Erase);
    EXPECT_EQ (seen, (std::vector<Canvas::Tool> { Canvas::Select, Canvas::Erase }));

    // The Select tool never draws: empty space only clears the selection.
    c.setTool (Canvas::Select);
    // With Select, dragging across empty space draws nothing and takes no snapshot.
    dragLine ({ 100.0f, 100.0f }, { 300.0f, 300.0f });
    EXPECT_EQ (c.getGeometry().numLines, 0);
    EXPECT_EQ (c.getUndoDepth(), 0);
}

} // namespace
} // namespace Vellarin::EditorTest
