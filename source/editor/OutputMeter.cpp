/*
 * Shows the left and right output peaks as two horizontal bars, each with a peak-hold tick and a
 * clip lamp. While the component has a parent, a 33 ms timer takes the latest peaks from the
 * processor, runs each channel through decay, hold and clip ballistics, and repaints. The
 * component hides itself while the processor reports no signal. Levels map to bar width on a −60
 * to +3 dB scale.
 */
#include "OutputMeter.h"

#include <cmath>

namespace Vellarin
{

namespace
{
// One channel's ballistics for one 33 ms tick.
void advance (float peak, float& level, float& hold, int& holdTicks, bool& clip, int& clipTicks)
{
    // The level falls to 0.86 of itself each tick unless the new peak is higher, so the bar jumps
    // up at once and slides down.
    level = juce::jmax (level * 0.86f, peak);

    // A new peak at or above the hold resets its countdown. Once the countdown reaches zero, the
    // hold decays by 0.94 each tick.
    if (peak >= hold)
    {
        hold = peak;
        holdTicks = OutputMeter::kHoldTicks;
    }
    else if (holdTicks < 1)
        hold *= 0.94f;
    else
        --holdTicks;

    // Strictly above full scale: a sample at exactly 1.0 is not a clip.
    if (peak > 1.0f)
    {
        clip = true;
        clipTicks = OutputMeter::kClipTicks;
    }
    else if (clipTicks < 1)
        clip = false;
    else
        --clipTicks;
}
} // namespace

OutputMeter::OutputMeter (VellarinProcessor& p) : processor (p)
{
    setTitle ("Output level");
    setDescription ("Output peak meter, left and right, with clip lamps");
    // Hovered, it says what it shows; it takes no clicks of its own.
    setInterceptsMouseClicks (true, false);
    setTooltip (kTooltip);
}

OutputMeter::~OutputMeter()
{
    stopTimer();
}

float OutputMeter::norm (float level)
{
    if (level <= 0.0f)
        return 0.0f;
    const auto dB = 20.0f * std::log10 (level);
    if (dB <= -60.0f)
        return 0.0f;
    if (dB >= 3.0f)
        return 1.0f;
    // Linear in dB across 63 dB: −60 dB maps to 0, 0 dB (level 1.0) to 60/63 ≈ 0.952, and +3 dB or
    // more to 1.
    return (dB + 60.0f) / 63.0f;
}

void OutputMeter::parentHierarchyChanged()
{
    // The meter only polls while it is part of a window.
    const bool hasParent = getParentComponent() != nullptr;
    if (hasParent && ! isTimerRunning())
        startTimer (33);
    else if (! hasParent && isTimerRunning())
        stopTimer();
}

void OutputMeter::timerCallback()
{
    float pL = 0.0f, pR = 0.0f;
    hasSignal = processor.takeOutputPeaks (pL, pR);

    // Visibility follows the signal flag. When signal is lost the method returns before advancing,
    // so levels and holds keep their last values until signal comes back.
    if (! isVisible() && hasSignal)
        setVisible (true);
    else if (isVisible() && ! hasSignal)
    {
        setVisible (false);
        return;
    }
    if (! hasSignal)
        return;

    advance (pL, levelL, peakHoldL, peakHoldTicksL, clipL, clipTicksL);
    advance (pR, levelR, peakHoldR, peakHoldTicksR, clipR, clipTicksR);
    repaint();
}

void OutputMeter::paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float hold) const
{
    if (level <= 0.0f)
        return;

    juce::ColourGradient gradient (juce::Colour (0xFF4CDC82), bar.getX(), 0.0f, juce::Colour (0xFFFF503C), bar.getRight(),
                                   0.0f, false);
    gradient.addColour (0.7, juce::Colour (0xFF6EE66E));
    gradient.addColour (0.8, juce::Colour (0xFFFFDC3C));
    gradient.addColour (0.86, juce::Colour (0xFFFF9628));
    g.setGradientFill (gradient);
    const auto b = bar.getWidth();
    g.fillRoundedRectangle ({ bar.getX(), bar.getY(), level * b, bar.getHeight() }, 1.5f);

    if (hold > 0.0f)
    {
        g.setColour (juce::Colour (0xDCFFFFFF));
        g.fillRect (juce::Rectangle<float> (bar.getX() + juce::jmin (hold, 1.0f) * b - 0.5f, bar.getY(), 1.0f,
                                            bar.getHeight()));
    }
}

OutputMeter::Rows OutputMeter::rows (float w, float h)
{
    // Two bars reading left to right, left channel on top, each with its clip lamp at the end.
    const auto barW = w - kLampWidth - kLampGap;
    // Each row is at most kRowHeight tall and shrinks to share the height left after the gap; top
    // centres the pair vertically.
    const auto rowH = juce::jmin (kRowHeight, (h - kRowGap) / 2.0f);
    const auto top = (h - (2.0f * rowH + kRowGap)) / 2.0f;
    Rows r;
    r.left = { 0.0f, top, barW, rowH };
    r.right = r.left.translated (0.0f, rowH + kRowGap);
    r.leftLamp = { barW + kLampGap, top, kLampWidth, rowH };
    r.rightLamp = r.leftLamp.translated (0.0f, rowH + kRowGap);
    return r;
}

void OutputMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (! hasSignal || w < 1.0f || h < 1.0f)
        return;

    const auto r = rows (w, h);
    // A bar that is too narrow or too flat is not drawn at all.
    if (r.left.getWidth() <= 4.0f || r.left.getHeight() <= 1.0f)
        return;

    g.setColour (juce::Colour (0xC8121216));
    g.fillRoundedRectangle (r.left, 1.5f);
    g.fillRoundedRectangle (r.right, 1.5f);

    // Full scale, across both bars.
    g.setColour (juce::Colour (0x64FFFFFF));
    // Marks 0 dB at 60/63 of the bar width, which is where norm places a level of 1.0.
    g.fillRect (juce::Rectangle<float> (r.left.getWidth() * 60.0f / 63.0f - 0.5f, r.left.getY() - 1.0f, 1.0f,
                                        r.right.getBottom() - r.left.getY() + 2.0f));

    paintBar (g, r.left, norm (levelL), norm (peakHoldL));
    paintBar (g, r.right, norm (levelR), norm (peakHoldR));

    const auto lamp = [] (bool lit) { return juce::Colour (lit ? 0xFFFF463C : 0xB43C1919); };
    g.setColour (lamp (clipL));
    g.fillRoundedRectangle (r.leftLamp, 1.0f);
    g.setColour (lamp (clipR));
    g.fillRoundedRectangle (r.rightLamp, 1.0f);
}

} // namespace Vellarin
