// vellarin-render --capture and --capture-midi: the CSV and MIDI writers, collecting the
// engine's capture log between blocks, the options, and the binary end to end.
#include "TestSupport.h"

#include "CaptureCollector.h"
#include "DemoPhrase.h"
#include "CaptureFiles.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "WavIO.h"

#include "engine/core/CaptureLog.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;

// The folder is deleted and made again, so each run starts empty and leftovers from an earlier run
// cannot satisfy a check.
juce::File captureDir (const juce::String& name)
{
    auto dir = juce::File (VELLARIN_TEST_OUTPUT_DIR).getChildFile ("capture").getChildFile (name);
    dir.deleteRecursively();
    return TestUtil::makeFolder (dir);
}

CapturedEvent event (int64_t position, int note, int velocity, int channel)
{
    CapturedEvent e;
    e.samplePosition = position;
    e.note = note;
    e.velocity = velocity;
    e.channel = channel;
    return e;
}

// ---- CSV --------------------------------------------------------------------------------------

struct CsvCase
{
    // Names the case in SCOPED_TRACE and in the written file.
    const char* name;
    double sampleRate;
    std::vector<CapturedEvent> events;
    std::vector<const char*> rows;
};

TEST (CaptureCsv, HeaderThenOneExactRowPerEvent)
{
    // Times are sample / rate printed to six decimals: 12345678 / 48000 = 257.201625 and 1 / 44100
    // rounds to 0.000023. The CSV writes values as logged, without the clamping the MIDI writer
    // does, and keeps the events in the order given, without sorting them.
    const CsvCase cases[] = {
        { "Empty", 48000.0, {}, {} },
        { "Rate48k",
          48000.0,
          { event (0, 60, 100, 1), event (24000, 64, 90, 2), event (12345678, 72, 127, 16) },
          { "0.000000,0,60,100,1", "0.500000,24000,64,90,2", "257.201625,12345678,72,127,16" } },
        { "Rate44k1", 44100.0, { event (1, 0, 1, 1), event (44100, 127, 64, 3) },
          { "0.000023,1,0,1,1", "1.000000,44100,127,64,3" } },
        { "ValuesAsLogged", 96000.0, { event (48000, -2, 0, 99) }, { "0.500000,48000,-2,0,99" } },
        { "EventOrderKept", 1000.0, { event (2000, 61, 5, 1), event (1000, 62, 6, 2) },
          { "2.000000,2000,61,5,1", "1.000000,1000,62,6,2" } },
    };

    const auto dir = captureDir ("csv");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.getChildFile (juce::String (c.name) + ".csv");
        juce::String error;
        ASSERT_TRUE (Cli::writeCaptureCsv (file, c.events, c.sampleRate, error)) << error;

        // The header is always written and every row ends in a newline, so the Empty case expects
        // the header line alone.
        juce::String expected = "time_s,sample,note,velocity,channel\n";
        for (auto* row : c.rows)
            expected << row << "\n";
        EXPECT_EQ (file.loadFileAsString(), expected);
    }
}

// ---- MIDI -------------------------------------------------------------------------------------

struct ReadMidi
{
    juce::MidiFile file;
    // Stays -1 unless readFrom reports the file's MIDI format.
    int type = -1;
    bool ok = false;
};

ReadMidi readMidi (const juce::File& f)
{
    ReadMidi r;
    juce::FileInputStream in (f);
    // ok is false when the file cannot be opened or cannot be parsed.
    r.ok = in.openedOk() && r.file.readFrom (in, true, &r.type);
    return r;
}

/** The note-ons of the only track with their matching note-off times, in seconds. */
struct PlayedNote
{
    double on, off;
    int channel, note, velocity;
};

std::vector<PlayedNote> playedNotes (juce::MidiFile& midi)
{
    // Converts the timestamps in place, which is why the file is taken by non-const reference;
    // later reads of event times are in seconds.
    midi.convertTimestampTicksToSeconds();
    std::vector<PlayedNote> notes;
    // Only track 0 is read; expectCaptureLayout has already checked that it is the only one.
    const auto& track = *midi.getTrack (0);
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        if (m.isNoteOn())
            notes.push_back ({ m.getTimeStamp(), track.getTimeOfMatchingKeyUp (i), m.getChannel(), m.getNoteNumber(),
                               (int) m.getVelocity() });
    }
    return notes;
}

