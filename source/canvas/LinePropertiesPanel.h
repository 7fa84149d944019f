// The strip above the canvas that edits the selected line's sound: pitch offset, level,
// probability and pan. It reads the selection from the canvas and writes a changed control's
// property straight into the canvas geometry, which goes to the engine at once. Channel and
// alternate pan have controls too but are not shown. Message thread only.
#pragma once

#include "CanvasComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class LinePropertiesPanel : public juce::Component, public juce::Timer
{
public:
    explicit LinePropertiesPanel (CanvasComponent& canvas);
    ~LinePropertiesPanel() override;

    /** Shows the selected line's properties, or the defaults and disabled controls without one.
        Never writes to the geometry. */
    void refresh();

    void setEnabledForSelection (bool enabled);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Attention flash, 0..1: the editor sets 1 and starts the timer at 33 ms. */
    float flash = 0.0f;

    // The controls, reachable for the editor's tests.
    juce::Label headerLabel;
    juce::Label pitchLabel, velLabel, probLabel, chLabel, panLabel, altPanLabel;
    juce::Slider pitchSlider, velSlider, probSlider, chSlider, panSlider;
    juce::ToggleButton altPanToggle { "ALT" };

private:
    enum class Field
    {
        pitch,
        velocity,
        probability,
        channel,
        pan,
        altPan
    };

    /** Writes only the property whose control changed, so values the user did not touch keep
        their full precision instead of being rounded to the other sliders' steps. */
    void controlChanged (Field);

    /** Every gesture on the strip (a drag, a typed value, a run of arrow keys on one control) is
        one undo step of its own: its first change takes the step, and later changes of the same
        control on the same line join it while no other step has been taken since. */
    void takeUndoStep (int line, Field field);

    CanvasComponent& canvas;
    bool updating = false;
    bool stepOpen = false;
    int stepLine = -1, stepGeneration = -1;
    Field stepField = Field::pitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinePropertiesPanel)
};

} // namespace Vellarin
