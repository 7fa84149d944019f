// A two-bar output meter (-60 to +3 dBFS, left channel on top) with peak hold marks and clip lamps. It shows itself on
// the first tick that gets peaks and hides again when the processor stops reporting them.
#pragma once

#include "../processor/VellarinProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class OutputMeter : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit OutputMeter (VellarinProcessor& processor);
    ~OutputMeter() override;

    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    /** Position of a linear level on the meter's scale: 0 at or below -60 dBFS, 1 at +3 dBFS. */
    static float norm (float level);

    static constexpr const char* kTooltip
        = "Output level: left (top) and right (bottom) peaks, -60 to +3 dBFS, with a hold mark. The line is 0 dBFS; "
          "a lamp at the end lights red when its channel goes over it.";

    /** Where the bars and their clip lamps lie in a meter of this size. */
    struct Rows
    {
        juce::Rectangle<float> left, right, leftLamp, rightLamp;
    };
    static Rows rows (float width, float height);
    static constexpr float kRowHeight = 8.0f, kRowGap = 3.0f, kLampWidth = 5.0f, kLampGap = 2.0f;

    static constexpr int kHoldTicks = 21;
    static constexpr int kClipTicks = 18;

    float getLevel (bool left) const { return left ? levelL : levelR; }
    float getPeakHold (bool left) const { return left ? peakHoldL : peakHoldR; }
    bool isClipLit (bool left) const { return left ? clipL : clipR; }
    bool getHasSignal() const { return hasSignal; }

private:
    void paintBar (juce::Graphics&, juce::Rectangle<float> bar, float level, float hold) const;

    VellarinProcessor& processor;
    float levelL = 0.0f, levelR = 0.0f;
    float peakHoldL = 0.0f, peakHoldR = 0.0f;
    int peakHoldTicksL = 0, peakHoldTicksR = 0;
    bool clipL = false, clipR = false;
    int clipTicksL = 0, clipTicksR = 0;
    bool hasSignal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};

} // namespace Vellarin
