/*
 * An interactive editor for the engine's line layout. Mouse and keys draw, move, erase, group and
 * duplicate lines, drag and aim the droppers, and drag the two pan-zone edges. Each edit changes
 * the component's own Geometry copy and is then handed to the physics host through
 * publishGeometry. Undo and redo keep whole Geometry snapshots, optionally with a settings tree
 * from captureState, on two stacks bounded by kMaxUndo. Parameters are read from the value tree
 * state, falling back to the parameter table's unbound value. Snapping goes through BeatGrid with
 * the engine's gravity. The 16 ms animation timer starts in the constructor and then follows
 * visibility.
 */
#include "CanvasComponent.h"

#include "BeatGrid.h"
#include "../ui/InactiveReasons.h"
#include "CanvasMath.h"
#include "engine/core/GeometryScaling.h"
#include "engine/core/ParamIds.h"
#include "engine/core/ParameterTable.h"
#include "engine/physics/PhysicsKernel.h"
#include "engine/core/PhysicsHost.h"

#include <cmath>

namespace Vellarin
{

namespace
{
constexpr int kTimerMs = 16;
// Pickup distances in pixels between the pointer and each kind of target.
constexpr float kLineHitDistance = 8.0f;
constexpr float kEndpointHitDistance = 10.0f;
constexpr float kDropperHitDistance = 7.0f;
constexpr float kAimHitDistance = 22.0f;
constexpr float kMinLineLength = 5.0f;
// Aim is limited to ±80°, stored as angleNorm 0..1 across that range.
constexpr float kMaxAimDegrees = 80.0f;
// Droppers are kept between 2% and 98% of the canvas width.
constexpr float kDropperMinX = 0.02f;
constexpr float kDropperMaxX = 0.98f;

// Accepts the letter in either case. The lowercase comparison is made only for codes up to 255.
bool matchesLetter (const juce::KeyPress& key, char letter)
{
    const int code = key.getKeyCode();
    if (code == letter)
        return true;
    return code <= 255 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code)
                              == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter);
}
} // namespace

CanvasComponent::CanvasComponent (PhysicsHost& physicsToUse, juce::AudioProcessorValueTreeState& state)
    : physics (physicsToUse), apvts (state)
{
    // Starts from the engine's current geometry, so the canvas shows what is already playing.
    geometry = physics.getGeometrySnapshot();
    // One more than kMaxUndo, because pushStep appends before trimming the oldest entry.
    undoStack.reserve (kMaxUndo + 1);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    noiseTexture = CanvasVisuals::buildNoiseTexture();
    glowMask = CanvasVisuals::buildGlowMask();
    shadowMask = CanvasVisuals::buildShadowMask();
    startTimer (kTimerMs);
}

CanvasComponent::~CanvasComponent() { stopTimer(); }

//==============================================================================
float CanvasComponent::readParam (const char* id) const
{
    if (auto* value = apvts.getRawParameterValue (id))
        return value->load();
    const auto* row = findParamSpec (id);
    return row != nullptr ? row->unboundValue : 0.0f;
}

bool CanvasComponent::hasParam (const char* id) const { return apvts.getParameter (id) != nullptr; }

float CanvasComponent::ballRadius() const { return CanvasMath::effectiveRadius (physics.getBallRadius()); }

float CanvasComponent::dropY() const { return ballRadius() + 2.0f; }

bool CanvasComponent::panZonesShown() const { return readParam (ParamIds::panZones) > 0.5f; }

juce::Point<float> CanvasComponent::dropperPosition (int dropper) const
{
    // The index and xNorm are both clamped, so a bad dropper number still yields a point on the
    // canvas.
    const auto& d = geometry.droppers[(size_t) juce::jlimit (0, Geometry::kNumDroppers - 1, dropper)];
    return { juce::jlimit (0.0f, 1.0f, d.xNorm) * geometry.canvasWidth, dropY() };
}

