// Transposed echoes, heard through the whole engine in both modes: a transposed tone keeps its
// level up to 0.4 of the rate, and what a transposing read folds back (aliases of partials a fast
// read takes past Nyquist, images a slow read leaves) stays far below the wanted tone.
//
// Each case renders one line at the case's shift, one bounce, from a burst of equal sines that
// starts from silence, and measures a steady stretch of its single echo:
//   - the shifted render, every tone of the case;
//   - the same input through an unshifted line: it replays the history as it is, so the ratio of
//     two of its tones is what the input conditioning (high cut) did to them, and that is taken
//     out of every shifted figure;
//   - the shifted render again without the tone that folds (the control): the same frequencies
//     measured with nothing there to fold show the floor of the measurement itself.
// Every level is a ratio inside one render, so the onset's level and the echo's gain cancel.
// Levels are the DTFT of a Kaiser-windowed (beta 16) stretch at exactly the frequency asked for,
// so no tone has to sit on a bin.
#include "EngineRig.h"
#include "KaiserWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Vellarin;
using TestUtil::EngineRig;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlatGoalDb = 1.0;   // passband level, either way
constexpr double kFoldGoalDb = -80.0; // aliases and images against the wanted tone
constexpr double kFloorDb = -90.0;    // the control must show the measurement can see the goal
constexpr float kToneLevel = 0.08f;   // each sine; four of them stay well under the soft clip

enum class Mode
{
    trigger,
    delay
};

struct QualityCase
{
    Mode mode;
    int semitones;
    double rate;
};

const char* modeName (Mode m)
{
    return m == Mode::trigger ? "Trigger" : "Delay";
}

std::string describe (const QualityCase& c)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%+d st, %g kHz, %s", c.semitones, c.rate / 1000.0, modeName (c.mode));
    return text;
}

double speedOf (int semitones)
{
    return std::pow (2.0, semitones / 12.0);
}

/** Where f lands once sampled at fs. */
double fold (double f, double fs)
{
    const double m = std::fmod (std::abs (f), fs);
    return m > 0.5 * fs ? fs - m : m;
}

// ---- the tones --------------------------------------------------------------------------------

enum class Role
{
    reference, // low: every level is measured against its echo
    passband,  // its echo must keep the reference's level
    folding    // reading faster takes it past Nyquist: only its alias is left
};

struct Tone
{
    double hz; // at the input
    Role role;
};

/** The tones of a case, as fractions of the rate, so every rate is measured alike. Reading
    faster, the passband runs up to an echo at 0.4 of the rate, and a partial the read takes past
    Nyquist folds to around 0.3 of it, clear of the passband tones. Reading slower, the input is
    taken up to 0.4 of the rate: the top tone is the one whose images are the test. No two tones
    are in a whole-number ratio, so no tone sits on another's harmonic. */
std::vector<Tone> tonesFor (const QualityCase& c)
{
    const double fs = c.rate, r = speedOf (c.semitones);
    const double band = std::min (1.0, r); // output band edge as a share of 0.4 fs
    std::vector<Tone> tones { { 0.047 * band * fs / r, Role::reference },
                              { 0.21 * band * fs / r, Role::passband },
                              { 0.4 * band * fs / r, Role::passband } };
    if (r > 1.0)
    {
        // Folded once, r f = fs - a: the alias lands at a, as deep into the band as the input's
        // own top (0.45 fs) allows.
        const double a = std::max (0.3, 1.0 - 0.42 * r) * fs;
        tones.push_back ({ (fs - a) / r, Role::folding });
    }
    return tones;
}

/** The tone the control leaves out: the folding partial, or reading slower the top tone. */
size_t foldingToneOf (const std::vector<Tone>& tones)
{
    for (size_t i = 0; i < tones.size(); ++i)
        if (tones[i].role == Role::folding)
            return i;
    return tones.size() - 1;
}

/** A read at speed r of a tone at f leaves r (f + k fs), folded: k = 0 is the echo (or, past
    Nyquist, its alias), the others the images the read's interpolation lets through. */
