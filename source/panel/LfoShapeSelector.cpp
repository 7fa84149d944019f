/*
 * Shows the six sway shapes as glyph cells in a row and writes the chosen one to its parameter as
 * an integer from 0 to 5. Clicks and arrow keys both go through `choose`, which writes the value
 * as a single host gesture. The parameter listener converts any incoming value to a shape index
 * through `shapeIndex` and stores it atomically. The timer then copies it to `selected` and
 * repaints, so the highlight always reflects the parameter. `paint` draws each cell with the
 * static `drawShapeGlyph`.
 */
#include "LfoShapeSelector.h"

#include "../ui/ArrowKeys.h"
#include "../ui/VellarinLookAndFeel.h"

#include <cmath>

namespace Vellarin
{

using LAF = VellarinLookAndFeel;

ParamsPanel::LfoShapeSelector::LfoShapeSelector (juce::AudioProcessorValueTreeState& t, const juce::String& id)
    : tree (t), paramID (id)
{
    // With no such parameter in the tree, `selected` keeps its default of 0 and the first shape is
    // highlighted.
    if (const auto* value = tree.getRawParameterValue (paramID))
        selected = shapeIndex (value->load());
    // Matching `pendingSelected` to `selected` keeps the first timer tick from repainting for
    // nothing.
    pendingSelected = selected;

    tree.addParameterListener (paramID, this);
    setWantsKeyboardFocus (true);
    startTimer (ParamsPanel::kPollMs);
}

ParamsPanel::LfoShapeSelector::~LfoShapeSelector()
{
    // Removal waits for a callback running on another thread, so none can follow.
    tree.removeParameterListener (paramID, this);
    stopTimer();
}

int ParamsPanel::LfoShapeSelector::shapeIndex (float value) noexcept
{
    // `std::lround` rounds halves away from zero: 2.5 gives 3, -0.4 gives 0, and 7.2 rounds to 7
    // and is then limited to 5.
    return juce::jlimit (0, kNumShapes - 1, (int) std::lround (value));
}

void ParamsPanel::LfoShapeSelector::parameterChanged (const juce::String&, float newValue)
{
    // Possibly the audio thread: no allocation, no lock, no message. The timer does the rest.
    pendingSelected.store (shapeIndex (newValue));
}

void ParamsPanel::LfoShapeSelector::timerCallback()
{
    const auto index = pendingSelected.load();
    // Repaints only when the shape actually changed since the last tick.
    if (index != selected)
    {
        selected = index;
        repaint();
    }
}

int ParamsPanel::LfoShapeSelector::cellAt (float x) const noexcept
{
    const auto w = (float) getWidth();
    // A zero-width selector reports cell 0 instead of dividing by zero.
    if (w <= 0.0f)
        return 0;
    // Six equal cells: on a 120 px selector, x = 59 gives floor(2.95) = 2. x = 120 would give 6,
    // which is limited to 5.
    return juce::jlimit (0, kNumShapes - 1, (int) std::floor ((float) kNumShapes * x / w));
}

void ParamsPanel::LfoShapeSelector::mouseMove (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position.x);
    // Repaints only when the pointer crosses into another cell.
    if (cell != hovered)
    {
        hovered = cell;
        repaint();
    }
}

void ParamsPanel::LfoShapeSelector::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void ParamsPanel::LfoShapeSelector::mouseDown (const juce::MouseEvent& e)
{
    auto* param = tree.getParameter (paramID);
    // Without the parameter or a width, a click writes nothing.
    if (param == nullptr || getWidth() <= 0)
        return;

    choose (cellAt (e.position.x));
}

bool ParamsPanel::LfoShapeSelector::keyPressed (const juce::KeyPress& key)
{
    const int step = arrowStep (key);
    if (step == 0)
        return false;
    // Steps from the shown shape, so the right arrow on the last shape just rewrites shape 5.
    choose (selected + step);
    return true;
}

void ParamsPanel::LfoShapeSelector::choose (int shape)
{
    auto* param = tree.getParameter (paramID);
    if (param == nullptr)
        return;
    param->beginChangeGesture();
    // The integer shape is normalised through the parameter's range; on a 0..5 range, for
    // instance, shape 3 is written as 0.6.
    param->setValueNotifyingHost (tree.getParameterRange (paramID).convertTo0to1 ((float) juce::jlimit (0, 5, shape)));
    param->endChangeGesture();
}

