// The Standalone's JACK device: one JACK client with stereo audio in ("in_1", "in_2"), stereo
// audio out ("out_1", "out_2") and a MIDI output ("midi_out"). Each JACK cycle it calls the audio
// callback (the Standalone's processor) on the port buffers, then writes the notes that
// processBlock wrote in that cycle (StandaloneMidiTap) to the MIDI port at their own samples.
//
// The device's name is the JACK client its ports are connected to when it opens (for instance
// "system"); a patchbay can connect them anywhere else. Sample rate and block size are the
// server's. The client never starts a server: without one the device has no client, and opening
// it fails with a message.
//
// Threads: constructed, opened, started, stopped and closed on the message thread; the audio
// callback runs on JACK's process thread, which never waits for a lock (while a callback is being
// swapped it plays one cycle of silence); the server's shutdown is reported on a JACK thread.
#pragma once

#include "processor/StandaloneMidiTap.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <functional>

namespace Vellarin
{

class JackAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr int kNumChannels = 2;

    /** The full names of the server's audio ports with these flags (JackPortIsOutput, ...). */
    static juce::StringArray audioPorts (jack_client_t* client, unsigned long flags);

    /** Opens the client clientName on the running server. When the device opens, the inputs in
        use connect to inputClient's audio outputs and the outputs in use to outputClient's audio
        inputs, in order (either may be empty). serverGone is called, on a JACK thread, if the
        server shuts down under an open device. */
    JackAudioDevice (const juce::String& clientName, const juce::String& inputClient,
                     const juce::String& outputClient, StandaloneMidiTap& tap, std::function<void()> serverGone);
    ~JackAudioDevice() override;

    const juce::String inputClient, outputClient;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

private:
    static int processCallback (jack_nframes_t numFrames, void* device);
    void process (jack_nframes_t numFrames) noexcept;
    static int xrunCallback (void* device);
    static void shutdownCallback (jack_status_t, const char*, void* device);

    /** The client while the server runs; nullptr without a server or after it has shut down,
        when no JACK call may touch the client any more. */
    jack_client_t* liveClient() const noexcept { return serverDown.load() ? nullptr : client; }

    /** Connects each channel in use to the next audio port of the named client. */
    void connectToClient (const juce::String& otherClient, bool ourInputs);
    int portLatency (jack_latency_callback_mode_t mode) const;

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, kNumChannels> inputPorts {}, outputPorts {};
    jack_port_t* midiPort = nullptr;
    StandaloneMidiTap& tap;
    std::function<void()> serverGone;

    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    std::atomic<bool> serverDown { false };
    juce::String lastError;

    juce::CriticalSection callbackLock; // the process thread only ever tries it
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<int> xruns { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};

} // namespace Vellarin
