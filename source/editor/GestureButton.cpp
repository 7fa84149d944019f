/*
 * Turns presses into engage, latch and disengage. A press engages; a release within kLatchTapMs
 * latches, and a longer one disengages. A press while latched disengages and zeroes pressMs, so
 * its release is ignored.
 */
#include "GestureButton.h"

namespace Vellarin
{

void GestureButton::mouseDown (const juce::MouseEvent&) { press (juce::Time::getMillisecondCounter()); }

void GestureButton::mouseUp (const juce::MouseEvent&) { release (juce::Time::getMillisecondCounter()); }

void GestureButton::press (juce::uint32 nowMs)
{
    if (active && latched)
    {
        latched = false;
        disengage();
        pressMs = 0;
        return;
    }
    // 0 means "no press": a counter that happens to read 0 still starts one.
    pressMs = nowMs == 0 ? 1 : nowMs;
    if (! active)
        engage();
}

void GestureButton::release (juce::uint32 nowMs)
{
    if (! active || pressMs == 0)
        return;
    // The unsigned subtraction still gives the held time across a counter wrap; a 200 ms hold
    // latches, a 300 ms hold lets go.
    if (nowMs - pressMs <= kLatchTapMs)
        latched = true;
    else
        disengage();
    pressMs = 0;
}

void GestureButton::releaseHeld()
{
    if (active && ! latched && pressMs != 0)
        disengage();
    pressMs = 0;
}

void GestureButton::engage()
{
    active = true;
    setToggleState (true, juce::dontSendNotification);
    if (onGesture)
        onGesture (true);
    repaint();
}

void GestureButton::disengage()
{
    active = false;
    setToggleState (false, juce::dontSendNotification);
    if (onGesture)
        onGesture (false);
    repaint();
}

bool GestureButton::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown()
        || ! (key == juce::KeyPress::spaceKey || key == juce::KeyPress::returnKey))
        return false;
    // Press and release at the same instant give a held time of 0, so a key tap latches, or lets
    // go when already latched.
    const auto now = juce::Time::getMillisecondCounter();
    press (now);
    release (now);
    return true;
}

} // namespace Vellarin
