// Stress: every factory preset, both modes, mono and stereo, small to huge blocks and three
// sample rates, with every parameter thrown to random values (the range ends included) every
// block while the input is noise, clicks beyond full scale and the odd NaN or infinity. The
// output must stay finite and inside +-0.999, processBlock must never allocate, and the input
// history must never hold a non-finite sample.
//
// Lives in the allocation-counting binary. The full product of presets x modes x layouts x
// block sizes x rates would take far too long, so one suite runs every preset in both modes at
// one size and rate, and another runs the whole size x rate x layout grid with a few presets
// taking turns. The random sequences come from fixed seeds, so a failure repeats.
#include "AllocationCounter.h"
#include "TestSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"
#include "processor/AudioPluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace Vellarin;
namespace AllocationCounter = TestUtil::AllocationCounter;
using Mode = AudioEngine::Mode;

constexpr double kSecondsPerCase = 2.0;
constexpr float kOutputLimit = 0.999f;

struct StressCase
{
    int preset;
    Mode mode;
    int channels;
    int block;
    double rate;
};

/** The preset's name with everything but letters and digits dropped, for test names. */
std::string identifier (const juce::String& name)
{
    std::string out;
    for (const auto c : name)
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            out += (char) c;
    return out;
}

int presetIndex (const char* name) { return Presets::indexOf (name); }

std::string caseName (const ::testing::TestParamInfo<StressCase>& info)
{
    const auto& c = info.param;
    const char* rate = c.rate == 44100.0 ? "44k1" : (c.rate == 48000.0 ? "48k" : "96k");
    return identifier (Presets::all()[(size_t) c.preset].name) + (c.mode == Mode::delay ? "_Delay" : "_Trigger")
           + (c.channels == 1 ? "_Mono_" : "_Stereo_") + std::to_string (c.block) + "_" + rate;
}

/** A host tempo that the test moves around between blocks. */
struct MovingTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm = 120.0;
};

/** Noise whose level jumps between silence, quiet and loud every 40 ms, clicks up to four
    times full scale, and a few NaNs and infinities: alone, in pairs and one short run. */
juce::AudioBuffer<float> stressInput (int channels, int length, double rate, juce::Random& r)
{
    juce::AudioBuffer<float> input (channels, length);
    const int segment = std::max (1, (int) (0.04 * rate));
    const float levels[] = { 0.0f, 0.01f, 0.3f, 1.0f };

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* d = input.getWritePointer (ch);
        float level = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            if (i % segment == 0)
                level = levels[r.nextInt (4)];
            d[i] = level * (r.nextFloat() * 2.0f - 1.0f);
        }
    }

    const int clickSpacing = std::max (2, (int) (0.1 * rate));
    for (int i = r.nextInt (clickSpacing); i < length; i += clickSpacing / 2 + r.nextInt (clickSpacing))
        for (int ch = 0; ch < channels; ++ch)
            input.setSample (ch, i, (r.nextBool() ? 1.0f : -1.0f) * (1.0f + 3.0f * r.nextFloat()));

    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    for (int k = 0; k < 9; ++k)
    {
        const int at = r.nextInt (length - 1);
        input.setSample (r.nextInt (channels), at, nonFinite[k % 3]);
        if (k % 4 == 0)
            input.setSample (channels - 1, at + 1, nonFinite[(k + 1) % 3]);
    }
    const int runStart = length / 3;
    for (int i = runStart; i < std::min (length, runStart + 100); ++i)
        input.setSample (0, i, nonFinite[0]);

    return input;
}

/** A normalised value: one of the range ends a third of the time, anywhere in between otherwise. */
float randomNormalised (juce::Random& r)
{
    const int pick = r.nextInt (6);
    return pick == 0 ? 0.0f : (pick == 1 ? 1.0f : r.nextFloat());
}

/** Where and what the first bad sample of a run was. */
struct FirstProblem
{
    long count = 0;
    std::string where;

    void note (const std::string& description)
    {
        if (count++ == 0)
            where = description;
    }
};

class Stress : public ::testing::TestWithParam<StressCase> {};

