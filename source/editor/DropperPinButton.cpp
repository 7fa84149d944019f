/*
 * Draws a round lettered head near the top of the button with an optional stem below it: in the
 * dropper's colour with shading when toggled on, and in flat greys when off.
 */
#include "DropperPinButton.h"

namespace Vellarin
{

DropperPinButton::DropperPinButton (const juce::Colour& c, juce::String l) :
    juce::Button (juce::String()), colour (c), letter (std::move (l))
{
    // Each click flips the toggle state, which is what paintButton shows as enabled or disabled.
    setClickingTogglesState (true);
    setTitle ("Dropper " + letter);
}

void DropperPinButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The head's radius is 38% of the smaller side, and its centre sits one pixel below the top
    // edge; for a 20x40 button r is 7.6 and the centre is (10, 8.6).
    const auto r = 0.38f * juce::jmin (w, h);
    const juce::Point<float> c (w / 2.0f, r + 1.0f);
    const auto head = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
    const bool on = getToggleState();

    // The stem is drawn only when the button is taller than the head plus a 2-pixel foot, so a
    // square button shows just the head.
    if (h - 2.0f > 2.0f * r)
    {
        g.setColour (on ? colour.withAlpha ((juce::uint8) 0xD9) : juce::Colour (0x8C6E6E74));
        g.drawLine (w / 2.0f, 2.0f * r, w / 2.0f, h - 2.0f, on ? 1.8f : 1.3f);
    }

    if (on)
    {
        if (highlighted)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x33));
            g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 3.0f), 2.0f * (r + 3.0f)).withCentre (c));
        }
        // A radial gradient lit from the upper left, with a small white spot on top as a
        // highlight, gives the head a rounded look.
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), c + juce::Point<float> (-0.4f * r, -0.4f * r),
                                                 colour.darker (0.2f), c + juce::Point<float> (0.6f * r, 0.6f * r),
                                                 true));
        g.fillEllipse (head);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
        g.fillEllipse (c.x - 0.45f * r, c.y - 0.55f * r, 0.4f * r, 0.3f * r);
        g.setColour (juce::Colour (0x82000000));
        g.drawEllipse (head, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xFF2E3036));
        g.fillEllipse (head);
        g.setColour (juce::Colour (0xFF5A5C64));
        g.drawEllipse (head, 1.0f);
    }

    // A pressed button darkens whichever head was drawn, and the letter is painted after this so
    // it stays readable.
    if (down)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (head);
    }

    g.setColour (juce::Colour (on ? 0xFF14161A : 0xFF9698A0));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (letter, head, juce::Justification::centred, true);
}

} // namespace Vellarin
