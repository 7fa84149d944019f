// The engine frame: lifecycle, the early returns, the dry path, the sample clock, smoothing,
// bad input, and the small shared pieces (parameter binding, geometry exchange, capture log).
#include "TestParameters.h"
#include "TestSupport.h"

#include "engine/AudioEngine.h"
#include "engine/core/ParamIds.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace
{
using namespace Vellarin;

// Every parameter bound and at zero unless a test sets it.
using TestUtil::TestParameters;
constexpr auto kZero = TestParameters::Start::zero;

// Returns an independent deep copy, so a test can process one buffer in place and still compare it
// against what went in.
juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf (b);
    return c;
}

// Compares bit patterns with memcmp rather than float equality, so 0.0 and -0.0 count as different
// and any shape mismatch fails before any sample is read.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// The engine is never prepared here, so processAudio must hand the noise back bit for bit and
// leave the clock at zero.
TEST (EngineFrame, UnpreparedEnginePassesAudioThroughUntouched)
{
    AudioEngine engine;
    auto block = TestUtil::noiseBlock (2, 512, 0.5f);
    const auto original = copyOf (block);

    engine.processAudio (block);
    EXPECT_TRUE (sameSamples (block, original));
    EXPECT_EQ (engine.getSampleClock(), 0);
}

// Both degenerate shapes are checked after a real prepare: zero samples with two channels, then
// zero channels with 64 samples; neither may advance the clock.
TEST (EngineFrame, EmptyBlockChangesNoState)
{
    AudioEngine engine;
    engine.prepare (48000.0, 256);
    juce::AudioBuffer<float> empty (2, 0);
    engine.processAudio (empty);
    EXPECT_EQ (engine.getSampleClock(), 0);

    juce::AudioBuffer<float> noChannels (0, 64);
    engine.processAudio (noChannels);
    EXPECT_EQ (engine.getSampleClock(), 0);
}

// Preparing for 256-sample blocks still sizes the work arrays to kMinWorkLength, which the assert
// pins before the boundary is probed.
TEST (EngineFrame, BlockLongerThanTheWorkArraysPassesThrough)
{
    AudioEngine engine;
    engine.prepare (48000.0, 256);
    ASSERT_EQ (engine.getWorkLength(), AudioEngine::kMinWorkLength);

    // Up to the work length is processed ...
    auto fits = TestUtil::noiseBlock (2, AudioEngine::kMinWorkLength, 0.1f);
    engine.processAudio (fits);
    EXPECT_EQ (engine.getSampleClock(), AudioEngine::kMinWorkLength);

    // ... one sample more is passed through unprocessed.
    auto tooLong = TestUtil::noiseBlock (2, AudioEngine::kMinWorkLength + 1, 0.5f, 7);
    const auto original = copyOf (tooLong);
    engine.processAudio (tooLong);
    EXPECT_TRUE (sameSamples (tooLong, original));
    EXPECT_EQ (engine.getSampleClock(), AudioEngine::kMinWorkLength);

    // A host that announces bigger blocks gets bigger work arrays.
    engine.prepare (48000.0, 20000);
    EXPECT_EQ (engine.getWorkLength(), 20000);
}

// Zero dB input gain, no tone and a wide-open high cut make the stored history equal to the input,
// which the sample checks below rely on.
TEST (EngineFrame, ClockAdvancesAndHistoryHoldsTheBlock)
{
    AudioEngine engine;
    TestParameters params (kZero);
    params.bindTo (engine);
    params.set (ParamIds::inputGain, 0.0f);
    params.set (ParamIds::tone, 0.0f);
    params.set (ParamIds::highCut, 20000.0f);
    engine.prepare (44100.0, 512);
    // 441000 samples is ten seconds at 44.1 kHz, the history's span.
    EXPECT_EQ (engine.getHistory().length(), 441000);

    auto block = TestUtil::noiseBlock (1, 300, 0.3f);
    const auto input = copyOf (block);
    // The same buffer is processed twice in place, so the second call sees the first call's
    // output; only the first 300 history samples are compared, and the clock reads 2 x 300 = 600.
    engine.processAudio (block);
    engine.processAudio (block);
    EXPECT_EQ (engine.getSampleClock(), 600);

    // With no tone and the high cut open, the history holds the input (mono feeds both sides).
    const auto& h = engine.getHistory();
    // Steps of 37 sample a spread of positions across the 300-sample block rather than every
    // sample.
    for (int i = 0; i < 300; i += 37)
    {
        EXPECT_NEAR (h.channel (0)[i], input.getSample (0, i), 1e-6f);
        EXPECT_NEAR (h.channel (1)[i], input.getSample (0, i), 1e-6f);
    }

    // h was bound before the reset and still refers to the engine's history, so reading 0 at index
    // 10 shows that reset clears the stored audio as well as the clock.
    engine.reset();
    EXPECT_EQ (engine.getSampleClock(), 0);
    EXPECT_EQ (h.channel (0)[10], 0.0f);
}