float CanvasComponent::aimNorm (int dropper) const
{
    // The engine's aim moves only while the host runs blocks. Without the sway the aim is just the
    // dropper's own plus the base angle, so it is drawn from the window's copy: a drag shows at
    // once even while the host is stopped.
    if (physics.isLfoEnabled())
        return physics.getEffectiveDropperAngle (dropper);
    const auto& d = geometry.droppers[(size_t) juce::jlimit (0, Geometry::kNumDroppers - 1, dropper)];
    // The base launch angle is clamped to 0..1 and centred on zero by subtracting 0.5 before it is
    // combined with the dropper's own angle.
    return PhysicsKernel::launchAim (d.angleNorm, juce::jlimit (0.0f, 1.0f, physics.getBaseLaunchAngle()) - 0.5f, 0.0f);
}

juce::Point<float> CanvasComponent::aimTip (int dropper) const
{
    // angleNorm 0..1 maps to -80..+80°. Using sin for x and cos for y makes 0° point straight
    // down; for example 0.75 gives 40°, to the right.
    const float degrees = aimNorm (dropper) * 160.0f - 80.0f;
    const float a = juce::degreesToRadians (degrees);
    return dropperPosition (dropper) + juce::Point<float> (std::sin (a), std::cos (a)) * kAimLength;
}

juce::Rectangle<float> CanvasComponent::deleteButtonBounds() const
{
    const float size = (float) kDeleteButtonSize;
    // The button sits 32 px from the right edge and 10 px above the bottom, raised by the strip
    // height while the pan zones are shown.
    const float bottom = (float) getHeight() - 10.0f - (panZonesShown() ? (float) kPanStripHeight : 0.0f);
    return { (float) getWidth() - 32.0f, bottom - size, size, size };
}

//==============================================================================
void CanvasComponent::setTool (Tool t)
{
    if (t == tool)
        return;
    tool = t;
    // Clears the erase highlight, which means nothing under the draw tool.
    eraseHoverLine = -1;
    setMouseCursor (t == Draw ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::PointingHandCursor);
    if (onToolChanged)
        onToolChanged (t);
}

void CanvasComponent::publishGeometry() { physics.publishGeometry (geometry); }

