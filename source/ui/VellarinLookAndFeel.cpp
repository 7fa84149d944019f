/*
 * Gives the plug-in's controls their painted look. The constructor loads the palette into the
 * colour table, so stock components that read colour IDs pick it up, and several draw methods
 * below read those IDs back through findColour. Each draw override paints one kind of control in
 * the palette: buttons, pill toggles, alert boxes, popup menus, combo boxes, horizontal sliders,
 * knobs, tooltips and the corner resizer. drawLinearSlider hands tick drawing to drawStepTicks,
 * which draws only for sliders carrying kStepTicksProperty, and both slider painters and
 * drawButtonText consult isEffectivelyEnabled to dim or skip value marks. getTooltipBounds sizes a
 * tooltip with the same font and insets that drawTooltip later paints with.
 */
#include "VellarinLookAndFeel.h"

namespace Vellarin
{

// The palette declared in the header, written as ARGB words in the order juce::Colour's 32-bit
// constructor reads them; the editor's own painting uses these same objects.
const juce::Colour VellarinLookAndFeel::kBackground { 0xFF101014 };
const juce::Colour VellarinLookAndFeel::kPanel { 0xFF16161C };
const juce::Colour VellarinLookAndFeel::kPanelHi { 0xFF1E1E26 };
const juce::Colour VellarinLookAndFeel::kBorder { 0x18FFFFFF };
const juce::Colour VellarinLookAndFeel::kTextDim { 0xFF8C8C98 };
const juce::Colour VellarinLookAndFeel::kText { 0xFFC4C4D0 };
const juce::Colour VellarinLookAndFeel::kTextBright { 0xFFEEEEF4 };
const juce::Colour VellarinLookAndFeel::kAccent { 0xFFFFD926 };
const juce::Colour VellarinLookAndFeel::kAccentMuted { 0xB4FFD926 };
const juce::Colour VellarinLookAndFeel::kKnobBody { 0xFF2C2C34 };
const juce::Colour VellarinLookAndFeel::kKnobBodyHi { 0xFF3C3C48 };
const juce::Colour VellarinLookAndFeel::kKnobTrack { 0xFF202026 };
const juce::Colour VellarinLookAndFeel::kSlotTrack { 0xFF0A0A0D };
const juce::Colour VellarinLookAndFeel::kTrackRim { 0x40FFFFFF };
const juce::Colour VellarinLookAndFeel::kTickMinor { 0x38FFFFFF };
const juce::Colour VellarinLookAndFeel::kTickMajor { 0x8CFFFFFF };

namespace
{
// Colours used only in this file; kBlack is the text colour wherever text sits on an accent fill.
const juce::Colour kTransparent { 0x00000000 };
const juce::Colour kBlack { 0xFF000000 };

// Fonts made in this file all come from these two helpers, so only height and weight vary between
// controls.
juce::Font plainFont (float height) { return juce::Font (height); }
juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

/** A slider's value box. While it is being edited the text stays centred and whole: the text
    editor's default indents pushed the text out of a 14-pixel box. */
class ValueBoxLabel : public juce::Label
{
public:
    // The slider handles the wheel; the box is part of the slider for accessibility.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    // The label is left out of the accessibility tree, so assistive tools reach the value through
    // the slider alone.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

protected:
    // The base class still builds the editor; only its placement is changed, so the label's other
    // editor settings stay as the base makes them.
    juce::TextEditor* createEditorComponent() override
    {
        auto* textEditor = juce::Label::createEditorComponent();
        textEditor->setJustification (juce::Justification::centred);
        textEditor->setIndents (0, 0);
        textEditor->setBorder ({});
        return textEditor;
    }
};
} // namespace

// Colours set here are defaults for every component using this look unless that component sets its
// own. Changing an entry also changes the methods below that read it back, such as
// drawButtonBackground for TextButton::buttonColourId and drawComboBox for the ComboBox IDs.
VellarinLookAndFeel::VellarinLookAndFeel()
{
    using namespace juce;
    setColour (ResizableWindow::backgroundColourId, kBackground);
    setColour (DocumentWindow::textColourId, kTextBright);
    setColour (Slider::rotarySliderFillColourId, kAccent);
    setColour (Slider::rotarySliderOutlineColourId, kKnobTrack);
    setColour (Slider::thumbColourId, kAccent);
    setColour (Slider::trackColourId, kAccent);
    setColour (Slider::backgroundColourId, kKnobTrack);
    setColour (Slider::textBoxTextColourId, kText);
    // The slider box's own label gets its panel colours in createSliderTextBox; this outline ID is
    // only copied into that label's editor outline.
    setColour (Slider::textBoxOutlineColourId, kTransparent);
    setColour (Slider::textBoxBackgroundColourId, kTransparent);
    setColour (Label::textColourId, kText);
    setColour (Label::backgroundColourId, kTransparent);
    setColour (ComboBox::backgroundColourId, kPanelHi);
    setColour (ComboBox::outlineColourId, kBorder);
    setColour (ComboBox::textColourId, kTextBright);
    setColour (ComboBox::arrowColourId, kTextDim);
    setColour (ComboBox::buttonColourId, kTransparent);
    setColour (ComboBox::focusedOutlineColourId, kAccent);
    setColour (ToggleButton::textColourId, kText);
    setColour (ToggleButton::tickColourId, kAccent);
    setColour (ToggleButton::tickDisabledColourId, kKnobTrack);
    setColour (TextButton::buttonColourId, kPanelHi);
    setColour (TextButton::buttonOnColourId, kAccent);
    setColour (TextButton::textColourOffId, kText);
    // A text button that is on is filled with the colour the button passes to
    // drawButtonBackground, which is the accent here, so its text is black for contrast.
    setColour (TextButton::textColourOnId, kBlack);
    setColour (PopupMenu::backgroundColourId, kPanel);
    setColour (PopupMenu::textColourId, kText);
    setColour (PopupMenu::headerTextColourId, kAccent);
    setColour (PopupMenu::highlightedBackgroundColourId, kAccent);
    setColour (PopupMenu::highlightedTextColourId, kBlack);
}

VellarinLookAndFeel::~VellarinLookAndFeel() = default;

// Mirrors the corner formula in drawButtonBackground so other painting can match a button face.
// Height 24 gives 23 × 0.32 = 7.36; height 30 gives 9.28, capped at 8; heights of 0 or 1 give 0.
float VellarinLookAndFeel::buttonCornerSize (int buttonHeight)
{
    const auto boundsHeight = juce::jmax (0.0f, (float) buttonHeight - 1.0f);
    return juce::jmin (8.0f, 0.32f * boundsHeight);
}

// Walks from the component up through its parents until there are none, so a disabled panel dims
// every control inside it even when their own flags are on.
bool VellarinLookAndFeel::isEffectivelyEnabled (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return false;
    return true;
}

// An off button takes its face from its own buttonColourId, so per-button overrides apply.
// Pressing darkens and hovering brightens, and pressing wins when both hold. The outline is the
// accent when on, the accent at reduced alpha when hovered, otherwise the border colour.
void VellarinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    auto base = on ? backgroundColour : button.findColour (juce::TextButton::buttonColourId);
    if (down)
        base = base.darker (0.15f);
    else if (highlighted)
        base = base.brighter (0.22f);

