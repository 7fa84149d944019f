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
#include <functional>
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

    double totalSeconds() const noexcept { return total; }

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

/** Ten seconds of stereo pink noise (Paul Kellet's filter over white noise, each side its own),
    -12 dBFS RMS: a steady, dense input. Built once. */
const juce::AudioBuffer<float>& pinkNoise();

/** One second of digital silence, every sample exactly zero. */
const juce::AudioBuffer<float>& silence();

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

/** Runs the processor over this many seconds of the feeder's input, untimed. */
void warmUp (AudioPluginProcessor& processor, BlockFeeder& feeder, double seconds);

/** Stands for the processor as constructed, before any factory preset is loaded (not -1, which
    presetIndex returns for a name no preset has). */
constexpr int kDefaultPreset = -2;

/** Loads a factory preset (kDefaultPreset loads none, so settings made before stay), prepares
    for the feeder's block size and warms up over the feeder's input. */
void startPreset (AudioPluginProcessor& processor, int preset, BlockFeeder& feeder,
                  double warmUpSeconds = kWarmUpSeconds);

/** What happens between two measured blocks, outside the timed region, as the editor or the host
    would do it; given the index of the block about to run. */
using BetweenBlocks = std::function<void (long block)>;

/** How blocks follow each other. Back to back keeps caches warm; on the clock plays each block
    when a host would (one block's duration after the last) and sleeps in between, as in a
    session, where caches go cold between blocks. */
enum class Pace
{
    backToBack,
    onTheClock
};

/** The benchmark loop over the feeder's blocks: times each processBlock on this thread's CPU
    clock and reports the load counters and voices (the most pitch voices any block used). */
void measureBlocks (benchmark::State& state, AudioPluginProcessor& processor, BlockFeeder& feeder,
                    const BetweenBlocks& beforeBlock = {}, Pace pace = Pace::backToBack);

/** A line dragged in the editor, which publishes the whole geometry on every move: line 0 goes
    up and down a quarter pixel per step, turning 8 px either side of where it started (a few
    percent of the canvas). A geometry without lines stays as it is. */
class LineDrag
{
public:
    explicit LineDrag (const Geometry& start) : geometry (start), still (start.lines[0]) {}

    /** The geometry one step further. */
    const Geometry& next() noexcept;

private:
    Geometry geometry;
    Line still;
    float offset = 0.0f, step = 0.25f;
};

/** Sets a parameter to a value in its own units. */
void setParameter (AudioPluginProcessor& processor, const char* id, float value);

/** The index of the factory preset with this name, or -1. */
int presetIndex (const juce::String& name);

/** A preset name usable in a benchmark name: spaces become underscores. */
std::string benchmarkName (const juce::String& presetName);

/** Whether the factory preset plays in Trigger mode; the others, like the default, play in Delay mode. */
bool isTriggerPreset (int preset);

// Benchmarks whose names come from the preset list are registered at run time, before the
// command line is parsed.
void registerPresetBenchmarks();
void registerPatternBenchmarks();
void registerPitchVoiceBenchmarks();
void registerPitchShifterBenchmarks();
void registerPhysicsBenchmarks();
void registerDragFreezeBenchmarks();
void registerSilenceBenchmarks();
void registerPinkTriggerBenchmarks();
void registerPacedBenchmarks();
void registerBandLimitedReadBenchmarks();

} // namespace Vellarin::Bench