void CanvasComponent::changeSelection()
{
    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void CanvasComponent::pushUndo() { pushStep ({ geometry, {} }); }

void CanvasComponent::pushUndoWithState() { pushStep ({ geometry, captureState ? captureState() : juce::ValueTree() }); }

// Appends the step and then drops the oldest one beyond kMaxUndo. Any new edit empties redo. The
// generation counter rises on every history change.
void CanvasComponent::pushStep (UndoStep step)
{
    undoStack.push_back (std::move (step));
    if ((int) undoStack.size() > kMaxUndo)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
    ++undoGeneration;
    if (onGeometryEdited)
        onGeometryEdited();
}

// This changes the history without firing onGeometryEdited.
void CanvasComponent::clearHistory()
{
    undoStack.clear();
    redoStack.clear();
    ++undoGeneration;
}

// Undo and redo share this method with the stacks swapped: the step leaves one stack, and the
// state it replaces goes onto the other.
void CanvasComponent::restoreFrom (std::vector<UndoStep>& from, std::vector<UndoStep>& to)
{
    if (from.empty())
        return;
    ++undoGeneration;
    auto step = std::move (from.back());
    from.pop_back();
    // The way back holds what this step replaces, settings too when the step carries them.
    to.push_back ({ geometry, step.state.isValid() && captureState ? captureState() : juce::ValueTree() });
    geometry = step.geometry;
    // A stored geometry keeps the canvas size it was taken at; the window may have changed since.
    fitGeometryToSize();
    // The stored indices may not exist in the restored layout, so the selection is dropped.
    selectedLine = -1;
    selectedEndpoint = -1;
    publishGeometry();
    if (step.state.isValid() && restoreState)
        restoreState (step.state);
    changeSelection();
    // The droppers come back with the rest, so whatever shows them must follow.
    if (onDroppersChanged)
        onDroppersChanged();
}

// Fits and publishes the new layout without pushing an undo step.
void CanvasComponent::replaceGeometry (const Geometry& g)
{
    geometry = g;
    fitGeometryToSize();
    selectedLine = -1;
    publishGeometry();
    if (onSelectionChanged)
        onSelectionChanged();
    if (onDroppersChanged)
        onDroppersChanged();
    repaint();
}

void CanvasComponent::replaceWithDesign (const Geometry& g)
{
    selectedGroup = -1;
    replaceGeometry (g);
}

// Unlike replaceGeometry, this neither fits to the current size nor resets the selection.
void CanvasComponent::setGeometry (const Geometry& g)
{
    geometry = g;
    publishGeometry();
    repaint();
}

void CanvasComponent::select (int line, int group)
{
    selectedLine = line;
    selectedGroup = group;
    changeSelection();
}

int CanvasComponent::allocateGroupId()
{
    // Returns one past the largest of nextGroupId and every live group id. With nextGroupId 3 and
    // ids {0, 5}, it returns 6 and sets nextGroupId to 7.
    int g = nextGroupId;
    for (int i = 0; i < geometry.numLines && i < Geometry::kMaxLines; ++i)
        g = juce::jmax (g, geometry.groupIds[(size_t) i] + 1);
    nextGroupId = g + 1;
    return g;
}

void CanvasComponent::undo() { restoreFrom (undoStack, redoStack); }

void CanvasComponent::redo() { restoreFrom (redoStack, undoStack); }

void CanvasComponent::removeLineAndPublish (int index)
{
    CanvasMath::removeLine (geometry, index);
    selectedLine = -1;
    selectedEndpoint = -1;
    publishGeometry();
    changeSelection();
}

void CanvasComponent::duplicateSelection()
{
    if (! CanvasMath::isLiveLine (geometry, selectedLine))
        return;
    pushUndo();

    // Copies are shifted by kDuplicateOffset at both ends, so they do not hide the original.
    const auto moved = [] (Line l) {
        l.x1 += kDuplicateOffset;
        l.y1 += kDuplicateOffset;
        l.x2 += kDuplicateOffset;
        l.y2 += kDuplicateOffset;
        return l;
    };

    if (selectedGroup > 0)
    {
        // Beyond every id in use: a loaded canvas brings its own group ids.
        const int group = allocateGroupId();
        // The count is taken before appending, so copies are never copied again. The loop also
        // stops at kMaxLines, so a large group may be duplicated only in part.
        const int count = geometry.numLines;
        int firstCopy = -1;
        for (int i = 0; i < count && geometry.numLines < Geometry::kMaxLines; ++i)
            if (geometry.groupIds[(size_t) i] == selectedGroup)
            {
                const int copy = CanvasMath::appendLine (geometry, moved (geometry.lines[(size_t) i]),
                                                         geometry.props[(size_t) i], group);
                if (firstCopy < 0)
                    firstCopy = copy;
            }
        // The selection moves to the new group, with its first copy as the selected line.
        selectedGroup = group;
        if (firstCopy >= 0)
            selectedLine = firstCopy;
    }
    else if (geometry.numLines < Geometry::kMaxLines)
    {
        // A lone line's copy gets group 0 and becomes the selection.
        selectedLine = CanvasMath::appendLine (geometry, moved (geometry.lines[(size_t) selectedLine]),
                                               geometry.props[(size_t) selectedLine], 0);
    }

    publishGeometry();
    changeSelection();
}

//==============================================================================
float CanvasComponent::beatGridGravity() const
{
    // The division parameter is rounded to its integer index.
    return BeatGrid::gravity (readParam (ParamIds::gravity), readParam (ParamIds::gravitySync) > 0.5f,
                              (int) std::lround (readParam (ParamIds::gravityDivision)), physics.getDivAnchor(),
                              physics.getHostBpm(), (float) getHeight());
}

juce::Point<float> CanvasComponent::applySnap (juce::Point<float> p) const
{
    if (! beatGridEnabled)
        return p;
    // x snaps to eight columns. On an 800-px canvas the column is 100, so x = 149 gives 100 and x
    // = 151 gives 200.
    const float column = (float) getWidth() * 0.125f;
    const float x = column > 0.0f ? column * std::round (p.x / column) : p.x;
    const float y = BeatGrid::nearestLine (p.y, (float) getHeight(), ballRadius(), physics.getHostBpm(),
                                           beatGridGravity());
    return { x, y };
}

//==============================================================================
juce::Rectangle<float> CanvasComponent::panHandleBox (int handle) const
{
    // L hangs left of its zone's edge and R right of its own, so the two never cover each other,
    // even with both zones at the centre.
    const float w = (float) getWidth(), h = (float) getHeight();
    // Each zone width is clamped to half the canvas: L's edge is measured from the left, R's from
    // the right.
    const float edge = handle == 0 ? juce::jlimit (0.0f, 0.5f, readParam (ParamIds::panZoneL)) * w
                                   : w - juce::jlimit (0.0f, 0.5f, readParam (ParamIds::panZoneR)) * w;
    const float x = handle == 0 ? edge - kPanHandleSize : edge;
    // The box is clamped so it stays on the canvas at either end.
    return { juce::jlimit (0.0f, juce::jmax (0.0f, w - kPanHandleSize), x), h - kPanHandleSize - 2.0f, kPanHandleSize,
             kPanHandleSize };
}

juce::Rectangle<float> CanvasComponent::panHintArea() const
{
    // The hint sits between the handles, and only where it fits whole.
    const float left = panHandleBox (0).getRight() + 6.0f, right = panHandleBox (1).getX() - 6.0f;
    const float strip = (float) kPanStripHeight;
    // Returns an empty rectangle when the gap between the handles is narrower than the hint.
    if (right - left < kPanHintWidth)
        return {};
    return { (left + right - kPanHintWidth) / 2.0f, (float) getHeight() - strip, kPanHintWidth, strip };
}

void CanvasComponent::handlePanDrag (juce::Point<float> p)
{
    // The edge keeps its distance from the pointer that it had at the press: no jump on grab.
    float v = juce::jlimit (0.0f, 1.0f, (p.x + panGrabOffset) / (float) juce::jmax (getWidth(), 1));
    if (activePanHandle == 1)
        v = 1.0f - v;
    v = juce::jlimit (0.0f, 0.5f, v);
    // Writes the value to the host in normalised form. A missing parameter is left alone.
    if (auto* param = apvts.getParameter (activePanHandle == 0 ? ParamIds::panZoneL : ParamIds::panZoneR))
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    repaint();
}

void CanvasComponent::setDropperX (int dropper, float x)
{
    // A width under 1 px would make the division below blow up, so nothing changes.
    if (geometry.canvasWidth < 1.0f)
        return;
    geometry.droppers[(size_t) dropper].xNorm = juce::jlimit (kDropperMinX, kDropperMaxX, x / geometry.canvasWidth);
    publishGeometry();
}

void CanvasComponent::aimDropperAt (int dropper, juce::Point<float> p)
{
    const auto dot = dropperPosition (dropper);
    // A pointer on the dot itself gives no direction, so the aim stays as it is.
    if (std::abs (p.x - dot.x) < 0.0001f && std::abs (p.y - dot.y) < 0.0001f)
        return;
    // atan2 (dx, dy) measures from straight down, positive to the right, as aimTip does. A pointer
    // 10 px right and 10 px below gives 45°, which is angleNorm (45 + 80) / 160 = 0.78125.
    const float degrees = juce::radiansToDegrees (std::atan2 (p.x - dot.x, p.y - dot.y));
    geometry.droppers[(size_t) dropper].angleNorm =
        (juce::jlimit (-kMaxAimDegrees, kMaxAimDegrees, degrees) + kMaxAimDegrees) / (2.0f * kMaxAimDegrees);
    publishGeometry();
}

void CanvasComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const float w = (float) getWidth(), h = (float) getHeight();
    grabKeyboardFocus();
    lastMouse = p;

    // A press in the pan strip takes the handle on the nearer half and is applied as a drag at
    // once. It overrides every other hit test.
    if (panZonesShown() && p.x >= 0.0f && p.y >= h - (float) kPanStripHeight && p.x < w && p.y < h)
    {
        activePanHandle = p.x < w / 2.0f ? 0 : 1;
        // Grabbing a handle's box keeps the offset from its edge; elsewhere the edge jumps to the pointer.
        const auto box = panHandleBox (activePanHandle);
        const float edge = activePanHandle == 0 ? box.getRight() : box.getX();
        // L's edge is its box's right side and R's edge is its box's left side, matching
        // panHandleBox.
        panGrabOffset = box.contains (p) ? edge - p.x : 0.0f;
        mouseDrag (e);
        return;
    }

    const auto lineUnder = [this, p] {
        // Searches from the last line down, so the topmost drawn line wins where lines overlap.
        for (int i = geometry.numLines - 1; i >= 0; --i)
            if (CanvasMath::distanceToLine (p, geometry, i) <= kLineHitDistance)
                return i;
        return -1;
    };

    // Droppers move and aim with every tool: they are never drawn or erased.
    for (int i = 0; i < Geometry::kNumDroppers; ++i)
        if (geometry.droppers[(size_t) i].enabled && p.getDistanceFrom (dropperPosition (i)) <= kDropperHitDistance)
        {
            // The dropper jumps to the pointer's x on the press itself.
            draggedDropper = i;
            dragMode = MoveDropper;
            setDropperX (i, p.x);
            return;
        }

    for (int i = 0; i < Geometry::kNumDroppers; ++i)
        if (geometry.droppers[(size_t) i].enabled
            && CanvasMath::distanceToSegment (p, dropperPosition (i), aimTip (i)) <= kAimHitDistance)
        {
            draggedDropper = i;
            dragMode = AimDropper;
            aimDropperAt (i, p);
            return;
        }

    if (tool == Erase)
    {
        const int hit = lineUnder();
        if (hit < 0)
            return;
        // The snapshot is taken before the removal, so undo brings the erased line back.
        pushUndo();
        const int group = geometry.groupIds[(size_t) hit];
        CanvasMath::removeLine (geometry, hit);
        eraseHoverLine = -1; // the next move shows what is under the pointer now
        bool groupStillLive = false;
        for (int i = 0; i < geometry.numLines; ++i)
            groupStillLive = groupStillLive || geometry.groupIds[(size_t) i] == group;
        // A selected group whose last line was just erased is deselected.
        if (group > 0 && ! groupStillLive && group == selectedGroup)
            selectedGroup = 0;
        // Another line stays selected (it moved down a place if it came after the erased one).
        if (selectedLine == hit)
        {
            selectedLine = -1;
            selectedEndpoint = -1;
        }
        else if (selectedLine > hit)
            --selectedLine;
        dragMode = None;
        publishGeometry();
        changeSelection();
        return;
    }

    // The delete button only counts while a live line is selected, because the button is tied to a
    // selection.
    if (CanvasMath::isLiveLine (geometry, selectedLine) && deleteButtonBounds().contains (p))
    {
        pushUndo();
        dragMode = None;
        removeLineAndPublish (selectedLine);
        return;
    }

    // Endpoints are tested before line bodies, topmost first, so a press near an end drags that
    // end rather than the whole line.
    for (int i = geometry.numLines - 1; i >= 0; --i)
    {
        const auto& l = geometry.lines[(size_t) i];
        const bool start = p.getDistanceFrom ({ l.x1, l.y1 }) <= kEndpointHitDistance;
        if (start || p.getDistanceFrom ({ l.x2, l.y2 }) <= kEndpointHitDistance)
        {
            selectedLine = i;
            selectedEndpoint = start ? 0 : 1;
            dragMode = MoveEndpoint;
            changeSelection();
            return;
        }
    }

    if (const int hit = lineUnder(); hit >= 0)
    {
        // A second click on a line of the group the selected line belongs to selects the group.
        const int previousGroup =
            CanvasMath::isLiveLine (geometry, selectedLine) ? geometry.groupIds[(size_t) selectedLine] : 0;
        const int group = geometry.groupIds[(size_t) hit];
        selectedLine = hit;
        selectedEndpoint = -1;
        // The group is taken when it is already selected, when it holds the previously selected
        // line, or when Shift is held. Otherwise only the line moves.
        if (group > 0 && (group == selectedGroup || group == previousGroup || e.mods.isShiftDown()))
        {
            selectedGroup = group;
            dragMode = MoveGroup;
        }
        else
        {
            selectedGroup = 0;
            dragMode = MoveLine;
        }
        changeSelection();
        return;
    }

    // A press on empty space clears the selection. With Draw, it also starts a zero-length line at
    // the pointer, which the drag then stretches.
    selectedLine = -1;
    selectedEndpoint = -1;
    selectedGroup = 0;
    if (tool == Draw && geometry.numLines < Geometry::kMaxLines)
    {
        pushUndo();
        drawingLine = selectedLine = CanvasMath::appendLine (geometry, { p.x, p.y, p.x, p.y }, LineProps {}, 0);
        dragMode = DrawLine;
        publishGeometry();
    }
    changeSelection();
}