    // The half-pixel inset puts the 1-pixel outline on pixel centres inside the component; jmax
    // keeps a zero-sized button from producing a negative rectangle.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    const auto corner = juce::jmin (8.0f, 0.32f * bounds.getHeight());
    g.setColour (base);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (on ? kAccent : (highlighted ? kAccent.withAlpha ((juce::uint8) 0x8C) : kBorder));
    g.drawRoundedRectangle (bounds, corner, 1.0f);
}

// 45% of the height, held between 10 and 14: height 24 gives 10.8, height 20 gives 9 raised to 10,
// height 40 gives 18 capped at 14.
juce::Font VellarinLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return boldFont (juce::jlimit (10.0f, 14.0f, 0.45f * (float) buttonHeight));
}

void VellarinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // A button that cannot be pressed (Delete with no user preset chosen) must look it.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (isEffectivelyEnabled (button) ? 1.0f : 0.4f));
    // The text gets 8 pixels of margin at each side and 2 at top and bottom, and is fitted to a
    // single line.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (8, 2, juce::jmax (0, button.getWidth() - 16),
                                            juce::jmax (0, button.getHeight() - 4)),
                      juce::Justification::centred, 1);
}

// No colour IDs are read here: fill, outline and text come straight from the palette, so
// ToggleButton colour IDs do not change this drawing.
void VellarinLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // A pill rather than a tick box: the toggles sit among buttons and should read as one.
    const bool on = button.getToggleState();
    const auto r = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, (float) button.getWidth() - 2.0f),
                                           juce::jmax (0.0f, (float) button.getHeight() - 2.0f));
    // The cap of half the height makes the ends full semicircles up to a 24-pixel face. A 20-pixel
    // button gives an 18-pixel face and a corner of 9.
    const auto corner = juce::jmin (12.0f, r.getHeight() / 2.0f);

    auto fill = on ? kAccent : kPanelHi;
    if (highlighted)
        fill = fill.brighter (0.06f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);

    g.setColour (on ? kAccent.darker (0.4f) : kBorder);
    // The outline sits a further half pixel in, so its 1-pixel stroke stays inside the filled
    // face.
    g.drawRoundedRectangle ({ 1.5f, 1.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) },
                            corner, 1.0f);

    g.setColour (on ? kBlack : kText);
    g.setFont (boldFont (11.0f));
    g.drawText (button.getButtonText(), r, juce::Justification::centred, true);
}

