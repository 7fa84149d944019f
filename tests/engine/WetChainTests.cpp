// The wet-chain stages driven directly, without the engine: the dry/wet law, tape age,
// diffusion, ducking, the feedback path, the freeze looper and the output stage.
#include "engine/input/InputHistory.h"
#include "engine/wet/WetChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using namespace Vellarin;

// Sample rate for every stage here, except where a case gives its own rate.
constexpr double kRate = 44100.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/** A control sitting at v, with the given ramp length for later targets. */
SmoothedControl steady (float v, int rampSamples = 0)
{
    // The ramp length is set before the jump, so the control starts at v and a later setTarget
    // ramps over rampSamples samples.
    SmoothedControl c;
    c.setLengthSamples (rampSamples);
    c.jumpTo (v);
    return c;
}

// Uniform noise in [-level, level), reproducible for a given seed.
std::vector<float> noise (int n, float level, int seed)
{
    juce::Random r (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = level * (r.nextFloat() * 2.0f - 1.0f);
    return v;
}

// Sum of squares, accumulated in double so long buffers keep their precision.
double energy (const std::vector<float>& v)
{
    double e = 0.0;
    for (float x : v)
        e += (double) x * x;
    return e;
}

//==============================================================================
TEST (WetMix, DryAndWetLevelsAtMixes)
{
    struct Case
    {
        float mix, dry, wet;
    };
    // The cases trace the mix law. Wet equals the mix. Dry stays at 1 up to a mix of 0.5, then
    // falls straight to 0 at 1, so 0.75 gives 0.5.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 1.0f, 0.25f }, Case { 0.5f, 1.0f, 0.5f },
                           Case { 0.75f, 0.5f, 0.75f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.mix);
        EXPECT_FLOAT_EQ (dryLevelForMix (c.mix), c.dry);
        EXPECT_FLOAT_EQ (wetLevelForMix (c.mix), c.wet);

        auto mix = steady (c.mix);
        float dry[16], wet[16];
        // Expands the control into per-sample dry and wet levels. A control that is not ramping
        // gives the same pair for all 16 samples.
        fillDryWetLevels (mix, dry, wet, 16);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_FLOAT_EQ (dry[k], c.dry);
            EXPECT_FLOAT_EQ (wet[k], c.wet);
        }
    }
}

TEST (WetMix, LevelsFollowTheMixRampPerSample)
{
    // A 4-sample ramp from 0 to 1. Each sample's level is read after that sample's step, so the
    // first wet level is already 0.25.
    auto mix = steady (0.0f, 4);
    mix.setTarget (1.0f);
    float dry[6], wet[6];
    fillDryWetLevels (mix, dry, wet, 6);

    const float expectedWet[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f };
    // Dry follows the same law per sample: wet 0.25 and 0.5 keep dry at 1, wet 0.75 gives 0.5, and
    // wet 1 gives 0.
    const float expectedDry[] = { 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f };
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ (wet[k], expectedWet[k]) << k;
        EXPECT_FLOAT_EQ (dry[k], expectedDry[k]) << k;
    }
}

//==============================================================================
TEST (WetTapeAge, NoAgeGivesNoOffsetAndKeepsTheRandomInStep)
{
    // Every age up to 0.001 counts as no age: the offsets come out exactly zero.
    for (float a : { 0.0f, 0.0005f, 0.001f })
    {
        SCOPED_TRACE (a);
        TapeAge tape;
        tape.prepare (kRate);
        auto age = steady (a);
        EngineRandom random, reference;
        random.setSeed (3);
        reference.setSeed (3);

        constexpr int block = 4096, blocks = 12;
        // The buffer starts at 1, so every sample left at zero was written by process.
        std::vector<float> m ((size_t) block, 1.0f);
        for (int b = 0; b < blocks; ++b)
        {
            tape.process (m.data(), block, age, random);
            for (float x : m)
                ASSERT_EQ (x, 0.0f);
        }

        // One draw per sample whatever the age, so the rest of the engine sees the same sequence.
        for (int i = 0; i < block * blocks; ++i)
            reference.nextUniform();
        EXPECT_EQ (random.nextUniform(), reference.nextUniform());
    }
}

TEST (WetTapeAge, TapeThatStartsToAgeSoundsTheSameHoweverItWasNew)
{
    // New tape held steady, or new tape on a ramp too slow to leave "new": the wobbles run on
    // alike, so once the tape ages its offsets are the same sample for sample.
    std::vector<std::vector<float>> results;
    for (const bool ramping : { false, true })
    {
        TapeAge tape;
        tape.prepare (kRate);
        // A 10-million-sample ramp to 0.0009 climbs so little in 1000 samples that it stays inside
        // the no-age range. The ramping and steady runs therefore give the same silent start.
        auto age = steady (0.0f, ramping ? 10000000 : 0);
        if (ramping)
            age.setTarget (0.0009f);
        ASSERT_EQ (age.isRamping(), ramping);
        EngineRandom random;
        random.setSeed (5);

        std::vector<float> m (3000, 1.0f);
        tape.process (m.data(), 1000, age, random);
        for (int k = 0; k < 1000; ++k)
            ASSERT_EQ (m[(size_t) k], 0.0f);

        // The jump ages the tape at once. Equal outputs afterwards mean the wobbles advanced alike
        // while the tape was new, whether or not the control was ramping.
        age.jumpTo (0.8f);
        tape.process (m.data() + 1000, 2000, age, random);
        results.push_back (m);
    }
    EXPECT_EQ (results[0], results[1]);
    EXPECT_NE (results[0].back(), 0.0f);
}