/** Asserts the layout every capture MIDI file shares: one track, 960 ticks, one tempo. */
void expectCaptureLayout (const ReadMidi& r, double secondsPerQuarter)
{
    // A failed ASSERT in a void helper returns only from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE (r.ok);
    EXPECT_TRUE (r.type == 0 || r.type == 1) << r.type;
    // A positive time format is the number of ticks per quarter note.
    EXPECT_EQ (r.file.getTimeFormat(), Cli::kCaptureTicksPerQuarter);
    ASSERT_EQ (r.file.getNumTracks(), 1);

    juce::MidiMessageSequence tempos;
    r.file.findAllTempoEvents (tempos);
    // Exactly one tempo event, at the start of the file.
    ASSERT_EQ (tempos.getNumEvents(), 1);
    EXPECT_EQ (tempos.getEventTime (0), 0.0);
    EXPECT_NEAR (tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), secondsPerQuarter, 1.0e-6);
}

struct MidiCase
{
    double sampleRate, bpm;
    // A MIDI tempo is stored as whole microseconds per quarter in three bytes, so 60 / bpm is
    // rounded to the microsecond and cannot exceed 16.777215 s. At 1 BPM the true 60 s is
    // therefore stated as 16.777215.
    double statedSecondsPerQuarter; // as the file can state it
};

class CaptureMidiTiming : public ::testing::TestWithParam<MidiCase> {};

TEST_P (CaptureMidiTiming, NotesLandOnTheEventTimesWithTheirValues)
{
    const auto [rate, bpm, secondsPerQuarter] = GetParam();

    // Distinct notes spread over more than a minute at uneven spacing.
    std::vector<CapturedEvent> events;
    for (int k = 0; k < 40; ++k)
    {
        // Uneven spacing: k = 1 at 48 kHz gives (0.37 + 0.013) * 48000 + 1 = 18385. Positions rise
        // with k, so file order matches events order.
        const auto position = (int64_t) (rate * (0.37 * k + 0.013 * (k % 7))) + k;
        // Notes 30 to 108, velocities 1 to 118 and channels cycling 1 to 16, all distinct in note,
        // so no hit cuts another short.
        events.push_back (event (position, 30 + 2 * k, 3 * k + 1, k % 16 + 1));
    }
    // A last hit at 70 s with the top note, velocity and channel.
    events.push_back (event ((int64_t) (rate * 70.0), 127, 127, 16));

    const auto name = "notes-" + juce::String (rate) + "-" + juce::String (bpm) + ".mid";
    // One folder per case: the cases run in parallel and each clears its own folder.
    const auto file = captureDir ("midi-" + name.upToLastOccurrenceOf (".", false, false)).getChildFile (name);
    juce::String error;
    ASSERT_TRUE (Cli::writeCaptureMidi (file, events, rate, bpm, error)) << error;

    auto r = readMidi (file);
    expectCaptureLayout (r, secondsPerQuarter);
    const auto notes = playedNotes (r.file);
    ASSERT_EQ (notes.size(), events.size());

    // Times are whole ticks: within 1 ms down to about 31 BPM, within half a tick below that.
    const double tolerance = juce::jmax (0.001, 0.5 * secondsPerQuarter / Cli::kCaptureTicksPerQuarter);
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = events[i];
        const auto& n = notes[i];
        EXPECT_NEAR (n.on, (double) e.samplePosition / rate, tolerance);
        // With distinct notes every note sounds its full fixed length.
        EXPECT_NEAR (n.off - n.on, Cli::kCaptureNoteSeconds, tolerance);
        EXPECT_EQ (n.channel, e.channel);
        EXPECT_EQ (n.note, e.note);
        EXPECT_EQ (n.velocity, e.velocity);
    }
}

INSTANTIATE_TEST_SUITE_P (Capture, CaptureMidiTiming,
                          ::testing::Values (MidiCase { 48000.0, 120.0, 0.5 }, MidiCase { 44100.0, 87.0, 0.689655 },
                                             MidiCase { 96000.0, 173.3, 0.346220 },
                                             MidiCase { 48000.0, 999.0, 0.060060 }, MidiCase { 44100.0, 32.0, 1.875 },
                                             MidiCase { 22050.0, 1.0, 16.777215 }), // slower than a file can say
                          [] (const auto& testInfo)
                          {
                              // Builds names such as Rate44100Bpm870Tenths; tenths keep 173.3
                              // distinct as 1733.
                              return "Rate" + std::to_string ((int) testInfo.param.sampleRate) + "Bpm"
                                     + std::to_string ((int) std::lround (testInfo.param.bpm * 10.0)) + "Tenths";
                          });

