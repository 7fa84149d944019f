/*
 * Picks the shortcut modifier name at compile time and substitutes it into shortcut text.
 */
#include "KeyNames.h"

namespace Vellarin::KeyNames
{

juce::String command()
{
#if JUCE_MAC
    return "Cmd";
#else
    return "Ctrl";
#endif
}

juce::String forPlatform (const juce::String& text)
{
    return text.replace ("Cmd-", command() + "-");
}

} // namespace Vellarin::KeyNames