TEST (WetTapeAge, FullAgeSwingsAboutTwoHundredSamplesAt44k)
{
    struct Case
    {
        double rate;
        float low, high;
    };
    // The bounds scale with the rate because the offsets are counted in samples: the 96 kHz bounds
    // are about 2.2 times the 44.1 kHz ones.
    for (const auto& c : { Case { 44100.0, 180.0f, 290.0f }, Case { 96000.0, 390.0f, 630.0f } })
    {
        SCOPED_TRACE (c.rate);
        TapeAge tape;
        tape.prepare (c.rate);
        auto age = steady (1.0f);
        EngineRandom random;
        random.setSeed (11);

        // A little over two wow cycles.
        const int n = (int) std::ceil (2.2 / 0.7 * c.rate);
        std::vector<float> m ((size_t) n);
        tape.process (m.data(), n, age, random);

        // Both the highest and the lowest offset must fall in the band, so the swing is checked in
        // each direction.
        const auto [lo, hi] = std::minmax_element (m.begin(), m.end());
        EXPECT_GT (*hi, c.low);
        EXPECT_LT (*hi, c.high);
        EXPECT_LT (*lo, -c.low);
        EXPECT_GT (*lo, -c.high);
    }
}

TEST (WetTapeAge, SineTableInterpolates)
{
    struct Case
    {
        double phase;
        float value;
    };
    // The phase is in cycles, not radians. 0.125 gives sin(π/4), and 0.999 gives sin(2π·0.999) ≈
    // -0.00628. The 2e-5 tolerance covers interpolation between table entries.
    for (const auto& c : { Case { 0.0, 0.0f }, Case { 0.25, 1.0f }, Case { 0.5, 0.0f }, Case { 0.75, -1.0f },
                           Case { 0.125, 0.70710678f }, Case { 0.999, -0.00628314f } })
    {
        SCOPED_TRACE (c.phase);
        EXPECT_NEAR (TapeAge::sine (c.phase), c.value, 2.0e-5f);
    }
}

//==============================================================================
TEST (WetDiffusion, StageDelaysFollowTheRate)
{
    struct Case
    {
        double rate;
        int delays[Diffusion::kNumStages];
    };
    // The delays scale with the rate and are rounded: 113 × 48000 / 44100 ≈ 122.99 gives 123, and
    // 461 gives 502. At 100 Hz each stage is held at one sample rather than rounding down to zero.
    for (const auto& c : { Case { 44100.0, { 113, 197, 292, 461 } }, Case { 48000.0, { 123, 214, 318, 502 } },
                           Case { 100.0, { 1, 1, 1, 1 } } })
    {
        SCOPED_TRACE (c.rate);
        Diffusion d;
        d.prepare (c.rate);
        for (int s = 0; s < Diffusion::kNumStages; ++s)
            EXPECT_EQ (d.getStageDelay (s), c.delays[s]) << s;
    }
}

TEST (WetDiffusion, NoAmountPassesTheWetUnchanged)
{
    // 0.005 leaves the signal bit-identical, so small amounts count as off.
    for (float amount : { 0.0f, 0.005f })
    {
        SCOPED_TRACE (amount);
        Diffusion d;
        d.prepare (kRate);
        auto l = noise (4096, 0.5f, 1), r = noise (4096, 0.5f, 2);
        const auto l0 = l, r0 = r;
        d.process (l.data(), r.data(), 4096, amount);
        EXPECT_EQ (l, l0);
        EXPECT_EQ (r, r0);
    }
}

TEST (WetDiffusion, ChainsRunWhileTheAmountIsZero)
{
    // A diffuser that was off must already hold the recent wet when it is turned up.
    Diffusion warmed, cold;
    warmed.prepare (kRate);
    cold.prepare (kRate);
    auto first = noise (2048, 0.5f, 4);
    // A null right pointer runs the left channel only. An amount of 0 leaves the signal unchanged
    // but still fills the stage delays.
    warmed.process (first.data(), nullptr, 2048, 0.0f);

    auto a = noise (512, 0.5f, 5), b = a;
    warmed.process (a.data(), nullptr, 512, 1.0f);
    cold.process (b.data(), nullptr, 512, 1.0f);
    // The outputs differ only because the warmed diffuser's delays already hold the earlier noise.
    EXPECT_NE (a, b);
}

TEST (WetDiffusion, AllpassChainKeepsTheEnergyOfNoise)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Diffusion d;
        d.prepare (rate);

        // Noise followed by a second of silence, so the tail is counted too.
        const int burst = 1 << 16, total = burst + (int) rate;
        auto l = noise (burst, 0.5f, 7), r = noise (burst, 0.5f, 8);
        const double inL = energy (l), inR = energy (r);
        l.resize ((size_t) total, 0.0f);
        r.resize ((size_t) total, 0.0f);
        d.process (l.data(), r.data(), total, 1.0f);

        // Input and output energy must agree within 1%. Whatever the chain still holds after the
        // silent second is not counted.
        EXPECT_NEAR (energy (l) / inL, 1.0, 0.01);
        EXPECT_NEAR (energy (r) / inR, 1.0, 0.01);
    }
}

TEST (WetDiffusion, SpreadsAnImpulse)
{
    Diffusion d;
    d.prepare (kRate);
    // Half a second of impulse response at 44.1 kHz, 22,050 samples.
    const int n = (int) kRate / 2;
    std::vector<float> x ((size_t) n, 0.0f);
    x[0] = 1.0f;
    d.process (x.data(), nullptr, n, 1.0f);

    float peak = 0.0f;
    int audible = 0, last = 0;
    for (int k = 0; k < n; ++k)
    {
        peak = std::max (peak, std::abs (x[(size_t) k]));
        if (std::abs (x[(size_t) k]) > 1.0e-3f)
        {
            ++audible;
            last = k;
        }
    }

    EXPECT_NEAR (energy (x), 1.0, 1.0e-3); // all-pass: nothing gained or lost
    // A peak under 0.5 shows the impulse's energy was spread rather than passed as one spike.
    EXPECT_LT (peak, 0.5f);
    EXPECT_GT (audible, 200);
    // 1063 samples is the sum of the four 44.1 kHz stage delays.
    EXPECT_GT (last, 113 + 197 + 292 + 461); // beyond one pass through every stage
}

