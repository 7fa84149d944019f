/*
 * Draws and drives one choice parameter, either as equal side-by-side segments or as a stepper
 * with arrow zones. The `values` array maps between the strip's index and the parameter's value. A
 * click, an arrow key or an arrow-zone press goes to `choose`, which limits the index and writes
 * the matching value to the host as one gesture; nothing but the timer ever sets `selected`. The
 * parameter listener turns each new value into the nearest index and stores it in
 * `pendingSelected`. The timer then copies that into `selected` and repaints, so the highlight
 * always follows the parameter, whoever moved it.
 */
#include "ChoiceStrip.h"

#include "../ui/ArrowKeys.h"
#include "../ui/VellarinLookAndFeel.h"

#include <cmath>

namespace Vellarin
{

using LAF = VellarinLookAndFeel;

ParamsPanel::ChoiceStrip::ChoiceStrip (juce::AudioProcessorValueTreeState& t, const juce::String& id,
                                       juce::StringArray stripLabels, bool wantsStepper,
                                       juce::Array<float> stripValues)
    : tree (t), paramID (id), labels (std::move (stripLabels)), values (std::move (stripValues))
{
    // With no values given, each index is its own value: three labels map to 0, 1 and 2, so the
    // index and the parameter value agree.
    if (values.isEmpty())
        for (int i = 0; i < labels.size(); ++i)
            values.add ((float) i);

    // Four or more labels force the stepper form, whatever the caller asked for.
    stepper = wantsStepper || labels.size() > 3;

    // Starts on the parameter's current value. With no such parameter in the tree, `selected`
    // stays -1: no segment is highlighted, and a stepper shows its first label.
    if (const auto* value = tree.getRawParameterValue (paramID))
        selected = nearestIndex (value->load());
    // Matching `pendingSelected` to `selected` keeps the first timer tick from repainting for
    // nothing.
    pendingSelected = selected;

    tree.addParameterListener (paramID, this);
    setWantsKeyboardFocus (true);
    // From here on, `timerCallback` is the only place `selected` changes; it polls every
    // `kPollMs`.
    startTimer (ParamsPanel::kPollMs);
}

ParamsPanel::ChoiceStrip::~ChoiceStrip()
{
    // Removal waits for a callback running on another thread, so none can follow.
    tree.removeParameterListener (paramID, this);
    stopTimer();
}

float ParamsPanel::ChoiceStrip::arrowZoneWidth() const noexcept
{
    // Each arrow zone is 24% of the width, capped at 20 px: a 60 px strip gets 14.4 px zones, and
    // any strip from about 84 px up gets 20.
    return juce::jmin (0.24f * (float) getWidth(), 20.0f);
}

int ParamsPanel::ChoiceStrip::nearestIndex (float v) const noexcept
{
    // Linear scan with a strict less-than, so on a tie the earlier index wins: with values {1, 0}
    // and v = 0.5, both distances are 0.5 and the result is 0.
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < values.size(); ++i)
    {
        const auto distance = std::abs (values.getUnchecked (i) - v);
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void ParamsPanel::ChoiceStrip::parameterChanged (const juce::String&, float newValue)
{
    // Possibly the audio thread: no allocation, no lock, no message. The timer does the rest.
    pendingSelected.store (nearestIndex (newValue));
}

void ParamsPanel::ChoiceStrip::timerCallback()
{
    const auto index = pendingSelected.load();
    // Repaints only when the reported index differs from the one shown.
    if (index != selected)
    {
        selected = index;
        repaint();
    }
}

void ParamsPanel::ChoiceStrip::setHovered (int newHovered)
{
    if (newHovered != hovered)
    {
        hovered = newHovered;
        repaint();
    }
}

void ParamsPanel::ChoiceStrip::mouseMove (const juce::MouseEvent& e)
{
    // An empty or zero-width strip has no zones to hover.
    const auto n = labels.size();
    const auto w = (float) getWidth();
    if (n == 0 || w <= 0.0f)
        return;

    const auto x = e.position.x;
    if (stepper)
    {
        const auto z = arrowZoneWidth();
        // Stepper hover codes: 0 is the left arrow zone, 2 the right one, 1 the label between
        // them. Paint lights only 0 and 2.
        setHovered (x < z ? 0 : (x > w - z ? 2 : 1));
    }
    else
    {
        // The segment under x: three labels on a 90 px strip put x = 45 in floor(1.5) = 1. The
        // limit keeps a pointer on the far edge in the last segment.
        setHovered (juce::jlimit (0, n - 1, (int) std::floor ((float) n * x / w)));
    }
}

void ParamsPanel::ChoiceStrip::mouseExit (const juce::MouseEvent&)
{
    // Clearing the hover repaints unconditionally, so a highlighted zone never lingers after the
    // pointer leaves.
    hovered = -1;
    repaint();
}

void ParamsPanel::ChoiceStrip::mouseDown (const juce::MouseEvent& e)
{
    auto* param = tree.getParameter (paramID);
    const auto n = labels.size();
    const auto w = (float) getWidth();
    if (param == nullptr || n == 0 || w <= 0.0f)
        return;

    const auto x = e.position.x;
    int target = 0;
    if (stepper)
    {
        const auto z = arrowZoneWidth();
        // Arrows step from the shown index, and a press on the label between them does nothing.
        // `choose` limits the result, so stepping past either end rewrites the end value.
        if (x < z)
            target = selected - 1;
        else if (x > w - z)
            target = selected + 1;
        else
            return;
    }
    else
    {
        // x exactly at the width gives n here; `choose` limits it to n - 1.
        target = (int) std::floor ((float) n * x / w);
    }

    choose (target);
}

bool ParamsPanel::ChoiceStrip::keyPressed (const juce::KeyPress& key)
{
    // The arrows do what the strip's own arrows (or the next segment) do.
    const int step = arrowStep (key);
    // Keys that are not arrows return false, so they go on to other handlers.
    if (step == 0)
        return false;
    // Steps from the shown index, with the same end limits as the arrow zones.
    choose (selected + step);
    return true;
}

void ParamsPanel::ChoiceStrip::choose (int target)
{
    auto* param = tree.getParameter (paramID);
    const auto n = labels.size();
    if (param == nullptr || n == 0)
        return;

    // The division table is not in duration order, so stepping follows the index and stops at
    // either end rather than wrapping round.
    target = juce::jlimit (0, n - 1, target);

    // The shown selection follows only from the parameter callback, so it always agrees with the
    // parameter, whoever changed it.
    param->beginChangeGesture();
    // `values[target]` is in the parameter's own units and is normalised through its range. The
    // index and the value can differ, as with an index 0 that maps to value 1.
    param->setValueNotifyingHost (tree.getParameterRange (paramID).convertTo0to1 (values[target]));
    param->endChangeGesture();
}

void ParamsPanel::ChoiceStrip::paintArrow (juce::Graphics& g, juce::Rectangle<float> zone, bool left,
                                           bool hoveredZone) const
{
    const auto n = labels.size();
    // An arrow is live only while there is somewhere to step: at index 0 the left arrow is dimmed,
    // at n - 1 the right one. With `selected` at -1, only the right arrow is live.
    const bool enabled = left ? selected > 0 : selected < n - 1;

    if (hoveredZone && enabled)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 24));
        g.fillRoundedRectangle (zone.reduced (1.0f), 3.0f);
    }

    // The chevron is 40% of the zone height tall. The sign of dx puts its tip on the outer side:
    // the left edge for the left arrow, the right edge for the right one.
    const auto e = 0.2f * zone.getHeight();
    const auto c = zone.getCentre();
    const auto dx = left ? 0.6f * e : -0.6f * e;
    juce::Path chevron;
    chevron.startNewSubPath (c.x + dx, c.y - e);
    chevron.lineTo (c.x - dx, c.y);
    chevron.lineTo (c.x + dx, c.y + e);

    g.setColour (LAF::kText.withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ParamsPanel::ChoiceStrip::paint (juce::Graphics& g)
{
    const auto n = labels.size();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (n == 0 || w <= 0.0f || h <= 0.0f)
        return;

    if (stepper)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 12));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

        const auto z = arrowZoneWidth();
        paintArrow (g, { 0.0f, 0.0f, z, h }, true, hovered == 0);
        paintArrow (g, { w - z, 0.0f, z, h }, false, hovered == 2);

        g.setColour (LAF::kText);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        // The label index is limited to the strip, so an unset selection of -1 shows the first
        // label rather than an empty string.
        g.drawText (labels[juce::jlimit (0, n - 1, selected)], juce::Rectangle<float> (z, 0.0f, w - 2.0f * z, h),
                    juce::Justification::centred, true);
        return;
    }

    // Equal-width segments: two labels on a 96 px strip give 48 px each.
    const auto sw = w / (float) n;
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    for (int i = 0; i < n; ++i)
    {
        // A 1.5 px inset on every side leaves 3 px between neighbours. The `jmax` keeps a tiny
        // strip from producing negative sizes.
        const juce::Rectangle<float> segment ((float) i * sw + 1.5f, 1.5f, juce::jmax (sw - 3.0f, 0.0f),
                                              juce::jmax (h - 3.0f, 0.0f));
        const bool isSelected = i == selected;
        g.setColour (isSelected ? LAF::kAccent.withAlpha ((juce::uint8) 217)
                                : juce::Colours::white.withAlpha ((juce::uint8) (i == hovered ? 22 : 10)));
        g.fillRoundedRectangle (segment, 3.0f);

        g.setColour (isSelected ? juce::Colours::black : LAF::kText);
        // Squeezed a little rather than cut: "TRIGGER" is just wider than its half of the engine strip.
        g.drawFittedText (labels[i], segment.toNearestInt(), juce::Justification::centred, 1, 0.75f);
    }
}

} // namespace Vellarin
