// What the benchmark files share: the rate they run at, a musical test input, a per-block CPU
// clock and the load counters every table reports.
//
// Loads are a block's processing time as a fraction of the block's own duration: 1.0 means the
// block took exactly as long to compute as it takes to play. xRealTime is its inverse for the
// mean (audio seconds per CPU second).
#pragma once

#include "processor/AudioPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace Vellarin::Bench
{

constexpr double kSampleRate = 48000.0;

/** Seconds the engine runs before a measurement starts, so balls are flying, patterns exist and
    every pitch shifter is past its start-up. */
constexpr double kWarmUpSeconds = 2.0;

/** This thread's CPU time in seconds. Time the scheduler gives to other processes on a shared
    machine is not counted, so a worst block is the engine's own. */
double threadCpuSeconds() noexcept;

/** Mean and worst of many timed calls, each measured against the same block duration. */
class LoadMeter
{
public:
    explicit LoadMeter (double blockSeconds) noexcept : block (blockSeconds) {}

    void add (double seconds) noexcept
    {
        total += seconds;
        worst = std::max (worst, seconds);
        ++count;
    }

    /** Sets xRealTime, meanLoad and worstLoad. */
    void report (benchmark::State& state) const;

private:
    double block;
    double total = 0.0, worst = 0.0;
    long count = 0;
};

/** Ten seconds of stereo guitar-like input: a plucked string every 250 ms, five pitches in
    turn, each decaying until the next, over noise 54 dB down. Built once. */
const juce::AudioBuffer<float>& pluckedInput();

/** Plays an input in a loop, one block at a time. */
class BlockFeeder
{
public:
    BlockFeeder (const juce::AudioBuffer<float>& source, int blockSize);

    /** The next block of the input in buffer (resized once here, never while measuring). */
    juce::AudioBuffer<float>& next() noexcept;

    int blockSize() const noexcept { return buffer.getNumSamples(); }

private:
    const juce::AudioBuffer<float>& input;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

/** Number of blocks of this size in this many seconds of audio at kSampleRate. */
inline int blocksIn (double seconds, int blockSize) { return std::max (1, (int) (seconds * kSampleRate) / blockSize); }

/** Runs the processor over this many seconds of the plucked input, untimed. */
void warmUp (AudioPluginProcessor& processor, BlockFeeder& feeder, double seconds);

/** The benchmark loop over the feeder's blocks: times each processBlock on this thread's CPU
    clock and reports the load counters. */
void measureBlocks (benchmark::State& state, AudioPluginProcessor& processor, BlockFeeder& feeder);

/** Sets a parameter to a value in its own units. */
void setParameter (AudioPluginProcessor& processor, const char* id, float value);

/** The index of the factory preset with this name, or -1. */
int presetIndex (const juce::String& name);

/** A preset name usable in a benchmark name: spaces become underscores. */
std::string benchmarkName (const juce::String& presetName);

// Benchmarks whose names come from the preset list are registered at run time, before the
// command line is parsed.
void registerPresetBenchmarks();
void registerPatternBenchmarks();
void registerPitchVoiceBenchmarks();
void registerPhysicsBenchmarks();

} // namespace Vellarin::Bench
