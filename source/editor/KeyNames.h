// The modifier key the window's shortcuts use, named as the user's keyboard names it: the help
// and the tooltips say "Ctrl-Z" on Linux and Windows and "Cmd-Z" on macOS.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::KeyNames
{

/** "Cmd" on macOS, "Ctrl" elsewhere. */
juce::String command();

/** The text with every "Cmd-" shortcut written with this platform's key name. */
juce::String forPlatform (const juce::String& text);

} // namespace Vellarin::KeyNames
