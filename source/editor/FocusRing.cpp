/*
 * Holds the followed control through a safe pointer and sizes itself to that control's bounds,
 * mapped into the parent's coordinates and grown by kMargin, hiding whenever the control cannot be
 * seen.
 */
#include "FocusRing.h"

#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setVisible (false);
}

void FocusRing::follow (juce::Component* newTarget)
{
    target = newTarget;
    update();
}

void FocusRing::update()
{
    auto* parent = getParentComponent();
    auto* t = target.getComponent();
    // Shown only if the target is a descendant of this ring's parent and every component from the
    // target up to that parent is visible.
    bool visible = parent != nullptr && t != nullptr && parent->isParentOf (t);
    for (auto* c = t; visible && c != parent; c = c->getParentComponent())
        visible = c->isVisible();
    if (! visible)
    {
        setVisible (false);
        return;
    }
    setBounds (parent->getLocalArea (t, t->getLocalBounds()).expanded (kMargin));
    setVisible (true);
    // Keeps the ring above its siblings without taking the keyboard focus.
    toFront (false);
    repaint();
}

void FocusRing::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (VellarinLookAndFeel::kAccent.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (r, 5.0f, 3.0f);
    g.setColour (VellarinLookAndFeel::kAccent);
    g.drawRoundedRectangle (r.reduced (1.0f), 4.0f, 1.5f);
}

} // namespace Vellarin
