// A real-time stereo pitch shifter with a fixed latency, over Rubber Band (audio thread after
// configure).
//
// Rubber Band's resampler rebuilds its tables, allocating, whenever the ratio of one call differs
// from the last, and its R2 engine reconfigures on a pitch change. So the stretcher runs the R3
// engine (short window: about 5 % of a core per voice at 48 kHz), is always fed exactly kChunk
// samples at a time (input is gathered until a chunk is full), and is warmed up at configure at
// both ends of the transposition range so every table it needs exists before audio runs.
// Output goes through a FIFO pre-filled with silence to the largest backlog the stretcher keeps,
// so process() returns exactly N samples per call and the delay from input to output stays
// constant: getLatency() samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace Vellarin
{

class PitchShifter
{
public:
    static constexpr int kChunk = 128;
    static constexpr double kMinFactor = 0.25, kMaxFactor = 4.0; // two octaves either way

    PitchShifter();
    ~PitchShifter();

    /** Message side: builds the stretcher. blockLength and interval are the analysis block and
        hop the caller asks for; Rubber Band chooses its own frames, so they only select the short
        window when the block is short. maxBlock is the largest N process() will get. */
    void configure (int channels, int blockLength, int interval, float sampleRate, int maxBlock);

    bool isConfigured() const noexcept { return stretcher != nullptr; }

    /** Transposition as a frequency factor, limited to kMinFactor..kMaxFactor. */
    void setTransposeFactor (double factor) noexcept;

    /** Forgets all audio in flight; the output restarts with getLatency() samples of silence. */
    void reset() noexcept;

    /** Exactly n samples in and n out per channel (n at most maxBlock). Non-finite output is 0. */
    void process (const float* const* input, float* const* output, int n) noexcept;

    /** Samples from an input sample to its shifted copy at the output, at the current factor. */
    int getLatency() const noexcept;

private:
    void runChunk() noexcept;
    void pull() noexcept;

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int numChannels = 2;
    int prefill = 0;
    double factor = 1.0;

    std::vector<std::vector<float>> chunkIn; // gathered input, kChunk per channel
    int gathered = 0;

    std::vector<std::vector<float>> fifo; // output ring per channel
    int fifoSize = 0, readPos = 0, writePos = 0, level = 0;
    std::vector<std::vector<float>> scratch; // one retrieve's worth per channel
};

} // namespace Vellarin