juce::String CanvasComponent::getTooltip()
{
    return tooltipAt (getMouseXYRelative().toFloat());
}

juce::String CanvasComponent::tooltipAt (juce::Point<float> p) const
{
    // The tooltip exists only while gravity is synced, to say why the aim has no effect.
    if (readParam (ParamIds::gravitySync) <= 0.5f)
        return {};
    for (int i = 0; i < Geometry::kNumDroppers; ++i)
        if (geometry.droppers[(size_t) i].enabled
            && CanvasMath::distanceToSegment (p, dropperPosition (i), aimTip (i)) <= kAimHitDistance)
            return InactiveReasons::explain (InactiveReasons::kNeedsFreeTime, "Drag to aim this dropper.");
    return {};
}

void CanvasComponent::mouseMove (const juce::MouseEvent& e)
{
    // Erase shows first which line a click would take.
    int hover = -1;
    if (tool == Erase)
        for (int i = geometry.numLines - 1; i >= 0 && hover < 0; --i)
            if (CanvasMath::distanceToLine (e.position, geometry, i) <= kLineHitDistance)
                hover = i;
    if (hover != eraseHoverLine)
    {
        eraseHoverLine = hover;
        repaint();
    }
}

void CanvasComponent::mouseExit (const juce::MouseEvent&)
{
    if (eraseHoverLine >= 0)
    {
        eraseHoverLine = -1;
        repaint();
    }
}

