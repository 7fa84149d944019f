#include "BenchSupport.h"

#include "content/Presets.h"

#include <cmath>
#include <ctime>
#include <iterator>
#include <vector>

namespace Vellarin::Bench
{

double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void LoadMeter::report (benchmark::State& state) const
{
    const double mean = count > 0 ? total / (double) count : 0.0;
    state.counters["xRealTime"] = block / std::max (mean, 1.0e-12);
    state.counters["meanLoad"] = mean / block;
    state.counters["worstLoad"] = worst / block;
}

const juce::AudioBuffer<float>& pluckedInput()
{
    static const juce::AudioBuffer<float> input = []
    {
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
                const auto period = (size_t) std::lround (kSampleRate / pitch);
                string.resize (period);
                for (auto& s : string)
                    s = random.nextFloat() * 2.0f - 1.0f;
                read = 0;
            }

            const size_t following = (read + 1) % string.size();
            const float y = string[read];
            string[read] = 0.498f * (y + string[following]);
            read = following;

            out.setSample (0, i, 0.45f * y + 0.002f * (random.nextFloat() * 2.0f - 1.0f));
            out.setSample (1, i, 0.45f * y + 0.002f * (random.nextFloat() * 2.0f - 1.0f));
        }
        return out;
    }();
    return input;
}

BlockFeeder::BlockFeeder (const juce::AudioBuffer<float>& source, int blockSize) : input (source), buffer (2, blockSize)
{
}

juce::AudioBuffer<float>& BlockFeeder::next() noexcept
{
    const int n = buffer.getNumSamples();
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
    const int blocks = blocksIn (seconds, feeder.blockSize());
    for (int b = 0; b < blocks; ++b)
        processor.processBlock (feeder.next(), midi);
}

void setParameter (AudioPluginProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getAPVTS().getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void measureBlocks (benchmark::State& state, AudioPluginProcessor& processor, BlockFeeder& feeder)
{
    LoadMeter load (feeder.blockSize() / kSampleRate);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        auto& block = feeder.next();
        const double start = threadCpuSeconds();
        processor.processBlock (block, midi);
        load.add (threadCpuSeconds() - start);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    load.report (state);
}

int presetIndex (const juce::String& name)
{
    return Presets::indexOf (name);
}

std::string benchmarkName (const juce::String& presetName)
{
    return presetName.replaceCharacter (' ', '_').toStdString();
}

} // namespace Vellarin::Bench
