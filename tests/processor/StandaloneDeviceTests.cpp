// The Standalone's audio devices: JACK is offered beside ALSA, so it can sit in a JACK (or
// PipeWire) patchbay next to the DAW; the one "JACK" type is ours, whose devices carry the MIDI
// out. Without a JACK server that type lists nothing and opens nothing, and a saved JACK setup
// falls back at once instead of hanging. (With a server: tests/host/standalone-jack-check.sh.)
#include "processor/StandaloneMidiTap.h"
#include "processor/standalone/JackAudioDevice.h"
#include "processor/standalone/JackDeviceType.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
using namespace Vellarin;

TEST (StandaloneDevices, JackIsOfferedBesideAlsa)
{
    juce::AudioDeviceManager manager;
    addStandaloneDeviceTypes (manager, "Vellarin FX test");
    juce::StringArray types;
    int jackTypes = 0, ours = 0;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        types.add (type->getTypeName());
        jackTypes += type->getTypeName() == "JACK" ? 1 : 0;
        ours += dynamic_cast<JackDeviceType*> (type) != nullptr ? 1 : 0;
    }
    const auto list = types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("ALSA")) << list;
    EXPECT_EQ (jackTypes, 1) << list;
    EXPECT_EQ (ours, 1) << "the JACK type offered is not the one with the MIDI port: " << list;
}

/** Points libjack at a server name nothing runs under, so a JACK server on the machine (a
    desktop's, another test's) cannot answer. */
class NoJackServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* name = std::getenv ("JACK_DEFAULT_SERVER"))
            saved = name;
        const auto unused = "vellarin-no-server-" + std::to_string (getpid());
        setenv ("JACK_DEFAULT_SERVER", unused.c_str(), 1);
    }

    void TearDown() override
    {
        if (saved)
            setenv ("JACK_DEFAULT_SERVER", saved->c_str(), 1);
        else
            unsetenv ("JACK_DEFAULT_SERVER");
    }

    std::optional<std::string> saved;
    StandaloneMidiTap tap;
};

TEST_F (NoJackServer, TheTypeListsNothingAndTheDeviceOpensNothing)
{
    JackDeviceType type ("Vellarin FX test", tap);
    type.scanForDevices();
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_EQ (type.createDevice ("system", "system"), nullptr);

    JackAudioDevice device ("Vellarin FX test", "system", "system", tap, {});
    EXPECT_FALSE (device.open (3, 3, 48000.0, 256).isEmpty());
    EXPECT_FALSE (device.isOpen());
    EXPECT_TRUE (device.getAvailableSampleRates().isEmpty());
    device.start (nullptr);
    device.close();
}

TEST_F (NoJackServer, ASavedJackSetupFallsBackAtOnce)
{
    juce::AudioDeviceManager manager;
    addStandaloneDeviceTypes (manager, "Vellarin FX test");
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");

    const auto started = juce::Time::getMillisecondCounterHiRes();
    manager.initialise (2, 2, &setup, true);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);

    const auto* device = manager.getCurrentAudioDevice();
    EXPECT_TRUE (device == nullptr || device->getTypeName() != "JACK")
        << "a JACK device is open with no server: " << device->getName();
}

} // namespace