// The base class builds the window and returns it; it is only recoloured before the caller gets
// it.
juce::AlertWindow* VellarinLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                           const juce::String& button1, const juce::String& button2,
                                                           const juce::String& button3,
                                                           juce::MessageBoxIconType iconType, int numButtons,
                                                           juce::Component* associatedComponent)
{
    auto* w = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                        numButtons, associatedComponent);
    styleAlertWindow (*w);
    return w;
}

// The colours go on the window itself, so the text editors and labels inside it find them while
// looking up their parents before reaching the look-and-feel.
void VellarinLookAndFeel::styleAlertWindow (juce::AlertWindow& w)
{
    w.setColour (juce::AlertWindow::backgroundColourId, kPanel);
    w.setColour (juce::AlertWindow::textColourId, kText);
    w.setColour (juce::AlertWindow::outlineColourId, kAccent.withAlpha ((juce::uint8) 0xA6));
    w.setColour (juce::TextEditor::backgroundColourId, kPanelHi);
    w.setColour (juce::TextEditor::textColourId, kText);
    w.setColour (juce::TextEditor::outlineColourId, kBorder);
    w.setColour (juce::TextEditor::focusedOutlineColourId, kAccent);
    w.setColour (juce::TextEditor::highlightColourId, kAccent.withAlpha ((juce::uint8) 0x66));
    w.setColour (juce::Label::textColourId, kText);
}

// Only the frame and the laid-out text are painted here; the dialog's buttons and editors are
// child components and paint themselves.
void VellarinLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    // No icon: the title says what the dialog is for, and the base class's icon ran into it.
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    layout.draw (g, textArea.toFloat());
}

juce::Font VellarinLookAndFeel::getAlertWindowTitleFont() { return boldFont (15.0f); }

juce::Font VellarinLookAndFeel::getAlertWindowMessageFont() { return plainFont (13.0f); }