TEST (EngineFrame, HistoryWrapsAroundItsEnd)
{
    InputHistory h;
    // At a rate of 1.0 the ten-second span is ten samples, small enough to make the wrap visible.
    h.prepare (1.0); // 10 samples
    ASSERT_EQ (h.length(), 10);
    const float l[4] = { 1, 2, 3, 4 }, r[4] = { -1, -2, -3, -4 };
    // Writing four samples at clock 8 lands in slots 8, 9, 0 and 1; indexOf(-1) maps a negative
    // clock back to slot 9 the same way.
    h.write (8, l, r, 4);
    EXPECT_EQ (h.channel (0)[8], 1.0f);
    EXPECT_EQ (h.channel (0)[9], 2.0f);
    EXPECT_EQ (h.channel (0)[0], 3.0f);
    EXPECT_EQ (h.channel (1)[1], -4.0f);
    EXPECT_EQ (h.indexOf (-1), 9);
}

TEST (EngineFrame, NonFiniteInputIsSilenceAndLeavesNoTrace)
{
    // Two engines, one fed NaN and infinities where the other gets zeros: identical output.
    AudioEngine engine, reference;
    // Both engines get identical parameters and the same random seed, so any difference in output
    // can only come from the non-finite samples.
    TestParameters params (kZero), referenceParams (kZero);
    params.bindTo (engine);
    referenceParams.bindTo (reference);
    for (auto* p : { &params, &referenceParams })
    {
        p->set (ParamIds::tone, 0.8f); // filters engaged, so a NaN would stick in their state
        p->set (ParamIds::highCut, 2000.0f);
        p->set (ParamIds::wetMix, 0.5f);
    }
    for (auto* e : { &engine, &reference })
    {
        e->prepare (48000.0, 256);
        e->setRandomSeed (3);
    }

    auto poisoned = TestUtil::noiseBlock (2, 256, 0.5f);
    auto clean = copyOf (poisoned);
    poisoned.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 9, std::numeric_limits<float>::infinity());
    poisoned.setSample (1, 10, -std::numeric_limits<float>::infinity());
    // The reference sees 0 exactly where the poisoned buffer holds NaN or an infinity.
    for (const auto& [ch, i] : { std::pair { 0, 3 }, std::pair { 1, 9 }, std::pair { 1, 10 } })
        clean.setSample (ch, i, 0.0f);
    engine.processAudio (poisoned);
    reference.processAudio (clean);
    EXPECT_TRUE (TestUtil::allFinite (poisoned));
    EXPECT_TRUE (sameSamples (poisoned, clean));

    // Twenty further clean blocks with fresh seeds must stay bit-identical; a NaN left in a
    // filter's state would show up in these later blocks.
    for (int b = 0; b < 20; ++b)
    {
        auto next = TestUtil::noiseBlock (2, 256, 0.5f, b + 2);
        auto same = copyOf (next);
        engine.processAudio (next);
        reference.processAudio (same);
        ASSERT_TRUE (TestUtil::allFinite (next)) << "block " << b;
        ASSERT_TRUE (sameSamples (next, same)) << "block " << b;
    }

    const auto& h = engine.getHistory();
    // 21 blocks of 256 give 5376 samples, all inside the 480000-sample history at 48 kHz, and
    // every one of them must be finite in both channels.
    for (int i = 0; i < 21 * 256; ++i)
        ASSERT_TRUE (std::isfinite (h.channel (0)[i]) && std::isfinite (h.channel (1)[i])) << i;
}

