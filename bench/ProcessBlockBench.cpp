// processBlock cost at 48 kHz stereo, reported as times faster than real time, with the
// slowest single block and the memory the processor holds after prepareToPlay.
#include "processor/AudioPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>

namespace
{
constexpr double kSampleRate = 48000.0;

/** Heap bytes in use, counting large blocks the allocator maps on their own. Resident memory
    would undercount: blocks freed by earlier benchmarks are reused without growing it. */
double heapBytesInUse()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
#else
    return 0.0; // not measured where the C library cannot say
#endif
}

/** Plucky input: a short noise burst every quarter note at 120 BPM, silence between. */
juce::AudioBuffer<float> makeInput (int length)
{
    juce::AudioBuffer<float> input (2, length);
    juce::Random r (5);
    const int beat = (int) (kSampleRate / 2.0);
    for (int i = 0; i < length; ++i)
    {
        const int t = i % beat;
        const float v = t < 2400 ? 0.6f * (r.nextFloat() * 2.0f - 1.0f) * (1.0f - (float) t / 2400.0f) : 0.0f;
        input.setSample (0, i, v);
        input.setSample (1, i, v);
    }
    return input;
}

void processBlockBench (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool trigger = state.range (1) == 0;

    const double before = heapBytesInUse();
    Vellarin::AudioPluginProcessor processor;
    processor.getAPVTS().getParameter ("engineMode")->setValueNotifyingHost (trigger ? 0.0f : 1.0f);
    processor.prepareToPlay (kSampleRate, block);
    const double memory = heapBytesInUse() - before;

    const auto input = makeInput ((int) (kSampleRate * 8));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    double worst = 0.0, measured = 0.0;
    long blocks = 0;

    for (auto _ : state)
    {
        if (position + block > input.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, position, block);
        position += block;

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        worst = std::max (worst, seconds);
        measured += seconds;
        ++blocks;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) blocks * block / kSampleRate;
    state.counters["xRealTime"] = audioSeconds / std::max (measured, 1.0e-12);
    state.counters["worstBlock_us"] = worst * 1.0e6;
    state.counters["worstBlock_xRT"] = (block / kSampleRate) / std::max (worst, 1.0e-12);
    state.counters["memory_MB"] = memory / (1024.0 * 1024.0);
    state.SetLabel (trigger ? "Trigger" : "Delay");
}

BENCHMARK (processBlockBench)
    ->ArgNames ({ "block", "delayMode" })
    ->Args ({ 64, 1 })
    ->Args ({ 512, 1 })
    ->Args ({ 64, 0 })
    ->Args ({ 512, 0 })
    ->Unit (benchmark::kMicrosecond);
} // namespace