// The one-pixel border runs along the menu's outer edge.
void VellarinLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (kPanel);
    g.setColour (kBorder);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void VellarinLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool, bool hasSubMenu,
                                             const juce::String& text, const juce::String&, const juce::Drawable*,
                                             const juce::Colour*)
{
    // Ticks, shortcuts and icons are left out on purpose: the combo box shows the choice. A
    // submenu gets its chevron, or nothing would say that it opens.
    if (isSeparator)
    {
        g.setColour (kBorder);
        // The separator is one pixel high at the item's vertical middle, inset 8 pixels from each
        // side.
        const auto y = area.getY() + juce::roundToInt ((float) juce::jmax (0, area.getHeight()) / 2.0f);
        g.fillRect (area.getX() + 8, y, juce::jmax (0, area.getWidth() - 16), 1);
        return;
    }

    if (isActive && isHighlighted)
    {
        g.setColour (kAccent.withAlpha ((juce::uint8) 0xD9));
        g.fillRect (area);
    }

    g.setColour (isHighlighted ? kBlack : (isActive ? kText : kTextDim));
    g.setFont (plainFont (13.0f));
    // The text box is inset 10 pixels on each side, and 14 more are kept clear on the right for
    // the chevron.
    const int arrowRoom = hasSubMenu ? 14 : 0;
    g.drawFittedText (text,
                      juce::Rectangle<int> (area.getX() + 10, area.getY(),
                                            juce::jmax (0, area.getWidth() - 20 - arrowRoom), area.getHeight()),
                      juce::Justification::centredLeft, 1);
    if (hasSubMenu)
    {
        // The chevron points right, is 4 pixels wide and 8 tall, and is centred 14 pixels in from
        // the item's right edge. It is stroked in the text colour already set above.
        const auto cx = (float) area.getRight() - 14.0f, cy = (float) area.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.0f, cy - 4.0f);
        chevron.lineTo (cx + 2.0f, cy);
        chevron.lineTo (cx - 2.0f, cy + 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// The button-area arguments are ignored: the arrow is drawn at fixed offsets from the right edge.
// Pressing brightens the fill, and the fill, outline and arrow colours are read from the box so
// per-box overrides apply.
void VellarinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int,
                                        int, juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                                juce::jmax (0.0f, (float) height - 1.0f));
    auto fill = box.findColour (juce::ComboBox::backgroundColourId);
    if (isButtonDown)
        fill = fill.brighter (0.05f);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 5.0f, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 16.0f, midY - 2.5f);
    arrow.lineTo (w - 12.0f, midY + 2.5f);
    arrow.lineTo (w - 8.0f, midY - 2.5f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font VellarinLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return plainFont (12.0f);
}

// Returns the label's own font, so a font set on a label, such as the bold 11.5 of the slider
// boxes, is drawn unchanged.
juce::Font VellarinLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// Only horizontal and bar sliders get the slot look; every other style goes to the base drawing.
void VellarinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto fw = (float) width;
    const auto fh = (float) height;
    // The slot is 18% of the height, held between 3 and 5 pixels: height 20 gives 3.6, height 40
    // gives 7.2 capped at 5.
    const auto t = juce::jlimit (3.0f, 5.0f, 0.18f * fh);
    const auto track = juce::Rectangle<float> (fx, fy + (fh - t) / 2.0f, fw, t);
    g.setColour (kSlotTrack);
    g.fillRoundedRectangle (track, t / 2.0f);
    // A slot cut into the strip: darker than any panel it sits on, with a faint rim.
    g.setColour (kTrackRim);
    g.drawRoundedRectangle (track.expanded (0.5f), t / 2.0f + 0.5f, 1.0f);
    drawStepTicks (g, slider, track);

    // A disabled slider shows only the empty slot, the ticks and the thumb.
    if (isEffectivelyEnabled (slider))
    {
        // A range that straddles zero fills outwards from the centre, so 0 shows as no fill.
        const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
        // For a range such as −12..12 on a track from x 0 to 200 with the thumb at 50, the fill
        // starts at 100 and is 50 long, drawn from 50 to 100. For a range that does not straddle
        // zero, the fill runs from the left end and is held at no less than zero length.
        const auto start = bipolar ? fx + fw / 2.0f : fx;
        const auto length = bipolar ? std::abs (sliderPos - start) : juce::jmax (0.0f, sliderPos - start);
        g.setColour (kAccent);
        g.fillRoundedRectangle ({ juce::jmin (start, sliderPos), track.getY(), length, t }, t / 2.0f);
    }

    // A taller slider keeps a thumb of a sensible size rather than a disc filling its height.
    const auto thumbR = juce::jmin (fh / 2.0f - 2.0f, 10.0f);
    const auto centre = juce::Point<float> (sliderPos, fy + fh / 2.0f);
    if (thumbR > 0.0f)
    {
        g.setColour (kTextBright);
        g.fillEllipse (juce::Rectangle<float> (2.0f * thumbR, 2.0f * thumbR).withCentre (centre));
        g.setColour (kAccent);
        // The accent dot has 0.55 of the thumb's radius, leaving a bright ring around it.
        g.fillEllipse (juce::Rectangle<float> (1.1f * thumbR, 1.1f * thumbR).withCentre (centre));
    }
}