void ParamsPanel::LfoShapeSelector::drawShapeGlyph (juce::Graphics& g, int shape, juce::Rectangle<float> area)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Screen y grows downwards, so y is the glyph's top (the wave's peak) and y + h its bottom.
    const auto cy = y + h / 2.0f;

    juce::Path p;
    switch (shape)
    {
        case 0: // sine, one cycle, rising first on screen
            p.startNewSubPath (x, cy);
            for (int i = 1; i <= 28; ++i)
            {
                const auto t = (float) i / 28.0f;
                // The negated phase sends the first half-cycle up on screen. The amplitude of 0.4
                // h leaves a tenth of the height free above and below, and 28 segments make the
                // curve smooth at glyph size.
                p.lineTo (x + t * w, cy + 0.4f * h * std::sin (-juce::MathConstants<float>::twoPi * t));
            }
            break;
        case 1: // triangle
            p.startNewSubPath (x, cy);
            // The peak falls at a quarter of the width and the trough at three quarters, with the
            // line starting and ending on the centre line.
            p.lineTo (x + 0.25f * w, y);
            p.lineTo (x + 0.75f * w, y + h);
            p.lineTo (x + w, cy);
            break;
        case 2: // saw up
            p.startNewSubPath (x, y + h);
            // The vertical drop at 45% of the width marks the reset between two ramps.
            p.lineTo (x + 0.45f * w, y);
            p.lineTo (x + 0.45f * w, y + h);
            p.lineTo (x + w, y);
            break;
        case 3: // saw down
            p.startNewSubPath (x, y);
            p.lineTo (x + 0.45f * w, y + h);
            p.lineTo (x + 0.45f * w, y);
            p.lineTo (x + w, y + h);
            break;
        case 4: // square
            p.startNewSubPath (x, y + h);
            p.lineTo (x, y);
            p.lineTo (x + 0.5f * w, y);
            p.lineTo (x + 0.5f * w, y + h);
            p.lineTo (x + w, y + h);
            p.lineTo (x + w, y);
            break;
        case 5: // random sample and hold: seven fixed steps
        {
            // Fixed levels, given as fractions of the height from the top, so the glyph looks the
            // same on every paint.
            static constexpr float levels[] = { 0.8f, 0.15f, 0.55f, 0.35f, 0.75f, 0.05f, 0.45f };
            const auto s = w / 7.0f;
            p.startNewSubPath (x, y + levels[0] * h);
            for (int i = 0; i < 7; ++i)
            {
                // Each step draws its flat run to the next cell boundary and then, except after
                // the last, the vertical jump to the next level.
                p.lineTo (x + (float) (i + 1) * s, y + levels[i] * h);
                if (i < 6)
                    p.lineTo (x + (float) (i + 1) * s, y + levels[i + 1] * h);
            }
            break;
        }
        default:
            // An unknown shape strokes nothing.
            return;
    }

    g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ParamsPanel::LfoShapeSelector::paint (juce::Graphics& g)
{
    const auto cw = (float) getWidth() / (float) kNumShapes;
    const auto h = (float) getHeight();
    if (cw <= 0.0f || h <= 0.0f)
        return;

    for (int i = 0; i < kNumShapes; ++i)
    {
        // A 2 px inset on every side leaves 4 px between neighbouring cells.
        const juce::Rectangle<float> cell ((float) i * cw + 2.0f, 2.0f, juce::jmax (cw - 4.0f, 0.0f),
                                           juce::jmax (h - 4.0f, 0.0f));
        // The selected fill takes priority, so hovering the selected cell shows no extra
        // highlight.
        if (i == selected)
        {
            g.setColour (LAF::kAccent.withAlpha ((juce::uint8) 217));
            g.fillRoundedRectangle (cell, 3.0f);
        }
        else if (i == hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
            g.fillRect (cell);
        }

        // The glyph is black on the selected cell's accent fill and in the text colour elsewhere;
        // `drawShapeGlyph` strokes in whatever colour is current.
        g.setColour (i == selected ? juce::Colours::black : LAF::kText);
        drawShapeGlyph (g, i, cell.reduced (4.0f));
    }
}

} // namespace Vellarin