TEST (EngineFrame, SilentInputAfterResetIsSilentWithNoBalls)
{
    AudioEngine engine;
    TestParameters params (kZero);
    params.bindTo (engine);
    engine.prepare (48000.0, 512);
    // A loud block first gives the engine some state, which the reset must then clear.
    auto loud = TestUtil::noiseBlock (2, 512, 0.8f);
    engine.processAudio (loud);
    engine.reset();

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    engine.processAudio (silence);
    EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);

    BallSnapshotArray snapshot;
    // alive starts at -1, so the later check shows that snapshotBalls actually wrote the count.
    int alive = -1;
    engine.snapshotBalls (snapshot, alive);
    EXPECT_EQ (alive, 0);
}

TEST (EngineFrame, ModeFollowsTheParameterAndDefaultsToDelay)
{
    // With no parameters bound, the engine falls back to delay mode.
    AudioEngine unbound;
    unbound.prepare (48000.0, 64);
    auto block = TestUtil::noiseBlock (2, 64, 0.1f);
    unbound.processAudio (block);
    EXPECT_EQ (unbound.getLastMode(), AudioEngine::Mode::delay);

    AudioEngine engine;
    TestParameters params (kZero);
    params.bindTo (engine);
    engine.prepare (48000.0, 64);
    // The boundary sits just above 0.5: 0.5 is still trigger and 0.51 is already delay.
    const std::pair<float, AudioEngine::Mode> cases[] = { { 0.0f, AudioEngine::Mode::trigger },
                                                          { 0.5f, AudioEngine::Mode::trigger },
                                                          { 0.51f, AudioEngine::Mode::delay },
                                                          { 1.0f, AudioEngine::Mode::delay } };
    for (const auto& [value, mode] : cases)
    {
        params.set (ParamIds::engineMode, value);
        engine.processAudio (block);
        EXPECT_EQ (engine.getLastMode(), mode) << value;
    }
}

TEST (EngineFrame, ControlsRampOverTheirFixedLengths)
{
    AudioEngine engine;
    TestParameters params (kZero);
    params.bindTo (engine);
    params.set (ParamIds::inputGain, 0.0f);
    params.set (ParamIds::highCut, 8000.0f);
    engine.prepare (48000.0, 512);

    const auto& c = engine.getControls();
    // Each length is its duration times 48 samples per millisecond, for example 30 ms x 48 = 1440.
    EXPECT_EQ (c.wetMix.getLengthSamples(), 1440);   // 30 ms
    EXPECT_EQ (c.tone.getLengthSamples(), 2400);     // 50 ms
    EXPECT_EQ (c.age.getLengthSamples(), 3840);      // 80 ms
    EXPECT_EQ (c.highCut.getLengthSamples(), 4800);  // 100 ms
    EXPECT_EQ (c.freezeGain.getLengthSamples(), 480); // 10 ms
    EXPECT_FLOAT_EQ (c.inputGain.getCurrent(), 1.0f);

    // +6 dB: the gain ramps per sample over 30 ms (1440 samples), not at once.
    params.set (ParamIds::inputGain, 6.0f);
    auto block = TestUtil::noiseBlock (2, 512, 0.0f);
    engine.processAudio (block);
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_FLOAT_EQ (c.inputGain.getTarget(), target);
    // A linear ramp over 1440 samples is 512/1440 of the way after one block: 1 + (1.9953 - 1) x
    // 0.3556, about 1.354.
    EXPECT_NEAR (c.inputGain.getCurrent(), 1.0f + (target - 1.0f) * 512.0f / 1440.0f, 1e-4f);
    engine.processAudio (block);
    // Three blocks are 1536 samples, which is past 1440, so the value sits exactly on the target.
    engine.processAudio (block);
    EXPECT_FLOAT_EQ (c.inputGain.getCurrent(), target);

    // The high cut advances by whole blocks.
    params.set (ParamIds::highCut, 2000.0f);
    engine.processAudio (block);
    // The high cut moves 512/4800 of the 6000 Hz distance in one block: 8000 - 640 = 7360 Hz.
    EXPECT_NEAR (c.highCut.getCurrent(), 8000.0f - 6000.0f * 512.0f / 4800.0f, 0.05f);

    // -100 dB and below is silence; reset jumps every control to its target.
    params.set (ParamIds::inputGain, -100.0f);
    engine.reset();
    // -100 dB gives a gain of exactly 0, not a tiny positive value, and the reset leaves nothing
    // ramping.
    EXPECT_EQ (c.inputGain.getCurrent(), 0.0f);
    EXPECT_FALSE (c.inputGain.isRamping());
    EXPECT_FLOAT_EQ (c.highCut.getCurrent(), 2000.0f);
}

