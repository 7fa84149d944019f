// The Standalone's "JACK" audio device type (JackAudioDevice), offered beside JUCE's ALSA in place
// of JUCE's own JACK type, which has no MIDI port. Its devices are named after the JACK clients
// the Standalone's ports can be connected to when it opens: as inputs, the clients with audio
// outputs; as outputs, those with audio inputs; clients with hardware ports first, so the default
// is the sound card ("system" under jackd). With no server running the type lists nothing, and
// the Standalone stays on ALSA.
//
// Threads: the message thread. A server that shuts down under an open device is noticed on a JACK
// thread; the type then scans again on the message thread and tells the device manager, which
// falls back to another device.
#pragma once

#include "processor/StandaloneMidiTap.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace Vellarin
{

class JackDeviceType : public juce::AudioIODeviceType, private juce::AsyncUpdater
{
public:
    static constexpr const char* kTypeName = "JACK";

    /** clientName: the JACK client each device registers (the application's name). */
    JackDeviceType (const juce::String& clientName, StandaloneMidiTap& tap);
    ~JackDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void handleAsyncUpdate() override;

    const juce::String clientName;
    StandaloneMidiTap& tap;
    juce::StringArray inputNames, outputNames;
};

/** Adds the Standalone's device types to the manager: JUCE's own (ALSA) and our JACK, with its
    devices scanned. */
void addStandaloneDeviceTypes (juce::AudioDeviceManager& manager, const juce::String& clientName);

} // namespace Vellarin
