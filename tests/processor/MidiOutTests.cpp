// Collisions as MIDI notes: what processBlock writes into the host's MIDI buffer against the
// capture log of the same run, at every block size and in both modes; note-offs after TAP LEN;
// one voice per key; and nothing left sounding after the transport stops, a preset loads, a
// state is restored, the plug-in is bypassed or released.
#include "TestSupport.h"

#include "DemoPhrase.h"
#include "Renderer.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"
#include "engine/core/CaptureSink.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using namespace Vellarin;

struct Note
{
    // Position on the run's own timeline: in processOne the block's start clock plus the event's
    // offset in the block, in captured() the capture event's samplePosition, so the two sources
    // can be compared directly.
    int64_t sample;
    int channel, key, velocity;
    // All four fields must match, so EXPECT_EQ on two vectors of Notes fails on any moved, missing
    // or extra note, or on a changed channel or velocity.
    bool operator== (const Note& o) const
    {
        return sample == o.sample && channel == o.channel && key == o.key && velocity == o.velocity;
    }
};

// Lets gtest print a Note inside failure messages and vector comparisons.
std::ostream& operator<< (std::ostream& os, const Note& n)
{
    return os << "{" << n.sample << ": ch " << n.channel << " key " << n.key << " vel " << n.velocity << "}";
}

/** A processor on a factory preset playing the demo phrase, block by block, with the MIDI it
    writes collected on the engine's clock. */
struct MidiRun
{
    // The steps run in this order: preset, then the optional mode override (1 selects Delay, 0
    // Trigger, as the test traces label them), play head, prepare, arming of capture, and the
    // phrase. An empty delayMode keeps the mode the preset brings.
    MidiRun (const char* preset, int blockSize, std::optional<bool> delayMode = {}) : block (blockSize)
    {
        juce::String error;
        processor.loadPreset (Cli::findPreset (preset, error));
        if (delayMode)
            processor.getAPVTS().getParameter (ParamIds::engineMode)->setValueNotifyingHost (*delayMode ? 1.0f : 0.0f);
        // The run's own play head is what the transport-stop case later switches off through
        // head.playing.
        processor.setPlayHead (&head);
        processor.prepareToPlay (Cli::kDemoSampleRate, blockSize);
        // Without arming, captured() would have no collision log to compare the MIDI against.
        processor.getCaptureSink().setCaptureArmed (true);
        phrase = Cli::makeDemoPhrase();
    }

    /** Processes up to `seconds` more of the phrase (silence after it). */
    void play (double seconds)
    {
        const auto total = (int64_t) (seconds * Cli::kDemoSampleRate);
        for (int64_t done = 0; done < total;)
        {
            // The last block may be shorter: with blocks of 4096 and 1000 samples still to go, n
            // is 1000.
            const int n = (int) std::min<int64_t> (block, total - done);
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            // Once clock passes the phrase's end the cleared buffer stays silent. A block that
            // straddles the end copies only the phrase's remaining samples.
            for (int ch = 0; ch < 2; ++ch)
                if (clock < phrase.getNumSamples())
                    buffer.copyFrom (ch, 0, phrase, ch, (int) clock, (int) std::min<int64_t> (n, phrase.getNumSamples() - clock));
            processOne (buffer, false);
            done += n;
        }
    }

    /** One block, processed or bypassed; returns its MIDI events. */
    juce::MidiBuffer processOne (juce::AudioBuffer<float>& buffer, bool bypassed)
    {
        juce::MidiBuffer midi;
        // Reserving room up front keeps the MIDI buffer from growing while processBlock writes
        // into it.
        midi.ensureSize (8192);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        for (const auto m : midi)
        {
            const auto& msg = m.getMessage();
            // samplePosition is relative to this block, so clock (still the block's start here)
            // places the event on the run's timeline.
            const Note note { clock + m.samplePosition, msg.getChannel(), msg.getNoteNumber(), msg.getVelocity() };
            if (msg.isNoteOn())
            {
                ons.push_back (note);
                // sounding holds (channel, key) pairs; a second note-on for a key already on
                // leaves the set unchanged, and its note-off removes the pair.
                sounding.insert ({ note.channel, note.key });
            }
            else if (msg.isNoteOff())
            {
                offs.push_back (note);
                sounding.erase ({ note.channel, note.key });
            }
        }
        // Advanced only after the events are read, so every event in this block is offset from the
        // block's start.
        clock += buffer.getNumSamples();
        return midi;
    }