TEST (CaptureMidi, OutOfRangeValuesAreClamped)
{
    struct Case
    {
        CapturedEvent in;
        int note, velocity, channel;
    };
    // Each case is the logged event, then the note, velocity and channel expected in the file.
    // Velocity 0 becomes 1, since a note-on of velocity 0 would be read as a note-off, and 300
    // becomes 127. Channels go to 1 to 16 and notes to 0 to 127. The position -480 goes to 0 s.
    const Case cases[] = {
        { event (0, 60, 0, 0), 60, 1, 1 },       { event (4800, 61, 300, 99), 61, 127, 16 },
        { event (9600, -5, -3, -1), 0, 1, 1 },   { event (14400, 200, 127, 16), 127, 127, 16 },
        { event (19200, 62, 1, 17), 62, 1, 16 }, { event (-480, 63, 64, 1), 63, 64, 1 },
    };

    std::vector<CapturedEvent> events;
    for (const auto& c : cases)
        events.push_back (c.in);

    const auto file = captureDir ("clamp").getChildFile ("clamped.mid");
    juce::String error;
    ASSERT_TRUE (Cli::writeCaptureMidi (file, events, 48000.0, 120.0, error)) << error;
    auto r = readMidi (file);
    expectCaptureLayout (r, 0.5);
    auto notes = playedNotes (r.file);
    ASSERT_EQ (notes.size(), std::size (cases));

    // The event before the start lands at 0 s, ahead of the others in the file.
    std::rotate (notes.begin(), notes.begin() + 1, notes.end());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        // The expected time of the negative position is clamped to 0, like the writer's.
        EXPECT_NEAR (notes[i].on, juce::jmax (0.0, (double) cases[i].in.samplePosition / 48000.0), 0.001);
        EXPECT_EQ (notes[i].note, cases[i].note);
        EXPECT_EQ (notes[i].velocity, cases[i].velocity);
        EXPECT_EQ (notes[i].channel, cases[i].channel);
    }
}

TEST (CaptureMidi, RepeatedHitsOfOneNoteNeverOverlap)
{
    const double rate = 48000.0;
    // The hit at 2400 (0.05 s) ends the first note early. The duplicate of the same note, channel
    // and time is dropped. Channel 2 is kept as a separate voice, and 24000 is 0.5 s.
    const std::vector<CapturedEvent> events {
        event (0, 60, 100, 1),   // cut short by the hit 50 ms later
        event (2400, 60, 90, 1), // sounds its full length
        event (2400, 60, 80, 1), // the same note at the same moment: not heard twice
        event (2400, 60, 70, 2), // another channel is another voice
        event (24000, 64, 50, 1),
    };

    const auto file = captureDir ("repeats").getChildFile ("repeats.mid");
    juce::String error;
    ASSERT_TRUE (Cli::writeCaptureMidi (file, events, rate, 120.0, error)) << error;
    auto r = readMidi (file);
    expectCaptureLayout (r, 0.5);
    const auto notes = playedNotes (r.file);

    struct Expected
    {
        double on, length;
        int channel, velocity;
    };
    // Expected in file order; at 0.05 s the channel 1 note comes before the channel 2 one.
    const Expected expected[] = {
        { 0.0, 0.05, 1, 100 }, { 0.05, 0.1, 1, 90 }, { 0.05, 0.1, 2, 70 }, { 0.5, 0.1, 1, 50 },
    };
    ASSERT_EQ (notes.size(), std::size (expected));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (notes[i].on, expected[i].on, 0.001);
        EXPECT_NEAR (notes[i].off - notes[i].on, expected[i].length, 0.001);
        EXPECT_EQ (notes[i].channel, expected[i].channel);
        EXPECT_EQ (notes[i].velocity, expected[i].velocity);
    }
}

