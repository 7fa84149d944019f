/*
 * Opens sound files through one validator, openReader, which turns a missing file, a format other
 * than WAV or AIFF, a channel count outside one to two, or a rate outside 8 kHz to 384 kHz into a
 * one-line reason. readSampleRate and readAudioFile both call it, so they accept the same files;
 * only readAudioFile goes on to pull every sample into one buffer. writeWav24 does its writing
 * inside a callback that writeThroughTemporaryFile hands a temporary file to, and the callback
 * sets reason on each failure.
 */
#include "WavIO.h"

#include "FileWriting.h"

namespace Vellarin::Cli
{
namespace
{
/** A reader for a mono or stereo WAV or AIFF file at a rate the processor runs at. */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return nullptr;
    }

    juce::AudioFormatManager formats;
    // WAV is registered as the manager's default format, and AIFF is added alongside it.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + ": not a WAV or AIFF file";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFileName() + " has " + juce::String (reader->numChannels)
                + " channels; only mono and stereo files can be rendered";
        return nullptr;
    }
    // Both limits are inclusive, so 8000 Hz and 384000 Hz files pass.
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
    {
        error = file.getFileName() + " has an unsupported sample rate (" + juce::String (reader->sampleRate) + " Hz)";
        return nullptr;
    }
    return reader;
}
} // namespace

bool readSampleRate (const juce::File& file, double& sampleRate, juce::String& error)
{
    const auto reader = openReader (file, error);
    if (reader == nullptr)
        return false;
    sampleRate = reader->sampleRate;
    return true;
}

bool readAudioFile (const juce::File& file, LoadedAudio& out, juce::String& error)
{
    const auto reader = openReader (file, error);
    if (reader == nullptr)
        return false;
    // AudioBuffer sizes are int, so a longer file cannot fit. At 48 kHz the limit of 2147483647
    // samples is about 12.4 hours.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
    {
        error = file.getFileName() + " is too long to render in one go";
        return false;
    }

    const int length = (int) reader->lengthInSamples;
    out.sampleRate = reader->sampleRate;
    // The buffer takes the file's own channel count, so a mono file stays one channel.
    out.samples.setSize ((int) reader->numChannels, length);
    if (! reader->read (&out.samples, 0, length, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}

bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 juce::String& error)
{
    return writeThroughTemporaryFile (
        file,
        [&] (const juce::File& temporary, juce::String& reason)
        {
            // The stream is held in a unique_ptr so it is deleted if no writer is created below.
            std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (temporary);
            if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
            {
                reason = "cannot write to " + file.getParentDirectory().getFullPathName() + " (permission denied?)";
                return false;
            }

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 24, {}, 0));
            if (writer == nullptr)
            {
                reason = "cannot create a WAV writer for " + file.getFullPathName();
                return false;
            }
            // The stream is released only once the writer exists; on the failure path above, the
            // unique_ptr still owns and deletes it.
            stream.release(); // the writer owns the stream now

            // flush is checked too, so a failure while buffered data is written out still counts
            // as a failed write.
            if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()) || ! writer->flush())
            {
                reason = "writing " + file.getFullPathName() + " failed (disk full?)";
                return false;
            }
            return true;
        },
        error);
}

} // namespace Vellarin::Cli
