// The drawing surface in the middle of the editor. It keeps the editor's working copy of the
// geometry, turns mouse and key gestures into line, group, dropper and pan-zone edits, and pushes
// every change to the engine at once so balls react while the user drags. A 16 ms timer polls the
// engine's balls for trails, line flashes and collision sparkles (CanvasAnimation.cpp); painting
// is in CanvasPainting.cpp. Message thread only; the engine is reached through PhysicsHost and
// the parameter tree.
#pragma once

#include "BeatGrid.h"
#include "CanvasVisuals.h"
#include "engine/core/Geometry.h"
#include "engine/core/PhysicsHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Vellarin
{

class FrameRaster;

class CanvasComponent : public juce::Component, public juce::Timer, public juce::TooltipClient
{
public:
    enum Tool
    {
        Draw = 0,
        Select = 1,
        Erase = 2
    };

    enum DragMode
    {
        None = 0,
        DrawLine = 1,
        MoveLine = 2,
        MoveGroup = 3,
        MoveEndpoint = 4,
        MoveDropper = 5,
        AimDropper = 6
    };

    static constexpr int kMaxUndo = 32;
    /** The beat grid as drawn: each division's line height, whether it is drawn, the current
        division (-1 unsynced) and the labels. */
    struct BeatGridLayout
    {
        std::array<float, BpmSync::kNumDivisions> heights {};
        std::array<bool, BpmSync::kNumDivisions> drawn {};
        int current = -1;
        std::vector<BeatGrid::LabelPlacement> labels;
    };
    BeatGridLayout beatGridLayout() const;

    static constexpr int kPanStripHeight = 26;
    static constexpr float kPanHandleSize = 22.0f;
    static constexpr float kPanHintWidth = 120.0f;

    /** Where the pan strip draws handle 0 (L) or 1 (R). */
    juce::Rectangle<float> panHandleBox (int handle) const;
    /** Where the strip's hint text goes; empty when the handles leave it no room. */
    juce::Rectangle<float> panHintArea() const;
    static constexpr int kDeleteButtonSize = 22;
    static constexpr float kDuplicateOffset = 18.0f;
    static constexpr float kAimLength = 28.0f;
    static constexpr float kInactiveAimOpacity = 0.3f; // of the aim beads while TIME is synced

    CanvasComponent (PhysicsHost& physics, juce::AudioProcessorValueTreeState& apvts);
    ~CanvasComponent() override;

    std::function<void()> onSelectionChanged;
    std::function<void()> onDroppersChanged;
    std::function<void()> onGeometryEdited;
    std::function<void (Tool)> onToolChanged;

    void setTool (Tool t);
    Tool getTool() const noexcept { return tool; }

    /** Sends the working copy to the engine (every edit does this at once). */
    void publishGeometry();

    /** Takes a geometry that replaced the canvas from elsewhere (a preset, a restored state, a
        design): brought to this size with the drop-anchored rule, no line selected, sent to the
        engine, and the selection and dropper callbacks told. Takes no undo snapshot. */
    void replaceGeometry (const Geometry&);
    /** replaceGeometry for a canvas design, which also drops the group selection: the ids it held
        no longer name the lines they did. */
    void replaceWithDesign (const Geometry&);

    /** The working copy the canvas shows and edits. */
    const Geometry& getGeometry() const noexcept { return geometry; }
    /** An edit made beside the canvas's own gestures (Clear, a stamp, a line's properties, a
        dropper pin): the working copy becomes this one as it stands, already in this canvas's
        pixels, and goes to the engine. Takes no undo snapshot (call pushUndo first for an undoable
        edit) and leaves the selection alone, so a caller that removes lines selects afresh. */
    void setGeometry (const Geometry&);

    int getSelectedLine() const noexcept { return selectedLine; }
    int getSelectedGroup() const noexcept { return selectedGroup; }
    /** Selects a line (-1 for none) and a group (0 for none) and tells onSelectionChanged. */
    void select (int line, int group = 0);

    /** A group id for lines added from outside: beyond every id handed out or still in use, so a
        stamp never joins a group a preset or a design brought in. */
    int allocateGroupId();

    /** Stores the current geometry for undo (at most kMaxUndo entries) and clears redo. */
    void pushUndo();
    /** The same, with the rest of the sound the window holds (captureState), for actions that
        change more than the canvas: a preset, Roll, a design, Tame. Undoing such a step brings
        canvas and settings back together, and redoing it takes them forward together. */
    void pushUndoWithState();
    void undo();
    void redo();
    /** A fresh history: for a sound that arrived from outside the window (a host program, a
        restored project), which no step of the old history belongs with. */
    void clearHistory();

    /** What pushUndoWithState keeps besides the canvas, and how an undo or redo puts it back. */
    std::function<juce::ValueTree()> captureState;
    std::function<void (const juce::ValueTree&)> restoreState;
    void duplicateSelection();

    /** Undo (Ctrl-Z, Cmd-Z on macOS), redo (with Shift) and duplicate (Ctrl-D); true when the key
        was one of them. The editor passes on keys its other controls leave unused. */
    bool handleCommandKey (const juce::KeyPress&);

    juce::Point<float> applySnap (juce::Point<float>) const;
    float beatGridGravity() const;

    /** Where the dropper's dot and the tip of its aim arrow are drawn. */
    juce::Point<float> dropperPosition (int dropper) const;
    juce::Point<float> aimTip (int dropper) const;
    /** The aim drawn, 0..1 (0 is 80 degrees left of straight down): the engine's live aim while
        the aim sway moves it, otherwise the window's own dropper aim with the base angle. */
    float aimNorm (int dropper) const;

    /** The line delete button, shown while a line is selected. It sits in the bottom-right
        corner, above the pan-zone strip when that is shown so the strip never covers it. */
    juce::Rectangle<float> deleteButtonBounds() const;

    /** The line the Erase tool would remove at the pointer (shown in red), -1 for none. */
    int getEraseHoverLine() const noexcept { return eraseHoverLine; }

    /** While a line is drawn with the beat grid on: where its end lands and on which division
        (-1 when the end is on no beat line). */
    struct SnapPreview
    {
        bool active = false;
        juce::Point<float> end;
        int division = -1;
    };
    SnapPreview getSnapPreview() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    /** Over a dropper's aim while TIME is synced: why aiming does nothing there. */
    juce::String getTooltip() override;
    juce::String tooltipAt (juce::Point<float> p) const;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // What the editor's actions and panels read and write.
    bool beatGridEnabled = true;
    int activePanHandle = -1;
    float panGrabOffset = 0.0f;
    int eraseHoverLine = -1;
    int selectedEndpoint = -1;
    float tameFlash = 0.0f;

    // Read by tests and the editor.
    DragMode getDragMode() const noexcept { return dragMode; }
    int getUndoDepth() const noexcept { return (int) undoStack.size(); }
    /** Moves on with every undo step taken, undone or redone: an edit that finds it unchanged
        since its own step may join that step. */
    int getUndoGeneration() const noexcept { return undoGeneration; }
    int getRedoDepth() const noexcept { return (int) redoStack.size(); }
    float getLineFlash (int line) const noexcept { return lineFlash[(size_t) line]; }
    const CanvasVisuals::Sparkle& getSparkle (int i) const noexcept { return sparkles[(size_t) i]; }
    int countActiveSparkles() const noexcept;
    const CanvasVisuals::BallTrail& getTrail (int ball) const noexcept { return trails[(size_t) ball]; }
    int getActiveBallCount() const noexcept { return activeBallCount; }
    bool isShowingFrozen() const noexcept { return frozen; }
    /** The size in pixels of the last frame composed: the component's size times the display
        scale it was painted at, so the canvas stays sharp on high-density screens. */
    juce::Rectangle<int> getFrameBounds() const noexcept { return frameImage.getBounds(); }
    /** Whether the last timer tick asked for a repaint (an idle canvas asks for none). */
    bool didLastTickRepaint() const noexcept { return lastTickRepainted; }
    /** Seeds the sparkle generator, for reproducible pictures. */
    void setSparkleSeed (juce::int64 seed) { rng.setSeed (seed); }

private:
    // Parameter access by ID; a parameter the tree lacks reads as the engine reads it unbound (the
    // table's value), so the canvas pictures what the engine does, and is never written.
    float readParam (const char* id) const;
    bool hasParam (const char* id) const;
    float ballRadius() const;
    float dropY() const;
    bool panZonesShown() const;

    void changeSelection();
    void removeLineAndPublish (int index);
    /** Brings the geometry's lines to the component's size with the drop-anchored rule. */
    void fitGeometryToSize();
    struct UndoStep
    {
        Geometry geometry;
        juce::ValueTree state; // invalid for a canvas-only step
    };
    void pushStep (UndoStep step);
    void restoreFrom (std::vector<UndoStep>& from, std::vector<UndoStep>& to);

    void handlePanDrag (juce::Point<float>);
    void aimDropperAt (int dropper, juce::Point<float>);
    void setDropperX (int dropper, float x);

    // Animation (CanvasAnimation.cpp)
    void updateTrails();
    void updateContacts();
    void spawnSparkles (float x, float y, juce::Colour);
    void moveSparkles();

    // Painting (CanvasPainting.cpp)
    /** What the static layers (background, grid, pan zones, grain, vignette, frame) depend on. */
    struct BackgroundKey
    {
        int width = 0, height = 0;
        bool grid = false, sync = false, panZones = false;
        int division = 0, anchor = 0;
        float gravity = 0.0f, radius = 0.0f, panLeft = 0.0f, panRight = 0.0f, scale = 1.0f;
        double bpm = 0.0;
        bool operator== (const BackgroundKey&) const;
    };
    BackgroundKey backgroundKey (float scale) const;
    void updateCachedImages (float scale);
    void paintBackground (juce::Graphics&) const;
    void drawPanZones (juce::Graphics&) const;
    void drawLines (juce::Graphics&) const;
    void drawTrails (FrameRaster&);
    void drawSparkles (FrameRaster&) const;
    void drawBalls (FrameRaster&);
    struct BallSprites
    {
        juce::Image glow, body;
    };
    const BallSprites& spritesFor (juce::Colour);
    void drawSnapGrid (juce::Graphics&) const;
    void drawDroppers (juce::Graphics&) const;
    void drawOverlays (juce::Graphics&) const;

    Geometry geometry;
    int selectedLine = -1;
    int selectedGroup = 0;
    int nextGroupId = 1;

    Tool tool = Draw;
    PhysicsHost& physics;
    juce::AudioProcessorValueTreeState& apvts;
    int drawingLine = -1;
    int draggedDropper = -1;
    DragMode dragMode = None;
    juce::Point<float> lastMouse;
    int undoGeneration = 0;
    std::vector<UndoStep> undoStack;
    std::vector<UndoStep> redoStack;

    // Animation state: fixed arrays, so a tick allocates nothing.
    std::array<float, Geometry::kMaxLines> lineFlash {};
    std::array<CanvasVisuals::Sparkle, CanvasVisuals::kNumSparkles> sparkles {};
    int sparkleWriteIndex = 0;
    std::array<std::array<bool, Geometry::kMaxLines>, kMaxBalls> contactFlags {};
    juce::Random rng;
    juce::Image noiseTexture, glowMask, shadowMask;
    int lastGravityDivision = -1;
    bool lastGravitySync = false;
    float lastGridGravity = -1.0f;
    double lastGridBpm = -1.0;
    bool frozen = false;
    BallSnapshotArray balls {};
    int ballCount = 0;
    int activeBallCount = 0;
    std::array<CanvasVisuals::BallTrail, kMaxBalls> trails {};
    bool lastTickRepainted = false;

    // The static layers and the ball masks at the current radius, redrawn only when what they
    // show changes: painting them afresh every frame would cost more than everything else.
    juce::Image backgroundCache;
    BackgroundKey cachedBackgroundKey;
    static constexpr size_t kMaxBallSprites = 512;
    juce::Image shadowSprite;
    std::unordered_map<juce::uint32, BallSprites> ballSprites; // by ball colour
    float spriteRadius = -1.0f, spriteScale = 0.0f;
    juce::Image frameImage; // physical pixels: the display's scale times the component's size
    float frameScale = 1.0f;
    std::array<juce::Point<float>, CanvasVisuals::kTrailCapacity> trailPoints {}; // one band's run

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasComponent)
};

} // namespace Vellarin
