#include "PitchShifter.h"

#include <juce_core/juce_core.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace Vellarin
{
namespace
{
using RB = RubberBand::RubberBandStretcher;
} // namespace

PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;

void PitchShifter::configure (int channels, int blockLength, int interval, float sampleRate, int maxBlock)
{
    juce::ignoreUnused (interval);
    numChannels = std::clamp (channels, 1, 2);
    const auto rate = (size_t) std::max (1.0f, sampleRate);

    RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionEngineFiner
                          | RB::OptionChannelsTogether | RB::OptionPitchHighConsistency;
    if ((float) blockLength < 0.2f * sampleRate)
        options |= RB::OptionWindowShort;

    stretcher = std::make_unique<RB> (rate, (size_t) numChannels, options, 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t) kChunk);

    chunkIn.assign ((size_t) numChannels, std::vector<float> ((size_t) kChunk, 0.0f));
    scratch.assign ((size_t) numChannels, std::vector<float> ((size_t) 16384, 0.0f));

    // Warm up at both ends of the range so the stretcher's tables exist before audio runs, and
    // measure the largest backlog it keeps (input taken minus output given) at the highest
    // factor, where it is largest; the output FIFO starts that full so it never runs dry.
    std::vector<std::vector<float>> noise ((size_t) numChannels, std::vector<float> ((size_t) kChunk));
    uint32_t seed = 12345;
    for (auto& ch : noise)
        for (auto& v : ch)
        {
            seed = seed * 1664525u + 1013904223u;
            v = 0.25f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
        }
    const float* in[2] = { noise[0].data(), noise[(size_t) numChannels - 1].data() };
    float* out[2] = { scratch[0].data(), scratch[(size_t) numChannels - 1].data() };

    int64_t maxBacklog = 0;
    const int warmChunks = (int) std::ceil (0.4 * (double) sampleRate / kChunk);
    for (const double warmFactor : { kMinFactor, kMaxFactor })
    {
        stretcher->reset();
        stretcher->setPitchScale (warmFactor);
        int64_t taken = 0, given = 0;
        for (int c = 0; c < warmChunks; ++c)
        {
            stretcher->process (in, (size_t) kChunk, false);
            taken += kChunk;
            for (int avail = stretcher->available(); avail > 0; avail = stretcher->available())
                given += (int64_t) stretcher->retrieve (out, (size_t) std::min (avail, 16384));
            maxBacklog = std::max (maxBacklog, taken - given);
        }
    }
    prefill = (int) maxBacklog + kChunk;

    fifoSize = prefill + maxBlock + 16384 + 4 * kChunk;
    fifo.assign ((size_t) numChannels, std::vector<float> ((size_t) fifoSize, 0.0f));

    stretcher->setPitchScale (factor);
    reset();
}

void PitchShifter::setTransposeFactor (double newFactor) noexcept
{
    factor = std::isfinite (newFactor) ? std::clamp (newFactor, kMinFactor, kMaxFactor) : 1.0;
    if (stretcher != nullptr)
        stretcher->setPitchScale (factor);
}

void PitchShifter::reset() noexcept
{
    if (stretcher == nullptr)
        return;

    stretcher->reset();
    gathered = 0;
    for (auto& ch : fifo)
        std::fill (ch.begin(), ch.end(), 0.0f);
    readPos = 0;
    writePos = prefill % fifoSize;
    level = prefill;
}

int PitchShifter::getLatency() const noexcept
{
    return stretcher != nullptr ? prefill + (int) stretcher->getStartDelay() : 0;
}

void PitchShifter::pull() noexcept
{
    float* out[2] = { scratch[0].data(), scratch[(size_t) numChannels - 1].data() };
    for (int avail = stretcher->available(); avail > 0; avail = stretcher->available())
    {
        const int got = (int) stretcher->retrieve (out, (size_t) std::min (avail, (int) scratch[0].size()));
        if (got <= 0)
            break;
        for (int i = 0; i < got && level < fifoSize; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float v = scratch[(size_t) ch][(size_t) i];
                fifo[(size_t) ch][(size_t) writePos] = std::isfinite (v) ? v : 0.0f;
            }
            writePos = writePos + 1 == fifoSize ? 0 : writePos + 1;
            ++level;
        }
    }
}

void PitchShifter::runChunk() noexcept
{
    const float* in[2] = { chunkIn[0].data(), chunkIn[(size_t) numChannels - 1].data() };
    stretcher->process (in, (size_t) kChunk, false);
    gathered = 0;
    pull();
}

void PitchShifter::process (const float* const* input, float* const* output, int n) noexcept
{
    if (stretcher == nullptr || n <= 0)
    {
        for (int ch = 0; ch < numChannels && n > 0; ++ch)
            std::fill (output[ch], output[ch] + n, 0.0f);
        return;
    }

    // Feed in whole chunks only: the stretcher sees the same call every time.
    for (int i = 0; i < n;)
    {
        const int take = std::min (kChunk - gathered, n - i);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* src = input[ch] + i;
            auto* dst = chunkIn[(size_t) ch].data() + gathered;
            for (int k = 0; k < take; ++k)
                dst[k] = std::isfinite (src[k]) ? src[k] : 0.0f;
        }
        gathered += take;
        i += take;
        if (gathered == kChunk)
            runChunk();
    }

    for (int i = 0; i < n; ++i)
    {
        const bool have = level > 0;
        for (int ch = 0; ch < numChannels; ++ch)
            output[ch][i] = have ? fifo[(size_t) ch][(size_t) readPos] : 0.0f;
        if (have)
        {
            readPos = readPos + 1 == fifoSize ? 0 : readPos + 1;
            --level;
        }
    }
}

} // namespace Vellarin