CanvasComponent::SnapPreview CanvasComponent::getSnapPreview() const
{
    SnapPreview preview;
    // A preview exists only while a live line is being drawn with the grid on.
    if (! beatGridEnabled || dragMode != DrawLine || ! CanvasMath::isLiveLine (geometry, drawingLine))
        return preview;
    const auto& line = geometry.lines[(size_t) drawingLine];
    preview.active = true;
    preview.end = { line.x2, line.y2 };
    const auto grid = beatGridLayout();
    // Matches the end's y against the grid heights within 0.01 px. An end that did not land on a
    // line leaves the division unchanged.
    for (int i = 0; i < BpmSync::kNumDivisions && preview.division < 0; ++i)
        if (std::abs (grid.heights[(size_t) i] - line.y2) < 0.01f)
            preview.division = i;
    return preview;
}

void CanvasComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // An active pan-handle drag takes precedence over every drag mode.
    if (activePanHandle >= 0)
    {
        handlePanDrag (p);
        return;
    }

    // Moves are applied as the change since the previous event, so lines keep their offset from
    // the pointer.
    const auto delta = p - lastMouse;
    const auto moveLine = [this, delta] (int i) {
        auto& l = geometry.lines[(size_t) i];
        l.x1 += delta.x;
        l.y1 += delta.y;
        l.x2 += delta.x;
        l.y2 += delta.y;
    };

    switch (dragMode)
    {
        case DrawLine:
            if (CanvasMath::isLiveLine (geometry, drawingLine))
            {
                // Only the far end is snapped; the start stays where the press was.
                const auto end = applySnap (p);
                geometry.lines[(size_t) drawingLine].x2 = end.x;
                geometry.lines[(size_t) drawingLine].y2 = end.y;
                publishGeometry();
            }
            break;
        case MoveLine:
            if (CanvasMath::isLiveLine (geometry, selectedLine))
            {
                moveLine (selectedLine);
                publishGeometry();
            }
            break;
        case MoveGroup:
            if (selectedGroup > 0)
            {
                for (int i = 0; i < geometry.numLines; ++i)
                    if (geometry.groupIds[(size_t) i] == selectedGroup)
                        moveLine (i);
                publishGeometry();
            }
            break;
        case MoveEndpoint:
            if (CanvasMath::isLiveLine (geometry, selectedLine))
            {
                const auto snapped = applySnap (p);
                auto& l = geometry.lines[(size_t) selectedLine];
                (selectedEndpoint == 0 ? l.x1 : l.x2) = snapped.x;
                (selectedEndpoint == 0 ? l.y1 : l.y2) = snapped.y;
                publishGeometry();
            }
            break;
        case MoveDropper:
            if (draggedDropper >= 0 && draggedDropper < Geometry::kNumDroppers)
                setDropperX (draggedDropper, p.x);
            break;
        case AimDropper:
            if (draggedDropper >= 0 && draggedDropper < Geometry::kNumDroppers)
                aimDropperAt (draggedDropper, p);
            break;
        case None:
            break;
    }

    // Updated in every mode, so the next delta is measured from here.
    lastMouse = p;
    repaint();
}