TEST (SmoothedControl, LandsExactlyOnTheTarget)
{
    SmoothedControl s;
    // With a length of 3 the ramp from 0 to 0.7 steps by 0.7/3, and the third step must land on
    // 0.7 exactly, with no accumulated rounding error.
    s.setLengthSamples (3);
    s.jumpTo (0.0f);
    s.setTarget (0.7f);
    EXPECT_NEAR (s.next(), 0.7f / 3.0f, 1e-7f);
    s.next();
    EXPECT_EQ (s.next(), 0.7f);
    EXPECT_EQ (s.next(), 0.7f);

    // The same target again does not restart the ramp; a zero length jumps.
    s.setTarget (0.7f);
    EXPECT_FALSE (s.isRamping());
    s.setLengthSamples (0);
    s.setTarget (-1.0f);
    EXPECT_EQ (s.getCurrent(), -1.0f);

    // A new target mid-ramp starts from where the value is.
    s.setLengthSamples (4);
    s.setTarget (1.0f);
    s.next();
    s.setTarget (0.0f);
    EXPECT_EQ (s.skip (100), 0.0f);
}

// Unbound reads and the slot of every row: ParameterTests.
TEST (EngineParams, BindingRoundingAndSwitches)
{
    // The map stands in for the parameter store; the bind callback returns nullptr only for
    // freeze, so every other id creates exactly one entry.
    std::map<std::string, std::atomic<float>> values;
    EngineParams bound;
    bound.bind ([&] (const char* id) { return std::string (id) == "freeze" ? nullptr : &values[id]; });
    EXPECT_EQ (values.size(), (size_t) EngineParams::count - 1);
    EXPECT_FALSE (bound.isBound (EngineParams::freeze));
    EXPECT_STREQ (EngineParams::idOf (EngineParams::panZoneR), "panZoneR");

    // Booleans are on above 0.5; choices round halves away from zero and clamp.
    const std::pair<float, int> rounding[] = { { 2.5f, 3 }, { 2.49f, 2 }, { -0.5f, 0 }, { 40.0f, 15 }, { -3.0f, 0 } };
    for (const auto& [value, index] : rounding)
    {
        values["gravityDivision"] = value;
        EXPECT_EQ (bound.choice (EngineParams::gravityDivision), index) << value;
    }
    // Exactly 0.5 counts as off for a boolean; only values above it count as on.
    values["wrap"] = 0.5f;
    EXPECT_FALSE (bound.isOn (EngineParams::wrap));
    values["wrap"] = 0.51f;
    EXPECT_TRUE (bound.isOn (EngineParams::wrap));
}

// The engine is not prepared; the generator only needs its seed. Over 100000 draws, hi must stay
// below 1.0 but still exceed 0.99, which shows the range is actually covered.
TEST (EngineFrame, UniformDrawsStayBelowOne)
{
    AudioEngine engine;
    engine.setRandomSeed (42);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float u = engine.nextUniform();
        lo = std::min (lo, u);
        hi = std::max (hi, u);
    }
    EXPECT_GE (lo, 0.0f);
    EXPECT_LE (hi, 0.9999999f);
    EXPECT_GT (hi, 0.99f);
}

