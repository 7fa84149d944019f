// The full-window help layer: four illustrated steps (small looping animations sharing one phase)
// and a quick-reference list. A click anywhere or plain Escape closes it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class HelpOverlay : public juce::Component, public juce::Timer
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void timerCallback() override;

    float getPhase() const noexcept { return phase; }

    /** Width of each step card for an overlay of the given width. */
    static float cardWidth (float overlayWidth);

    /** Left edge of the row of cards (negative when the cards are wider than the overlay). */
    static float cardsLeft (float overlayWidth);

    static constexpr float kPhaseStep = 1.0f / 120.0f;

private:
    void drawDemoDrawLine (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoBounce (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoPitch (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoAim (juce::Graphics& g, juce::Rectangle<float> area) const;

    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace Vellarin