TEST (CaptureFiles, FailuresNameTheFileAndLeaveNothingBehind)
{
    const auto dir = captureDir ("errors");
    const auto folder = dir.getChildFile ("a-folder");
    folder.createDirectory();
    const std::vector<CapturedEvent> events { event (0, 60, 100, 1) };

    struct Case
    {
        const char* name;
        juce::File file;
        double sampleRate, bpm;
        const char* messagePart;
    };
    // Each error must contain the file's full path and the stated reason, on one line.
    const Case cases[] = {
        { "MissingFolder", dir.getChildFile ("no/such/hits"), 48000.0, 120.0, "does not exist" },
        { "TargetIsAFolder", folder, 48000.0, 120.0, "it is a folder" },
        { "NoSampleRate", dir.getChildFile ("hits"), 0.0, 120.0, "no sample rate" },
        { "NoTempo", dir.getChildFile ("hits"), 48000.0, 0.0, "above 0 BPM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const bool midi : { false, true })
        {
            // NoTempo is skipped for the CSV, which takes no tempo, so its writer would have
            // nothing to refuse.
            if (! midi && c.bpm <= 0.0)
                continue; // the CSV has no tempo
            juce::String error;
            const bool ok = midi ? Cli::writeCaptureMidi (c.file, events, c.sampleRate, c.bpm, error)
                                 : Cli::writeCaptureCsv (c.file, events, c.sampleRate, error);
            EXPECT_FALSE (ok);
            EXPECT_TRUE (error.contains (c.file.getFullPathName())) << error;
            EXPECT_TRUE (error.contains (c.messagePart)) << error;
            EXPECT_EQ (error.indexOfChar ('\n'), -1) << error;
        }
    }

    // The recursive search must find only a-folder. The failed writes must leave no partial file,
    // and the MissingFolder case must not create no/such.
    juce::Array<juce::File> leftovers;
    dir.findChildFiles (leftovers, juce::File::findFilesAndDirectories, true, "*");
    ASSERT_EQ (leftovers.size(), 1) << "only the folder this test made";
    EXPECT_EQ (leftovers[0], folder);
}

// ---- collecting between blocks ----------------------------------------------------------------

/** Stands in for the engine: a real capture log that each "block" fills with numbered events. */
class FakeCaptureEngine : public CaptureSink
{
public:
    void setCaptureArmed (bool shouldBeArmed) override { log.setArmed (shouldBeArmed); }
    bool isCaptureArmed() const override { return log.isArmed(); }
    int drainCapture (std::vector<CapturedEvent>& out) override { return log.drain (out); }
    // The sample rate is fixed at 48 kHz.
    double getCaptureSampleRate() const override { return 48000.0; }

    /** Fires numEvents collisions spread over one block; returns how many the log took. */
    int processBlock (int numSamples, int numEvents)
    {
        int taken = 0;
        for (int i = 0; i < numEvents; ++i)
            taken += log.append (numbered (fired++, clock + (int64_t) i * numSamples / numEvents)) ? 1 : 0;
        clock += numSamples;
        return taken;
    }

    static CapturedEvent numbered (int serial, int64_t position)
    {
        // Deterministic from the serial alone: note 0 to 127, velocity 1 to 127, channel 1 to 16.
        // This lets the drain test rebuild each expected event.
        return event (position, serial % 128, serial % 127 + 1, serial % 16 + 1);
    }

    CaptureLog log;
    int64_t clock = 0;
    int fired = 0;
};

struct DrainCase
{
    const char* name;
    int blocks, samplesPerBlock, eventsPerBlock;
};

class CaptureDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P (CaptureDrain, KeepsEveryEventInOrderAcrossManyBlocks)
{
    const auto& c = GetParam();
    FakeCaptureEngine engine;
    engine.log.setArmed (true);
    // These 10 events are already in the log when the collector starts; the exact count checked
    // below holds only if start() discards them.
    engine.processBlock (64, 10); // from before the render: not collected

    Cli::CaptureCollector collector (engine);
    collector.start();
    // Serials and clock restart at 0 so the expected formula below needs no offset.
    engine.fired = 0;
    engine.clock = 0;
    for (int b = 0; b < c.blocks; ++b)
    {
        // Every block's events must fit, which holds only because collect() empties the log after
        // each block.
        EXPECT_EQ (engine.processBlock (c.samplesPerBlock, c.eventsPerBlock), c.eventsPerBlock) << "block " << b;
        collector.collect();
        EXPECT_TRUE (engine.isCaptureArmed());
    }
    const auto events = collector.finish();
    EXPECT_FALSE (engine.isCaptureArmed());
    // append on the disarmed log returns false.
    EXPECT_FALSE (engine.log.append (event (0, 1, 1, 1))) << "the log stays disarmed after the render";

    const int total = c.blocks * c.eventsPerBlock;
    // 14800, 18000 and 3 × kCapacity events: more than the log can hold at once, so the test needs
    // draining between blocks.
    ASSERT_GT (total, CaptureLog::kCapacity);
    ASSERT_EQ ((int) events.size(), total);
    for (int k = 0; k < total; ++k)
    {
        // Event k is the i-th of block block, at the position processBlock gave it.
        const int block = k / c.eventsPerBlock, i = k % c.eventsPerBlock;
        const auto expected = FakeCaptureEngine::numbered (
            k, (int64_t) block * c.samplesPerBlock + (int64_t) i * c.samplesPerBlock / c.eventsPerBlock);
        const auto& got = events[(size_t) k];
        ASSERT_TRUE (got.samplePosition == expected.samplePosition && got.note == expected.note
                     && got.velocity == expected.velocity && got.channel == expected.channel)
            << "event " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Capture, CaptureDrain,
                          ::testing::Values (DrainCase { "ManySmallBlocks", 400, 64, 37 },
                                             DrainCase { "BusyBlocks", 60, 512, 300 },
                                             DrainCase { "FullLogEveryBlock", 3, 8192, CaptureLog::kCapacity }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// 20 blocks offer 6000 events without any collect(); only kCapacity are taken, and finish()
// returns exactly those.
TEST (CaptureCollector, WithoutDrainingTheLogWouldOverflow)
{
    // What collecting between blocks prevents: the fixed log drops whatever does not fit.
    FakeCaptureEngine engine;
    Cli::CaptureCollector collector (engine);
    collector.start();
    int taken = 0;
    for (int b = 0; b < 20; ++b)
        taken += engine.processBlock (512, 300);
    EXPECT_EQ (taken, CaptureLog::kCapacity);
    EXPECT_EQ ((int) collector.finish().size(), CaptureLog::kCapacity);
}

TEST (CaptureCollector, AnUnfinishedCollectionDisarmsTheLog)
{
    FakeCaptureEngine engine;
    {
        Cli::CaptureCollector collector (engine);
        collector.start();
        EXPECT_TRUE (engine.isCaptureArmed());
    }
    // Leaving scope without finish() disarms the log.
    EXPECT_FALSE (engine.isCaptureArmed());
}

TEST (CaptureCollector, RenderCollectsFromTheEngineAndDisarmsIt)
{
    // Renders without and with a capture path; in both cases the engine must be disarmed
    // afterwards.
    for (const bool capturing : { false, true })
    {
        SCOPED_TRACE (capturing);
        AudioPluginProcessor p;
        Cli::RenderOptions options;
        options.blockSize = 256;
        options.tailSeconds = 0.25;
        if (capturing)
            options.capturePath = "hits.csv";
        // 9600 samples of noise (0.2 s) plus a 0.25 s tail at 48 kHz.
        const auto result = Cli::render (p, TestUtil::noiseBlock (2, 9600, 0.5f), 48000.0, options);

        EXPECT_FALSE (p.getCaptureSink().isCaptureArmed());
        if (! capturing)
        {
            EXPECT_TRUE (result.captured.empty());
        }
        int64_t previous = 0;
        for (const auto& e : result.captured)
        {
            // Captured positions must be in non-decreasing order and fall inside the rendered
            // output.
            EXPECT_GE (e.samplePosition, previous);
            EXPECT_LT (e.samplePosition, (int64_t) result.output.getNumSamples());
            previous = e.samplePosition;
        }
        // Delivers what the render posted before the next iteration builds a new processor.
        TestUtil::deliverPostedMessages();
    }
}

// ---- options ----------------------------------------------------------------------------------

struct CaptureArgs
{
    const char* name;
    std::vector<const char*> args;
    // Doubles as the expected error text when midi is nullptr.
    const char* csv;  // expected capturePath, or the error's telling part when parsing fails
    const char* midi; // expected captureMidiPath; nullptr when parsing fails
};

class CaptureOptionParsing : public ::testing::TestWithParam<CaptureArgs> {};

TEST_P (CaptureOptionParsing, ParseOrNameTheProblem)
{
    const auto& c = GetParam();
    juce::StringArray args;
    for (auto* a : c.args)
        args.add (a);
    juce::String error;
    const auto o = Cli::parseOptions (args, error);

    if (c.midi == nullptr)
    {
        EXPECT_FALSE (o.has_value());
        EXPECT_TRUE (error.contains (c.csv)) << error;
        return;
    }
    ASSERT_TRUE (o.has_value()) << error;
    EXPECT_EQ (o->capturePath, c.csv);
    EXPECT_EQ (o->captureMidiPath, c.midi);
    // Capture is wanted when either path is non-empty.
    EXPECT_EQ (o->wantsCapture(), *c.csv != 0 || *c.midi != 0);
    EXPECT_EQ (o->outputPath, "out.wav");
}

// The capture options may come before, between or after the two file names; each refusal is
// matched on the telling part of its message.
INSTANTIATE_TEST_SUITE_P (
    Capture, CaptureOptionParsing,
    ::testing::Values (
        CaptureArgs { "None", { "in.wav", "out.wav" }, "", "" },
        CaptureArgs { "Csv", { "--capture", "hits.csv", "in.wav", "out.wav" }, "hits.csv", "" },
        CaptureArgs { "Midi", { "in.wav", "--capture-midi", "hits.mid", "out.wav" }, "", "hits.mid" },
        CaptureArgs { "Both", { "--capture-midi", "a/b.mid", "--capture", "a/b.csv", "in.wav", "out.wav" },
                      "a/b.csv", "a/b.mid" },
        CaptureArgs { "CsvMissingValue", { "in.wav", "out.wav", "--capture" }, "--capture needs a value", nullptr },
        CaptureArgs { "MidiMissingValue", { "in.wav", "out.wav", "--capture-midi" }, "--capture-midi needs a value",
                      nullptr },
        CaptureArgs { "EmptyName", { "--capture", "", "in.wav", "out.wav" }, "--capture takes a file name", nullptr },
        CaptureArgs { "CsvWithoutFiles", { "--capture", "hits.csv" },
                      "--capture records the collisions of a render and needs IN.wav and OUT.wav", nullptr },
        CaptureArgs { "MidiWithListing", { "--list-params", "--capture-midi", "hits.mid" }, "--capture-midi records",
                      nullptr },
        CaptureArgs { "WithSaveStateOnly", { "--capture", "x.csv", "--save-state", "s.vfxstate" },
                      "needs IN.wav and OUT.wav", nullptr },
        CaptureArgs { "OneFile", { "--capture", "x.csv", "in.wav" }, "got 1 file", nullptr }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---- the binary -------------------------------------------------------------------------------

TEST (CaptureBinary, WritesACsvAndAMidiFileFromOneRender)
{
    const auto dir = captureDir ("binary");
    const auto in = dir.getChildFile ("in.wav");
    const auto out = dir.getChildFile ("out.wav");
    const auto csv = dir.getChildFile ("hits.csv");
    const auto mid = dir.getChildFile ("hits.mid");
    juce::String error;
    // 4800 samples, a tenth of a second of noise, as the render's input.
    ASSERT_TRUE (Cli::writeWav24 (in, TestUtil::noiseBlock (2, 4800, 0.3f), 48000.0, error)) << error;

    juce::ChildProcess child;
    // --bpm 96 gives 60 / 96 = 0.625 s per quarter, checked in the MIDI file below.
    ASSERT_TRUE (child.start (juce::StringArray { VELLARIN_RENDER_BINARY, "--quiet", "--tail", "0.5", "--bpm", "96",
                                                  "--capture", csv.getFullPathName(), "--capture-midi",
                                                  mid.getFullPathName(), in.getFullPathName(), out.getFullPathName() },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    ASSERT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (out.existsAsFile());

    // The CSV: the header, then rows of five numbers with times inside the render.
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString().trimEnd());
    ASSERT_GE (lines.size(), 1);
    EXPECT_EQ (lines[0], "time_s,sample,note,velocity,channel");
    // The input's 4800 samples plus the 0.5 s tail's 24000 make 0.6 s.
    const double renderSeconds = (4800 + 24000) / 48000.0;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
        ASSERT_EQ (fields.size(), 5) << lines[i];
        const double time = fields[0].getDoubleValue();
        EXPECT_TRUE (time >= 0.0 && time < renderSeconds) << lines[i];
        // The time column must agree with sample / 48000 to the six printed decimals.
        EXPECT_NEAR (time, fields[1].getLargeIntValue() / 48000.0, 1.0e-6) << lines[i];
    }

    // The MIDI file: the tempo of the render and one note per CSV row.
    auto r = readMidi (mid);
    expectCaptureLayout (r, 0.625);
    // One note per row: the test expects no duplicate hits in this render.
    EXPECT_EQ ((int) playedNotes (r.file).size(), lines.size() - 1);
}


TEST (CaptureBinary, DemoPhraseCollisionsAgreeAcrossCsvMidiAndTheBalls)
{
    const auto dir = captureDir ("demo");
    const auto in = dir.getChildFile ("phrase.wav");
    const auto out = dir.getChildFile ("out.wav");
    const auto csv = dir.getChildFile ("hits.csv");
    const auto mid = dir.getChildFile ("hits.mid");
    juce::String error;
    const auto phrase = Cli::makeDemoPhrase();
    ASSERT_TRUE (Cli::writeWav24 (in, phrase, Cli::kDemoSampleRate, error)) << error;

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { VELLARIN_RENDER_BINARY, "--quiet", "--tail", "2", "--capture",
                                                  csv.getFullPathName(), "--capture-midi", mid.getFullPathName(),
                                                  in.getFullPathName(), out.getFullPathName() },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    ASSERT_EQ (child.getExitCode(), 0u) << output;

    struct Row
    {
        double time;
        int note, velocity, channel;
    };
    std::vector<Row> rows;
    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString().trimEnd());
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = juce::StringArray::fromTokens (lines[i], ",", "");
        rows.push_back ({ f[0].getDoubleValue(), f[2].getIntValue(), f[3].getIntValue(), f[4].getIntValue() });
    }
    // The phrase must produce more than ten collisions for the comparison to mean anything.
    ASSERT_GT (rows.size(), 10u) << "the phrase's notes drop balls onto the first preset's line";

    // Every row is a MIDI note at its time; repeats of one note at one tick sound once.
    auto midi = readMidi (mid);
    // No --bpm was given, so the file states 0.5 s per quarter, as at 120 BPM.
    expectCaptureLayout (midi, 0.5);
    const auto notes = playedNotes (midi.file);
    size_t matched = 0;
    for (const auto& row : rows)
    {
        const bool found = std::any_of (notes.begin(), notes.end(), [&] (const PlayedNote& n)
                                        { return std::abs (n.on - row.time) < 0.001 && n.note == row.note
                                                 && n.velocity == row.velocity && n.channel == row.channel; });
        EXPECT_TRUE (found) << row.time << " s, note " << row.note;
        matched += found ? 1 : 0;
    }
    // Duplicates within one tick collapse into one note, so there can be fewer notes than rows,
    // but never more; every row must still find its note.
    EXPECT_LE (notes.size(), rows.size());
    EXPECT_EQ (matched, rows.size());

    // The same render in process: each fired collision damps its ball's loudness by the
    // preset's velocity damping, so the balls' snapshots count the collisions too.
    AudioPluginProcessor processor;
    processor.prepareToPlay (Cli::kDemoSampleRate, 512);
    // Read after prepareToPlay, from the processor's own parameter tree.
    const float damping = processor.getAPVTS().getRawParameterValue ("velocityDamping")->load();
    BallSnapshotArray before {}, after {};
    int alive = 0, counted = 0;
    juce::MidiBuffer none;
    // The phrase plus two seconds, matching --tail 2 in the binary run.
    const int total = phrase.getNumSamples() + (int) (2.0 * Cli::kDemoSampleRate);
    for (int start = 0; start < total; start += 512)
    {
        const int n = std::min (512, total - start);
        juce::AudioBuffer<float> block (2, n);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            if (start < phrase.getNumSamples())
                block.copyFrom (ch, 0, phrase, ch, start, std::min (n, phrase.getNumSamples() - start));
        processor.processBlock (block, none);
        processor.getPhysicsHost().snapshotBalls (after, alive);
        for (size_t b = 0; b < after.size(); ++b)
            if (before[b].alive && after[b].alive && after[b].velocity < before[b].velocity)
                counted += (int) std::lround (std::log (after[b].velocity / before[b].velocity) / std::log (damping));
        before = after;
    }
    // The in-process count must equal the binary's CSV rows.
    EXPECT_EQ (counted, (int) rows.size());
    processor.releaseResources();
}

} // namespace
