// A render summarised block by block: small enough to keep one in the repository for every
// reference case, yet every sample counts. Per channel and block of samples it holds a hash of
// the samples' bit patterns (whether anything changed at all), the sum of squares and the peak
// (how loud the block is), and two sums of the samples with fixed pseudo-random signs, whose
// differences between two renders estimate how loud a change is (exactly, for one changed sample).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Vellarin::TestUtil
{

struct BlockSummary
{
    uint64_t hash = 0;
    float energy = 0.0f; // sum of squares
    float peak = 0.0f;
    float signedSums[2] {};
};

struct RenderTrace
{
    int blockSize = 0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    std::vector<std::vector<BlockSummary>> blocks; // [channel][block]; the last block may be short

    static RenderTrace of (const juce::AudioBuffer<float>& audio, int blockSize);

    /** A small little-endian binary file. */
    bool write (const juce::File& file) const;
    static std::optional<RenderTrace> read (const juce::File& file);
};

struct ChangedBlock
{
    int channel = 0;
    int block = 0;
    double residualEnergy = 0.0; // estimated sum of squares of the difference
};

struct TraceComparison
{
    double signalEnergy = 0.0;   // the reference's sum of squares over every channel and block
    double residualEnergy = 0.0; // the estimated sum of squares of the difference
    std::vector<ChangedBlock> changed; // every block whose samples are not bit for bit the same
};

/** Both traces must have the same shape (block size, channels, length). */
TraceComparison compareTraces (const RenderTrace& reference, const RenderTrace& now);

} // namespace Vellarin::TestUtil
