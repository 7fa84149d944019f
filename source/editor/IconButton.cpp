/*
 * Paints a square button as a rounded face with a vector glyph chosen by its Glyph value, and
 * gives each glyph an accessible title, reusing the tooltip as the description. The toggle state
 * is set from outside and switches the face to the accent fill with a dark glyph. All glyph
 * geometry is scaled from the button's centre by one size, taken from the smaller side minus a 12
 * px margin.
 */
#include "IconButton.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

IconButton::IconButton (Glyph g, const juce::String& tooltip) : juce::Button (juce::String()), glyph (g)
{
    setTooltip (tooltip);
    // A click only fires the button; its owner decides when it shows as on, through the toggle
    // state.
    setClickingTogglesState (false);
    setTitle (titleFor (g));
    setDescription (tooltip);
}

juce::String IconButton::titleFor (Glyph g)
{
    switch (g)
    {
        case Glyph::draw:
            return "Draw";
        case Glyph::select:
            return "Select";
        case Glyph::erase:
            return "Erase";
        case Glyph::duplicate:
            return "Duplicate";
        case Glyph::beatGrid:
            return "Beat grid";
        case Glyph::previous:
            return "Previous preset";
        case Glyph::next:
            return "Next preset";
    }
    return "Icon";
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool on = getToggleState();

    juce::Colour fill, glyphColour (0xFFDCDCE2);
    if (on)
    {
        fill = (down ? VellarinLookAndFeel::kAccent.darker (0.15f) : VellarinLookAndFeel::kAccent)
                   .withAlpha ((juce::uint8) 0xD9);
        glyphColour = juce::Colour (0xFF14161A);
    }
    else if (highlighted)
        fill = juce::Colour (down ? 0xFF3C3D42 : 0xFF45474C);
    else
        fill = juce::Colour (down ? 0xFF1F2126 : 0xFF24262C);

    // Inset by a pixel so the 1 px outline stays inside the bounds; jmax keeps the size
    // non-negative for buttons under 2 px.
    const juce::Rectangle<float> face (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    g.setColour (fill);
    g.fillRoundedRectangle (face, 4.0f);
    g.setColour (juce::Colour (0xB23C4048));
    g.drawRoundedRectangle (face, 4.0f, 1.0f);

    paintGlyph (g, glyphColour);
}

void IconButton::paintGlyph (juce::Graphics& g, juce::Colour colour) const
{
    // Glyph scale is the smaller side less 12 px, clamped at zero. A 28×24 button gives s = 12, so
    // an offset of ±0.5 lands 6 px from the centre.
    const auto s = juce::jmax (0.0f, juce::jmin ((float) getWidth() - 12.0f, (float) getHeight() - 12.0f));
    const juce::Point<float> c ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    // Maps an offset given in units of s to a point relative to the centre, so every glyph scales
    // with the button.
    const auto at = [&c, s] (float dx, float dy) { return c + juce::Point<float> (dx * s, dy * s); };
    g.setColour (colour);

    switch (glyph)
    {
        case Glyph::draw:
        {
            const auto tip = at (-0.25f, 0.25f);
            g.drawLine ({ at (0.35f, -0.35f), tip }, 1.8f);
            juce::Path head;
            head.addTriangle (tip, tip + juce::Point<float> (0.18f * s, -0.08f * s),
                              tip + juce::Point<float> (0.08f * s, 0.18f * s));
            g.fillPath (head);
            break;
        }
        case Glyph::select:
        {
            g.fillRect (juce::Rectangle<float> (c.x - 1.0f, c.y - 0.45f * s, 2.0f, 0.9f * s));
            g.fillRect (juce::Rectangle<float> (c.x - 0.45f * s, c.y - 1.0f, 0.9f * s, 2.0f));
            // Arrowheads: tip at each end, base 0.15 s back and 0.3 s wide.
            const juce::Point<float> dirs[] = { { 0.0f, -1.0f }, { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 1.0f, 0.0f } };
            juce::Path heads;
            for (const auto d : dirs)
            {
                const auto tip = c + d * (0.45f * s);
                const auto base = tip - d * (0.15f * s);
                // Perpendicular to d, giving the half-width of each arrowhead's base.
                const juce::Point<float> across (-d.y * 0.15f * s, d.x * 0.15f * s);
                heads.addTriangle (tip, base + across, base - across);
            }
            g.fillPath (heads);
            break;
        }
        case Glyph::erase:
            g.drawLine ({ at (-0.32f, -0.32f), at (0.32f, 0.32f) }, 2.0f);
            g.drawLine ({ at (-0.32f, 0.32f), at (0.32f, -0.32f) }, 2.0f);
            break;
        case Glyph::duplicate:
        {
            const auto side = 0.55f * s;
            // The two squares sit on either side of c by half the 0.18 s shift: the back one's
            // centre is 0.09 s up-left, the front one's 0.09 s down-right.
            const juce::Rectangle<float> back (c.x - 0.275f * s - 0.09f * s, c.y - 0.275f * s - 0.09f * s, side, side);
            const auto front = back.translated (0.18f * s, 0.18f * s);
            g.drawRoundedRectangle (back, 2.0f, 1.4f);
            // The front face is filled with a darker shade of the glyph colour so it covers the
            // back square's corner before its own outline is drawn.
            g.setColour (colour.darker (0.45f));
            g.fillRoundedRectangle (front.reduced (0.6f), 2.0f);
            g.setColour (colour);
            g.drawRoundedRectangle (front, 2.0f, 1.4f);
            break;
        }
        case Glyph::beatGrid:
            // Three by three dots, 1.6 px across and 0.28 s apart.
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    g.fillEllipse (juce::Rectangle<float> (1.6f, 1.6f).withCentre (at (0.28f * (float) i, 0.28f * (float) j)));
            break;
        case Glyph::previous:
        case Glyph::next:
        {
            // A chevron, as the choice strips draw theirs.
            const float dir = glyph == Glyph::next ? 1.0f : -1.0f;
            juce::Path chevron;
            chevron.startNewSubPath (at (-0.18f * dir, -0.36f));
            chevron.lineTo (at (0.18f * dir, 0.0f));
            chevron.lineTo (at (-0.18f * dir, 0.36f));
            g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }
    }
}

} // namespace Vellarin
