// The Standalone's audio devices: JACK is offered beside ALSA, so it can sit in a JACK (or
// PipeWire) patchbay next to the DAW.
#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

namespace
{

TEST (StandaloneDevices, JackIsOfferedBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();
}

} // namespace
