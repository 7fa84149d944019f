// The one-line message strip over the bottom of the canvas: fades in, stays about a second and a
// half, fades out and hides. Every editor message goes through it. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class TameToast : public juce::Component, public juce::Timer
{
public:
    static constexpr int kIntervalMs = 33;
    /** Ticks a message is on screen, fade-in and fade-out included. */
    static constexpr int kTicksShown = 48;

    TameToast();
    ~TameToast() override;

    /** Shows the text, restarting the fade-in from its first step if a message is already up. */
    void show (const juce::String& newText);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** The opacity after the tick that had the given index (0 = the first tick after show). */
    static float alphaAt (int tickIndex);

    /** Where the message box sits in a toast of the given size with the given text; empty when
        there is no room. */
    static juce::Rectangle<float> boxBounds (const juce::String& text, int width, int height);

    const juce::String& getText() const noexcept { return text; }
    float getAlpha() const noexcept { return alpha; }
    int getTick() const noexcept { return tick; }

    /** The box fill, the outline and the text, before the fade is applied. */
    static const juce::Colour kFill;
    static const juce::Colour kText;

private:
    juce::String text;
    float alpha = 0.0f;
    int tick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TameToast)
};

} // namespace Vellarin
