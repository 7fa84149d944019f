// What the parameter panel tests share: a fixture with the real processor's parameter tree and
// small helpers to write and read parameters in their own units.
#pragma once

#include "editor/EditorTestSupport.h"
#include "engine/core/ParamIds.h"
#include "panel/ChoiceStrip.h"
#include "panel/LfoShapeSelector.h"
#include "panel/ParamsPanel.h"

namespace Vellarin::EditorTest
{

class PanelFixture : public EditorFixture
{
protected:
    juce::AudioProcessorValueTreeState& tree() { return processor().getAPVTS(); }

    /** Writes a value in the parameter's own units, as the host or a control would. */
    void setParam (const char* id, float value)
    {
        tree().getParameter (id)->setValueNotifyingHost (tree().getParameterRange (id).convertTo0to1 (value));
    }

    float valueOf (const char* id) { return tree().getRawParameterValue (id)->load(); }

    /** A panel at the editor's size, with the editor's look and feel. */
    std::unique_ptr<ParamsPanel> makePanel (int width = 1000, int height = 230)
    {
        auto panel = std::make_unique<ParamsPanel> (tree());
        dress (*panel, width, height);
        return panel;
    }

    /** Runs every poll timer of the panel once, as the message thread would. */
    static void tickAll (ParamsPanel& panel)
    {
        tick (panel.getEngineStrip());
        tick (panel.getGravityDivisionStrip());
        tick (panel.getLfoDivisionStrip());
        tick (panel.getRootStrip());
        tick (panel.getScaleStrip());
        tick (panel.getShapeSelector());
        tick (panel);
    }

    /** Stops every poll timer of the panel, so only an explicit tick can apply a change. */
    static void stopAllTimers (ParamsPanel& panel)
    {
        panel.getEngineStrip().stopTimer();
        panel.getGravityDivisionStrip().stopTimer();
        panel.getLfoDivisionStrip().stopTimer();
        panel.getRootStrip().stopTimer();
        panel.getScaleStrip().stopTimer();
        panel.getShapeSelector().stopTimer();
        panel.stopTimer();
    }
};

} // namespace Vellarin::EditorTest
