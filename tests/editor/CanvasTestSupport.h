// A canvas on a fake engine: the fake records every geometry the canvas publishes and serves
// scripted balls and live values, while a real processor provides the parameter tree.
#pragma once

#include "EditorTestSupport.h"
#include "canvas/CanvasComponent.h"
#include "engine/core/ParamIds.h"
#include "engine/core/PhysicsHost.h"

#include <vector>

namespace Vellarin::EditorTest
{

class RecordingPhysics : public PhysicsHost
{
public:
    Geometry getGeometrySnapshot() const override { return initial; }
    void publishGeometry (const Geometry& g) override { published.push_back (g); }
    // Copies the whole ball array, dead slots included, and counts only the slots marked alive;
    // after setBall on slots 0 and 1 and killBall on slot 1, aliveCount is 1.
    void snapshotBalls (BallSnapshotArray& out, int& aliveCount) const override
    {
        out = balls;
        aliveCount = 0;
        for (const auto& b : balls)
            aliveCount += b.alive ? 1 : 0;
    }
    // A non-negative effectiveAngleOverride wins; otherwise the angle comes from the newest
    // published geometry, or from initial before anything is published; the index is clamped to
    // 0..3, so asking for dropper 7 reads dropper 3.
    float getEffectiveDropperAngle (int i) const override
    {
        if (effectiveAngleOverride >= 0.0f)
            return effectiveAngleOverride;
        const auto& g = published.empty() ? initial : published.back();
        return g.droppers[(size_t) juce::jlimit (0, 3, i)].angleNorm;
    }
    float getBallRadius() const override { return radius; }
    bool isLfoEnabled() const override { return lfo; }
    float getBaseLaunchAngle() const override { return 0.5f; }
    float getSustainVis() const override { return sustain; }
    double getHostBpm() const override { return bpm; }
    int getDivAnchor() const override { return anchor; }

    // Writes the slot directly and marks it alive; the slot index goes straight into balls.
    void setBall (int slot, float x, float y, int note = 60, float velocity = 100.0f)
    {
        balls[(size_t) slot] = { x, y, note, velocity, true };
    }
    void killBall (int slot) { balls[(size_t) slot].alive = false; }

    // What the canvas is built from: makeCanvas writes the size into it, so set droppers and lines
    // here before calling makeCanvas.
    Geometry initial;
    std::vector<Geometry> published;
    BallSnapshotArray balls {};
    float radius = 9.0f;
    bool lfo = false;
    float sustain = 0.0f;
    double bpm = 120.0;
    int anchor = 6;
    // Negative means no override; any value of zero or more is returned for every dropper.
    float effectiveAngleOverride = -1.0f;
};

/** Sets a parameter to a value in its own units, as the host would. */
inline void setParam (AudioPluginProcessor& p, const char* id, float value)
{
    // The value is given in the parameter's own units and converted to 0..1 before the host-style
    // write, so setParam (p, ParamIds::gravity, 1500.0f) stores 1500 as seen through
    // getRawParameterValue.
    auto* param = p.getAPVTS().getParameter (id);
    // In a void helper a failed ASSERT only returns from the helper, and the streamed id names the
    // missing parameter.
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float paramValue (AudioPluginProcessor& p, const char* id)
{
    // Reads the raw atomic in the parameter's own units; the id must exist, since the returned
    // pointer is used unchecked.
    return p.getAPVTS().getRawParameterValue (id)->load();
}

/** One line in a geometry, with optional group and properties. */
inline void addLine (Geometry& g, float x1, float y1, float x2, float y2, int group = 0, LineProps props = {})
{
    // Lines, props and groupIds are all written at the old count, so the three arrays stay aligned
    // index for index.
    const auto i = (size_t) g.numLines++;
    g.lines[i] = { x1, y1, x2, y2 };
    g.props[i] = props;
    g.groupIds[i] = group;
}

/** A canvas of the given size on a fake engine, with free gravity, no pan zones and no freeze. */
class CanvasFixture : public EditorFixture
{
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 400;

    /** Builds the canvas from physics.initial (set it up first) at the given size. */
    CanvasComponent& makeCanvas (int width = kWidth, int height = kHeight)
    {
        setParam (processor(), ParamIds::gravitySync, 0.0f);
        setParam (processor(), ParamIds::gravity, 1500.0f);
        setParam (processor(), ParamIds::panZones, 0.0f);
        setParam (processor(), ParamIds::freeze, 0.0f);
        // The engine's geometry is given the same size that dress gives the component, so both
        // agree on the canvas bounds.
        physics.initial.canvasWidth = (float) width;
        physics.initial.canvasHeight = (float) height;
        // The canvas holds references to physics and to the processor's tree, so both must outlive
        // it; they are fixture members and stay alive for the whole test.
        canvas = std::make_unique<CanvasComponent> (physics, processor().getAPVTS());
        // The counters let tests assert how many selection changes and edit starts a gesture
        // caused.
        canvas->onSelectionChanged = [this] { ++selectionChanges; };
        canvas->onGeometryEdited = [this] { ++editsBegun; };
        dress (*canvas, width, height);
        return *canvas;
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Presses with the left button by default; up sends empty modifiers because no button is
        // held on release.
        canvas->mouseDown (mouseEventAt (*canvas, p, mods));
    }
    void drag (juce::Point<float> p) { canvas->mouseDrag (mouseEventAt (*canvas, p)); }
    void up (juce::Point<float> p) { canvas->mouseUp (mouseEventAt (*canvas, p, juce::ModifierKeys())); }
    void clickAt (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        down (p, mods);
        up (p);
    }
    void dragLine (juce::Point<float> from, juce::Point<float> to)
    {
        down (from);
        // A drag through the midpoint gives the canvas two drag events; from (100,100) to
        // (300,200) it drags through (200,150) then (300,200).
        drag ((from + to) / 2.0f);
        drag (to);
        up (to);
    }
    bool command (int keyCode, bool shift = false)
    {
        // command ('z', true) sends command plus shift, the redo chord; the return value says
        // whether the canvas used the key.
        const int mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
        return canvas->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (mods), 0));
    }
    bool key (int keyCode) { return canvas->keyPressed (juce::KeyPress (keyCode)); }

    // Only valid once the canvas has published at least once, since back() on an empty vector is
    // undefined.
    const Geometry& lastPublished() const { return physics.published.back(); }

    RecordingPhysics physics;
    std::unique_ptr<CanvasComponent> canvas;
    int selectionChanges = 0;
    int editsBegun = 0;
};

} // namespace Vellarin::EditorTest