void CanvasComponent::mouseUp (const juce::MouseEvent&)
{
    if (activePanHandle >= 0)
    {
        // The drag state below is left alone, because a pan drag never set it.
        activePanHandle = -1;
        return;
    }

    if (dragMode == DrawLine && CanvasMath::isLiveLine (geometry, drawingLine))
    {
        const auto& l = geometry.lines[(size_t) drawingLine];
        // A line shorter than 5 px, such as from a click without a drag, is removed on release.
        if (juce::Point<float> (l.x2 - l.x1, l.y2 - l.y1).getDistanceFromOrigin() < kMinLineLength)
        {
            CanvasMath::removeLine (geometry, drawingLine);
            selectedLine = -1;
            if (onSelectionChanged)
                onSelectionChanged();
        }
        publishGeometry();
    }

    // Every drag ends here, whatever its mode.
    selectedEndpoint = -1;
    drawingLine = -1;
    draggedDropper = -1;
    dragMode = None;
    repaint();
}

bool CanvasComponent::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Delete and Backspace remove the selected line, with an undo step first.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        && CanvasMath::isLiveLine (geometry, selectedLine))
    {
        pushUndo();
        removeLineAndPublish (selectedLine);
        return true;
    }

    if (handleCommandKey (key))
        return true;
    // Escape clears every selection level: line, endpoint and group.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        selectedLine = -1;
        selectedEndpoint = -1;
        selectedGroup = 0;
        changeSelection();
        return true;
    }
    return false;
}

