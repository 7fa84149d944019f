// The full-window help layer: four illustrated steps (small looping animations sharing one phase)
// and a quick-reference list. A click anywhere or plain Escape closes it.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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

    /** Called when the overlay is dismissed (hidden), so the window can put the focus back. */
    std::function<void()> onClosed;

    /** Width of each step card for an overlay of the given width. */
    static float cardWidth (float overlayWidth);

    /** Left edge of the row of cards (negative when the cards are wider than the overlay). */
    static float cardsLeft (float overlayWidth);

    static constexpr float kPhaseStep = 1.0f / 120.0f;

    /** The backdrop: dark enough that balls moving underneath never show through the text. */
    static constexpr juce::uint32 kBackdrop = 0xF4000000;
    static constexpr int kNumSteps = 4, kNumReferenceItems = 6;
    static constexpr float kFooterHeight = 28.0f;

    /** A step card's body and a quick-reference item's text ("key:  text"), with this platform's
        key names. */
    static juce::String stepBody (int step);
    static juce::String referenceItem (int item);

    /** Where a step card's body goes, and how tall its wrapped text is, for an overlay this wide. */
    static juce::Rectangle<float> stepBodyArea (int step, float overlayWidth);
    static float stepBodyTextHeight (int step, float overlayWidth);

    /** Where a quick-reference item goes for an overlay this wide: two columns of wrapped text,
        each row as tall as its taller item. Nothing is ever cut off or shortened. */
    static juce::Rectangle<float> referenceArea (int item, float overlayWidth);
    static std::array<juce::Rectangle<float>, kNumReferenceItems> referenceAreas (float overlayWidth);
    static float referenceTextHeight (int item, float overlayWidth);

    /** Where a step's animated demo is drawn, and the area a frame of it repaints. Nothing else
        on the overlay changes from frame to frame. */
    static juce::Rectangle<float> demoArea (int step, float overlayWidth);
    static juce::Rectangle<int> animatedArea (int step, float overlayWidth);

    /** How many times the still part (backdrop, cards, texts) has been drawn. */
    int getStaticLayerRenders() const noexcept { return staticLayerRenders; }

private:
    void paintStaticLayer (juce::Graphics&) const;
    void drawDemoDrawLine (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoBounce (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoPitch (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawDemoAim (juce::Graphics& g, juce::Rectangle<float> area) const;

    float phase = 0.0f;
    juce::Image staticLayer;
    juce::Point<int> staticLayerSize;
    float staticLayerScale = 0.0f;
    int staticLayerRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};

} // namespace Vellarin
