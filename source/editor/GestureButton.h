// The Freeze button: hold to engage for as long as the mouse is down, tap (under 250 ms) to
// latch, press again to let go. It reports each engage and release through onGesture; its toggle
// state shows whether it is engaged. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Vellarin
{

class GestureButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 kLatchTapMs = 249; // a press this short or shorter latches

    explicit GestureButton (const juce::String& buttonText) : juce::TextButton (buttonText) {}

    std::function<void (bool engaged)> onGesture;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Space or Return is a tap: it latches, or lets go of a latched freeze. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The press logic with an explicit clock, for mouseDown/mouseUp and tests. */
    void press (juce::uint32 nowMs);
    void release (juce::uint32 nowMs);

    /** Lets go of a hold that is still in progress (the window is closing under the mouse); a
        latched freeze stays as the user left it. */
    void releaseHeld();

    bool isActive() const noexcept { return active; }
    bool isLatched() const noexcept { return latched; }

private:
    void engage();
    void disengage();

    bool active = false;
    bool latched = false;
    juce::uint32 pressMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureButton)
};

} // namespace Vellarin
