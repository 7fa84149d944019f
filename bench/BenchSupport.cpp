/*
 * Holds the pieces the benchmark files share. The three inputs are built on first call inside
 * function-local statics and reused from then on. BlockFeeder plays an input in a loop, block by
 * block. startPreset loads a preset, prepares the processor and warms it up; it must run before
 * measureBlocks, which times each processBlock on this thread's CPU clock, feeds each time to a
 * LoadMeter and reports its counters. The remaining helpers map preset names to indices and
 * benchmark names and set parameters in their own units.
 */
#include "BenchSupport.h"

#include "content/Presets.h"
#include "engine/core/ParamIds.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <thread>
#include <vector>

namespace Vellarin::Bench
{

double threadCpuSeconds() noexcept
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time, so sleeping or waiting
    // between blocks adds nothing.
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void LoadMeter::report (benchmark::State& state) const
{
    // With no samples added, mean is 0, both loads are 0, and the 1e-12 floor keeps xRealTime
    // finite. For example, a 64-sample block lasts 1.333 ms, so a mean of 0.1333 ms gives
    // xRealTime 10 and meanLoad 0.1.
    const double mean = count > 0 ? total / (double) count : 0.0;
    state.counters["xRealTime"] = block / std::max (mean, 1.0e-12);
    state.counters["meanLoad"] = mean / block;
    state.counters["worstLoad"] = worst / block;
}

const juce::AudioBuffer<float>& pluckedInput()
{
    static const juce::AudioBuffer<float> input = []
    {
        // At 48 kHz this is 480000 samples with a pluck every 12000, so there are 40 plucks and
        // each pitch comes round 8 times.
        const int length = (int) (10.0 * kSampleRate);
        const int spacing = (int) (0.25 * kSampleRate);
        const double pitches[] = { 196.0, 246.94, 293.66, 392.0, 329.63 }; // G3 B3 D4 G4 E4
        juce::AudioBuffer<float> out (2, length);
        juce::Random random (17);

        // Karplus-Strong: a burst of noise circulating in a loop one period long, averaged a
        // little on every pass, decays like a plucked string.
        std::vector<float> string;
        size_t read = 0;
        for (int i = 0; i < length; ++i)
        {
            if (i % spacing == 0)
            {
                const double pitch = pitches[(size_t) (i / spacing) % std::size (pitches)];
                // The loop is one period long, rounded to whole samples: 48000 / 196 is about
                // 244.9, so 245.
                const auto period = (size_t) std::lround (kSampleRate / pitch);
                // Each pluck discards the previous string and refills the resized loop with fresh
                // noise in [-1, 1), so one note does not ring into the next.
                string.resize (period);
                for (auto& s : string)
                    s = random.nextFloat() * 2.0f - 1.0f;
                read = 0;
            }

            const size_t following = (read + 1) % string.size();
            const float y = string[read];
            // Writing back 0.498 times the sum of two neighbours is their mean scaled by 0.996, so
            // every pass through the loop loses a little energy and dulls the highs.
            string[read] = 0.498f * (y + string[following]);
            read = following;

            // Each channel draws its own noise sample, so the two sides differ slightly. The
            // output is the value read before the loop was updated.
            out.setSample (0, i, 0.45f * y + 0.002f * (random.nextFloat() * 2.0f - 1.0f));
            out.setSample (1, i, 0.45f * y + 0.002f * (random.nextFloat() * 2.0f - 1.0f));
        }
        return out;
    }();
    return input;
}

const juce::AudioBuffer<float>& pinkNoise()
{
    static const juce::AudioBuffer<float> input = []
    {
        const int length = (int) (10.0 * kSampleRate);
        juce::AudioBuffer<float> out (2, length);
        juce::Random random (29);
        // One sum covers both channels, so a single gain brings their combined RMS to the target
        // and keeps their balance.
        double sumOfSquares = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Six one-pole filters and a one-sample delay of white noise, summed: 3 dB per
            // octave within a fraction of a dB over the audio band, at a few multiplies a sample.
            float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f, b4 = 0.0f, b5 = 0.0f, b6 = 0.0f;
            auto* d = out.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                b0 = 0.99886f * b0 + white * 0.0555179f;
                b1 = 0.99332f * b1 + white * 0.0750759f;
                b2 = 0.96900f * b2 + white * 0.1538520f;
                b3 = 0.86650f * b3 + white * 0.3104856f;
                b4 = 0.55000f * b4 + white * 0.5329522f;
                b5 = -0.7616f * b5 - white * 0.0168980f;
                d[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
                // b6 is set after the sum, so each output holds the previous sample's white term:
                // this is the one-sample delay.
                b6 = white * 0.115926f;
                sumOfSquares += (double) d[i] * d[i];
            }
        }
        const double rms = std::sqrt (sumOfSquares / (2.0 * length));
        // Scales so that the overall RMS equals -12 dB, which is a gain of about 0.251.
        out.applyGain ((float) (juce::Decibels::decibelsToGain (-12.0) / rms));
        return out;
    }();
    return input;
}

