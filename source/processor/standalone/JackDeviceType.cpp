#include "JackDeviceType.h"

#include "JackAudioDevice.h"

#include <jack/jack.h>

#include <memory>

namespace Vellarin
{

namespace
{
/** The clients owning audio ports with these flags, in the server's order, hardware first. */
juce::StringArray clientsWithPorts (jack_client_t* client, unsigned long flags, const juce::String& except)
{
    juce::StringArray names;
    for (const unsigned long extra : { (unsigned long) JackPortIsPhysical, 0ul })
        for (const auto& port : JackAudioDevice::audioPorts (client, flags | extra))
            if (const auto owner = port.upToFirstOccurrenceOf (":", false, false); owner != except)
                names.addIfNotAlreadyThere (owner);
    return names;
}

void ignoreJackMessage (const char*) {}
} // namespace

JackDeviceType::JackDeviceType (const juce::String& name, StandaloneMidiTap& midiTap)
    : juce::AudioIODeviceType (kTypeName), clientName (name), tap (midiTap)
{
    // libjack prints every failed connection to stderr; a missing server is an ordinary state
    // here, which the type reports by listing no devices.
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);
}

JackDeviceType::~JackDeviceType()
{
    cancelPendingUpdate();
}

void JackDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();

    jack_status_t status {};
    auto* probe = jack_client_open ((clientName + " scan").toRawUTF8(), JackNoStartServer, &status);
    if (probe == nullptr)
        return;
    // Our inputs come from clients' outputs, our outputs go to clients' inputs.
    inputNames = clientsWithPorts (probe, JackPortIsOutput, clientName);
    outputNames = clientsWithPorts (probe, JackPortIsInput, clientName);
    jack_client_close (probe);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* d = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (d->inputClient) : outputNames.indexOf (d->outputClient);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;
    return new JackAudioDevice (clientName, inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String(),
                                outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String(), tap,
                                [this] { triggerAsyncUpdate(); });
}

void JackDeviceType::handleAsyncUpdate()
{
    // The server has gone: with no devices listed, the manager closes ours and picks another.
    scanForDevices();
    callDeviceChangeListeners();
}

void addStandaloneDeviceTypes (juce::AudioDeviceManager& manager, const juce::String& clientName)
{
    // Asking for the list first makes the manager create JUCE's own types; a type added to an
    // empty list would stand in for them.
    manager.getAvailableDeviceTypes();
    auto jack = std::make_unique<JackDeviceType> (clientName, StandaloneMidiTap::instance());
    jack->scanForDevices();
    manager.addAudioDeviceType (std::move (jack));
}

} // namespace Vellarin
