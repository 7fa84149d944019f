// The Standalone application: JUCE's own (its window, Options menu, Audio/MIDI settings, settings
// file and saved state are all JUCE's), with our JACK device type added beside ALSA, so the
// Standalone can sit in a JACK (or PipeWire) patchbay with its audio ports and its MIDI out.
//
// JUCE's window opens the saved audio device while it is being built, before another type can be
// added; when the saved settings chose JACK, they are applied again once the type is there (a
// moment on ALSA's default device first: JUCE opens it when the saved type is missing).
//
// Built into the Standalone only: CMake tells JUCE's Standalone wrapper that the application
// comes from here (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP on that one file), so JUCE's
// StandaloneFilterApp below is compiled in this file alone.
#include "JackDeviceType.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

namespace Vellarin
{

class StandaloneApp : public juce::StandaloneFilterApp
{
    juce::StandaloneFilterWindow* createWindow() override
    {
        auto* window = StandaloneFilterApp::createWindow();
        auto& holder = *window->getPluginHolder();
        addStandaloneDeviceTypes (holder.deviceManager, getApplicationName());

        const auto saved = holder.settings != nullptr ? holder.settings->getXmlValue ("audioSetup") : nullptr;
        if (saved != nullptr && saved->getStringAttribute ("deviceType") == JackDeviceType::kTypeName)
            holder.reloadAudioDeviceState (holder.getNumInputChannels() > 0, {}, holder.options.get());
        return window;
    }
};

} // namespace Vellarin

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Vellarin::StandaloneApp();
}