TEST (PhysicsHost, FreshEngineDefaults)
{
    AudioEngine engine;
    // Out-of-range indices -1 and 4 read the same 0.5 as dropper 0 on a fresh engine.
    const std::pair<int, float> angles[] = { { -1, 0.5f }, { 4, 0.5f }, { 0, 0.5f } };
    for (const auto& [index, angle] : angles)
        EXPECT_FLOAT_EQ (engine.getEffectiveDropperAngle (index), angle) << index;

    BallSnapshotArray snapshot;
    // Entry 5 is marked alive beforehand, so the loop below shows that snapshotBalls clears every
    // entry, not only those it fills.
    snapshot[5].alive = true;
    int alive = -1;
    engine.snapshotBalls (snapshot, alive);
    EXPECT_EQ (alive, 0);
    for (const auto& b : snapshot)
        EXPECT_FALSE (b.alive);

    EXPECT_FLOAT_EQ (engine.getBallRadius(), 9.0f);
    EXPECT_FALSE (engine.isLfoEnabled());
    EXPECT_FLOAT_EQ (engine.getBaseLaunchAngle(), 0.5f);
    EXPECT_DOUBLE_EQ (engine.getHostBpm(), 120.0);
    EXPECT_EQ (engine.getDivAnchor(), 6);
    EXPECT_DOUBLE_EQ (engine.getCaptureSampleRate(), 44100.0);

    const Geometry g = engine.getGeometrySnapshot();
    EXPECT_EQ (g.numLines, 0);
    EXPECT_FLOAT_EQ (g.canvasWidth, 480.0f);
    EXPECT_TRUE (g.droppers[0].enabled);
    EXPECT_FALSE (g.droppers[1].enabled || g.droppers[2].enabled || g.droppers[3].enabled);
}

TEST (PhysicsHost, EffectiveAnglesFollowTheDroppersAndTheBaseAngle)
{
    AudioEngine engine;
    TestParameters params (kZero);
    params.bindTo (engine);
    params.set (ParamIds::launchAngle, 0.5f);
    engine.prepare (48000.0, 64);

    Geometry g;
    g.droppers[1].angleNorm = 0.2f;
    g.droppers[2].angleNorm = 0.95f;
    engine.publishGeometry (g);
    auto block = TestUtil::noiseBlock (2, 64, 0.0f);
    engine.processAudio (block);
    EXPECT_FLOAT_EQ (engine.getEffectiveDropperAngle (1), 0.2f);

    // A base angle of 0.6 is 0.1 above the middle and shifts each dropper by that amount: 0.2
    // becomes 0.3, and 0.95 would be 1.05, which clamps to 1.
    params.set (ParamIds::launchAngle, 0.6f);
    engine.processAudio (block);
    EXPECT_NEAR (engine.getEffectiveDropperAngle (1), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ (engine.getEffectiveDropperAngle (2), 1.0f); // clamped
}

TEST (GeometryExchange, PublishedGeometryReachesTheNextBlock)
{
    AudioEngine engine;
    engine.prepare (48000.0, 64);
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 10, 100, 400, 120 };
    g.props[0].pitchOffset = 7;
    engine.publishGeometry (g);

    // Publishing updates the snapshot at once, while the working copy changes only at the start of
    // the next processed block.
    EXPECT_TRUE (engine.getGeometrySnapshot() == g);
    EXPECT_EQ (engine.getWorkingGeometry().numLines, 0); // not before the next block

    auto block = TestUtil::noiseBlock (2, 64, 0.0f);
    engine.processAudio (block);
    EXPECT_TRUE (engine.getWorkingGeometry() == g);
}

TEST (GeometryExchange, BusyLockKeepsThePreviousCopyAndPublishWaitsForIt)
{
    AudioEngine engine;
    engine.prepare (48000.0, 64);
    auto block = TestUtil::noiseBlock (2, 64, 0.0f);

    Geometry first;
    first.numLines = 1;
    engine.publishGeometry (first);
    engine.processAudio (block);
    ASSERT_EQ (engine.getWorkingGeometry().numLines, 1);

    // Hold the lock as the audio side would while copying; a publish from another thread
    // must wait, and a block in the meantime keeps the geometry it had.
    auto& lock = engine.getGeometryExchange().lock();
    lock.enter();

    std::atomic<bool> published { false };
    std::thread publisher ([&]
                           {
                               Geometry second;
                               second.numLines = 2;
                               engine.publishGeometry (second);
                               published = true;
                           });

    // The 30 ms sleep gives the publisher time to block on the lock; the check that it has not yet
    // published relies on that timing.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (published.load());
    // While the lock is held, refreshing the working copy fails, so the working geometry keeps its
    // one line.
    EXPECT_FALSE (engine.getGeometryExchange().tryRefreshWorking());
    EXPECT_EQ (engine.getWorkingGeometry().numLines, 1);

    // Releasing the lock lets the publish finish; join waits for it, and the next block then
    // copies the two-line geometry.
    lock.exit();
    publisher.join();
    EXPECT_TRUE (published.load());

    engine.processAudio (block);
    EXPECT_EQ (engine.getWorkingGeometry().numLines, 2);
}

