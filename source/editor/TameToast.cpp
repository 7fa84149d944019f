/*
 * Shows a transient message over the canvas. show stores the text, resets the tick and starts a 33
 * ms timer. Each tick sets alpha from alphaAt and repaints. After the last tick the timer stops
 * and the component hides. paint draws a rounded box near the bottom edge, sized by boxBounds and
 * faded by alpha.
 */
#include "TameToast.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

// Darker than the canvas so the message reads over balls and lines alike.
const juce::Colour TameToast::kFill { 0xFF141416 };
const juce::Colour TameToast::kText { 0xFFF0F0F0 };

TameToast::TameToast()
{
    setTitle ("Message");
    setOpaque (false);
    // A message must never swallow a click meant for the canvas under it.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

TameToast::~TameToast()
{
    stopTimer();
}

void TameToast::show (const juce::String& newText)
{
    text = newText;
    // A new message restarts the fade-in from its first step, while a timer already running keeps
    // its schedule.
    tick = 0;
    setVisible (true);
    toFront (false);
    if (! isTimerRunning())
        startTimer (kIntervalMs);
    repaint();
}

float TameToast::alphaAt (int k)
{
    // Ticks 0-3 ramp 0.25, 0.5, 0.75, 1.0; ticks 4-39 hold full; ticks 40-47 drop 0.125 each, so k
    // = 47 gives 0.
    if (k <= 3)
        return (float) (k + 1) * 0.25f;
    if (k <= 39)
        return 1.0f;
    if (k <= 47)
        return 1.0f - (float) (k - 39) * 0.125f;
    return 0.0f;
}

void TameToast::timerCallback()
{
    const int k = tick++;
    alpha = alphaAt (k);
    // With 48 ticks shown, the hide comes on the tick whose index is 48, after alpha has already
    // reached 0.
    if (k > kTicksShown - 1)
    {
        stopTimer();
        setVisible (false);
    }
    repaint();
}

juce::Rectangle<float> TameToast::boxBounds (const juce::String& message, int width, int height)
{
    // The box grows 3.5 px per character from 240, capped at 20 less than the toast. Example: 40
    // characters give 380, or 280 in a 300-wide toast. It sits 42 px above the bottom and is 30
    // tall.
    const auto w = juce::jmin ((float) message.length() * 3.5f + 240.0f, (float) width - 20.0f);
    if (w <= 0.0f || height <= 0)
        return {};
    return { ((float) width - w) * 0.5f, (float) height - 42.0f, w, 30.0f };
}

void TameToast::paint (juce::Graphics& g)
{
    // Nothing is drawn once faded out or with no size.
    if (alpha <= 0.001f || getWidth() < 1 || getHeight() < 1)
        return;

    const auto box = boxBounds (text, getWidth(), getHeight());
    if (box.isEmpty())
        return;

    g.setColour (kFill.withAlpha (alpha * 230.0f / 255.0f));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (VellarinLookAndFeel::kAccent.withAlpha (alpha * 0.65f));
    g.drawRoundedRectangle (box, 8.0f, 1.2f);

    g.setColour (kText.withAlpha (alpha));
    g.setFont (juce::Font (12.5f));
    g.drawText (text, box, juce::Justification::centred, false);
}

} // namespace Vellarin