//==============================================================================
/** Runs a constant dry level for 0.1 s through a fresh ducker and returns the last gain. */
float duckedGain (Ducking& duck, float level, float amount, bool delayMode, float releaseMs = 100.0f)
{
    const int n = (int) (0.1 * kRate);
    std::vector<float> dry ((size_t) n, level), gains ((size_t) n);
    duck.process (dry.data(), dry.data(), gains.data(), n, amount, releaseMs, delayMode);
    return gains.back();
}

TEST (WetDucking, LoudDryPullsTheGainToOneMinusTheAmount)
{
    struct Case
    {
        float amount;
        bool delayMode;
        float gain;
    };
    // Loud dry gives 1 - amount, with the amount held to [0, 1]: 1.5 gives 0 and -1 gives 1. In
    // delay mode an amount of 0.0005 or less gives no ducking, while trigger mode still ducks at
    // 0.0004.
    for (const auto& c :
         { Case { 0.25f, false, 0.75f }, Case { 0.5f, false, 0.5f }, Case { 1.0f, false, 0.0f },
           Case { 1.5f, false, 0.0f }, Case { -1.0f, false, 1.0f }, Case { 0.5f, true, 0.5f },
           Case { 0.0004f, false, 0.9996f }, Case { 0.0004f, true, 1.0f }, Case { 0.0005f, true, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.amount << (c.delayMode ? " delay" : " trigger"));
        Ducking duck;
        duck.prepare (kRate);
        EXPECT_NEAR (duckedGain (duck, 0.5f, c.amount, c.delayMode), c.gain, 1.0e-5f);
        // The envelope settles on the dry level itself.
        EXPECT_NEAR (duck.getEnvelope(), 0.5f, 1.0e-4f);
    }
}

TEST (WetDucking, QuietDryDucksInProportion)
{
    // Below a third of full scale the depth scales with the level.
    Ducking duck;
    duck.prepare (kRate);
    // A level of 0.1 is 0.3 of the one-third point. With amount 1 the depth is 0.3, leaving gain
    // 0.7.
    EXPECT_NEAR (duckedGain (duck, 0.1f, 1.0f, false), 0.7f, 1.0e-4f);
}

TEST (WetDucking, MonoCountsTheLeftChannelTwice)
{
    Ducking mono, stereo;
    mono.prepare (kRate);
    stereo.prepare (kRate);
    const auto dry = noise (2048, 0.6f, 3);
    std::vector<float> a (2048), b (2048);
    // A null right channel must give exactly the gains of a stereo call with left copied to both
    // sides.
    mono.process (dry.data(), nullptr, a.data(), 2048, 0.8f, 50.0f, false);
    stereo.process (dry.data(), dry.data(), b.data(), 2048, 0.8f, 50.0f, false);
    EXPECT_EQ (a, b);
}

TEST (WetDucking, ReleaseFollowsTheSetting)
{
    struct Case
    {
        float releaseMs, effectiveMs;
    };
    // The release is held to 10–500 ms: 2 ms behaves like 10 and 2000 ms like 500.
    for (const auto& c : { Case { 10.0f, 10.0f }, Case { 50.0f, 50.0f }, Case { 200.0f, 200.0f },
                           Case { 500.0f, 500.0f }, Case { 2.0f, 10.0f }, Case { 2000.0f, 500.0f } })
    {
        SCOPED_TRACE (c.releaseMs);
        Ducking duck;
        duck.prepare (kRate);
        duckedGain (duck, 0.5f, 1.0f, false, c.releaseMs);
        const float start = duck.getEnvelope();

        // Silence: count samples until the gain is back to one half (envelope 1/6).
        const int n = (int) kRate * 4;
        std::vector<float> dry ((size_t) n, 0.0f), gains ((size_t) n);
        duck.process (dry.data(), dry.data(), gains.data(), n, 1.0f, c.releaseMs, false);
        const auto it = std::find_if (gains.begin(), gains.end(), [] (float g) { return g >= 0.5f; });
        ASSERT_NE (it, gains.end());

        // With amount 1, gain 0.5 needs envelope 1/6. Decaying exponentially from start, that
        // takes τ·ln(6·start). For start 0.5 and 50 ms, that is ln 3 × 0.05 × 44100 ≈ 2422
        // samples.
        const double expected = std::log (6.0 * start) * c.effectiveMs / 1000.0 * kRate;
        // The tolerance is two samples plus 0.2% of the expected count.
        EXPECT_NEAR ((double) (it - gains.begin()), expected, 2.0 + 0.002 * expected);
    }
}

//==============================================================================
TEST (WetFeedback, SoftClipTable)
{
    struct Case
    {
        float in, out;
    };
    // The cases fit a clip that is linear up to ±0.7, then 0.7 + 0.28·tanh((x - 0.7)/0.28). At x =
    // 1 the excess is 0.3. It levels off at 0.98, and infinity lands exactly there.
    const float bend = 0.28f * std::tanh (0.3f / 0.28f);
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { -0.5f, -0.5f }, Case { 0.7f, 0.7f },
                           Case { -0.7f, -0.7f }, Case { 1.0f, 0.7f + bend }, Case { -1.0f, -0.7f - bend },
                           Case { 100.0f, 0.98f }, Case { -100.0f, -0.98f }, Case { kInf, 0.98f } })
    {
        SCOPED_TRACE (c.in);
        EXPECT_NEAR (FeedbackPath::softClip (c.in), c.out, 1.0e-6f);
    }
}