TEST_P (Stress, RandomAutomationNoiseAndClicks)
{
    const auto c = GetParam();
    ASSERT_GE (c.preset, 0);

    AudioPluginProcessor p;
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (p.setBusesLayout (layout));

    p.loadPreset (c.preset);
    auto* const modeParameter = p.getAPVTS().getParameter (ParamIds::engineMode);
    ASSERT_NE (modeParameter, nullptr);
    const float caseMode = c.mode == Mode::delay ? 1.0f : 0.0f;
    modeParameter->setValueNotifyingHost (caseMode);

    MovingTempo tempo;
    p.setPlayHead (&tempo);
    p.prepareToPlay (c.rate, c.block);
    p.getCaptureSink().setCaptureArmed (true); // collisions append to the capture log as well

    juce::Random r (0x5eed + c.preset * 7919 + c.block * 31 + (int) c.rate + c.channels * 3 + (int) c.mode);
    const int numBlocks = std::max (1, (int) (kSecondsPerCase * c.rate) / c.block);
    const auto input = stressInput (c.channels, numBlocks * c.block, c.rate, r);
    const auto& parameters = p.getParameters();

    juce::AudioBuffer<float> buffer (c.channels, c.block);
    juce::MidiBuffer midi;
    midi.ensureSize (2048); // as the hosts' wrappers size it before playing
    FirstProblem allocated, badOutput;
    long allocations = 0;
    int delayBlocks = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The case's mode holds for the first half; after that the mode is automated as well.
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (parameter == modeParameter && b < numBlocks / 2 ? caseMode
                                                                                            : randomNormalised (r));
        tempo.bpm = 40.0 + 200.0 * r.nextDouble();

        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, b * c.block, c.block);

        AllocationCounter::begin();
        p.processBlock (buffer, midi);
        const long counted = AllocationCounter::end();

        if (counted > 0)
        {
            allocations += counted;
            allocated.note ("block " + std::to_string (b) + " (" + std::to_string (counted) + " allocations)");
        }

        delayBlocks += p.getEngine().getLastMode() == Mode::delay ? 1 : 0;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const float* out = buffer.getReadPointer (ch);
            for (int i = 0; i < c.block; ++i)
                if (! std::isfinite (out[i]) || std::abs (out[i]) > kOutputLimit)
                {
                    std::ostringstream s;
                    s << "block " << b << " channel " << ch << " sample " << i << " = " << out[i];
                    badOutput.note (s.str());
                }
        }
    }

    EXPECT_EQ (allocated.count, 0) << allocations << " allocations inside processBlock; first in " << allocated.where;
    EXPECT_EQ (badOutput.count, 0) << "output samples not finite or beyond +-" << kOutputLimit << "; first at "
                                   << badOutput.where;

    FirstProblem badHistory;
    const auto& history = p.getEngine().getHistory();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < history.length(); ++i)
            if (! std::isfinite (history.channel (ch)[i]))
                badHistory.note ("channel " + std::to_string (ch) + " index " + std::to_string (i));
    EXPECT_EQ (badHistory.count, 0) << "non-finite history samples; first at " << badHistory.where;

    // Both halves ran: the held mode first, then a mix of both.
    EXPECT_GT (delayBlocks, 0);
    EXPECT_LT (delayBlocks, numBlocks);

    p.setPlayHead (nullptr);
}

std::vector<StressCase> everyPresetInBothModes()
{
    std::vector<StressCase> cases;
    for (int i = 0; i < (int) Presets::all().size(); ++i)
        for (const auto mode : { Mode::trigger, Mode::delay })
            cases.push_back ({ i, mode, 2, 512, 48000.0 });
    return cases;
}

/** Every block size, rate and layout, the presets taking turns so each meets every block size
    and layout: a pitched Delay-mode ricochet (five pitch voices), a Trigger-mode fan of pins
    and an octave-stacked Delay choir from three droppers. */
std::vector<StressCase> blockSizeRateLayoutGrid()
{
    const struct
    {
        const char* preset;
        Mode mode;
    } presets[] = { { "Tumbling Bells", Mode::delay }, { "Scatter Fan", Mode::trigger },
                    { "Cathedral Bloom", Mode::delay } };

    const int layouts[] = { 1, 2 };
    const int blocks[] = { 1, 17, 64, 512, 4096 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    // The turn moves with every index, so each preset meets each rate as well.
    std::vector<StressCase> cases;
    for (size_t c = 0; c < std::size (layouts); ++c)
        for (size_t b = 0; b < std::size (blocks); ++b)
            for (size_t r = 0; r < std::size (rates); ++r)
            {
                const auto& preset = presets[(c + b + r) % std::size (presets)];
                cases.push_back ({ presetIndex (preset.preset), preset.mode, layouts[c], blocks[b], rates[r] });
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, Stress, ::testing::ValuesIn (everyPresetInBothModes()), caseName);
INSTANTIATE_TEST_SUITE_P (BlockSizeRateLayout, Stress, ::testing::ValuesIn (blockSizeRateLayoutGrid()), caseName);

} // namespace
