/*
 * Implements the Standalone's JACK AudioIODevice. The constructor opens a client without starting
 * a server and registers two audio inputs, two audio outputs and a MIDI output. open activates the
 * client and wires the ports in use to the named clients, and start and stop swap the callback
 * under callbackLock. Each cycle, process gathers the active buffers, runs the callback inside a
 * tap cycle and writes the collected MIDI. Once the shutdown callback sets serverDown, liveClient
 * returns null and the query and teardown methods skip their JACK calls.
 */
#include "JackAudioDevice.h"

#include <jack/midiport.h>
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace Vellarin
{

namespace
{
juce::String portName (const char* direction, int channel)
{
    // Channel 0 with "out_" gives "out_1": port names count from one.
    return direction + juce::String (channel + 1);
}

juce::StringArray channelNames (const char* direction)
{
    juce::StringArray names;
    for (int ch = 0; ch < JackAudioDevice::kNumChannels; ++ch)
        names.add (portName (direction, ch));
    return names;
}
} // namespace

juce::StringArray JackAudioDevice::audioPorts (jack_client_t* client, unsigned long flags)
{
    struct FreePorts
    {
        void operator() (const char** p) const noexcept { jack_free (static_cast<void*> (p)); }
    };
    // jack_get_ports returns a null-terminated array that the caller frees with jack_free; the
    // deleter does that on every return, and a null result gives an empty list.
    const std::unique_ptr<const char*, FreePorts> ports (jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags));
    juce::StringArray names;
    for (auto** p = ports.get(); p != nullptr && *p != nullptr; ++p)
        names.add (juce::String::fromUTF8 (*p));
    return names;
}

JackAudioDevice::JackAudioDevice (const juce::String& clientName, const juce::String& inputClientName,
                                  const juce::String& outputClientName, StandaloneMidiTap& midiTap,
                                  std::function<void()> onServerGone)
    : juce::AudioIODevice (outputClientName.isNotEmpty() ? outputClientName : inputClientName, "JACK"),
      inputClient (inputClientName),
      outputClient (outputClientName),
      tap (midiTap),
      serverGone (std::move (onServerGone))
{
    jack_status_t status {};
    // JackNoStartServer makes the open fail rather than launch a server; client then stays null
    // and open returns lastError.
    client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "No JACK server is running";
        return;
    }

    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        inputPorts[(size_t) ch] = jack_port_register (client, portName ("in_", ch).toRawUTF8(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputPorts[(size_t) ch] = jack_port_register (client, portName ("out_", ch).toRawUTF8(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    midiPort = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    // If any port failed to register, the client is closed and left null, so open reports the
    // error instead of activating a half-built device.
    const bool allPorts = midiPort != nullptr
                          && std::none_of (inputPorts.begin(), inputPorts.end(), [] (auto* p) { return p == nullptr; })
                          && std::none_of (outputPorts.begin(), outputPorts.end(), [] (auto* p) { return p == nullptr; });
    if (! allPorts)
    {
        jack_client_close (client);
        client = nullptr;
        lastError = "JACK did not register the device's ports";
        return;
    }

    // Callbacks can only be set while the client is inactive.
    jack_set_process_callback (client, processCallback, this);
    jack_set_xrun_callback (client, xrunCallback, this);
    jack_on_info_shutdown (client, shutdownCallback, this);
}

JackAudioDevice::~JackAudioDevice()
{
    close();
    // Once the server has gone, libjack (jackd2 1.9.21) crashes closing the client: it stays.
    if (auto* c = liveClient())
        jack_client_close (c);
}

juce::StringArray JackAudioDevice::getOutputChannelNames()
{
    return channelNames ("out_");
}

juce::StringArray JackAudioDevice::getInputChannelNames()
{
    return channelNames ("in_");
}

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    // JACK runs at the server's one rate and block size, so each list holds just the current
    // value, or nothing without a live client.
    if (auto* c = liveClient())
        return { (double) jack_get_sample_rate (c) };
    return {};
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    if (auto* c = liveClient())
        return { (int) jack_get_buffer_size (c) };
    return {};
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    auto* c = liveClient();
    return c != nullptr ? (int) jack_get_buffer_size (c) : 0;
}

double JackAudioDevice::getCurrentSampleRate()
{
    auto* c = liveClient();
    return c != nullptr ? (double) jack_get_sample_rate (c) : 0.0;
}

juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double /*sampleRate: the server's*/, int /*bufferSizeSamples: the server's*/)
{
    close();
    if (client == nullptr)
        return lastError;
    if (liveClient() == nullptr)
        return lastError = "The JACK server has shut down";

    // Only the first kNumChannels bits count; inputChannels 0b101 keeps just channel 0.
    activeInputs = inputChannels.getBitRange (0, kNumChannels);
    activeOutputs = outputChannels.getBitRange (0, kNumChannels);
    if (jack_activate (client) != 0)
        return lastError = "JACK did not activate the client";

    opened = true;
    lastError.clear();
    connectToClient (inputClient, true);
    connectToClient (outputClient, false);
    return {};
}

void JackAudioDevice::close()
{
    stop();
    if (auto* c = liveClient(); opened && c != nullptr)
        jack_deactivate (c);
    opened = false;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // A closed device ignores start, and starting the callback already installed does nothing.
    if (! opened || newCallback == callback)
        return;
    // The new callback is prepared before the process thread can see it, and the old one is told
    // to stop only after the swap and outside the lock, so the process thread never waits on
    // either notification.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock sl (callbackLock);
        old = std::exchange (callback, newCallback);
    }
    if (old != nullptr)
        old->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock sl (callbackLock);
        old = std::exchange (callback, nullptr);
    }
    if (old != nullptr)
        old->audioDeviceStopped();
}

