// The editor's dark, amber-accented look. The palette constants are also what the editor's own
// painting code uses, so every surface agrees on the same handful of colours.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class VellarinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static const juce::Colour kBackground;
    static const juce::Colour kPanel;
    static const juce::Colour kPanelHi;
    static const juce::Colour kBorder;
    static const juce::Colour kTextDim;
    static const juce::Colour kText;
    static const juce::Colour kTextBright;
    static const juce::Colour kAccent;
    static const juce::Colour kAccentMuted;
    static const juce::Colour kKnobBody;
    static const juce::Colour kKnobBodyHi;
    static const juce::Colour kKnobTrack;
    // A linear slider's track (a slot darker than the panels), its rim and its step ticks.
    static const juce::Colour kSlotTrack;
    static const juce::Colour kTrackRim;
    static const juce::Colour kTickMinor;
    static const juce::Colour kTickMajor;

    /** A linear slider whose properties hold this (an int N > 0) gets a tick per step and a
        longer one every N steps. */
    static constexpr const char* kStepTicksProperty = "stepTicks";

    VellarinLookAndFeel();
    ~VellarinLookAndFeel() override;

    /** Corner radius of a text button's face for a button of the given height. */
    static float buttonCornerSize (int buttonHeight);

    /** True when the component and every parent are enabled; value fills are drawn only then. */
    static bool isEffectivelyEnabled (const juce::Component& c);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    /** The window's colours on a dialog made directly (not through createAlertWindow). */
    static void styleAlertWindow (juce::AlertWindow&);
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    static void drawStepTicks (juce::Graphics&, juce::Slider&, juce::Rectangle<float> track);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellarinLookAndFeel)
};

} // namespace Vellarin
