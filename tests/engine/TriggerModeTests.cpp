// Trigger mode, heard: echoes sound where the collisions happened and nowhere else, and carry the
// line's transposition.
#include "EngineRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace Vellarin;
using TestUtil::EngineRig;
using TestUtil::kRate;

// Pi to double precision, used to build the test sine in the octave test.
constexpr double kPi = 3.14159265358979323846;

// Builds a geometry with one horizontal line at height y, running from x 0 to 480. Its pitch
// offset transposes that line's echoes, in semitones: the octave test expects +12 to double the
// frequency and -12 to halve it.
Geometry oneLine (float y, float pitchOffset = 0.0f)
{
    Geometry g;
    g.numLines = 1;
    g.lines[0] = { 0.0f, y, 480.0f, y };
    g.props[0].pitchOffset = pitchOffset;
    return g;
}

// Leaves only the triggered echoes in the output. Wet mix 1 removes the dry, feedback 0 stops
// echoes of echoes, and noteLength sets how long each echo sounds.
void triggerOnly (EngineRig& rig, float noteLength)
{
    rig.set (ParamIds::engineMode, 0.0f);
    rig.set (ParamIds::wetMix, 1.0f); // dry level 0
    rig.set (ParamIds::feedback, 0.0f);
    rig.set (ParamIds::noteLength, noteLength);
    rig.set (ParamIds::bounce, 0.9f);
    rig.set (ParamIds::velocityDamping, 0.9f);
}

TEST (TriggerModeOutput, EchoesSoundAtTheCapturedCollisionsAndSilenceBetween)
{
    EngineRig rig (128);
    triggerOnly (rig, 0.04f);
    rig.useGeometry (oneLine (100.0f));

    // Silent input with a 96-sample burst alternating ±0.8 starting 2400 samples in, so the ball
    // has sound to capture at its collisions.
    juce::AudioBuffer<float> click (2, 4800);
    click.clear();
    const int clickAt = 2400;
    for (int i = 0; i < 96; ++i)
        for (int ch = 0; ch < 2; ++ch)
            click.setSample (ch, clickAt + i, (i % 2 == 0 ? 0.8f : -0.8f));
    // The sample clock is read before rendering, so that each event's absolute samplePosition can
    // be turned into an offset into the output buffer.
    const int64_t start = rig.engine.getSampleClock();
    const auto out = rig.render (click, 2.0);

    ASSERT_GE (rig.events.size(), 3u) << "the ball bounces several times";
    // Each echo lasts the tap length from its collision; mark those stretches.
    std::vector<bool> echoing ((size_t) out.getNumSamples(), false);
    for (const auto& e : rig.events)
    {
        const auto from = (int) (e.samplePosition - start);
        // The marked stretch is 0.045 s long, a little longer than the 0.04 s note, so the tail of
        // each echo's fade is not counted as leakage.
        for (int i = std::max (0, from); i < std::min (out.getNumSamples(), from + (int) (0.045 * kRate)); ++i)
            echoing[(size_t) i] = true;
        EXPECT_GT (out.getMagnitude (0, std::max (0, from), (int) (0.04 * kRate)), 0.01f)
            << "an echo at " << (double) from / kRate << " s";
    }
    float between = 0.0f;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (! echoing[(size_t) i])
            between = std::max (between, std::abs (out.getSample (0, i)));
    // Any sample above 2e-3 outside all marked stretches means sound appeared where no collision
    // happened.
    EXPECT_LT (between, 2e-3f) << "silence outside the echoes";
}

/** Frequency from rising zero crossings of x in [from, to). */
double frequencyOf (const juce::AudioBuffer<float>& x, int from, int to)
{
    // Each rising crossing is placed between samples by linear interpolation. For example, d[i-1]
    // = -0.2 and d[i] = 0.6 put the crossing a quarter of a sample after i-1.
    std::vector<double> crossings;
    const float* d = x.getReadPointer (0);
    for (int i = from + 1; i < to; ++i)
        if (d[i - 1] < 0.0f && d[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + d[i - 1] / (d[i - 1] - d[i]));
    // Fewer than three crossings gives 0. Otherwise the result is the number of whole periods over
    // the time they span. At 44.1 kHz and 440 Hz, crossings are about 100.2 samples apart.
    return crossings.size() < 3 ? 0.0 : kRate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST (TriggerModeOutput, AnOctaveLineDoublesTheFrequency)
{
    // Each case pairs a line's pitch offset in semitones with the expected frequency ratio.
    for (const auto& [offset, ratio] : { std::pair { 12.0f, 2.0 }, std::pair { 0.0f, 1.0 }, std::pair { -12.0f, 0.5 } })
    {
        EngineRig rig (256);
        triggerOnly (rig, 0.3f);
        // Bounce 0 lets the ball settle after its first collision, so only the first event is
        // measured.
        rig.set (ParamIds::bounce, 0.0f);
        rig.set (ParamIds::cooldown, 0.5f); // one bounce, one echo: no re-fire while it rests
        rig.useGeometry (oneLine (200.0f, offset));

        juce::AudioBuffer<float> tone (2, (int) (0.6 * kRate));
        tone.clear();
        for (int i = 2400; i < tone.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (ch, i, 0.5f * (float) std::sin (2.0 * kPi * 440.0 * (i - 2400) / kRate));
        const int64_t start = rig.engine.getSampleClock();
        const auto out = rig.render (tone, 1.0);

        ASSERT_FALSE (rig.events.empty()) << offset;
        const auto hit = (int) (rig.events.front().samplePosition - start);
        // The steady middle of the echo, away from its fades.
        const double f = frequencyOf (out, hit + (int) (0.05 * kRate), hit + (int) (0.2 * kRate));
        // The tolerance is 1% of the expected frequency: 8.8 Hz at the octave up and 2.2 Hz at the
        // octave down.
        EXPECT_NEAR (f, 440.0 * ratio, 440.0 * ratio * 0.01) << offset;
    }
}

} // namespace