TEST (WetFeedback, LoopGainGuard)
{
    struct Tap
    {
        float gainL, gainR;
        int semitones;
    };
    struct Case
    {
        float feedback, norm;
        std::vector<Tap> taps;
        float fbNorm;
    };
    // The cases fit this rule. Each unshifted tap adds the magnitude of its gain, 1 for these
    // taps, whatever the signs; pitched taps (12, -5) add nothing. The feedback is held to 0.95.
    // When feedback × sum × norm exceeds 0.85, it is scaled back to 0.85. Two taps at 0.95 give
    // 1.9, hence 0.85/1.9 ≈ 0.447. Products of 0.8 or 0.85 are left at 1, and no taps at all give
    // 1.
    const std::vector<Case> cases {
        { 0.95f, 1.0f, { { 1, 1, 0 }, { 1, 1, 0 } }, 0.85f / 1.9f },
        { 0.95f, 1.0f, { { 1, 1, 0 }, { 1, 1, 0 }, { 1, 1, 12 }, { 1, 1, -5 } }, 0.85f / 1.9f },
        { 0.95f, 1.0f, { { -1, 1, 0 }, { 1, -1, 0 } }, 0.85f / 1.9f },
        { 3.0f, 1.0f, { { 1, 1, 0 }, { 1, 1, 0 } }, 0.85f / 1.9f },
        { 0.95f, 0.5f, { { 1, 1, 0 }, { 1, 1, 0 } }, 0.85f / 0.95f },
        { 0.4f, 1.0f, { { 1, 1, 0 }, { 1, 1, 0 } }, 1.0f },
        { 0.85f, 1.0f, { { 1, 1, 0 } }, 1.0f },
        { 0.95f, 1.0f, {}, 1.0f },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        float sum = 0.0f;
        for (const auto& t : c.taps)
            sum += FeedbackPath::unshiftedTapGain (t.gainL, t.gainR, t.semitones);
        EXPECT_NEAR (FeedbackPath::loopGainNorm (sum, c.feedback, c.norm), c.fbNorm, 1.0e-6f);
    }
    EXPECT_NEAR (FeedbackPath::loopGainNorm (2.0f, 0.95f, 1.0f), 0.447f, 0.001f);
}

/** Drives one feedback path over a whole signal from history position 0. */
struct FeedbackRig
{
    // Selects which of the path's two processing calls run makes.
    enum class Mode
    {
        trigger,
        delay
    };

    explicit FeedbackRig (Mode m) : mode (m)
    {
        path.prepare (kRate);
        history.prepare (kRate);
    }

    // Trigger mode passes a tap count of 1 on every sample, so the send is not divided. Delay mode
    // opens a block of n samples before processing it. from is the history position of the first
    // sample.
    void run (const std::vector<float>& l, const std::vector<float>& r, int64_t from = 0)
    {
        const int n = (int) l.size();
        if (mode == Mode::trigger)
        {
            const std::vector<float> count ((size_t) n, 1.0f);
            path.processTriggerBlock (l.data(), r.data(), count.data(), n, feedback, damp, history, from);
        }
        else
        {
            path.beginDelayBlock (n, damp, 1.0f);
            path.processDelayBlock (l.data(), r.data(), 1.0f, n, feedback, history, from);
        }
    }

    // Absolute positions go through indexOf because the history is a ring that wraps.
    float at (int ch, int64_t position) const { return history.channel (ch)[history.indexOf (position)]; }

    Mode mode;
    FeedbackPath path;
    InputHistory history;
    // Feedback 0.8 and damp 3000, both steady, so neither control ramps during a run.
    SmoothedControl feedback = steady (0.8f), damp = steady (3000.0f);
};

TEST (WetFeedback, NonFiniteInputClearsTheStatesAndAddsOnlyFiniteValues)
{
    using Mode = FeedbackRig::Mode;
    struct Case
    {
        Mode mode;
        float bad;
        bool clears;
    };
    // In Delay mode the send is clipped first, so an infinite send arrives as full scale.
    for (const auto& c :
         { Case { Mode::trigger, kNaN, true }, Case { Mode::trigger, kInf, true }, Case { Mode::trigger, -kInf, true },
           Case { Mode::delay, kNaN, true }, Case { Mode::delay, kInf, false } })
    {
        SCOPED_TRACE (testing::Message() << (c.mode == Mode::trigger ? "trigger " : "delay ") << c.bad);
        constexpr int n = 2048, bad = 1000;
        auto l = noise (n, 0.5f, 21), r = noise (n, 0.5f, 22);
        // One bad sample, on the left channel only, at position 1000.
        l[bad] = c.bad;

        FeedbackRig rig (c.mode);
        rig.run (l, r);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE (std::isfinite (rig.at (ch, k))) << ch << " " << k;

        // The sample before the bad one was written normally.
        EXPECT_NE (rig.at (0, bad - 1), 0.0f);
        if (! c.clears)
            continue;

        // Both channels are zero at the bad position, though only the left was bad.
        EXPECT_EQ (rig.at (0, bad), 0.0f);
        EXPECT_EQ (rig.at (1, bad), 0.0f);

        // From the next sample on, the path behaves exactly like a fresh one.
        FeedbackRig fresh (c.mode);
        // The fresh path starts at the sample after the bad one, at the same history position.
        fresh.run ({ l.begin() + bad + 1, l.end() }, { r.begin() + bad + 1, r.end() }, bad + 1);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = bad + 1; k < n; ++k)
                ASSERT_EQ (rig.at (ch, k), fresh.at (ch, k)) << ch << " " << k;
    }
}

TEST (WetFeedback, AddsIntoTheHistoryRatherThanOverwriting)
{
    using Mode = FeedbackRig::Mode;
    for (auto mode : { Mode::trigger, Mode::delay })
    {
        // withInput's history is preloaded with ±0.25. Because the path adds into the history,
        // each result is the preload plus what the empty rig wrote.
        FeedbackRig withInput (mode), empty (mode);
        constexpr int n = 512;
        const auto l = noise (n, 0.5f, 31), r = noise (n, 0.5f, 32);
        for (int k = 0; k < n; ++k)
        {
            withInput.history.channel (0)[k] = 0.25f;
            withInput.history.channel (1)[k] = -0.25f;
        }
        withInput.run (l, r);
        empty.run (l, r);
        for (int k = 0; k < n; ++k)
        {
            EXPECT_FLOAT_EQ (withInput.at (0, k), 0.25f + empty.at (0, k));
            EXPECT_FLOAT_EQ (withInput.at (1, k), -0.25f + empty.at (1, k));
        }
    }
}

