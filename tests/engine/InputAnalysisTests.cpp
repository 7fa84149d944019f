// The input-analysis stage on its own: onsets and the droppers they launch from, the pitch
// estimate, the aim sway, the sustain tracker and what reset keeps.
//
// Each test drives the stage the way the engine does: a block goes into the history at the
// sample clock, then the onset detector runs over the same block, then the sustain update.
#include "TestParameters.h"

#include "engine/input/AimSway.h"
#include "engine/input/InputAnalysis.h"
#include "engine/core/ParamIds.h"
#include "engine/input/PitchEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace Vellarin;

constexpr double kPi = 3.141592653589793;

// Only the IDs given are bound; every other read takes the table's unbound value.
using TestParams = TestUtil::TestParameters;

struct Launch
{
    int dropper = -1;
    int note = 0;
    bool pitched = false;
    float strength = 0.0f;
    int64_t onsetSample = -1;
    int pitchReports = 0;
};

struct RecordingLauncher : BallLauncher
{
    RecordingLauncher() { launches.reserve (256); }

    void launchBallFromDropper (int dropperIndex, int note, bool pitched, float strength,
                                int64_t onsetSample) noexcept override
    {
        launches.push_back ({ dropperIndex, note, pitched, strength, onsetSample });
    }

    // The note arrives once its window has been heard; in Pitch mode it may move the ball.
    void pitchHeard (int64_t onsetSample, int note, bool pitched, int pitchDropper, float) noexcept override
    {
        for (auto& l : launches)
            if (l.onsetSample == onsetSample)
            {
                l.note = note;
                l.pitched = pitched;
                l.dropper = pitchDropper >= 0 ? pitchDropper : l.dropper;
                ++l.pitchReports;
            }
    }

    std::vector<int> droppers() const
    {
        std::vector<int> d;
        for (const auto& l : launches)
            d.push_back (l.dropper);
        return d;
    }

    std::vector<Launch> launches;
};

/** The stage, its history and everything it talks to, run block by block like the engine. */
struct Rig
{
    explicit Rig (double sampleRate, std::initializer_list<std::pair<const char*, float>> values) :
        fs (sampleRate), params (values)
    {
        analysis.prepare (fs);
        analysis.reset();
        history.prepare (fs);
        random.setSeed (1234);
        setDroppers ({ 0 });
    }

    void setDroppers (std::initializer_list<int> enabled)
    {
        for (auto& d : geometry.droppers)
            d.enabled = false;
        for (int d : enabled)
            geometry.droppers[(size_t) d].enabled = true;
    }

    void run (const std::vector<float>& mono, int blockSize = 256)
    {
        for (size_t start = 0; start < mono.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, mono.size() - start);
            const float* x = mono.data() + start;
            history.write (clock, x, x, n);
            analysis.detectOnsets (x, x, n, clock, history, geometry, params.params(), random, launcher);
            analysis.updateSustain();
            clock += n;
        }
    }

    int64_t samples (double seconds) const { return (int64_t) std::lround (seconds * fs); }

    double fs;
    TestParams params;
    InputAnalysis analysis;
    InputHistory history;
    EngineRandom random;
    RecordingLauncher launcher;
    Geometry geometry;
    int64_t clock = 0;
};

/** A timeline of silence with bursts of alternating +-level, whose rectified level is flat. */
struct Timeline
{
    Timeline (double sampleRate, double seconds) : fs (sampleRate), x ((size_t) std::lround (seconds * fs), 0.0f) {}

    Timeline& burst (double atSeconds, double seconds, float level)
    {
        const auto start = (size_t) std::lround (atSeconds * fs);
        const auto end = std::min (x.size(), start + (size_t) std::lround (seconds * fs));
        for (size_t i = start; i < end; ++i)
            x[i] = (i % 2 == 0) ? level : -level;
        return *this;
    }

    double fs;
    std::vector<float> x;
};

/** The hold-off an onset of this strength starts (strength = 4 x the fast envelope). */
double holdOffSeconds (float strength)
{
    return std::clamp (strength / 2.0, 0.0, 1.0) * 0.17 + 0.06;
}

