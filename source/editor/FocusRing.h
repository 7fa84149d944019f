// The outline that shows which control has the keyboard focus while the window is used from the
// keyboard. It lies over the window, takes no clicks and follows the control it is given.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

class FocusRing : public juce::Component
{
public:
    FocusRing();

    /** Outlines the control (a descendant of this ring's parent); null hides the ring. */
    void follow (juce::Component* target);

    /** Moves to where the followed control is now (after a layout change). */
    void update();

    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    void paint (juce::Graphics&) override;

    static constexpr int kMargin = 3;

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

} // namespace Vellarin