TEST (WetFeedback, TriggerSendIsDividedByTheTapCount)
{
    struct Case
    {
        float count, scale;
    };
    // A count of 0 is treated as 1, so there is no division by zero. Counts 2 and 4 scale the send
    // by 1/2 and 1/4.
    for (const auto& c : { Case { 0.0f, 1.0f }, Case { 1.0f, 1.0f }, Case { 2.0f, 0.5f }, Case { 4.0f, 0.25f } })
    {
        SCOPED_TRACE (c.count);
        constexpr int n = 512;
        const auto l = noise (n, 0.3f, 41), r = noise (n, 0.3f, 42);
        std::vector<float> sl (l), sr (r);
        for (int k = 0; k < n; ++k)
        {
            sl[(size_t) k] *= c.scale;
            sr[(size_t) k] *= c.scale;
        }

        FeedbackRig counted (FeedbackRig::Mode::trigger), scaled (FeedbackRig::Mode::trigger);
        const std::vector<float> count ((size_t) n, c.count);
        // The counted send goes straight to processTriggerBlock. It is checked against run(),
        // which passes the input already scaled with a count of 1.
        counted.path.processTriggerBlock (l.data(), r.data(), count.data(), n, counted.feedback, counted.damp,
                                          counted.history, 0);
        scaled.run (sl, sr);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (counted.at (0, k), scaled.at (0, k), 1.0e-6f);
    }
}

//==============================================================================
/** A looper fed a known wet signal block by block, keeping everything it output. */
struct FreezeRig
{
    // The gain ramp is 10 ms (441 samples at 44.1 kHz) and starts closed. gains is one block of
    // scratch space for the looper's per-sample gain.
    explicit FreezeRig (double r = kRate, int blockSize = 512) : rate (r), block (blockSize)
    {
        looper.prepare (rate, block);
        gain.setLengthSamples ((int) std::floor (0.010 * rate));
        gain.jumpTo (0.0f);
        gains.resize ((size_t) block);
    }

    // Both sources are pure functions of absolute sample time, so any output sample can be
    // compared with what was recorded at any time.
    static float sourceL (int64_t t)
    {
        return 0.5f * std::sin (0.013f * (float) t) + 0.3f * std::sin (0.0007f * (float) t);
    }
    static float sourceR (int64_t t)
    {
        return 0.4f * std::cos (0.021f * (float) t) - 0.2f * std::sin (0.0011f * (float) t);
    }

    void run (double seconds, bool freeze, float gravity = 1560.0f)
    {
        runSamples ((int) std::lround (seconds * rate), freeze, gravity);
    }

    // Blocks are processed in place and appended, so an index into outL or outR is the absolute
    // clock at that sample.
    void runSamples (int samples, bool freeze, float gravity = 1560.0f)
    {
        std::vector<float> l ((size_t) block), r ((size_t) block);
        for (int done = 0; done < samples;)
        {
            const int n = std::min (block, samples - done);
            for (int k = 0; k < n; ++k)
            {
                l[(size_t) k] = sourceL (clock + k);
                r[(size_t) k] = sourceR (clock + k);
            }
            looper.process (l.data(), r.data(), n, freeze ? 1.0f : 0.0f, gravity, gain, gains.data());
            outL.insert (outL.end(), l.begin(), l.begin() + n);
            outR.insert (outR.end(), r.begin(), r.begin() + n);
            clock += n;
            done += n;
        }
    }

    double rate;
    int block;
    FreezeLooper looper;
    SmoothedControl gain;
    std::vector<float> gains, outL, outR;
    int64_t clock = 0;
};

TEST (WetFreeze, LoopLengthFollowsTheGravity)
{
    struct Case
    {
        float gravity;
        int length;
    };
    // Gravity 1560 gives a one-second loop and four times that gives half a second. Very high
    // gravity is held at a quarter second, and 10 or 0 at two seconds. The crossfade is 441
    // samples in every case.
    for (const auto& c : { Case { 1560.0f, 44100 }, Case { 6240.0f, 22050 }, Case { 99840.0f, 11025 },
                           Case { 10.0f, 88200 }, Case { 0.0f, 88200 } })
    {
        SCOPED_TRACE (c.gravity);
        FreezeRig rig;
        // 2.5 s of recording fits even the two-second loop plus its crossfade.
        rig.run (2.5, false);
        rig.run (0.1, true, c.gravity);
        EXPECT_TRUE (rig.looper.isFrozen());
        EXPECT_EQ (rig.looper.getLoopLength(), c.length);
        EXPECT_EQ (rig.looper.getCrossfadeLength(), 441);
    }
}

TEST (WetFreeze, NoLoopBeforeAQuarterSecondHasBeenRecorded)
{
    struct Case
    {
        double recorded;
        int length;
    };
    // A loop that does not fit is halved, down to a quarter second.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.2, 0 }, Case { 0.255, 0 }, Case { 0.3, 11025 },
                           Case { 0.6, 22050 }, Case { 1.2, 44100 } })
    {
        SCOPED_TRACE (c.recorded);
        FreezeRig rig;
        rig.run (c.recorded, false);
        // Absolute time at which freezing begins.
        const auto start = rig.clock;
        rig.run (0.2, true);
        EXPECT_EQ (rig.looper.getLoopLength(), c.length);
        EXPECT_EQ (rig.looper.hasLoop(), c.length > 0);

        if (c.length == 0)
        {
            // Nothing to play: the wet passes untouched and the gain never opens.
            EXPECT_EQ (rig.gain.getCurrent(), 0.0f);
            for (auto t = start; t < rig.clock; ++t)
                ASSERT_EQ (rig.outL[(size_t) t], FreezeRig::sourceL (t));
        }
    }
}

/** The loop sample a frozen rig should play at loop index i, captured at clock T. */
float expectedLoop (int i, int64_t T, int L, int X, float (*source) (int64_t))
{
    // The capture spans the L + X samples before T. Over the first X samples of each cycle, a
    // quarter-sine crossfade fades out the audio that followed the loop's end and fades in the
    // loop's start. At i = 0 the result is source(T - X).
    const auto start = T - L - X;
    if (i >= X)
        return source (start + i);
    const double th = (double) i / X * 1.5707963267948966;
    return (float) (std::cos (th) * source (start + L + i) + std::sin (th) * source (start + i));
}