void VellarinLookAndFeel::drawStepTicks (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> track)
{
    // Only sliders that ask for them: a tick per step below the track and a taller one every
    // majorEvery steps (an octave of semitones), counted from zero, so whole steps can be aimed at.
    const int majorEvery = (int) slider.getProperties().getWithDefault (kStepTicksProperty, 0);
    // An interval of 0 means a continuous slider, which has no steps to mark.
    const double step = slider.getInterval();
    if (majorEvery <= 0 || step <= 0.0)
        return;
    const double low = slider.getMinimum(), high = slider.getMaximum();
    // A range of −24..24 with step 1 gives 48 steps and 49 ticks. More than 200 steps draws
    // nothing.
    const int steps = (int) std::round ((high - low) / step);
    if (steps <= 0 || steps > 200)
        return;
    const float left = slider.getPositionOfValue (low), right = slider.getPositionOfValue (high);
    // Ticks closer than 3 pixels apart are not drawn at all.
    if (std::abs (right - left) / (float) steps < 3.0f)
        return;
    const float top = track.getBottom() + 2.0f;
    for (int i = 0; i <= steps; ++i)
    {
        const double value = low + step * i;
        // Counting uses value over step, not the offset from the minimum. With −24..24 and
        // majorEvery 12, the majors fall at −24, −12, 0, 12 and 24. A negative remainder such as
        // −13 % 12 = −1 is nonzero, so it still reads as minor.
        const bool major = (int) std::round (value / step) % majorEvery == 0;
        // Rounding and then adding 0.5 centres the tick on a pixel, so the one-pixel-wide
        // rectangle fills exactly one column.
        const float x = std::round (slider.getPositionOfValue (value)) + 0.5f;
        g.setColour (major ? kTickMajor : kTickMinor);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, top, 1.0f, major ? 4.0f : 2.0f));
    }
}

// The knob sits in a 4-pixel margin above a band of up to 20 pixels kept free at the bottom. At
// width 60 and height 80: h = 72, the band is min(23.04, 20) = 20, h becomes 52, m is 52 and r0 is
// 26.
void VellarinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle,
                                            float rotaryEndAngle, juce::Slider& slider)
{
    auto h = juce::jmax (0.0f, (float) height - 8.0f);
    const auto label = juce::jmin (0.32f * h, 20.0f);
    h = juce::jmax (0.0f, h - label);
    const auto m = juce::jmax (0.0f, (float) width - 8.0f);
    const auto r0 = juce::jmin (h, m) / 2.0f;
    // A knob that would be under 6 pixels in radius is not drawn at all.
    if (r0 < 6.0f)
        return;

    const auto c = juce::Point<float> ((float) x + 4.0f + m / 2.0f, (float) y + 4.0f + h / 2.0f);
    // The arc stroke is 13% of the radius, held between 2 and 4 pixels. With r0 = 26, t is 3.38
    // and the arc radius is 26 − 1.69 − 1 = 23.31, so the stroke stays inside r0.
    const auto t = juce::jlimit (2.0f, 4.0f, 0.13f * r0);
    const auto r = r0 - t / 2.0f - 1.0f;
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const bool enabled = isEffectivelyEnabled (slider);
    // The value angle is interpolated between the rotary limits. The arcs and the pointer both use
    // it, so they always meet.
    const auto a = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path track;
    track.addCentredArc (c.x, c.y, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (kKnobTrack);
    g.strokePath (track, stroke);

    if (enabled)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, r, r, 0.0f, rotaryStartAngle, a, true);
        g.setColour (kAccent);
        g.strokePath (value, stroke);
    }

    // The body is a disc inside the arc with a 3-pixel gap. It is shaded from a lighter top to a
    // darkened bottom, with a dark outer ring and a faint inner one.
    const auto b = juce::jmax (0.0f, r - t / 2.0f - 3.0f);
    g.setGradientFill (juce::ColourGradient (kKnobBodyHi, c.x, c.y - 0.6f * b, kKnobBody.darker (0.25f), c.x,
                                             c.y + 0.9f * b, false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * b, 2.0f * b).withCentre (c));
    g.setColour (juce::Colour (0x6E000000));
    const auto outer = b + 0.5f;
    g.drawEllipse (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (c), 1.0f);
    g.setColour (juce::Colour (0x0EFFFFFF));
    const auto inner = juce::jmax (0.0f, b - 1.5f);
    g.drawEllipse (juce::Rectangle<float> (2.0f * inner, 2.0f * inner).withCentre (c), 1.0f);

    // The pointer is built pointing straight up from the centre and then rotated by the value
    // angle. addCentredArc measures angles clockwise from straight up, so the pointer lands where
    // the value arc ends.
    juce::Path pointer;
    pointer.startNewSubPath (c.x, c.y - 0.92f * b);
    pointer.lineTo (c.x, c.y - 0.3f * b);
    pointer.applyTransform (juce::AffineTransform::rotation (a, c.x, c.y));
    g.setColour (enabled ? kAccent : kTextDim);
    g.strokePath (pointer, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Each slider calls this to build its value box and takes the returned label. The box's colours
// are set on the label itself, so they apply whatever the slider's text-box IDs say, except for
// the editor outline, which follows the slider.
juce::Label* VellarinLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* l = new ValueBoxLabel();
    l->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    l->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    l->setColour (juce::Label::textColourId, kText);
    l->setColour (juce::Label::backgroundColourId, kPanelHi);
    l->setColour (juce::Label::outlineColourId, kBorder);
    l->setColour (juce::TextEditor::textColourId, kText);
    l->setColour (juce::TextEditor::backgroundColourId, kPanelHi);
    l->setColour (juce::TextEditor::highlightColourId, kAccent.withAlpha ((juce::uint8) 0x66));
    l->setFont (boldFont (11.5f));
    l->setJustificationType (juce::Justification::centred);
    return l;
}

