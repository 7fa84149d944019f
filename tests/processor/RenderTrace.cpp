/*
 * Reduces a rendered buffer to per-channel, per-block summaries, saves and loads them, and
 * compares two of them. RenderTrace::of keeps, for each block, a hash of the samples' bits along
 * with their energy, their peak and two signed sums. write emits a fixed header and then 24 bytes
 * per block, channel after channel. read accepts a file only if its header and exact length fit
 * that layout. compareTraces estimates the difference energy of each block whose hash differs.
 */
#include "RenderTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin::TestUtil
{
namespace
{
// read rejects any file whose first two ints differ from these.
constexpr int kMagic = 0x54584656; // "VFXT"
constexpr int kVersion = 1;

/** splitmix64's finaliser: a bijection, so folding one changed word into a hash always changes it. */
uint64_t mix (uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/** +1 or -1, fixed for each sample position of the render and each of the two signed sums. */
double signOf (juce::int64 sample, int which)
{
    // Doubling the index and adding which gives each sample and sum its own input, and the top bit
    // of the mixed value picks the sign. The index counts from the start of the render, so the
    // signs do not depend on blockSize.
    return (mix ((uint64_t) sample * 2u + (uint64_t) which) >> 63) != 0 ? -1.0 : 1.0;
}
} // namespace

RenderTrace RenderTrace::of (const juce::AudioBuffer<float>& audio, int blockSize)
{
    RenderTrace t;
    t.blockSize = blockSize;
    t.numChannels = audio.getNumChannels();
    t.numSamples = audio.getNumSamples();
    // Rounds up: 1000 samples in blocks of 256 make 4 blocks, the last of them 232 samples long.
    // blockSize must be positive.
    const int numBlocks = (audio.getNumSamples() + blockSize - 1) / blockSize;
    t.blocks.assign ((size_t) t.numChannels, std::vector<BlockSummary> ((size_t) numBlocks));
    for (int ch = 0; ch < t.numChannels; ++ch)
    {
        const float* samples = audio.getReadPointer (ch);
        for (int b = 0; b < numBlocks; ++b)
        {
            const int from = b * blockSize, to = std::min (from + blockSize, audio.getNumSamples());
            uint64_t hash = mix ((uint64_t) (to - from));
            double energy = 0.0, sums[2] {};
            float peak = 0.0f;
            for (int i = from; i < to; ++i)
            {
                uint32_t bits;
                // Hashing the bit pattern means 0.0 and -0.0 give different hashes even though
                // they compare equal.
                std::memcpy (&bits, samples + i, sizeof bits);
                hash = mix (hash ^ bits);
                const double x = samples[i];
                energy += x * x;
                peak = std::max (peak, std::abs (samples[i]));
                sums[0] += signOf (i, 0) * x;
                sums[1] += signOf (i, 1) * x;
            }
            t.blocks[(size_t) ch][(size_t) b] = { hash, (float) energy, peak, { (float) sums[0], (float) sums[1] } };
        }
    }
    return t;
}

bool RenderTrace::write (const juce::File& file) const
{
    // A juce::FileOutputStream on an existing file appends to it, so the old file is removed
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    // The header is four ints and an int64, 24 bytes. Each block that follows is an int64 and four
    // floats, also 24 bytes.
    out.writeInt (kMagic);
    out.writeInt (kVersion);
    out.writeInt (blockSize);
    out.writeInt (numChannels);
    out.writeInt64 (numSamples);
    for (const auto& channel : blocks)
        for (const auto& b : channel)
        {
            out.writeInt64 ((juce::int64) b.hash);
            out.writeFloat (b.energy);
            out.writeFloat (b.peak);
            out.writeFloat (b.signedSums[0]);
            out.writeFloat (b.signedSums[1]);
        }
    out.flush();
    return out.getStatus().wasOk();
}

std::optional<RenderTrace> RenderTrace::read (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.readInt() != kMagic || in.readInt() != kVersion)
        return std::nullopt;
    RenderTrace t;
    t.blockSize = in.readInt();
    t.numChannels = in.readInt();
    t.numSamples = in.readInt64();
    if (t.blockSize <= 0 || t.numChannels <= 0 || t.numChannels > 64 || t.numSamples < 0)
        return std::nullopt;
    const auto numBlocks = (size_t) ((t.numSamples + t.blockSize - 1) / t.blockSize);
    constexpr int kBytesPerBlock = 24;
    // What remains must be exactly the block data: 2 channels of 4 blocks need 192 bytes, and any
    // shortfall or trailing byte fails.
    if (in.getNumBytesRemaining() != (juce::int64) (numBlocks * (size_t) t.numChannels * kBytesPerBlock))
        return std::nullopt;
    t.blocks.assign ((size_t) t.numChannels, std::vector<BlockSummary> (numBlocks));
    for (auto& channel : t.blocks)
        for (auto& b : channel)
        {
            b.hash = (uint64_t) in.readInt64();
            b.energy = in.readFloat();
            b.peak = in.readFloat();
            b.signedSums[0] = in.readFloat();
            b.signedSums[1] = in.readFloat();
        }
    return t;
}

TraceComparison compareTraces (const RenderTrace& reference, const RenderTrace& now)
{
    jassert (reference.blockSize == now.blockSize && reference.numChannels == now.numChannels
             && reference.numSamples == now.numSamples);
    TraceComparison c;
    for (size_t ch = 0; ch < reference.blocks.size(); ++ch)
        for (size_t b = 0; b < reference.blocks[ch].size(); ++b)
        {
            const auto& ref = reference.blocks[ch][b];
            const auto& cur = now.blocks[ch][b];
            c.signalEnergy += ref.energy;
            if (ref.hash == cur.hash)
                continue;
            // Each signed sum's difference squared is, on average, the difference's sum of
            // squares; the levels give lower bounds that no choice of signs can hide.
            double sketch = 0.0;
            for (int k = 0; k < 2; ++k)
            {
                // Both sums are linear, so each difference is a signed sum of the sample
                // differences. One sample changed by d moves each sum by d, giving a sketch of
                // 0.5·d²·2 = d² exactly.
                const double d = (double) cur.signedSums[k] - (double) ref.signedSums[k];
                sketch += 0.5 * d * d;
            }
            const double rms = std::sqrt ((double) cur.energy) - std::sqrt ((double) ref.energy);
            const double peak = (double) cur.peak - (double) ref.peak;
            // The largest of the three estimates is kept. A block whose bits differ but whose
            // estimates are all zero is still listed.
            const double residual = std::max ({ sketch, rms * rms, peak * peak });
            c.residualEnergy += residual;
            c.changed.push_back ({ (int) ch, (int) b, residual });
        }
    return c;
}

} // namespace Vellarin::TestUtil