// The loop is copied out of the recording over the blocks after the capture, ahead of the loop
// and of the recording going on under it: at any block size the whole loop, cycle after cycle,
// is the wet recorded before the capture.
TEST (WetFreeze, ReplaysTheRecordedWetExactlyAwayFromTheSeam)
{
    struct Case
    {
        int block;
        float gravity;
        int loopLength;
    };
    // The block sizes run from 1 sample to 16,384, more than the 11,466 samples a half-second loop
    // and its crossfade take.
    const Case cases[] = { { 512, 6240.0f, 22050 }, { 1, 300.0f, 88200 }, { 64, 300.0f, 88200 },
                           { 4096, 300.0f, 88200 }, { 16384, 6240.0f, 22050 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.block));
        FreezeRig rig (kRate, c.block);
        rig.run (2.5, false);
        const auto T = rig.clock;
        // Two full loop cycles plus 0.1 s.
        rig.run (2.0 * c.loopLength / kRate + 0.1, true, c.gravity);

        const int L = rig.looper.getLoopLength(), X = rig.looper.getCrossfadeLength();
        ASSERT_EQ (L, c.loopLength);
        const int ramp = rig.gain.getLengthSamples();
        // Output is checked from the end of the gain ramp on. Crossfade samples at the start of
        // each cycle are skipped.
        for (int k = ramp; k < (int) (rig.clock - T); ++k)
        {
            const int i = k % L;
            if (i < X)
                continue;
            // Each cycle must replay the capture exactly: output at T + k equals the source at T -
            // L - X + (k mod L).
            ASSERT_EQ (rig.outL[(size_t) (T + k)], FreezeRig::sourceL (T - L - X + i)) << k;
            ASSERT_EQ (rig.outR[(size_t) (T + k)], FreezeRig::sourceR (T - L - X + i)) << k;
        }
    }
}

TEST (WetFreeze, SeamCrossfadesOverTenMilliseconds)
{
    struct Case
    {
        double rate;
        int crossfade;
    };
    // Ten milliseconds at each rate: 441 and 480 samples.
    for (const auto& c : { Case { 44100.0, 441 }, Case { 48000.0, 480 } })
    {
        SCOPED_TRACE (c.rate);
        FreezeRig rig (c.rate);
        rig.run (1.0, false);
        const auto T = rig.clock;
        rig.run (1.2, true, 6240.0f);

        const int L = rig.looper.getLoopLength(), X = rig.looper.getCrossfadeLength();
        EXPECT_EQ (X, c.crossfade);

        // The second pass, with the gain fully open.
        for (int k = L; k < L + X; ++k)
        {
            const int i = k - L;
            EXPECT_NEAR (rig.outL[(size_t) (T + k)], expectedLoop (i, T, L, X, FreezeRig::sourceL), 1.0e-6f) << i;
            EXPECT_NEAR (rig.outR[(size_t) (T + k)], expectedLoop (i, T, L, X, FreezeRig::sourceR), 1.0e-6f) << i;
        }

        // Across the wrap the loop continues into the audio that followed its end.
        const float end = rig.outL[(size_t) (T + L - 1)], next = rig.outL[(size_t) (T + L)];
        // At the wrap, the last sample of a cycle is source(T - X - 1) and the first of the next
        // is source(T - X). These neighbouring source samples differ by far less than 0.02.
        EXPECT_EQ (next, FreezeRig::sourceL (T - X));
        EXPECT_LT (std::abs (next - end), 0.02f);
    }
}

// After release, the gain ramps closed over its 10 ms ramp.
TEST (WetFreeze, FadesOutWithinTenMillisecondsOfRelease)
{
    FreezeRig rig;
    rig.run (1.0, false);
    rig.run (0.7, true, 6240.0f);
    ASSERT_TRUE (rig.looper.hasLoop());
    const auto release = rig.clock;
    rig.run (0.1, false);

    EXPECT_FALSE (rig.looper.isFrozen());
    EXPECT_EQ (rig.gain.getCurrent(), 0.0f);

    // Just after release the loop still dominates.
    const auto tenMs = (int64_t) std::lround (0.010 * kRate);
    float loopShare = 0.0f;
    for (auto t = release; t < release + tenMs / 2; ++t)
        loopShare = std::max (loopShare, std::abs (rig.outL[(size_t) t] - FreezeRig::sourceL (t)));
    EXPECT_GT (loopShare, 0.01f);
    // From 10 ms after release on, the output must be exactly the source.
    for (auto t = release + tenMs; t < rig.clock; ++t)
    {
        ASSERT_EQ (rig.outL[(size_t) t], FreezeRig::sourceL (t)) << t - release;
        ASSERT_EQ (rig.outR[(size_t) t], FreezeRig::sourceR (t)) << t - release;
    }
}

// Left only, with a null right channel. 100 blocks of 512 samples are recorded, then 60 blocks are
// frozen at gravity 6240, a half-second loop.
TEST (WetFreeze, MonoRecordsAndReplaysTheLeftChannel)
{
    FreezeLooper looper;
    looper.prepare (kRate, 512);
    auto gain = steady (0.0f, 441);
    std::vector<float> gains (512), block (512), out;
    int64_t clock = 0;
    for (int b = 0; b < 160; ++b)
    {
        const bool freeze = b >= 100;
        for (int k = 0; k < 512; ++k)
            block[(size_t) k] = FreezeRig::sourceL (clock + k);
        looper.process (block.data(), nullptr, 512, freeze ? 1.0f : 0.0f, 6240.0f, gain, gains.data());
        out.insert (out.end(), block.begin(), block.end());
        clock += 512;
    }
    const int64_t T = 100 * 512;
    const int L = looper.getLoopLength(), X = looper.getCrossfadeLength();
    ASSERT_EQ (L, 22050);
    // The first 441 samples are skipped because the gain is still opening.
    for (int k = 441; k < (int) (clock - T); ++k)
    {
        if (k % L < X)
            continue;
        ASSERT_EQ (out[(size_t) (T + k)], FreezeRig::sourceL (T - L - X + k % L)) << k;
    }
}