// The text is laid out with drawTooltip's 12-point font, wrapped at 360 pixels. The 18 and 12
// pixels added cover drawTooltip's 8- and 5-pixel insets on both sides with 2 to spare. A layout
// of 200 × 15 gives a 218 × 27 box.
juce::Rectangle<int> VellarinLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (tipText, plainFont (12.0f), kText);
    juce::TextLayout layout;
    layout.createLayout (s, 360.0f);

    const auto w = (int) std::ceil (layout.getWidth()) + 18;
    const auto h = (int) std::ceil (layout.getHeight()) + 12;
    // Always below and right of the pointer; the edges push it back in rather than flipping it.
    return juce::Rectangle<int> (screenPos.x + 14, screenPos.y + 16, w, h).constrainedWithin (parentArea);
}

// The box is sized to the whole wrapped text; an inactive control's reason adds a line or two.
constexpr int kTooltipMaxLines = 8;

// A translucent black rounded shape, one pixel lower and slightly wider than the body, is drawn
// first as a shadow. The body is then inset one pixel and outlined in a faded accent.
void VellarinLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    g.setColour (kBlack.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle ({ -0.5f, 1.0f, juce::jmax (0.0f, w + 1.0f), juce::jmax (0.0f, h + 1.0f) }, 6.0f);

    const auto body = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    g.setColour (kPanelHi);
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (kAccent.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);

    g.setColour (kText);
    g.setFont (plainFont (12.0f));
    // The text area matches the insets getTooltipBounds allowed for, with up to kTooltipMaxLines
    // lines; longer text is squeezed to fit.
    g.drawFittedText (text, juce::Rectangle<int> (8, 5, juce::jmax (0, width - 16), juce::jmax (0, height - 10)),
                      juce::Justification::centredLeft, kTooltipMaxLines);
}

// Three diagonal strokes run from the bottom edge to the right edge at 30%, 52% and 74% of the
// size. Their alpha rises from idle to hover to drag.
void VellarinLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto alpha = isMouseDragging ? 0xF2 : (isMouseOver ? 0xA6 : 0x52);
    g.setColour (kAccent.withAlpha ((juce::uint8) alpha));
    const auto fw = (float) w;
    const auto fh = (float) h;
    for (const auto f : { 0.3f, 0.52f, 0.74f })
        g.drawLine (f * fw, fh - 2.0f, fw - 2.0f, f * fh, 1.2f);
}

} // namespace Vellarin