    // One block of silence at the run's block size, used right after the stop, preset, restore,
    // bypass or release step.
    juce::MidiBuffer silentBlock (bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        return processOne (buffer, bypassed);
    }

    std::vector<Note> captured()
    {
        std::vector<CapturedEvent> events;
        processor.getCaptureSink().drainCapture (events);
        std::vector<Note> notes;
        for (const auto& e : events)
        {
            const Note n { e.samplePosition, e.channel, e.note, e.velocity };
            // MIDI has one voice a key: a repeat at the very sample it began adds nothing.
            if (! notes.empty() && notes.back().sample == n.sample && notes.back().channel == n.channel
                && notes.back().key == n.key)
                continue;
            // Only a repeat directly after its twin is dropped: two events at sample 5000 on
            // channel 1, key 60 become one Note.
            notes.push_back (n);
        }
        return notes;
    }

    // Also sizes silentBlock and the prepareToPlay call of the release case.
    int block;
    TestUtil::HostPlayHead head;
    AudioPluginProcessor processor;
    juce::AudioBuffer<float> phrase;
    int64_t clock = 0;
    std::vector<Note> ons, offs;
    // Pairs of (channel, key) currently on, as seen in the MIDI output.
    std::set<std::pair<int, int>> sounding;
};

// An empty delayMode leaves the preset's own mode in place.
struct PresetCase
{
    const char* preset;
    std::optional<bool> delayMode;
};

// Each case is run at four block sizes down to one sample. Note-ons must equal the capture log
// each time, and every later size must reproduce the notes of the 4096 run.
TEST (MidiOut, TheNotesAreTheCapturedCollisionsAtEveryBlockSizeInBothModes)
{
    const PresetCase presets[] = { { "Ghost Groove", {} },     // Trigger: chance lines, pitched lines
                                   { "Ghost Groove", true },   // the same canvas in Delay mode
                                   { "Octave Sparkle", {} },   // Delay: octave lines, four droppers
                                   { "Octave Sparkle", false } };
    for (const auto& c : presets)
    {
        std::vector<Note> first;
        for (const int block : { 4096, 512, 64, 1 })
        {
            SCOPED_TRACE (juce::String (c.preset) + (c.delayMode ? (*c.delayMode ? " in Delay" : " in Trigger") : "")
                          + ", blocks of " + juce::String (block));
            MidiRun run (c.preset, block, c.delayMode);
            run.play (3.0);
            const auto captured = run.captured();
            // Fewer than eight collisions would make the comparison say little.
            ASSERT_GE (captured.size(), 8u) << "too few collisions to compare";
            EXPECT_EQ (run.ons, captured);
            if (first.empty())
                first = run.ons;
            else
                EXPECT_EQ (run.ons, first) << "the block size moved a note";
        }
    }
}

