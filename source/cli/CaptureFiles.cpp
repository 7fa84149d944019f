#include "CaptureFiles.h"

#include "FileWriting.h"
#include "engine/core/CaptureSink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Vellarin::Cli
{
namespace
{
bool checkRate (const juce::File& file, double sampleRate, juce::String& error)
{
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        return true;
    error = "cannot write " + file.getFullPathName() + ": no sample rate to time the events by";
    return false;
}

/** 4/4 with the customary 24 clocks per click and 8 thirty-seconds per quarter note (JUCE's own
    helper writes 1 and 96 there, which some readers take literally). */
juce::MidiMessage fourFour()
{
    const juce::uint8 bytes[] = { 0xff, 0x58, 0x04, 4, 2, 24, 8 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

struct TimedMessage
{
    double tick;
    juce::MidiMessage message;
};
} // namespace

bool writeCaptureCsv (const juce::File& file, const std::vector<CapturedEvent>& events, double sampleRate,
                      juce::String& error)
{
    if (! checkRate (file, sampleRate, error))
        return false;

    juce::MemoryOutputStream text;
    text << "time_s,sample,note,velocity,channel\n";
    for (const auto& e : events)
        text << juce::String ((double) e.samplePosition / sampleRate, 6) << ',' << (juce::int64) e.samplePosition
             << ',' << (int) e.note << ',' << (int) e.velocity << ',' << (int) e.channel << '\n';

    return writeWholeFile (file, text.getMemoryBlock(), error);
}

bool writeCaptureMidi (const juce::File& file, const std::vector<CapturedEvent>& events, double sampleRate,
                       double bpm, juce::String& error)
{
    if (! checkRate (file, sampleRate, error))
        return false;
    if (! (bpm > 0.0 && std::isfinite (bpm)))
    {
        error = "cannot write " + file.getFullPathName() + ": the tempo must be above 0 BPM";
        return false;
    }

    // Ticks follow the tempo as the file states it (whole microseconds per quarter note, at most
    // 24 bits, so nothing slower than about 3.6 BPM), so a reader converting them back lands on
    // the render's seconds even where the stated tempo is not quite the render's.
    const int microsPerQuarter = juce::jlimit (1, 0xffffff, juce::roundToInt (60.0e6 / bpm));
    const double ticksPerSecond = kCaptureTicksPerQuarter * 1.0e6 / microsPerQuarter;
    const double noteTicks = juce::jmax (1.0, std::round (kCaptureNoteSeconds * ticksPerSecond));

    struct Note
    {
        double on, off;
        int channel, key, velocity;
    };

    auto ordered = events;
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });

    // MIDI has one voice per note and channel: a repeated hit ends the sounding note, and a hit
    // at the very tick the note started adds nothing that could be heard.
    std::vector<Note> notes;
    notes.reserve (ordered.size());
    std::map<std::pair<int, int>, size_t> latest;
    for (const auto& e : ordered)
    {
        const double seconds = (double) juce::jmax ((int64_t) 0, e.samplePosition) / sampleRate;
        const double on = (double) std::llround (seconds * ticksPerSecond);
        const Note note { on, on + noteTicks, juce::jlimit (1, 16, (int) e.channel),
                          juce::jlimit (0, 127, (int) e.note), juce::jlimit (1, 127, (int) e.velocity) };

        const auto key = std::make_pair (note.channel, note.key);
        if (const auto found = latest.find (key); found != latest.end())
        {
            auto& previous = notes[found->second];
            if (previous.on == note.on)
                continue;
            previous.off = juce::jmin (previous.off, note.on);
        }
        latest[key] = notes.size();
        notes.push_back (note);
    }

    std::vector<TimedMessage> messages;
    messages.reserve (2 * notes.size());
    for (const auto& n : notes)
    {
        messages.push_back ({ n.on, juce::MidiMessage::noteOn (n.channel, n.key, (juce::uint8) n.velocity) });
        messages.push_back ({ n.off, juce::MidiMessage::noteOff (n.channel, n.key) });
    }
    // A note that ends where the next one starts must be off before that one sounds.
    std::stable_sort (messages.begin(), messages.end(), [] (const TimedMessage& a, const TimedMessage& b)
                      {
                          if (a.tick != b.tick)
                              return a.tick < b.tick;
                          return a.message.isNoteOff() && b.message.isNoteOn();
                      });

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, "Vellarin FX collisions"), 0.0);
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsPerQuarter), 0.0);
    track.addEvent (fourFour(), 0.0); // as the renderer's play head reports
    for (const auto& m : messages)
        track.addEvent (m.message, m.tick);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (kCaptureTicksPerQuarter);
    midi.addTrack (track);

    juce::MemoryOutputStream data;
    if (! midi.writeTo (data, 0))
    {
        error = "cannot encode the MIDI file " + file.getFullPathName();
        return false;
    }
    return writeWholeFile (file, data.getMemoryBlock(), error);
}

} // namespace Vellarin::Cli