TEST (GeometryExchange, WorkingCopyKeepsTheLineCountInRange)
{
    GeometryExchange exchange;
    Geometry g;
    // The working copy clamps the line count into range: 99 becomes kMaxLines and -4 becomes 0.
    g.numLines = 99;
    exchange.publish (g);
    ASSERT_TRUE (exchange.tryRefreshWorking());
    EXPECT_EQ (exchange.working().numLines, Geometry::kMaxLines);
    g.numLines = -4;
    exchange.publish (g);
    ASSERT_TRUE (exchange.tryRefreshWorking());
    EXPECT_EQ (exchange.working().numLines, 0);
}

TEST (CaptureLog, ArmAppendDrain)
{
    AudioEngine engine;
    // out starts with one entry; an empty drain that returns 0 and leaves out empty shows that
    // drain replaces the vector's contents rather than appending to them.
    std::vector<CapturedEvent> out { CapturedEvent {} };
    EXPECT_EQ (engine.drainCapture (out), 0);
    EXPECT_TRUE (out.empty());
    EXPECT_FALSE (engine.isCaptureArmed());

    CaptureLog log;
    EXPECT_FALSE (log.append ({ 1, 60, 100, 1 })); // disarmed: dropped
    log.setArmed (true);
    EXPECT_TRUE (log.append ({ 5, 61, 90, 2 }));
    EXPECT_TRUE (log.append ({ 9, 62, 80, 3 }));
    // Draining returns the count, keeps events in the order they were appended, and disarms the
    // log, so a caller must arm it again before anything more is collected.
    EXPECT_EQ (log.drain (out), 2);
    EXPECT_FALSE (log.isArmed());
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[1].samplePosition, 9);
    EXPECT_EQ (out[1].channel, 3);
    EXPECT_EQ (log.size(), 0);

    // A full log drops further events until drained.
    log.setArmed (true);
    // Exactly kCapacity appends succeed and the next one is refused; the drain then returns all of
    // them in order, the last carrying position kCapacity - 1.
    for (int i = 0; i < CaptureLog::kCapacity; ++i)
        ASSERT_TRUE (log.append ({ i, 60, 1, 1 }));
    EXPECT_FALSE (log.append ({ -1, 60, 1, 1 }));
    EXPECT_EQ (log.drain (out), CaptureLog::kCapacity);
    EXPECT_EQ (out.back().samplePosition, CaptureLog::kCapacity - 1);
}

TEST (CaptureLog, ConcurrentAppendAndDrainLoseNothingAndInventNothing)
{
    CaptureLog log;
    std::atomic<bool> running { true };
    std::atomic<long> accepted { 0 };
    log.setArmed (true);

    // The audio thread appends strictly increasing positions whenever the log is armed, and counts
    // only the appends the log accepted.
    std::thread audio ([&]
                       {
                           for (int i = 0; running; ++i)
                               if (log.append ({ i, 60, 100, 1 }))
                                   ++accepted;
                       });

    long drained = 0;
    std::vector<CapturedEvent> out;
    for (int round = 0; round < 2000; ++round)
    {
        drained += log.drain (out);
        // Within each drain, positions must rise strictly; a duplicated or reordered event would
        // fail this check.
        for (size_t k = 1; k < out.size(); ++k)
            ASSERT_LT (out[k - 1].samplePosition, out[k].samplePosition);
        log.setArmed (true);
    }
    running = false;
    audio.join();
    // After the writer stops, one last drain collects whatever it appended since the final re-arm,
    // so the total drained must equal the number accepted.
    drained += log.drain (out);
    EXPECT_EQ (drained, accepted.load());
}

} // namespace
