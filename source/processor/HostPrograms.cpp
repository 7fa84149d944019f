// The factory presets as the host's programs. A host may change the program from any thread,
// the audio thread included (a VST3 program parameter, an LV2 preset restored while running);
// applying a preset publishes geometry and notifies the editor, so only the message thread does
// it. Other threads leave the request in an atomic that a message-thread timer picks up.
#include "AudioPluginProcessor.h"

#include "../content/Presets.h"

namespace Vellarin
{
namespace
{
// How often the message thread looks for a program asked for elsewhere.
constexpr int kProgramPollHz = 25;

bool isProgram (int index)
{
    return index >= 0 && index < (int) Presets::all().size();
}
} // namespace

int AudioPluginProcessor::getNumPrograms()
{
    return (int) Presets::all().size();
}

int AudioPluginProcessor::getCurrentProgram()
{
    return juce::jmax (0, currentProgram.load());
}

const juce::String AudioPluginProcessor::getProgramName (int index)
{
    return isProgram (index) ? juce::String (Presets::all()[(size_t) index].name) : juce::String();
}

void AudioPluginProcessor::setCurrentProgram (int index)
{
    if (! isProgram (index) || index == currentProgram.load())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgram = -1;
        loadPreset (index);
        return;
    }

    currentProgram = index;
    pendingProgram = index;
}

void AudioPluginProcessor::timerCallback()
{
    // Through the life token too, in case the destructor could not park the message thread.
    life->runIfAlive ([this]
                      {
                          if (const int index = pendingProgram.exchange (-1); isProgram (index))
                              loadPreset (index);
                      });
}

void AudioPluginProcessor::startProgramPolling()
{
    startTimerHz (kProgramPollHz);
}

} // namespace Vellarin