bool CanvasComponent::handleCommandKey (const juce::KeyPress& key)
{
    // Mouse buttons are stripped so a held button does not spoil the comparison. Exact equality
    // keeps Cmd+Shift+Z from also matching Cmd+Z.
    const auto mods = key.getModifiers().withoutMouseButtons();
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto commandShift =
        juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    if (mods == command && matchesLetter (key, 'Z'))
    {
        undo();
        return true;
    }
    if (mods == command && matchesLetter (key, 'D'))
    {
        duplicateSelection();
        return true;
    }
    if (mods == commandShift && matchesLetter (key, 'Z'))
    {
        redo();
        return true;
    }
    return false;
}

//==============================================================================
void CanvasComponent::fitGeometryToSize()
{
    const float width = (float) getWidth(), height = (float) getHeight();
    if (width < 1.0f || height < 1.0f)
        return;
    const float fromWidth = geometry.canvasWidth, fromHeight = geometry.canvasHeight;
    // Lines are rescaled only when the stored size is valid, differs by more than half a pixel,
    // and there are lines to move.
    if (fromWidth > 1.0f && fromHeight > 1.0f
        && (std::abs (fromWidth - width) > 0.5f || std::abs (fromHeight - height) > 0.5f) && geometry.numLines > 0)
    {
        for (int i = 0; i < geometry.numLines && i < Geometry::kMaxLines; ++i)
            geometry.lines[(size_t) i] = scaleLineAnchored (geometry.lines[(size_t) i], fromWidth, fromHeight, width,
                                                            height, physics.getBallRadius());
    }
    // The size is recorded even when nothing was rescaled, so the next fit scales from this size.
    geometry.canvasWidth = width;
    geometry.canvasHeight = height;
}

void CanvasComponent::resized()
{
    // A resize rescales the lines and sends the fitted layout to the engine.
    fitGeometryToSize();
    publishGeometry();
}

void CanvasComponent::visibilityChanged()
{
    // The timer stops while the canvas is hidden, so a hidden canvas spends no ticks.
    if (isVisible() && ! isTimerRunning())
        startTimer (kTimerMs);
    else if (! isVisible() && isTimerRunning())
        stopTimer();
}

int CanvasComponent::countActiveSparkles() const noexcept
{
    int n = 0;
    for (const auto& s : sparkles)
        n += s.active ? 1 : 0;
    return n;
}

} // namespace Vellarin
