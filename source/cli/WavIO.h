// Sound-file input and output for the renderer.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace Vellarin::Cli
{

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a whole WAV or AIFF file. On failure returns false with a one-line reason. */
bool readAudioFile (const juce::File& file, LoadedAudio& out, juce::String& error);

/** The sample rate of a WAV or AIFF file that readAudioFile would accept, read from its header
    only. On failure returns false with the same one-line reason. */
bool readSampleRate (const juce::File& file, double& sampleRate, juce::String& error);

/** Writes a 24-bit WAV through writeThroughTemporaryFile, so a failure never leaves a
    half-written file. */
bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 juce::String& error);

} // namespace Vellarin::Cli