void JackAudioDevice::connectToClient (const juce::String& otherClient, bool ourInputs)
{
    if (otherClient.isEmpty())
        return;

    // Our inputs take the other client's outputs, and the other way round.
    const auto prefix = otherClient + ":";
    // channel advances only on the other client's ports, in the server's listing order, so their
    // first port meets channel 0 and their second channel 1; a channel not in use still consumes
    // its port and stays unconnected.
    int channel = 0;
    for (const auto& theirs : audioPorts (client, ourInputs ? JackPortIsOutput : JackPortIsInput))
    {
        if (channel == kNumChannels)
            break;
        if (! theirs.startsWith (prefix))
            continue;
        const bool inUse = (ourInputs ? activeInputs : activeOutputs)[channel];
        const char* ours = jack_port_name ((ourInputs ? inputPorts : outputPorts)[(size_t) channel++]);
        // JACK takes source then destination: their output into our input, or our output into
        // their input.
        if (inUse)
            jack_connect (client, ourInputs ? theirs.toRawUTF8() : ours, ourInputs ? ours : theirs.toRawUTF8());
    }
}

int JackAudioDevice::processCallback (jack_nframes_t numFrames, void* device)
{
    static_cast<JackAudioDevice*> (device)->process (numFrames);
    return 0;
}

void JackAudioDevice::process (jack_nframes_t numFrames) noexcept
{
    // Active buffers are packed to the front, so with only channel 1 active ins[0] is channel 1's
    // buffer and numIns is 1; inactive outputs are zeroed here because the callback never sees
    // them.
    std::array<const float*, kNumChannels> ins {};
    std::array<float*, kNumChannels> outs {};
    int numIns = 0, numOuts = 0;
    for (int ch = 0; ch < kNumChannels; ++ch)
    {
        auto* in = static_cast<const float*> (jack_port_get_buffer (inputPorts[(size_t) ch], numFrames));
        auto* out = static_cast<float*> (jack_port_get_buffer (outputPorts[(size_t) ch], numFrames));
        if (activeInputs[ch])
            ins[(size_t) numIns++] = in;
        if (activeOutputs[ch])
            outs[(size_t) numOuts++] = out;
        else
            std::fill (out, out + numFrames, 0.0f);
    }
    auto* midi = jack_port_get_buffer (midiPort, numFrames);
    jack_midi_clear_buffer (midi);

    // The try-lock keeps this thread from blocking while start or stop holds the lock; that cycle
    // leaves the active outputs silent and the MIDI buffer empty.
    const juce::ScopedTryLock sl (callbackLock);
    if (! sl.isLocked() || callback == nullptr)
    {
        for (int ch = 0; ch < numOuts; ++ch)
            std::fill (outs[(size_t) ch], outs[(size_t) ch] + numFrames, 0.0f);
        return;
    }

    // The tap collects only between these calls, so every processBlock run inside the callback
    // lands in this cycle's events.
    tap.beginCycle();
    callback->audioDeviceIOCallbackWithContext (ins.data(), numIns, outs.data(), numOuts, (int) numFrames, {});
    tap.endCycle();

    // Each note at its own sample of this cycle. An event the port has no room for is dropped.
    const int lastFrame = (int) numFrames - 1;
    for (const auto& e : tap)
        jack_midi_event_write (midi, (jack_nframes_t) std::clamp (e.sampleOffset, 0, lastFrame), e.bytes.data(), e.size);
}

int JackAudioDevice::xrunCallback (void* device)
{
    static_cast<JackAudioDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

void JackAudioDevice::shutdownCallback (jack_status_t, const char*, void* device)
{
    auto& self = *static_cast<JackAudioDevice*> (device);
    // Set before serverGone runs, so liveClient already returns null for anything the report leads
    // to.
    self.serverDown.store (true);
    if (self.serverGone == nullptr)
        return;
    // libjack may cancel this thread from another call into it (jackd2 1.9.21 does, from the
    // jack_client_open of the scan that this very report starts on the message thread). Posting
    // the report writes to a socket, a cancellation point; unwinding from there through our
    // frames would end the process, so the thread stays uncancellable until it is back in libjack.
    int cancelState = 0;
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &cancelState);
    self.serverGone();
    pthread_setcancelstate (cancelState, nullptr);
}

int JackAudioDevice::portLatency (jack_latency_callback_mode_t mode) const
{
    if (liveClient() == nullptr)
        return 0;
    jack_nframes_t latency = 0;
    // Takes the largest maximum latency over the ports of the chosen direction; ranges ending at
    // 64 and 128 give 128.
    for (auto* port : mode == JackCaptureLatency ? inputPorts : outputPorts)
    {
        jack_latency_range_t range {};
        jack_port_get_latency_range (port, mode, &range);
        latency = std::max (latency, range.max);
    }
    return (int) latency;
}

int JackAudioDevice::getOutputLatencyInSamples()
{
    return portLatency (JackPlaybackLatency);
}

int JackAudioDevice::getInputLatencyInSamples()
{
    return portLatency (JackCaptureLatency);
}

} // namespace Vellarin
