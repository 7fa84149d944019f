/*
 * Marks the welcome overlay as shown with a file in the user's application data folder; only its
 * presence matters, so nothing is written into it.
 */
#include "WelcomeFlag.h"

namespace Vellarin
{

juce::File welcomeFlagFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Tarnwick")
        .getChildFile ("Vellarin")
        .getChildFile ("welcome_shown.flag");
}

void markWelcomeShown()
{
    const auto flag = welcomeFlagFile();
    flag.getParentDirectory().createDirectory();
    // An existing flag file is left untouched.
    if (! flag.exists())
        flag.create();
}

} // namespace Vellarin