TEST (MidiOut, EachNoteEndsAfterTapLengthOrWhenItsKeyComesAgain)
{
    // One free-running gate of a quarter second, and one shorter gate with tempo sync on.
    for (const auto& [tapSeconds, synced] : { std::make_pair (0.25f, false), std::make_pair (0.1f, true) })
    {
        SCOPED_TRACE (juce::String (tapSeconds) + " s" + (synced ? ", tempo locked at 120 BPM" : ""));
        MidiRun run ("Ghost Groove", 256);
        auto& tree = run.processor.getAPVTS();
        tree.getParameter (ParamIds::noteLength)->setValueNotifyingHost (tree.getParameter (ParamIds::noteLength)->convertTo0to1 (tapSeconds));
        tree.getParameter (ParamIds::gravitySync)->setValueNotifyingHost (synced ? 1.0f : 0.0f);
        run.play (4.0);
        ASSERT_GE (run.ons.size(), 8u);

        // At a rate of 48000 a 0.25 s gate would be 12000 samples. The comment's 120 BPM is why
        // the synced case needs no scaling.
        const auto gate = (int64_t) std::llround (tapSeconds * Cli::kDemoSampleRate); // 120 BPM: no tempo scaling
        for (size_t i = 0; i < run.ons.size(); ++i)
        {
            const auto& on = run.ons[i];
            // A note whose gate reaches the end of the run has no note-off yet to check.
            if (on.sample + gate >= run.clock)
                continue; // still sounding when the run stopped
            // The next note-on for the same channel and key, if any, cuts the current note short.
            int64_t nextOn = std::numeric_limits<int64_t>::max();
            for (size_t j = i + 1; j < run.ons.size(); ++j)
                if (run.ons[j].channel == on.channel && run.ons[j].key == on.key)
                {
                    nextOn = run.ons[j].sample;
                    break;
                }
            // Offs are in output order, so this finds the earliest note-off for this key at or
            // after the onset.
            const auto off = std::find_if (run.offs.begin(), run.offs.end(), [&] (const Note& n) {
                return n.channel == on.channel && n.key == on.key && n.sample >= on.sample;
            });
            ASSERT_NE (off, run.offs.end()) << on;
            // Example: an onset at 1000 with a 12000-sample gate and the same key again at 5000
            // must end at 5000, not 13000.
            EXPECT_EQ (off->sample, std::min (on.sample + gate, nextOn)) << on;
            // Removing the matched off keeps it from also being matched to a later note on the
            // same key.
            run.offs.erase (off);
        }
    }
}

TEST (MidiOut, NothingIsLeftSoundingAfterStopPresetRestoreBypassOrRelease)
{
    // The state of a fresh default processor, which the restore case loads over a playing run.
    juce::MemoryBlock state;
    {
        AudioPluginProcessor other;
        other.getStateInformation (state);
    }
    const struct
    {
        const char* name;
        // The callable performs one interruption. Returning true makes the following silent block
        // go through processBlockBypassed.
        std::function<bool (MidiRun&)> act; // true when the next block is bypassed
    } cases[] = {
        { "transport stop", [] (MidiRun& r) { r.head.playing = false; return false; } },
        { "preset change", [] (MidiRun& r) { r.processor.loadPreset (3); return false; } },
        { "state restore", [&state] (MidiRun& r) { r.processor.setStateInformation (state.getData(), (int) state.getSize()); return false; } },
        { "bypass", [] (MidiRun&) { return true; } },
        { "release", [] (MidiRun& r) { r.processor.releaseResources(); r.processor.prepareToPlay (Cli::kDemoSampleRate, r.block); return false; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiRun run ("Ghost Groove", 512);
        auto& tree = run.processor.getAPVTS();
        // The top of the normalised range asks for the longest notes, so notes are still on when
        // the interruption comes.
        tree.getParameter (ParamIds::noteLength)->setValueNotifyingHost (1.0f); // long notes, so some sound
        // Up to 40 steps of 0.05 s, two seconds in all, stopping as soon as any note is on.
        for (int i = 0; i < 40 && run.sounding.empty(); ++i)
            run.play (0.05);
        ASSERT_FALSE (run.sounding.empty());
        const auto before = run.sounding;

        // Every key on before the action must get its note-off at sample 0 of the very next block,
        // not later.
        const bool bypassed = c.act (run);
        const auto midi = run.silentBlock (bypassed);
        std::set<std::pair<int, int>> endedAtOnce;
        for (const auto m : midi)
            if (m.getMessage().isNoteOff() && m.samplePosition == 0)
                endedAtOnce.insert ({ m.getMessage().getChannel(), m.getMessage().getNoteNumber() });
        for (const auto& key : before)
            EXPECT_TRUE (endedAtOnce.count (key) == 1) << "channel " << key.first << " key " << key.second << " left on";
        // No note-off may be left scheduled either.
        EXPECT_EQ (run.processor.getEngine().getMidiOut().pendingCount(), 0);
    }
}

TEST (MidiOut, ItIsAnEffectThatSendsNotesAndTakesNone)
{
    AudioPluginProcessor p;
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.isMidiEffect()) << "audio in, audio out: the notes come along";

    // Whatever MIDI a host hands in is not passed on.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // A note-on handed in at sample 10. Since the plug-in does not accept MIDI, the buffer must
    // come back empty: neither this note nor any note of its own from the silent block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

} // namespace
