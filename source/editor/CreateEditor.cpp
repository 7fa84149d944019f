// The processor's editor factory lives with the editor: JUCE asks the processor for its window,
// and defining that here keeps the processor's own sources free of the window's headers.
#include "PluginEditor.h"

#include "../processor/AudioPluginProcessor.h"

namespace Vellarin
{

juce::AudioProcessorEditor* AudioPluginProcessor::createEditor()
{
    return new PluginEditor (*this, *this);
}

} // namespace Vellarin