TEST (InputOnsets, HoldOffSeparatesBursts)
{
    // A second burst after a first 5 ms one at 100 ms: a short one inside the hold-off; a long
    // loud one that starts inside it and is still rising over the background when it ends (it
    // launches on the hold-off's last sample, which pins the hold-off's length); one well after.
    enum class Second
    {
        none,
        atHoldOffEnd,
        atBurst
    };
    const struct
    {
        double gapSeconds, seconds;
        float level;
        Second expect;
    } cases[] = { { 0.03, 0.005, 0.5f, Second::none },
                  { 0.08, 0.05, 0.9f, Second::atHoldOffEnd },
                  { 0.4, 0.005, 0.5f, Second::atBurst } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapSeconds);
        Rig rig (48000.0, { { ParamIds::threshold, 0.05f } });
        rig.run (Timeline (rig.fs, 1.0).burst (0.1, 0.005, 0.5f).burst (0.1 + c.gapSeconds, c.seconds, c.level).x);

        const auto& launches = rig.launcher.launches;
        ASSERT_GE (launches.size(), 1u);
        const Launch& first = launches[0];
        EXPECT_EQ (first.onsetSample, rig.samples (0.1)); // the burst's first sample
        EXPECT_EQ (first.dropper, 0);
        EXPECT_FLOAT_EQ (first.strength, 0.6f); // the fast envelope's first step: 0.3 x 0.5
        EXPECT_EQ (first.note, 60);             // silence before it: no pitch
        EXPECT_FALSE (first.pitched);

        switch (c.expect)
        {
            case Second::none:
                EXPECT_EQ (launches.size(), 1u);
                break;
            case Second::atHoldOffEnd:
                ASSERT_EQ (launches.size(), 2u);
                EXPECT_NEAR ((double) (launches[1].onsetSample - first.onsetSample),
                             std::ceil (holdOffSeconds (first.strength) * rig.fs), 1.0);
                break;
            case Second::atBurst:
                ASSERT_EQ (launches.size(), 2u);
                EXPECT_EQ (launches[1].onsetSample, rig.samples (0.1 + c.gapSeconds));
                break;
        }
    }
}

TEST (InputOnsets, OnsetWithNoDropperStillStartsTheHoldOff)
{
    Rig rig (48000.0, { { ParamIds::threshold, 0.05f } });
    rig.setDroppers ({});
    rig.run (Timeline (rig.fs, 0.12).burst (0.1, 0.005, 0.5f).x);
    EXPECT_TRUE (rig.launcher.launches.empty());

    // Droppers back within the hold-off: a burst 80 ms after the first, and the envelope it
    // leaves when the hold-off ends, launch nothing, because that onset already took it.
    rig.setDroppers ({ 0, 1, 2, 3 });
    rig.run (Timeline (rig.fs, 0.2).burst (0.06, 0.005, 0.5f).x);
    EXPECT_TRUE (rig.launcher.launches.empty());

    rig.run (Timeline (rig.fs, 0.5).burst (0.2, 0.005, 0.5f).x);
    ASSERT_EQ (rig.launcher.launches.size(), 1u);
    EXPECT_EQ (rig.launcher.launches[0].onsetSample, rig.samples (0.32 + 0.2));
}

