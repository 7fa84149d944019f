// The pitch shifters alone, old and new side by side in one run (the machine's speed drifts from
// run to run, so only rows of one run compare): K stereo voices of the plucked input at 48 kHz in
// blocks of 256. `old` is the Rubber Band adapter (one stretcher per voice) the pitch voices
// used before; `new` is the spectral shifter (one analysis for all voices). Counters: `cpu_pct`,
// the thread's CPU time as a share of the audio's duration (% of one core); `latency_ms`, from
// an input onset to the earliest read of its shifted copy; `memory_MB`, the heap the shifters
// hold after configuring (without the voices' 10-second rings, which both need).
// The `fft` rows are how the transform was chosen: one forward and one inverse real transform of
// the 48 kHz frame size, FFTW (planned with FFTW_ESTIMATE, as the shifter plans it) against JUCE's
// own, in ns per pair.
#include "BenchSupport.h"

#include "engine/dsp/Interpolation.h"
#include "engine/pitch/PitchShifter.h"
#include "engine/dsp/RealFft.h"
#include "engine/pitch/SpectralShifter.h"

#include <juce_dsp/juce_dsp.h>

#include <malloc.h>

#include <memory>

namespace Vellarin::Bench
{
namespace
{
constexpr int kBlock = 256;
constexpr double kMeasuredSeconds = 4.0;
constexpr int kOffsets[] = { 12, 7, -12, 24, -24, 5 };

double heapBytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

/** Runs `process (input block, n)` over the plucked input in blocks, timed on this thread. */
template <typename Process>
void timeBlocks (benchmark::State& state, Process&& process)
{
    const auto& input = pluckedInput();
    int position = 0;
    double cpu = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        if (position + kBlock > input.getNumSamples())
            position = 0;
        const float* in[2] = { input.getReadPointer (0, position), input.getReadPointer (1, position) };
        const double start = threadCpuSeconds();
        process (in, (int64_t) blocks * kBlock);
        cpu += threadCpuSeconds() - start;
        position += kBlock;
        ++blocks;
    }
    state.counters["cpu_pct"] = 100.0 * cpu / ((double) blocks * kBlock / kSampleRate);
}

void oldShifters (benchmark::State& state, int voices)
{
    const double before = heapBytes();
    std::vector<std::unique_ptr<PitchShifter>> shifters;
    for (int v = 0; v < voices; ++v)
    {
        auto s = std::make_unique<PitchShifter>();
        s->configure (2, (int) (0.12 * kSampleRate), (int) (0.03 * kSampleRate), (float) kSampleRate, kBlock);
        s->setTransposeFactor (std::pow (2.0, kOffsets[v] / 12.0));
        s->reset();
        shifters.push_back (std::move (s));
    }
    const double memory = heapBytes() - before;
    std::vector<float> outL (kBlock), outR (kBlock);
    float* out[2] = { outL.data(), outR.data() };
    timeBlocks (state,
                [&] (const float* const* in, int64_t)
                {
                    for (auto& s : shifters)
                        s->process (in, out, kBlock);
                    benchmark::DoNotOptimize (outL.data());
                });
    state.counters["memory_MB"] = memory / 1.0e6;
    // The pitch voices read the old shifter's output with 15 ms of slack for their worker.
    state.counters["latency_ms"] = 1000.0 * (shifters[0]->getLatency() / kSampleRate + 0.015);
}

void newShifter (benchmark::State& state, int voices)
{
    const double before = heapBytes();
    auto shifter = std::make_unique<SpectralShifter>();
    shifter->prepare (kSampleRate);
    shifter->setAnchor (0);
    const double memory = heapBytes() - before;

    const int ringLength = (int) (10.0 * kSampleRate);
    std::vector<std::vector<float>> rings ((size_t) (2 * voices), std::vector<float> ((size_t) ringLength, 0.0f));
    SpectralShifter::Rings out {};
    for (int v = 0; v < voices; ++v)
    {
        shifter->setShift (v, kOffsets[v]);
        out[(size_t) v] = { rings[(size_t) (2 * v)].data(), rings[(size_t) (2 * v + 1)].data(), ringLength };
    }
    timeBlocks (state, [&] (const float* const* in, int64_t clock) { shifter->process (in[0], in[1], kBlock, clock, out); });
    state.counters["memory_MB"] = memory / 1.0e6;
    state.counters["latency_ms"] = 1000.0 * (shifter->getLatency() + 3) / kSampleRate;
}
void fftwPair (benchmark::State& state)
{
    RealFft fft;
    fft.prepare (2048);
    juce::Random random (5);
    for (int i = 0; i < 2048; ++i)
        fft.time()[i] = random.nextFloat() - 0.5f;
    for (auto _ : state)
    {
        fft.forward();
        fft.inverse();
        for (int i = 0; i < 2048; ++i) // keep the level where it was
            fft.time()[i] *= 1.0f / 2048.0f;
        benchmark::DoNotOptimize (fft.time());
    }
}

void juceFftPair (benchmark::State& state)
{
    juce::dsp::FFT fft (11);
    std::vector<float> data (4096, 0.0f);
    juce::Random random (5);
    for (int i = 0; i < 2048; ++i)
        data[(size_t) i] = random.nextFloat() - 0.5f;
    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
}
} // namespace

void registerPitchShifterBenchmarks()
{
    benchmark::RegisterBenchmark ("fft/fftw/2048", fftwPair)->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("fft/juce/2048", juceFftPair)->Unit (benchmark::kNanosecond);
    for (const int voices : { 1, 2, 6 })
        for (const bool isNew : { false, true })
        {
            const auto name = std::string ("pitchShifter/") + (isNew ? "new/" : "old/") + std::to_string (voices);
            benchmark::RegisterBenchmark (name.c_str(), isNew ? newShifter : oldShifters, voices)
                ->Iterations (blocksIn (kMeasuredSeconds, kBlock))
                ->Unit (benchmark::kMicrosecond);
        }
}

} // namespace Vellarin::Bench