struct Spur
{
    double hz;
    size_t tone;
    int k;
};

std::vector<Spur> spursOf (const std::vector<Tone>& tones, double r, double fs)
{
    std::vector<Spur> spurs;
    for (size_t i = 0; i < tones.size(); ++i)
        for (const int k : { 0, -1, 1, -2, 2, -3, 3 })
        {
            const double hz = fold (r * (tones[i].hz + k * fs), fs);
            const bool echo = k == 0 && r * tones[i].hz < 0.5 * fs;
            // At a whole ratio every image lands on the echo or its alias: counted once, as k = 0.
            const bool again = std::any_of (spurs.begin(), spurs.end(),
                                            [&] (const Spur& s) { return s.tone == i && std::abs (s.hz - hz) < 1.0; });
            if (! echo && ! again && ! (k != 0 && std::abs (hz - r * tones[i].hz) < 1.0))
                spurs.push_back ({ hz, i, k });
        }
    return spurs;
}

/** Closer than this to a tone, a spur cannot be told from the tone's own window lobe. */
double guardOf (double fs)
{
    return 0.005 * fs;
}

bool near (double a, double b, double fs)
{
    return std::abs (a - b) < guardOf (fs);
}

/** Whether a level at hz can be read apart from the echoes of the tones in `present`, from DC
    and from Nyquist (and, when `alsoSpurs`, from every spur of those tones too). */
bool measurable (double hz, const std::vector<Tone>& present, double r, double fs, bool alsoSpurs)
{
    if (hz < guardOf (fs) || hz > 0.5 * fs - guardOf (fs))
        return false;
    for (const auto& t : present)
        if (r * t.hz < 0.5 * fs && near (hz, r * t.hz, fs))
            return false;
    if (alsoSpurs)
        for (const auto& s : spursOf (present, r, fs))
            if (near (hz, s.hz, fs))
                return false;
    return true;
}

// ---- rendering --------------------------------------------------------------------------------

/** One line across the canvas at height y, at the case's shift. */
Geometry oneLine (float y, float pitchOffset)
{
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 0.0f, y, 480.0f, y };
    g.props[0].pitchOffset = pitchOffset;
    return g;
}

// Trigger mode: the ball falls about half a second, and a faster read's echo lasts its lead
// over (speed - 1), so a +24 echo still runs past the stretch. Delay mode: the single tap only
// needs to lie past the pitch voices' latency, and a shorter render spares the shifters' time.
constexpr float kTriggerLineY = 200.0f, kDelayLineY = 40.0f;
// Where the stretch starts, past the echo's start: past a tap's fade and the read's start, or
// past the shifter's smearing of the onset.
constexpr double kTriggerSettle = 0.03, kDelaySettle = 0.15;
constexpr double kToneStart = 0.05, kTriggerToneSeconds = 0.75;

int stretchLength (double rate)
{
    return rate > 50000.0 ? 8192 : 4096; // about 85 ms at every rate
}

/** A steady stretch of echo (both channels summed) and its rate. */
struct Echo
{
    std::vector<double> samples;
    double rate = 0.0;
};

/** One engine per rate, reset before each render: preparing one (six pitch shifters among
    other things) costs more than a render. Released when the suite ends. */
std::map<double, std::unique_ptr<EngineRig>>& rigs()
{
    static std::map<double, std::unique_ptr<EngineRig>> made;
    return made;
}

EngineRig& freshRig (double rate)
{
    auto& rig = rigs()[rate];
    if (rig == nullptr)
        rig = std::make_unique<EngineRig> (256, rate);
    rig->engine.reset();
    rig->engine.setRandomSeed (7);
    rig->events.clear();
    return *rig;
}

/** Renders sines from silence (kToneLevel each) through one line at `semitones` and returns
    the steady stretch of its echo, or nothing (with a failure) when the echo is not the single
    one it should be. */