//==============================================================================
TEST (WetOutput, SoftClipTable)
{
    struct Case
    {
        float in, out, tolerance;
    };
    // The cases fit a clip that is linear up to ±0.93 and levels off toward ±0.98: 1.5 comes out
    // near 0.975, and huge inputs at 0.98.
    for (const auto& c :
         { Case { 0.0f, 0.0f, 0.0f }, Case { 0.5f, 0.5f, 0.0f }, Case { 0.93f, 0.93f, 0.0f },
           Case { -0.93f, -0.93f, 0.0f }, Case { 1.5f, 0.975f, 0.002f }, Case { -1.5f, -0.975f, 0.002f },
           Case { 1.0e6f, 0.98f, 1.0e-6f }, Case { -FLT_MAX, -0.98f, 1.0e-6f } })
    {
        SCOPED_TRACE (c.in);
        EXPECT_NEAR (OutputStage::softClip (c.in), c.out, c.tolerance);
    }
}

TEST (WetOutput, AlwaysFiniteAndWithinTheCeiling)
{
    // Every 7th wet sample and every 11th dry sample is replaced by the bad value. A trim of 3.98
    // (+12 dB) also drives the plain noise past full scale.
    for (float bad : { 3.0f, 1.0e30f, -1.0e30f, FLT_MAX, kNaN, kInf, -kInf })
    {
        SCOPED_TRACE (bad);
        OutputStage stage;
        stage.prepare (kRate);
        OutputPeaks peaks;
        auto trim = steady (3.98f); // +12 dB

        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> wet (2, 256), dry (2, 256);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto w = noise (256, 0.9f, 50 + b * 2 + ch), d = noise (256, 0.9f, 90 + b * 2 + ch);
                for (int k = 0; k < 256; ++k)
                {
                    wet.setSample (ch, k, k % 7 == 0 ? bad : w[(size_t) k]);
                    dry.setSample (ch, k, k % 11 == 0 ? bad : d[(size_t) k]);
                }
            }
            stage.process (wet, dry, 256, trim, peaks);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int k = 0; k < 256; ++k)
                {
                    const float y = wet.getSample (ch, k);
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::abs (y), 0.999f);
                }
            }
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            // The metered peaks must be positive and stay under the 0.999 ceiling.
            const float p = peaks.take (ch);
            EXPECT_GT (p, 0.0f);
            EXPECT_LE (p, 0.999f);
        }
    }
}

TEST (WetOutput, TrimsTheWetAddsTheDryAndBlocksDc)
{
    OutputStage stage;
    stage.prepare (kRate);
    OutputPeaks peaks;
    auto trim = steady (2.0f);
    constexpr int n = 64;
    juce::AudioBuffer<float> wet (1, n), dry (1, n);
    for (int k = 0; k < n; ++k)
    {
        wet.setSample (0, k, 0.1f);
        dry.setSample (0, k, 0.05f);
    }
    // Only the wet is trimmed: 0.1 × 2 + 0.05 gives a first sample of 0.25.
    stage.process (wet, dry, n, trim, peaks);

    // A step of 0.25 decays by the 10 Hz pole every sample.
    const double pole = 1.0 - 6.283185307179586 * 10.0 / kRate;
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (wet.getSample (0, k), 0.25 * std::pow (pole, k), 1.0e-5) << k;

    // A mono output meters both sides.
    EXPECT_FLOAT_EQ (peaks.take (0), 0.25f);
    EXPECT_FLOAT_EQ (peaks.take (1), 0.25f);
}

TEST (WetOutput, EveryChannelSeesTheSameTrimRamp)
{
    OutputStage stage;
    stage.prepare (kRate);
    OutputPeaks peaks;
    auto trim = steady (1.0f, 8);
    trim.setTarget (0.5f);

    constexpr int n = 6;
    juce::AudioBuffer<float> wet (2, n), dry (2, n);
    dry.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < n; ++k)
            wet.setSample (ch, k, 0.4f);
    stage.process (wet, dry, n, trim, peaks);

    for (int k = 0; k < n; ++k)
        EXPECT_EQ (wet.getSample (0, k), wet.getSample (1, k)) << k;
    // After 6 of 8 ramp steps the trim is 0.625. It would be lower if each channel stepped the
    // ramp.
    EXPECT_FLOAT_EQ (trim.getCurrent(), 1.0f - 0.5f * 6.0f / 8.0f); // advanced once per sample
}

//==============================================================================
/** The stages that work a block at a time in chunks and runs must give the same samples however
    the host cuts the audio: one call for the whole signal against calls of uneven lengths. */
std::vector<int> unevenCuts (int total)
{
    // The pattern repeats and its last cut is shortened to fit. For 3000 samples, two full passes
    // cover 2060, the next six cuts bring it to 2325, and a final 675 ends it.
    std::vector<int> cuts;
    const int pattern[] = { 1, 5, 64, 65, 127, 3, 700, 63, 2 };
    for (int at = 0, i = 0; at < total; ++i)
    {
        const int len = std::min (pattern[i % (int) std::size (pattern)], total - at);
        cuts.push_back (len);
        at += len;
    }
    return cuts;
}

/** Loud noise (clipping and soft-clipping happen) with a quiet stretch. */
std::vector<float> testSignal (int n, int seed)
{
    // Noise at 1.6 of full scale. From a third to half of the way through it is cut to 1% of that.
    auto v = noise (n, 1.6f, seed);
    for (int k = n / 3; k < n / 2; ++k)
        v[(size_t) k] *= 0.01f;
    return v;
}

