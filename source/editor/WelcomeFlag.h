// The file whose presence means the welcome overlay has been shown once on this computer.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin
{

/** <user application data>/Application Support/Tarnwick/Vellarin/welcome_shown.flag */
juce::File welcomeFlagFile();

/** Creates the flag file and its folders when nothing is at its path; failures are ignored. */
void markWelcomeShown();

} // namespace Vellarin