Echo renderEcho (Mode mode, int semitones, double rate, const std::vector<double>& hz)
{
    auto& rig = freshRig (rate);
    rig.set (ParamIds::engineMode, mode == Mode::delay ? 1.0f : 0.0f);
    rig.set (ParamIds::wetMix, 1.0f); // dry off
    rig.set (ParamIds::feedback, 0.0f);
    rig.set (ParamIds::highCut, 20000.0f);
    rig.set (ParamIds::tone, 0.0f);
    rig.set (ParamIds::age, 0.0f);
    rig.set (ParamIds::diffusion, 0.0f);
    rig.set (ParamIds::duckAmount, 0.0f);
    rig.set (ParamIds::noteLength, 2.0f);
    rig.set (ParamIds::bounce, 0.0f);
    rig.set (ParamIds::cooldown, 0.5f); // one bounce, one echo
    rig.useGeometry (oneLine (mode == Mode::delay ? kDelayLineY : kTriggerLineY, (float) semitones));
    rig.runSeconds (0.1); // every control at its target

    const int n = stretchLength (rate);
    const int toneStart = (int) (kToneStart * rate);
    int length = toneStart + (int) (kTriggerToneSeconds * rate);
    int from = 0;
    if (mode == Mode::delay)
    {
        // The pattern is known before the input: render only as far as the stretch.
        const auto& taps = rig.engine.getDelayPattern().current();
        EXPECT_EQ (taps.size(), 1u) << "one bounce, one tap";
        if (taps.empty())
            return {};
        from = toneStart + (int) taps.front().delay + (int) (kDelaySettle * rate);
        length = from + n;
    }

    juce::AudioBuffer<float> input (2, length);
    input.clear();
    for (int i = toneStart; i < length; ++i)
    {
        double v = 0.0;
        for (const double f : hz)
            v += kToneLevel * std::sin (2.0 * kPi * f * (double) (i - toneStart) / rate);
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, (float) v);
    }
    const int64_t start = rig.engine.getSampleClock();
    const auto out = rig.render (input, 0.0);

    if (mode == Mode::trigger)
    {
        EXPECT_EQ (rig.events.size(), 1u) << "one bounce, one echo";
        if (rig.events.empty())
            return {};
        from = (int) (rig.events.front().samplePosition - start) + (int) (kTriggerSettle * rate);
    }
    EXPECT_LE (from + n, out.getNumSamples()) << "the stretch lies inside the render";
    if (from + n > out.getNumSamples())
        return {};

    Echo e { std::vector<double> ((size_t) n), rate };
    for (int i = 0; i < n; ++i)
        e.samples[(size_t) i] = (double) out.getSample (0, from + i) + (double) out.getSample (1, from + i);
    return e;
}

// ---- measuring --------------------------------------------------------------------------------

const std::vector<double>& kaiser (int n)
{
    static std::map<int, std::vector<double>> made;
    auto& w = made[n];
    if (w.empty())
        w = TestUtil::kaiserWindow (n);
    return w;
}

/** Amplitude of the stretch at exactly hz. */
double levelAt (const Echo& e, double hz)
{
    const auto& w = kaiser ((int) e.samples.size());
    const auto step = std::polar (1.0, -2.0 * kPi * hz / e.rate);
    std::complex<double> phasor (1.0), sum;
    double gain = 0.0;
    for (size_t k = 0; k < e.samples.size(); ++k)
    {
        sum += w[k] * e.samples[k] * phasor;
        gain += w[k];
        phasor *= step;
        if ((k & 1023) == 1023)
            phasor /= std::abs (phasor); // the recurrence's rounding stays far below the floor
    }
    return 2.0 * std::abs (sum) / gain;
}

double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

struct Figure
{
    double db = -400.0;
    double atHz = 0.0;   // output frequency measured
    double fromHz = 0.0; // input tone it comes from
    bool alias = false;  // folded past Nyquist rather than an image
};

