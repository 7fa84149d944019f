// The arrow keys as a step through a row of choices: right or up is the next, left or down the
// previous; with a modifier held they belong to someone else (the window's shortcuts).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Vellarin
{

/** +1, -1, or 0 for any other key. */
inline int arrowStep (const juce::KeyPress& key) noexcept
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        return 1;
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        return -1;
    return 0;
}

} // namespace Vellarin