// Each stage is fed its signal in the given cuts and returns everything it wrote or kept.
std::vector<float> feedbackPathIn (int64_t start, const std::vector<int>& cuts)
{
    const int n = std::accumulate (cuts.begin(), cuts.end(), 0);
    const auto l = testSignal (n, 61), r = testSignal (n, 62);
    FeedbackPath path;
    path.prepare (kRate);
    InputHistory history;
    history.prepare (kRate);
    // Feedback ramps from 0.3 to 0.9 over 500 samples, so the ramp runs across several cuts. The
    // delay block is opened once for all n samples, then fed cut by cut at start + at.
    auto feedback = steady (0.3f, 500), damp = steady (2500.0f);
    feedback.setTarget (0.9f);
    path.beginDelayBlock (n, damp, 0.8f);
    int at = 0;
    for (const int len : cuts)
    {
        path.processDelayBlock (l.data() + at, r.data() + at, 0.7f, len, feedback, history, start + at);
        at += len;
    }
    std::vector<float> written;
    // Reads back both channels of the history span the path added into.
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t k = start; k < start + n; ++k)
            written.push_back (history.channel (ch)[history.indexOf (k)]);
    return written;
}

std::vector<float> diffusionIn (float amount, const std::vector<int>& cuts)
{
    const int n = std::accumulate (cuts.begin(), cuts.end(), 0);
    auto a = testSignal (n, 63), b = testSignal (n, 64);
    Diffusion d;
    d.prepare (kRate);
    int at = 0;
    for (const int len : cuts)
    {
        d.process (a.data() + at, b.data() + at, len, amount);
        at += len;
    }
    // The right channel goes after the left so one vector holds both.
    a.insert (a.end(), b.begin(), b.end());

    // Then an impulse, which shows whether the rings were left in the same state.
    std::vector<float> impulse (2000, 0.0f);
    impulse[0] = 1.0f;
    d.process (impulse.data(), nullptr, (int) impulse.size(), 1.0f);
    a.insert (a.end(), impulse.begin(), impulse.end());
    return a;
}

std::vector<float> outputStageIn (int channels, const std::vector<int>& cuts)
{
    const int n = std::accumulate (cuts.begin(), cuts.end(), 0);
    OutputStage stage;
    stage.prepare (kRate);
    auto trim = steady (0.5f, 900);
    trim.setTarget (2.5f);
    juce::AudioBuffer<float> wet (channels, n), dry (channels, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto w = testSignal (n, 70 + ch), d = testSignal (n, 80 + ch);
        wet.copyFrom (ch, 0, w.data(), n);
        dry.copyFrom (ch, 0, d.data(), n);
    }
    OutputPeaks peaks;
    int at = 0;
    for (const int len : cuts)
    {
        // A buffer that refers to wet's samples from offset at, so process writes straight into
        // wet.
        juce::AudioBuffer<float> w (wet.getArrayOfWritePointers(), channels, at, len);
        const juce::AudioBuffer<float> d (dry.getArrayOfWritePointers(), channels, at, len);
        stage.process (w, d, len, trim, peaks);
        at += len;
    }
    std::vector<float> out;
    for (int ch = 0; ch < channels; ++ch)
        out.insert (out.end(), wet.getReadPointer (ch), wet.getReadPointer (ch) + n);
    // Both peaks are taken even for mono, since a mono output meters both sides.
    for (int ch = 0; ch < 2; ++ch)
        out.push_back (peaks.take (ch));
    return out;
}

std::vector<float> duckingIn (bool delayMode, float amount, const std::vector<int>& cuts)
{
    const int n = std::accumulate (cuts.begin(), cuts.end(), 0);
    const auto l = testSignal (n, 65), r = testSignal (n, 66);
    Ducking ducking;
    ducking.prepare (kRate);
    // Gains start at -1, so any sample the ducker skipped would show up.
    std::vector<float> gains ((size_t) n, -1.0f);
    int at = 0;
    for (const int len : cuts)
    {
        ducking.process (l.data() + at, r.data() + at, gains.data() + at, len, amount, 120.0f, delayMode);
        at += len;
    }
    // The final envelope is appended so the state left behind is compared too.
    gains.push_back (ducking.getEnvelope());
    return gains;
}

struct CutCase
{
    const char* name;
    int length;
    // Runs a stage over the given cuts and returns everything it wrote or kept, so two runs
    // compare as one vector.
    std::function<std::vector<float> (const std::vector<int>& cuts)> run;
};

const CutCase kCutCases[] = {
    { "FeedbackPath", 3000, [] (const auto& cuts) { return feedbackPathIn (0, cuts); } },
    // Starts just before the history's end, so a cut or the whole crosses its wrap.
    { "FeedbackPathAcrossTheHistoryWrap", 3000,
      [] (const auto& cuts) { return feedbackPathIn (10 * (int64_t) kRate - 1000, cuts); } },
    { "DiffusionOff", 4000, [] (const auto& cuts) { return diffusionIn (0.0f, cuts); } },
    { "Diffusion", 4000, [] (const auto& cuts) { return diffusionIn (0.6f, cuts); } },
    { "OutputStageMono", 3000, [] (const auto& cuts) { return outputStageIn (1, cuts); } },
    { "OutputStageStereo", 3000, [] (const auto& cuts) { return outputStageIn (2, cuts); } },
    { "DuckingOffTrigger", 3000, [] (const auto& cuts) { return duckingIn (false, 0.0f, cuts); } },
    { "DuckingTrigger", 3000, [] (const auto& cuts) { return duckingIn (false, 0.7f, cuts); } },
    { "DuckingOffDelay", 3000, [] (const auto& cuts) { return duckingIn (true, 0.0f, cuts); } },
    { "DuckingDelay", 3000, [] (const auto& cuts) { return duckingIn (true, 0.7f, cuts); } },
};

class WetBlockCuts : public testing::TestWithParam<CutCase>
{
};

TEST_P (WetBlockCuts, TheSameForAnyCut)
{
    const auto& c = GetParam();
    // A single cut of the full length must match the uneven cuts bit for bit.
    EXPECT_EQ (c.run ({ c.length }), c.run (unevenCuts (c.length)));
}

// Each instance is named after its case, which the suite's name generator requires to be unique.
INSTANTIATE_TEST_SUITE_P (Stages, WetBlockCuts, testing::ValuesIn (kCutCases),
                          [] (const testing::TestParamInfo<CutCase>& info) { return std::string (info.param.name); });

} // namespace