TEST (InputOnsets, EachModePicksItsDroppers)
{
    // Four bursts 400 ms apart with silence before each, so every onset is unpitched (note 60).
    const struct
    {
        const char* name;
        float mode;
        std::initializer_list<int> enabled;
        std::vector<int> expected;
    } cases[] = {
        { "Sequence A, C", 0.0f, { 0, 2 }, { 0, 2, 0, 2 } },
        { "Sequence D only", 0.0f, { 3 }, { 3, 3, 3, 3 } },
        { "Sequence B, C, D", 0.0f, { 1, 2, 3 }, { 1, 2, 3, 1 } },
        { "Pitch, note 60 of four", 2.0f, { 0, 1, 2, 3 }, { 2, 2, 2, 2 } },
        { "Pitch, note 60 of A, D", 2.0f, { 0, 3 }, { 3, 3, 3, 3 } },
        { "All A, B, D", 3.0f, { 0, 1, 3 }, { 0, 1, 3, 0, 1, 3, 0, 1, 3, 0, 1, 3 } },
        { "Mode rounds: 2.5 is All", 2.5f, { 0, 2 }, { 0, 2, 0, 2, 0, 2, 0, 2 } },
        { "Mode clamps: 9 is All", 9.0f, { 1, 2 }, { 1, 2, 1, 2, 1, 2, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (48000.0, { { ParamIds::threshold, 0.05f }, { ParamIds::dropperMode, c.mode } });
        rig.setDroppers (c.enabled);
        Timeline t (rig.fs, 1.7);
        for (int k = 0; k < 4; ++k)
            t.burst (0.1 + 0.4 * k, 0.005, 0.5f);
        rig.run (t.x);

        EXPECT_EQ (rig.launcher.droppers(), c.expected);
        for (const auto& l : rig.launcher.launches)
        {
            EXPECT_EQ (l.note, 60);
            EXPECT_FALSE (l.pitched);
        }
    }
}

TEST (InputOnsets, RandomModeDrawsOneDropperPerOnsetFromTheEngineGenerator)
{
    Rig rig (48000.0, { { ParamIds::threshold, 0.05f }, { ParamIds::dropperMode, 1.0f } });
    rig.setDroppers ({ 0, 2, 3 });
    Timeline t (rig.fs, 4.1);
    for (int k = 0; k < 10; ++k)
        t.burst (0.1 + 0.4 * k, 0.005, 0.5f);
    rig.run (t.x);

    EngineRandom twin;
    twin.setSeed (1234);
    const int listed[] = { 0, 2, 3 };
    std::vector<int> expected;
    for (int k = 0; k < 10; ++k)
        expected.push_back (listed[twin.nextInt (3)]);
    EXPECT_EQ (rig.launcher.droppers(), expected);
}

TEST (InputOnsets, AllModeNeverRelaunchesADropperWithin60ms)
{
    // A burst every 20 ms for a second: every onset launches each enabled dropper once, at the
    // same sample, and no dropper launches twice within 60 ms. (The hold-off, never under 65 ms,
    // already spaces onsets further apart than a dropper's own wait.)
    Rig rig (48000.0, { { ParamIds::threshold, 0.05f }, { ParamIds::dropperMode, 3.0f } });
    rig.setDroppers ({ 0, 1, 2, 3 });
    Timeline t (rig.fs, 1.1);
    for (int k = 0; k < 50; ++k)
        t.burst (0.1 + 0.02 * k, 0.002, 0.8f);
    rig.run (t.x);

    const auto& launches = rig.launcher.launches;
    ASSERT_GE (launches.size(), 8u);
    ASSERT_EQ (launches.size() % 4, 0u);
    std::array<int64_t, 4> last { -1, -1, -1, -1 };
    for (size_t i = 0; i < launches.size(); ++i)
    {
        const auto& l = launches[i];
        EXPECT_EQ (l.dropper, (int) (i % 4));
        EXPECT_EQ (l.onsetSample, launches[i - i % 4].onsetSample);
        auto& previous = last[(size_t) l.dropper];
        if (previous >= 0)
        {
            EXPECT_GE (l.onsetSample - previous, rig.samples (InputAnalysis::kDropperRetrigger));
        }
        previous = l.onsetSample;
    }
}

TEST (InputOnsets, PitchModeSlotsSpreadNotes36To84OverTheEnabledDroppers)
{
    const struct
    {
        int note, numListed, slot;
    } cases[] = {
        // Four droppers: A up to note 43, B 44..59, C 60..75, D from 76.
        { 0, 4, 0 }, { 36, 4, 0 }, { 43, 4, 0 }, { 44, 4, 1 }, { 45, 4, 1 }, { 59, 4, 1 },
        { 60, 4, 2 }, { 75, 4, 2 }, { 76, 4, 3 }, { 84, 4, 3 }, { 127, 4, 3 },
        // Three and two droppers, either side of the exact halves (48, 72; 60), which round up.
        { 47, 3, 0 }, { 48, 3, 1 }, { 71, 3, 1 }, { 72, 3, 2 }, { 59, 2, 0 }, { 60, 2, 1 },
        // One dropper takes everything.
        { 0, 1, 0 }, { 127, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InputAnalysis::pitchDropperSlot (c.note, c.numListed), c.slot)
            << "note " << c.note << " of " << c.numListed;
}

/** Fills the history up to (not including) clock `end` with a sine that is at phase
    startPhase where the 1024-sample window before `end` begins. */
void writeSine (InputHistory& history, int64_t end, double fs, double hz, float level, double startPhase)
{
    std::vector<float> block (4096);
    for (int64_t clock = 0; clock < end; clock += (int64_t) block.size())
    {
        const int n = (int) std::min ((int64_t) block.size(), end - clock);
        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (clock + i - (end - 1024));
            block[(size_t) i] = level * (float) std::sin (2.0 * kPi * hz * t / fs + startPhase);
        }
        history.write (clock, block.data(), block.data(), n);
    }
}

TEST (InputOnsets, PitchModeSendsALowAToTheSecondDropper)
{
    // A quiet 110 Hz tone under the threshold, then the same tone loud: the onset's own audio
    // reads as note 45, which Pitch mode gives to B among four droppers once it has been heard
    // (the ball leaves from the middle dropper, C, at the onset and is moved to B).
    const double fs = 48000.0;
    Rig rig (fs, { { ParamIds::threshold, 0.15f }, { ParamIds::dropperMode, 2.0f } });
    rig.setDroppers ({ 0, 1, 2, 3 });

    // The window before the step starts 120 degrees into the cycle (see the pitch cases below).
    std::vector<float> x ((size_t) fs);
    const auto step = (size_t) (fs / 2);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i - (double) (step - 1024);
        x[i] = (i < step ? 0.05f : 0.8f) * (float) std::sin (2.0 * kPi * 110.0 * t / fs + 2.0 * kPi / 3.0);
    }
    rig.run (x);

    ASSERT_EQ (rig.launcher.launches.size(), 1u);
    const Launch& l = rig.launcher.launches[0];
    EXPECT_EQ (l.onsetSample, (int64_t) step);
    EXPECT_EQ (l.note, 45);
    EXPECT_TRUE (l.pitched);
    EXPECT_EQ (l.dropper, 1);
    EXPECT_EQ (l.pitchReports, 1);
}

TEST (InputPitch, PureTonesReadTheirOwnOctaveAtEveryWindowPhase)
{
    // A multiple of the period correlates as well as the period; the estimate must still name
    // the tone itself, wherever in its cycle the window happens to start. Below about 94 Hz a
    // 1024-sample window holds too few periods to be exact; there the note may be a semitone off,
    // but never an octave.
    const std::tuple<double, double, int, int> tones[] = {
        { 48000.0, 440.0, 69, 0 },  { 44100.0, 440.0, 69, 0 }, { 96000.0, 440.0, 69, 0 },
        { 48000.0, 110.0, 45, 0 },  { 44100.0, 110.0, 45, 0 }, { 48000.0, 220.0, 57, 0 },
        { 48000.0, 880.0, 81, 0 },  { 44100.0, 1000.0, 83, 0 }, { 48000.0, 61.7354, 35, 1 },
    };
    for (const auto& [fs, hz, note, tolerance] : tones)
        for (int step = 0; step < 36; ++step)
        {
            InputHistory history;
            history.prepare (fs);
            writeSine (history, (int64_t) fs, fs, hz, 0.5f, 2.0 * kPi * step / 36.0);
            const auto result = estimatePitch (history, (int64_t) fs - kPitchWindow, kPitchWindow, fs);
            EXPECT_TRUE (result.pitched) << hz << " Hz at " << fs << ", phase step " << step;
            EXPECT_NEAR (result.note, note, tolerance) << hz << " Hz at " << fs << ", phase step " << step;
        }
}

TEST (InputPitch, SineNoiseSilenceAndShortHistory)
{
    enum class Signal
    {
        sine,
        sineFromOnset, // silence before the onset, the sine from it on
        noise,
        silence
    };

    // The windows start 120 degrees into the cycle; every other start phase is covered below.
    const double third = 2.0 * kPi / 3.0;
    const struct
    {
        const char* name;
        Signal signal;
        double fs, hz;
        double historyRate; // sizes the history: 10 s at this rate
        int64_t onset;
        int note;
        bool pitched;
    } cases[] = {
        { "440 Hz at 48 kHz", Signal::sine, 48000.0, 440.0, 48000.0, 48000, 69, true },
        { "440 Hz at 44.1 kHz", Signal::sine, 44100.0, 440.0, 44100.0, 44100, 69, true },
        { "440 Hz at 96 kHz", Signal::sine, 96000.0, 440.0, 96000.0, 96000, 69, true },
        { "220 Hz at 48 kHz", Signal::sine, 48000.0, 220.0, 48000.0, 48000, 57, true },
        { "1000 Hz at 44.1 kHz", Signal::sine, 44100.0, 1000.0, 44100.0, 44100, 83, true },
        { "window across the ring's end", Signal::sine, 48000.0, 440.0, 48000.0, 480000 + 300, 69, true },
        { "window from the clock's first sample", Signal::sine, 48000.0, 440.0, 48000.0, 1024, 69, true },
        { "window starting before the clock", Signal::sine, 48000.0, 440.0, 48000.0, 1023, 60, false },
        { "history shorter than the window", Signal::sine, 48000.0, 440.0, 100.0, 48000, 60, false },
        { "noise at 48 kHz", Signal::noise, 48000.0, 0.0, 48000.0, 48000, 60, false },
        { "noise at 44.1 kHz", Signal::noise, 44100.0, 0.0, 44100.0, 44100, 60, false },
        { "silence", Signal::silence, 48000.0, 0.0, 48000.0, 48000, 60, false },
        { "a note from silence is heard from its own audio", Signal::sineFromOnset, 48000.0, 440.0, 48000.0, 48000, 69, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InputHistory history;
        history.prepare (c.historyRate);

        if (c.signal == Signal::sine)
        {
            writeSine (history, c.onset, c.fs, c.hz, 0.5f, third);
        }
        else if (c.signal == Signal::sineFromOnset)
        {
            std::vector<float> x (4096);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = 0.5f * (float) std::sin (2.0 * kPi * c.hz * (double) i / c.fs);
            history.write (c.onset, x.data(), x.data(), (int) x.size());
        }
        else if (c.signal == Signal::noise)
        {
            juce::Random r (99);
            std::vector<float> x ((size_t) c.onset);
            for (auto& v : x)
                v = 0.5f * (2.0f * r.nextFloat() - 1.0f);
            history.write (0, x.data(), x.data(), (int) x.size());
        }

        // The window is the kPitchWindow samples up to the onset for the steady signals, and
        // the note's own first samples for the one that starts from silence.
        const auto start = c.signal == Signal::sineFromOnset ? c.onset : c.onset - kPitchWindow;
        const PitchResult p = estimatePitch (history, start, kPitchWindow, c.fs);
        EXPECT_EQ (p.note, c.note);
        EXPECT_EQ (p.pitched, c.pitched);
    }
}

TEST (InputAimSway, RateFromTempoOrHertz)
{
    const struct
    {
        const char* name;
        bool bindSync;
        float sync, division, rate;
        double bpm, hz;
    } cases[] = {
        { "120 BPM, 1/4", true, 1.0f, 5.0f, 7.0f, 120.0, 2.0 },
        { "90 BPM, 1/8", true, 1.0f, 3.0f, 7.0f, 90.0, 3.0 },
        { "120 BPM, 1/32", true, 1.0f, 0.0f, 7.0f, 120.0, 16.0 },
        { "120 BPM, 1/8T", true, 1.0f, 2.0f, 7.0f, 120.0, 6.0 },
        { "120 BPM, 1/4T", true, 1.0f, 4.0f, 7.0f, 120.0, 3.0 },
        { "120 BPM, 4 bars", true, 1.0f, 9.0f, 7.0f, 120.0, 0.125 },
        { "division rounds: 5.5 is 1/2", true, 1.0f, 5.5f, 7.0f, 120.0, 1.0 },
        { "division clamps: 14 is 4 bars", true, 1.0f, 14.0f, 7.0f, 60.0, 1.0 / 16.0 },
        { "no host tempo: 120 BPM", true, 1.0f, 5.0f, 7.0f, 0.0, 2.0 },
        { "tempo 1 is no tempo", true, 1.0f, 5.0f, 7.0f, 1.0, 2.0 },
        { "free 7 Hz", true, 0.0f, 5.0f, 7.0f, 120.0, 7.0 },
        { "free rate clamps to 30 Hz", true, 0.0f, 5.0f, 45.0f, 120.0, 30.0 },
        { "free rate clamps to 0", true, 0.0f, 5.0f, -2.0f, 120.0, 0.0 },
        { "sync unbound: free", false, 1.0f, 5.0f, 7.0f, 120.0, 7.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TestParams withSync { { ParamIds::lfoSync, c.sync }, { ParamIds::lfoDivision, c.division },
                                    { ParamIds::lfoRate, c.rate } };
        const TestParams withoutSync { { ParamIds::lfoDivision, c.division }, { ParamIds::lfoRate, c.rate } };
        EXPECT_DOUBLE_EQ (AimSway::rateHz ((c.bindSync ? withSync : withoutSync).params(), c.bpm), c.hz);
    }

    const TestParams unbound {};
    EXPECT_DOUBLE_EQ (AimSway::rateHz (unbound.params(), 120.0), 0.5);
}

TEST (InputAimSway, ShapesAtPhases)
{
    const struct
    {
        int shape;
        double phase;
        float held, value;
    } cases[] = {
        { AimSway::sine, 0.0, 0.0f, 0.0f },          { AimSway::sine, 0.25, 0.0f, 1.0f },
        { AimSway::sine, 0.75, 0.0f, -1.0f },        { AimSway::triangle, 0.0, 0.0f, 1.0f },
        { AimSway::triangle, 0.25, 0.0f, 0.0f },     { AimSway::triangle, 0.5, 0.0f, -1.0f },
        { AimSway::triangle, 0.875, 0.0f, 0.5f },    { AimSway::sawUp, 0.0, 0.0f, -1.0f },
        { AimSway::sawUp, 0.75, 0.0f, 0.5f },        { AimSway::sawDown, 0.0, 0.0f, 1.0f },
        { AimSway::sawDown, 0.75, 0.0f, -0.5f },     { AimSway::square, 0.0, 0.0f, 1.0f },
        { AimSway::square, 0.4999, 0.0f, 1.0f },     { AimSway::square, 0.5, 0.0f, -1.0f },
        { AimSway::sampleAndHold, 0.3, 0.42f, 0.42f }, { AimSway::sampleAndHold, 0.9, -0.7f, -0.7f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (AimSway::shapeValue (c.shape, c.phase, c.held), c.value, 1e-6f)
            << "shape " << c.shape << " at " << c.phase;
}

TEST (InputAimSway, SyncedSawUpCompletesTwoCyclesASecondAt120Bpm)
{
    // 375-sample blocks at 48 kHz move a 2 Hz phase by exactly 1/64. With the base angle at the
    // middle, full depth and dropper A aimed straight down, A's angle is the phase itself.
    TestParams p { { ParamIds::launchAngle, 0.5f }, { ParamIds::lfoEnabled, 1.0f }, { ParamIds::lfoSync, 1.0f },
                   { ParamIds::lfoDivision, 5.0f }, { ParamIds::lfoShape, 2.0f }, { ParamIds::lfoDepth, 1.0f } };
    InputAnalysis analysis;
    analysis.prepare (48000.0);
    analysis.reset();
    EngineRandom random;
    Geometry g;
    std::array<float, Geometry::kNumDroppers> angles {};

    int wraps = 0;
    float previous = 0.0f;
    for (int block = 1; block <= 128; ++block)
    {
        analysis.computeAim (g, p.params(), 120.0, 375, random, angles);
        EXPECT_FLOAT_EQ (angles[0], (float) (block % 64) / 64.0f) << block;
        if (angles[0] < previous)
            ++wraps;
        previous = angles[0];
    }
    EXPECT_EQ (wraps, 2);
}

TEST (InputAimSway, WithoutSwayEachDropperKeepsItsOwnAngleOffsetByTheBase)
{
    const struct
    {
        const char* name;
        bool bound;
        float launchAngle;
        std::array<float, 4> expected;
    } cases[] = {
        { "base 0.5", true, 0.5f, { 0.1f, 0.35f, 0.8f, 1.0f } },
        { "base 0.7", true, 0.7f, { 0.3f, 0.55f, 1.0f, 1.0f } },
        { "base 0", true, 0.0f, { 0.0f, 0.0f, 0.3f, 0.5f } },
        { "base clamps at 1", true, 3.0f, { 0.6f, 0.85f, 1.0f, 1.0f } },
        { "base unbound", false, 0.0f, { 0.1f, 0.35f, 0.8f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestParams bound { { ParamIds::launchAngle, c.launchAngle }, { ParamIds::lfoEnabled, 0.0f },
                           { ParamIds::lfoShape, 4.0f }, { ParamIds::lfoDepth, 1.0f }, { ParamIds::lfoRate, 3.0f } };
        const TestParams unbound {};
        InputAnalysis analysis;
        analysis.prepare (48000.0);
        EngineRandom random;
        Geometry g;
        const float norms[] = { 0.1f, 0.35f, 0.8f, 1.2f }; // the last is out of range
        for (size_t d = 0; d < 4; ++d)
            g.droppers[d].angleNorm = norms[d]; // enabled or not, each gets its angle

        std::array<float, Geometry::kNumDroppers> angles {};
        for (int block = 0; block < 5; ++block)
        {
            analysis.computeAim (g, c.bound ? bound.params() : unbound.params(), 120.0, 1000, random, angles);
            for (size_t d = 0; d < 4; ++d)
                EXPECT_NEAR (angles[d], c.expected[d], 1e-6f) << "dropper " << d;
        }
    }
}

TEST (InputAimSway, SampleAndHoldDrawsOnEveryWrapEvenWhileSwayIsOff)
{
    // 1/32 at 120 BPM is 16 Hz: 3000 samples at 48 kHz are one whole cycle.
    TestParams p { { ParamIds::launchAngle, 0.5f }, { ParamIds::lfoEnabled, 0.0f }, { ParamIds::lfoSync, 1.0f },
                   { ParamIds::lfoDivision, 0.0f }, { ParamIds::lfoShape, 5.0f }, { ParamIds::lfoDepth, 1.0f } };
    InputAnalysis analysis;
    analysis.prepare (48000.0);
    EngineRandom random, twin;
    random.setSeed (77);
    twin.setSeed (77);
    Geometry g;
    std::array<float, Geometry::kNumDroppers> angles {};

    analysis.computeAim (g, p.params(), 120.0, 3000, random, angles); // sway off, but the wrap draws
    EXPECT_FLOAT_EQ (angles[0], 0.5f);
    float held = 2.0f * twin.nextUniform() - 1.0f;

    p.set (ParamIds::lfoEnabled, 1.0f);
    const struct
    {
        int n, draws;
    } blocks[] = { { 1500, 0 }, { 1500, 1 }, { 6000, 2 }, { 3000, 1 }, { 750, 0 }, { 2249, 0 }, { 3000, 1 } };
    for (const auto& b : blocks)
    {
        analysis.computeAim (g, p.params(), 120.0, b.n, random, angles);
        for (int k = 0; k < b.draws; ++k)
            held = 2.0f * twin.nextUniform() - 1.0f;
        EXPECT_FLOAT_EQ (angles[0], 0.5f + held * 0.5f) << b.n;
    }
}

TEST (InputSustain, HeldToneSustainsAndTheReleaseStampIsTheFirstQuietSample)
{
    // A flat 0.3 level with the threshold at 0.05: the fast envelope sits at 0.3 and, once the
    // tone stops, falls as 0.3 x 0.999^k, below 0.8 x 0.05 at k = 2014 samples, the 2014th
    // quiet sample. The stamp is that sample at every block size; the block that holds it ends
    // the sounding.
    const struct
    {
        int blockSize;
        int64_t clockAfterStop;
    } cases[] = { { 256, 2048 }, { 64, 2048 }, { 500, 2500 }, { 1000, 3000 } };
    const int64_t stampAfterStop = 2013;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        Rig rig (48000.0, { { ParamIds::threshold, 0.05f } });
        EXPECT_FALSE (rig.analysis.isSustaining());
        EXPECT_EQ (rig.analysis.getReleaseStamp(), -1);

        std::vector<float> tone ((size_t) c.blockSize * 20, 0.3f);
        std::vector<float> quiet ((size_t) c.blockSize, 0.0f);

        // Rising toward 1 block by block while sounding.
        float expected = 0.0f;
        for (size_t b = 0; b < 20; ++b)
        {
            rig.run (std::vector<float> (tone.begin(), tone.begin() + c.blockSize), c.blockSize);
            expected += (1.0f - expected) * 0.35f;
            EXPECT_TRUE (rig.analysis.isSustaining());
            EXPECT_EQ (rig.analysis.getReleaseStamp(), -1);
            EXPECT_FLOAT_EQ (rig.analysis.getSustainIndicator(), expected);
        }
        EXPECT_GT (rig.analysis.getSustainIndicator(), 0.999f);

        const int64_t stop = rig.clock;
        while (rig.analysis.isSustaining() && rig.clock < stop + 48000)
        {
            EXPECT_EQ (rig.analysis.getReleaseStamp(), -1);
            rig.run (quiet, c.blockSize);
        }
        EXPECT_EQ (rig.analysis.getReleaseStamp(), stop + stampAfterStop);
        EXPECT_EQ (rig.clock, stop + c.clockAfterStop);

        // The stamp stays put in the silence while the indicator decays by 5 % a block.
        for (int b = 0; b < 10; ++b)
        {
            const float before = rig.analysis.getSustainIndicator();
            rig.run (quiet, c.blockSize);
            EXPECT_FLOAT_EQ (rig.analysis.getSustainIndicator(), before - before * 0.05f);
            EXPECT_EQ (rig.analysis.getReleaseStamp(), stop + stampAfterStop);
        }

        // Sounding again clears the stamp.
        rig.run (std::vector<float> (tone.begin(), tone.begin() + c.blockSize), c.blockSize);
        EXPECT_TRUE (rig.analysis.isSustaining());
        EXPECT_EQ (rig.analysis.getReleaseStamp(), -1);
    }
}

TEST (InputReset, KeepsTheSequenceAndIndicatorButClearsTheHoldOffAndSustain)
{
    Rig rig (48000.0, { { ParamIds::threshold, 0.05f }, { ParamIds::dropperMode, 0.0f } });
    rig.setDroppers ({ 0, 2, 3 });

    // A held burst: one onset from A, and the input sounding at the end of it.
    rig.run (Timeline (rig.fs, 0.15).burst (0.1, 0.05, 0.5f).x);
    ASSERT_EQ (rig.launcher.droppers(), std::vector<int> ({ 0 }));
    ASSERT_TRUE (rig.analysis.isSustaining());
    const float indicator = rig.analysis.getSustainIndicator();

    rig.analysis.reset();
    EXPECT_FALSE (rig.analysis.isSustaining());
    EXPECT_EQ (rig.analysis.getReleaseStamp(), -1);
    EXPECT_FLOAT_EQ (rig.analysis.getSustainIndicator(), indicator);

    // 20 ms later, well inside the hold-off the first onset started: the next dropper in the
    // sequence (C) launches.
    const int64_t resumed = rig.clock;
    rig.run (Timeline (rig.fs, 0.1).burst (0.02, 0.005, 0.5f).x);
    ASSERT_EQ (rig.launcher.droppers(), std::vector<int> ({ 0, 2 }));
    EXPECT_EQ (rig.launcher.launches[1].onsetSample, resumed + rig.samples (0.02));

    // Without the reset the same two bursts launch once.
    Rig plain (48000.0, { { ParamIds::threshold, 0.05f }, { ParamIds::dropperMode, 0.0f } });
    plain.setDroppers ({ 0, 2, 3 });
    plain.run (Timeline (plain.fs, 0.15).burst (0.1, 0.05, 0.5f).x);
    plain.run (Timeline (plain.fs, 0.1).burst (0.02, 0.005, 0.5f).x);
    EXPECT_EQ (plain.launcher.droppers(), std::vector<int> ({ 0 }));
}

TEST (InputReset, RestartsTheSwayPhaseButKeepsTheHeldValue)
{
    TestParams p { { ParamIds::launchAngle, 0.5f }, { ParamIds::lfoEnabled, 1.0f }, { ParamIds::lfoSync, 1.0f },
                   { ParamIds::lfoDivision, 5.0f }, { ParamIds::lfoShape, 2.0f }, { ParamIds::lfoDepth, 1.0f } };
    InputAnalysis analysis;
    analysis.prepare (48000.0);
    EngineRandom random;
    Geometry g;
    std::array<float, Geometry::kNumDroppers> angles {};

    // Saw Up at 2 Hz: 10 blocks of 1/64 cycle, then a reset restarts at 1/64.
    for (int b = 0; b < 10; ++b)
        analysis.computeAim (g, p.params(), 120.0, 375, random, angles);
    EXPECT_FLOAT_EQ (angles[0], 10.0f / 64.0f);
    analysis.reset();
    analysis.computeAim (g, p.params(), 120.0, 375, random, angles);
    EXPECT_FLOAT_EQ (angles[0], 1.0f / 64.0f);

    // Random S&H: a wrap draws a value; after a reset with the sway stopped it is still held.
    p.set (ParamIds::lfoShape, 5.0f);
    analysis.computeAim (g, p.params(), 120.0, 24000 - 375, random, angles);
    const float heldAngle = angles[0];
    EXPECT_NE (heldAngle, 0.5f);
    analysis.reset();
    const TestParams stopped { { ParamIds::launchAngle, 0.5f }, { ParamIds::lfoEnabled, 1.0f }, { ParamIds::lfoRate, 0.0f },
                         { ParamIds::lfoShape, 5.0f }, { ParamIds::lfoDepth, 1.0f } };
    analysis.computeAim (g, stopped.params(), 120.0, 375, random, angles);
    EXPECT_FLOAT_EQ (angles[0], heldAngle);
}

} // namespace
