// The editor's look and feel: palette colour ids, button fonts and corners, knob and slider
// drawing (checked at pixels the geometry fixes) and tooltip placement.
#include "editor/EditorTestSupport.h"

#include <algorithm>
#include <cmath>

namespace Vellarin::EditorTest
{
namespace
{

using LAF = VellarinLookAndFeel;
using LookAndFeelTest = EditorFixture;

/** WCAG contrast ratio of two opaque colours (1 .. 21). */
double contrast (juce::Colour a, juce::Colour b)
{
    // Relative luminance: each channel is linearised, then weighted 0.2126, 0.7152 and 0.0722 for
    // red, green and blue. Alpha is never read, so a translucent colour is judged by its opaque
    // RGB.
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            // A byte first maps to 0..1. Values up to 0.04045 sit on the straight segment and the
            // rest follow the 2.4 power curve, so 255 gives exactly 1 and 0 gives 0.
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // The brighter luminance goes over the darker, each offset by 0.05, so the argument order does
    // not matter. White on black gives 1.05 / 0.05 = 21, and a colour against itself gives 1.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// Each case pairs a text colour with the surface it is drawn on and requires at least the case's
// ratio. The failure message names the pair.
TEST_F (LookAndFeelTest, EveryTextReadsOnTheBackgroundItIsDrawnOn)
{
    using namespace juce;
    const auto colour = [this] (int id) { return lookAndFeel.findColour (id); };
    // Window text, labels, value boxes and toggles draw straight onto this colour, so it is their
    // background in the table.
    const auto window = colour (ResizableWindow::backgroundColourId);
    // Text against what is behind it: 4.5:1 for text, 3:1 for the arrow and the tick (graphics).
    const struct
    {
        const char* what;
        Colour text, background;
        double least;
    } cases[] = {
        { "window text", colour (DocumentWindow::textColourId), window, 4.5 },
        { "label", colour (Label::textColourId), window, 4.5 },
        { "value box", colour (Slider::textBoxTextColourId), window, 4.5 },
        { "toggle", colour (ToggleButton::textColourId), window, 4.5 },
        { "toggle tick", colour (ToggleButton::tickColourId), window, 3.0 },
        { "combo box", colour (ComboBox::textColourId), colour (ComboBox::backgroundColourId), 4.5 },
        { "combo arrow", colour (ComboBox::arrowColourId), colour (ComboBox::backgroundColourId), 3.0 },
        { "button", colour (TextButton::textColourOffId), colour (TextButton::buttonColourId), 4.5 },
        { "button on", colour (TextButton::textColourOnId), colour (TextButton::buttonOnColourId), 4.5 },
        { "menu", colour (PopupMenu::textColourId), colour (PopupMenu::backgroundColourId), 4.5 },
        { "menu header", colour (PopupMenu::headerTextColourId), colour (PopupMenu::backgroundColourId), 4.5 },
        { "menu highlight", colour (PopupMenu::highlightedTextColourId),
          colour (PopupMenu::highlightedBackgroundColourId), 4.5 },
        { "dim text on the panel", LAF::kTextDim, LAF::kPanel, 4.5 },
    };
    for (const auto& c : cases)
        EXPECT_GE (contrast (c.text, c.background), c.least) << c.what;

    // Value boxes and labels draw on whatever is under them; the knob's arc and track differ.
    for (const int id : { (int) Slider::textBoxBackgroundColourId, (int) Slider::textBoxOutlineColourId,
                          (int) Label::backgroundColourId, (int) ComboBox::buttonColourId })
        EXPECT_TRUE (colour (id).isTransparent()) << "colour id 0x" << String::toHexString (id);
    // The value arc (fill) must stand out from the knob's track (outline) at the 3:1 level used
    // for graphics.
    EXPECT_GE (contrast (colour (Slider::rotarySliderFillColourId), colour (Slider::rotarySliderOutlineColourId)), 3.0);
}

TEST_F (LookAndFeelTest, PaletteSteps)
{
    // Surfaces rise from the window through the panel to raised parts; text from dim to bright.
    const auto brightness = [] (juce::Colour c) { return c.getPerceivedBrightness(); };
    EXPECT_LT (brightness (LAF::kBackground), brightness (LAF::kPanel));
    EXPECT_LT (brightness (LAF::kPanel), brightness (LAF::kPanelHi));
    EXPECT_LT (brightness (LAF::kKnobBody), brightness (LAF::kKnobBodyHi));
    EXPECT_LT (brightness (LAF::kTextDim), brightness (LAF::kText));
    EXPECT_LT (brightness (LAF::kText), brightness (LAF::kTextBright));
    // Equality with the alpha forced to 1 means both colours share RGB and the accent itself is
    // opaque. The next line makes the muted copy strictly fainter.
    EXPECT_EQ (LAF::kAccentMuted.withAlpha (1.0f), LAF::kAccent) << "the muted accent is the accent, fainter";
    EXPECT_LT (LAF::kAccentMuted.getAlpha(), LAF::kAccent.getAlpha());
}

// The rows agree with font height = 0.45 × height clamped to 10..14, and corner = 0.32 × (height −
// 1) capped at 8. For example, 24 gives 10.8 and 7.36, 20 gives 10 (9 raised to the floor) and
// 6.08, and 40 gives 14 (18 capped) and 8.
TEST_F (LookAndFeelTest, TextButtonFontAndCornerFollowTheHeight)
{
    const struct
    {
        int height;
        float fontHeight;
        float corner;
    } cases[] = {
        { 30, 13.5f, 8.0f }, { 20, 10.0f, 6.08f }, { 10, 10.0f, 2.88f },
        { 24, 10.8f, 7.36f }, { 26, 11.7f, 8.0f }, { 40, 14.0f, 8.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::TextButton button ("Roll");
        dress (button, 90, c.height);
        // The font is asked for at the same height the button is laid out at.
        const auto font = lookAndFeel.getTextButtonFont (button, c.height);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f);
        EXPECT_TRUE (font.isBold());
        EXPECT_NEAR (LAF::buttonCornerSize (c.height), c.corner, 1.0e-4f);

        // The face fills the left edge at mid-height (clear of the text) and leaves the extreme
        // corner empty, because the rounding is at least a couple of pixels.
        const auto image = snapshot (button, "h" + juce::String (c.height));
        // x = 3 is sampled at mid-height, away from the rounded corners, so it lands on the face
        // even when the corner is 8.
        EXPECT_TRUE (pixelIs (image, 3, c.height / 2, LAF::kPanelHi));
        // At 10 pixels high the corner is only 2.88, yet the outermost pixel must still stay under
        // alpha 0x40.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40);
    }
}

// This samples the same point as the height test, (3, mid-height), but a toggled-on face must show
// the accent instead of kPanelHi.
TEST_F (LookAndFeelTest, ToggledTextButtonUsesTheOnColours)
{
    juce::TextButton button ("Freeze");
    dress (button, 90, 30);
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = snapshot (button);
    EXPECT_TRUE (pixelIs (image, 3, 15, LAF::kAccent));
}

// A rotary knob with no text box over 0..1, so the knob takes the whole bounds and the value is
// its fraction of the sweep.
struct Knob : juce::Slider
{
    Knob() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox) { setRange (0.0, 1.0); }
};

// Square knobs switch on between 25 and 26 pixels. One narrow side (80 × 12, 18 × 80) is enough to
// suppress drawing, however long the other side is.
TEST_F (LookAndFeelTest, KnobBelowTheMinimumRadiusDrawsNothing)
{
    const struct
    {
        int w, h;
        bool drawn;
    } cases[] = {
        { 19, 19, false }, { 20, 20, false }, { 25, 25, false }, { 26, 26, true },
        { 80, 12, false }, { 18, 80, false }, { 80, 80, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        Knob knob;
        knob.setValue (0.7);
        dress (knob, c.w, c.h);
        const auto image = snapshot (knob, juce::String (c.w) + "x" + juce::String (c.h));
        // Drawn means at least one pixel is not fully transparent.
        EXPECT_EQ (! isFullyTransparent (image), c.drawn);
    }
}

TEST_F (LookAndFeelTest, DisabledKnobDrawsTrackButNoAccent)
{
    // An 80 x 80 knob: R0 = 26 around (40, 30), track thickness 3.38, arc radius 23.31, body 18.62.
    const juce::Point<float> centre (40.0f, 30.0f);
    // 26 − 1.69 − 1 = 23.31: half the track thickness in from R0, then one more pixel.
    const auto arcRadius = 26.0f - 0.5f * 3.38f - 1.0f;
    // 23.31 − 1.69 − 3 = 18.62: the body stops half a track plus three pixels inside the arc.
    const auto bodyRadius = arcRadius - 0.5f * 3.38f - 3.0f;

    const struct
    {
        const char* name;
        bool selfEnabled, parentEnabled;
    } cases[] = { { "enabled", true, true }, { "disabled", false, true }, { "parent-disabled", true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The parent lets the third case disable the knob only through its ancestor. JUCE reports
        // a child of a disabled component as disabled, so that case must draw like a disabled
        // knob.
        juce::Component parent;
        Knob knob;
        knob.setValue (1.0);
        dress (parent, 80, 80);
        parent.addAndMakeVisible (knob);
        knob.setBounds (parent.getLocalBounds());
        knob.setEnabled (c.selfEnabled);
        parent.setEnabled (c.parentEnabled);
        const bool enabled = c.selfEnabled && c.parentEnabled;

        const auto image = snapshot (parent, c.name);
        // The top of the arc lies on the track; the value arc covers it when drawn (value 1).
        EXPECT_TRUE (pixelIs (image, 40, (int) (centre.y - arcRadius), enabled ? LAF::kAccent : LAF::kKnobTrack));
        const auto end = knob.getRotaryParameters().endAngleRadians;
        // Angles run clockwise from twelve o'clock: x grows with sin, and y falls with cos because
        // screen y points down. Going 0.6 of the body radius along the end angle lands on the
        // pointer.
        const auto onPointer = centre + juce::Point<float> (std::sin (end), -std::cos (end)) * (0.6f * bodyRadius);
        EXPECT_TRUE (pixelIs (image, (int) onPointer.x, (int) onPointer.y, enabled ? LAF::kAccent : LAF::kTextDim, 40));
        // This counts pixels within 40 of the accent across the whole image. An enabled knob at
        // full value shows over 100; a disabled one shows none, pointer and arc included.
        const auto accentPixels = countPixelsNear (image, LAF::kAccent, 40);
        if (enabled)
        {
            EXPECT_GT (accentPixels, 100);
        }
        else
        {
            EXPECT_EQ (accentPixels, 0);
        }
    }
}

TEST_F (LookAndFeelTest, LinearSliderFillsFromZero)
{
    // A 200 x 20 slider: the track's middle row is y = 10; the thumb (radius 8) sits at the value.
    const struct
    {
        const char* name;
        double min, max, value;
        bool enabled;
        double filledAt, emptyAt; // values whose positions must show fill and bare track
    } cases[] = {
        { "bipolar-zero-left", -1.0, 1.0, 0.0, true, std::nan (""), -0.5 },
        { "bipolar-zero-right", -1.0, 1.0, 0.0, true, std::nan (""), 0.5 },
        { "bipolar-plus-half", -1.0, 1.0, 0.5, true, 0.2, -0.5 },
        { "bipolar-minus-half", -1.0, 1.0, -0.5, true, -0.2, 0.5 },
        { "unipolar-half", 0.0, 1.0, 0.5, true, 0.2, 0.8 },
        { "bipolar-disabled", -1.0, 1.0, 0.5, false, std::nan (""), 0.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        // The range goes first because setValue clamps to the current range, and JUCE's default
        // 0..10 would turn −0.5 into 0.
        slider.setRange (c.min, c.max);
        slider.setValue (c.value);
        slider.setEnabled (c.enabled);
        dress (slider, 200, 20);
        const auto image = snapshot (slider, c.name);
        if (! std::isnan (c.filledAt))
        {
            EXPECT_TRUE (pixelIs (image, (int) slider.getPositionOfValue (c.filledAt), 10, LAF::kAccent));
        }
        EXPECT_TRUE (pixelIs (image, (int) slider.getPositionOfValue (c.emptyAt), 10, LAF::kSlotTrack));
        if (c.value == 0.0)
        {
            // Between the thumb and either end there is no accent on the track row at all.
            const auto thumbX = slider.getPositionOfValue (0.0);
            for (int x = 0; x < 200; ++x)
            {
                // This skips 9 pixels either side of the thumb (radius 8 plus one). A tolerance of
                // 60 makes even a faint accent on the track row fail.
                if (std::abs ((float) x - thumbX) > 9.0f)
                {
                    EXPECT_FALSE (coloursClose (image.getPixelAt (x, 10), LAF::kAccent, 60)) << "x " << x;
                }
            }
        }
        // The thumb: bright rim around an accent centre.
        const auto thumbX = (int) slider.getPositionOfValue (c.value);
        EXPECT_TRUE (pixelIs (image, thumbX, 10, LAF::kAccent));
        // Seven pixels above the centre, still inside the radius-8 thumb, the rim must be bright
        // within 12.
        EXPECT_TRUE (pixelIs (image, thumbX, 3, LAF::kTextBright, 12));
    }
}

TEST_F (LookAndFeelTest, TooltipStaysBelowRightOfThePointerAndInsideTheArea)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::String tip ("Duplicate the selected line or group");
    // Far from the edges, the box's top-left is the pointer plus (14, 16), so (400, 300) gives
    // (414, 316).
    const auto free = lookAndFeel.getTooltipBounds (tip, { 400, 300 }, screen);
    EXPECT_EQ (free.getPosition(), juce::Point<int> (414, 316));
    EXPECT_GT (free.getWidth(), 18);
    EXPECT_LE (free.getWidth(), 360 + 18);
    EXPECT_GT (free.getHeight(), 12);

    const struct
    {
        const char* name;
        juce::Point<int> mouse;
    } cases[] = {
        { "middle", { 400, 300 } },         { "right edge", { 1915, 300 } }, { "bottom edge", { 400, 1078 } },
        { "bottom-right", { 1919, 1079 } }, { "top-left", { 0, 0 } },        { "just fits", { 1920 - 14 - free.getWidth(), 500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto box = lookAndFeel.getTooltipBounds (tip, c.mouse, screen);
        EXPECT_TRUE (screen.contains (box));
        EXPECT_EQ (box.getWidth(), free.getWidth());
        EXPECT_EQ (box.getHeight(), free.getHeight());
        // Pushed back by the edge only as far as needed, never flipped.
        EXPECT_EQ (box.getX(), juce::jmin (c.mouse.x + 14, screen.getRight() - free.getWidth()));
        // The same rule applies downward: 1078 + 16 = 1094 is past 1080 − height, so the box moves
        // up just far enough.
        EXPECT_EQ (box.getY(), juce::jmin (c.mouse.y + 16, screen.getBottom() - free.getHeight()));
    }

    const juce::Rectangle<int> tiny (100, 100, 40, 10);
    // An area smaller than the tooltip yields exactly that area.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 120, 105 }, tiny), tiny);

    juce::String longTip;
    for (int i = 0; i < 40; ++i)
        longTip << "word ";
    // Forty words are far longer than one capped line, so the 378-pixel cap must hold for text
    // much longer than the first tip.
    EXPECT_LE (lookAndFeel.getTooltipBounds (longTip, { 10, 10 }, screen).getWidth(), 360 + 18);
}

TEST_F (LookAndFeelTest, TooltipPicture)
{
    juce::Image image (juce::Image::ARGB, 220, 40, true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, "Draw lines on the canvas", 220, 40);
    writePng (image);
    // Inside the body's left edge at half height, the fill is kPanelHi within 6.
    EXPECT_TRUE (pixelIs (image, 3, 20, LAF::kPanelHi, 6));
    // The outline straddles the body's edge, so only its amber cast is certain there.
    const auto edge = image.getPixelAt (110, 1);
    // At y = 1 the outline's colour blends with the body, so only red exceeding blue by more than
    // 40 is required. toDisplayString prints the pixel on failure.
    EXPECT_GT ((int) edge.getRed() - (int) edge.getBlue(), 40) << edge.toDisplayString (true);
}

TEST_F (LookAndFeelTest, TogglePillAndComboPictures)
{
    const struct
    {
        const char* name;
        bool on;
        juce::Colour face;
    } cases[] = { { "on", true, LAF::kAccent }, { "off", false, LAF::kPanelHi } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ToggleButton toggle ("PAN");
        toggle.setToggleState (c.on, juce::dontSendNotification);
        dress (toggle, 60, 24);
        const auto image = snapshot (toggle, c.name);
        // (12, 12) lies on the pill's face, which is the accent when on and kPanelHi when off.
        EXPECT_TRUE (pixelIs (image, 12, 12, c.face));
    }

    juce::ComboBox box;
    box.addItem ("Quarter Echo", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    dress (box, 160, 24);
    const auto image = snapshot (box, "combo");
    // At x = 3 on the middle row, the combo face is kPanelHi within 6.
    EXPECT_TRUE (pixelIs (image, 3, 12, LAF::kPanelHi, 6));
}

} // namespace
} // namespace Vellarin::EditorTest