const juce::AudioBuffer<float>& silence()
{
    static const juce::AudioBuffer<float> input = []
    {
        juce::AudioBuffer<float> out (2, (int) kSampleRate);
        // JUCE leaves a new AudioBuffer's contents undefined, so the buffer is cleared explicitly.
        out.clear();
        return out;
    }();
    return input;
}

// The input is held by reference, so the source must outlive the feeder; the static inputs above
// do.
BlockFeeder::BlockFeeder (const juce::AudioBuffer<float>& source, int blockSize) : input (source), buffer (2, blockSize)
{
}

juce::AudioBuffer<float>& BlockFeeder::next() noexcept
{
    const int n = buffer.getNumSamples();
    // Wraps when a whole block no longer fits, skipping any shorter tail. With 480000 samples and
    // 512-sample blocks, 937 blocks cover 479744 samples and the last 256 are never played.
    if (position + n > input.getNumSamples())
        position = 0;
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input, ch, position, n);
    position += n;
    return buffer;
}

void warmUp (AudioPluginProcessor& processor, BlockFeeder& feeder, double seconds)
{
    juce::MidiBuffer midi;
    // blocksIn returns at least 1, so warm-up always runs a block. Two seconds at 64 samples is
    // 1500 blocks.
    const int blocks = blocksIn (seconds, feeder.blockSize());
    for (int b = 0; b < blocks; ++b)
    {
        processor.processBlock (feeder.next(), midi);
    }
}

void setParameter (AudioPluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getAPVTS().getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void startPreset (AudioPluginProcessor& processor, int preset, BlockFeeder& feeder, double warmUpSeconds)
{
    if (preset != kDefaultPreset)
        processor.loadPreset (preset);
    // Preparing comes after the preset loads and before warmUp's first processBlock.
    processor.prepareToPlay (kSampleRate, feeder.blockSize());
    warmUp (processor, feeder, warmUpSeconds);
}

void measureBlocks (benchmark::State& state, AudioPluginProcessor& processor, BlockFeeder& feeder,
                    const BetweenBlocks& beforeBlock, Pace pace)
{
    using Clock = std::chrono::steady_clock;
    // One block's duration in steady-clock ticks: 64 / 48000 s is 1.333 ms.
    const auto period = std::chrono::duration_cast<Clock::duration> (
        std::chrono::duration<double> (feeder.blockSize() / kSampleRate));
    auto due = Clock::now();
    LoadMeter load (feeder.blockSize() / kSampleRate);
    juce::MidiBuffer midi;
    const auto& pitchVoices = processor.getEngine().getPitchVoices();
    int voices = 0;
    long index = 0;
    for (auto _ : state)
    {
        // beforeBlock runs before the CPU clock is read, so its cost stays out of the load. The
        // first call gets index 0.
        if (beforeBlock)
            beforeBlock (index);
        ++index;

        auto& block = feeder.next();
        // Only processBlock lies between the two clock readings; copying the feeder's block is
        // excluded.
        const double start = threadCpuSeconds();
        processor.processBlock (block, midi);
        load.add (threadCpuSeconds() - start);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        // usedCount is sampled after every block, and only its maximum is kept.
        voices = std::max (voices, pitchVoices.usedCount());
        if (pace == Pace::onTheClock)
        {
            // From the first block's start, not from each wake-up, so oversleeping does not add up.
            due += period;
            std::this_thread::sleep_until (due);
        }
    }
    load.report (state);
    state.counters["voices"] = voices;
}

const Geometry& LineDrag::next() noexcept
{
    if (geometry.numLines < 1)
        return geometry;

    // With a step of 0.25, the offset reaches 8 after 32 steps and turns. It then travels down to
    // -8 and turns again, so a full swing takes 64 steps.
    offset += step;
    if (std::abs (offset) >= 8.0f)
        step = -step;
    // The line is always rebuilt from the untouched start copy, so no rounding builds up; its x
    // coordinates never change.
    geometry.lines[0] = { still.x1, still.y1 + offset, still.x2, still.y2 + offset };
    return geometry;
}

int presetIndex (const juce::String& name)
{
    return Presets::indexOf (name);
}

std::string benchmarkName (const juce::String& presetName)
{
    // GoalTable's spaced turns the underscores back into spaces for printing.
    return presetName.replaceCharacter (' ', '_').toStdString();
}

bool isTriggerPreset (int preset)
{
    // An engineMode value below 0.5 means Trigger. A preset whose settings have no engineMode
    // entry counts as Delay.
    for (const auto& setting : Presets::all()[(size_t) preset].settings)
        if (setting.id == ParamIds::engineMode)
            return setting.value < 0.5f;
    return false;
}

} // namespace Vellarin::Bench