struct Measured
{
    bool goalsMeasured = false, floorMeasured = false;
    std::vector<Figure> passband; // each passband tone against the reference, lowest first
    Figure flat;    // the passband tone furthest from the reference's level
    Figure fold;    // the strongest alias or image, against the wanted tone
    Figure floorDb; // the control, at the folding tone's frequencies
    std::vector<double> held; // see heldOf
};

/** What the history holds of each tone against the reference: the unshifted echo's ratio.
    Rendered once per case for both tests. */
const std::vector<double>& heldOf (const QualityCase& c, const std::vector<Tone>& tones, Measured& m)
{
    if (m.held.empty())
    {
        std::vector<double> hz;
        for (const auto& t : tones)
            hz.push_back (t.hz);
        const auto plain = renderEcho (c.mode, 0, c.rate, hz);
        if (! plain.samples.empty())
            for (const auto& t : tones)
                m.held.push_back (levelAt (plain, t.hz) / levelAt (plain, tones[0].hz));
    }
    return m.held;
}

/** The shifted render with every tone: passband and folds. */
void measureGoals (const QualityCase& c, Measured& m)
{
    const double fs = c.rate, r = speedOf (c.semitones);
    const auto tones = tonesFor (c);
    std::vector<double> hz;
    for (const auto& t : tones)
        hz.push_back (t.hz);
    const auto& held = heldOf (c, tones, m);
    const auto shifted = renderEcho (c.mode, c.semitones, fs, hz);
    if (held.empty() || shifted.samples.empty())
        return;

    const double wanted = levelAt (shifted, r * tones[0].hz);
    for (size_t i = 1; i < tones.size(); ++i)
        if (tones[i].role == Role::passband)
        {
            m.passband.push_back ({ db (levelAt (shifted, r * tones[i].hz) / wanted / held[i]), r * tones[i].hz,
                                    tones[i].hz, false });
            if (m.passband.size() == 1 || std::abs (m.passband.back().db) > std::abs (m.flat.db))
                m.flat = m.passband.back();
        }

    for (const auto& s : spursOf (tones, r, fs))
        if (measurable (s.hz, tones, r, fs, false))
        {
            const double level = db (levelAt (shifted, s.hz) / wanted / held[s.tone]);
            if (level > m.fold.db)
                m.fold = { level, s.hz, tones[s.tone].hz, s.k == 0 };
        }
    m.goalsMeasured = true;
}

/** The shifted render without the folding tone, measured where that tone's folds would be. */
void measureFloor (const QualityCase& c, Measured& m)
{
    const double fs = c.rate, r = speedOf (c.semitones);
    const auto tones = tonesFor (c);
    const size_t folding = foldingToneOf (tones);
    auto present = tones;
    present.erase (present.begin() + (std::ptrdiff_t) folding);
    std::vector<double> hz;
    for (const auto& t : present)
        hz.push_back (t.hz);
    const auto& held = heldOf (c, tones, m);
    const auto control = renderEcho (c.mode, c.semitones, fs, hz);
    if (held.empty() || control.samples.empty())
        return;

    const double wanted = levelAt (control, r * tones[0].hz);
    for (const auto& s : spursOf (tones, r, fs))
        if (s.tone == folding && measurable (s.hz, present, r, fs, true))
        {
            const double level = db (levelAt (control, s.hz) / wanted / held[s.tone]);
            if (level > m.floorDb.db)
                m.floorDb = { level, s.hz, tones[s.tone].hz, s.k == 0 };
        }
    m.floorMeasured = true;
}

// ---- the table --------------------------------------------------------------------------------

// Both modes, up and down by a fifth, an octave and two; every rate for the octaves, 48 kHz for
// the fifths, whose non-integer ratio spreads images across the band.
std::vector<QualityCase> allCases()
{
    std::vector<QualityCase> cases;
    for (const Mode mode : { Mode::trigger, Mode::delay })
        for (const int semitones : { -24, -12, -7, 7, 12, 24 })
            for (const double rate : { 44100.0, 48000.0, 96000.0 })
                if (std::abs (semitones) != 7 || rate == 48000.0)
                    cases.push_back ({ mode, semitones, rate });
    return cases;
}

