/*
 * Paints the header logo in code: at the left, a small icon of a slanted line under a glowing
 * ball; then the name, drawn with an accent gradient over a shadow one pixel lower; and a thin
 * underline that fades out at both ends. It takes no clicks, so presses reach whatever lies under
 * it.
 */
#include "Wordmark.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

Wordmark::Wordmark()
{
    setTitle ("Vellarin");
    setInterceptsMouseClicks (false, false);
}

// paint uses this one font both to draw the name and to measure the underline.
juce::Font Wordmark::font()
{
    return juce::Font (16.0f, juce::Font::bold).withExtraKerningFactor (0.12f);
}

void Wordmark::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (w < 1.0f || h < 1.0f)
        return;

    // The icon area is at most 22 px wide, with its centre at mid-height; a narrower component
    // gives the icon its whole width.
    const auto icon = juce::jmin (w, 22.0f);
    const juce::Point<float> c (icon / 2.0f, h / 2.0f);

    g.setColour (juce::Colour (0xFFDCDCDC));
    // The segment runs from 7 left and 5 below the centre to 7 right and 2.5 below, a slight
    // upward slope under the ball.
    g.drawLine ({ c + juce::Point<float> (-7.0f, 5.0f), c + juce::Point<float> (7.0f, 2.5f) }, 1.6f);

    const auto ballCentre = c + juce::Point<float> (0.0f, -2.0f);
    // The radial gradient fades to transparent at radius 10, so the 20-px ellipse reads as a soft
    // halo.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x8CFFD926), ballCentre, juce::Colour (0x00FFD926),
                                             ballCentre + juce::Point<float> (10.0f, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (ballCentre));

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x8C),
                                             c + juce::Point<float> (-1.5f, -3.5f), juce::Colour (0xFFFFD926),
                                             c + juce::Point<float> (3.5f, 0.5f), false));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (ballCentre));

    // The gap shrinks when there is less than 4 px beside the icon, and jmax keeps the text width
    // from going negative.
    const auto gap = juce::jmin (w - icon, 4.0f);
    const juce::Rectangle<float> text (icon + gap, 0.0f, juce::jmax (0.0f, w - icon - gap), h);
    const auto f = font();
    g.setFont (f);
    g.setColour (juce::Colour (0x78000000));
    g.drawText ("VELLARIN", text.translated (0.0f, 1.0f), juce::Justification::centredLeft, false);
    const auto accent = VellarinLookAndFeel::kAccent;
    g.setGradientFill (juce::ColourGradient (accent.brighter (0.18f), 0.0f, text.getY(), accent.darker (0.1f), 0.0f,
                                             text.getBottom(), false));
    g.drawText ("VELLARIN", text, juce::Justification::centredLeft, false);

    const auto x0 = icon + gap;
    // The underline spans the measured name plus 4 px. The stops at 0.18 and 0.82 make it solid in
    // the middle; with a length of 100, it is solid from 18 to 82 px past x0.
    const auto length = f.getStringWidthFloat ("VELLARIN") + 4.0f;
    juce::ColourGradient underline (accent.withAlpha (0.0f), x0, 0.0f, accent.withAlpha (0.0f), x0 + length, 0.0f,
                                    false);
    underline.addColour (0.18, accent.withAlpha ((juce::uint8) 0xA6));
    underline.addColour (0.82, accent.withAlpha ((juce::uint8) 0xA6));
    g.setGradientFill (underline);
    g.fillRect (juce::Rectangle<float> (x0, h - 4.0f, length, 1.0f));
}

} // namespace Vellarin