std::string propertyName (const QualityCase& c, const char* figure)
{
    return std::string (modeName (c.mode)) + (c.semitones < 0 ? "Down" : "Up") + std::to_string (std::abs (c.semitones))
         + "At" + std::to_string ((int) c.rate) + "." + figure;
}

// The table runs inside two tests rather than one test per case: a test process prepares the
// pitch shifters once per rate, which costs more than a case's renders.
class PitchedEchoQuality : public ::testing::Test
{
protected:
    static Measured& results (const QualityCase& c)
    {
        static std::map<std::string, Measured> r;
        return r[describe (c)];
    }

    /** The measured figures of every case measured in this process, as one table. */
    static void TearDownTestSuite()
    {
        std::printf ("\n%-26s %-38s %-42s %s\n", "case", "passband: mid, top (output Hz)",
                     "worst alias or image (output Hz, from)", "control");
        for (const auto& c : allCases())
        {
            const auto& m = results (c);
            std::printf ("%-26s ", describe (c).c_str());
            if (m.goalsMeasured)
                std::printf ("%+7.2f dB (%5.0f) %+7.2f dB (%5.0f)   %s %7.1f dB (%5.0f, from %5.0f)   ", m.passband[0].db,
                             m.passband[0].atHz, m.passband[1].db, m.passband[1].atHz,
                             m.fold.alias ? "alias" : "image", m.fold.db, m.fold.atHz, m.fold.fromHz);
            else
                std::printf ("%-38s %-42s ", "-", "-");
            if (m.floorMeasured)
                std::printf ("%7.1f dB", m.floorDb.db);
            std::printf ("\n");
        }
        std::fflush (stdout);
        rigs().clear();
    }
};

// Every passband tone's echo keeps the reference's level within 1 dB, once what the input's own
// conditioning did is taken out; nothing the read folds back reaches within 80 dB of the wanted
// tone, for partials of the same level in the history.
TEST_F (PitchedEchoQuality, TransposedEchoesAreFlatAndFoldNothingBack)
{
    for (const auto& c : allCases())
    {
        auto& m = results (c);
        measureGoals (c, m);
        ASSERT_TRUE (m.goalsMeasured) << describe (c);
        RecordProperty (propertyName (c, "passbandDb"), std::to_string (m.flat.db));
        RecordProperty (propertyName (c, "foldDb"), std::to_string (m.fold.db));
        EXPECT_LE (std::abs (m.flat.db), kFlatGoalDb)
            << describe (c) << ": passband " << std::showpos << std::fixed << std::setprecision (1) << m.flat.db
            << std::noshowpos << " dB at " << std::setprecision (0) << m.flat.atHz << " Hz (goal within 1 dB)";
        EXPECT_LE (m.fold.db, kFoldGoalDb)
            << describe (c) << ": " << (m.fold.alias ? "alias" : "image") << " " << std::fixed << std::setprecision (1)
            << m.fold.db << " dB at " << std::setprecision (0) << m.fold.atHz << " Hz, from " << m.fold.fromHz
            << " Hz in (goal <= " << kFoldGoalDb << ")";
    }
}

// The control: without the tone that folds, the same frequencies hold nothing near the goal, so
// a fold the other test reports is the read's and not the measurement's.
TEST_F (PitchedEchoQuality, WithoutTheFoldingToneTheFloorIsFarBelowTheGoal)
{
    for (const auto& c : allCases())
    {
        auto& m = results (c);
        measureFloor (c, m);
        ASSERT_TRUE (m.floorMeasured) << describe (c);
        RecordProperty (propertyName (c, "floorDb"), std::to_string (m.floorDb.db));
        EXPECT_LE (m.floorDb.db, kFloorDb)
            << describe (c) << ": floor " << std::fixed << std::setprecision (1) << m.floorDb.db << " dB at "
            << std::setprecision (0) << m.floorDb.atHz << " Hz (needs <= " << kFloorDb << ")";
    }
}

} // namespace
