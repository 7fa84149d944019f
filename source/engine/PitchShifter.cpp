#include "PitchShifter.h"

#include "Interpolation.h"

#include <juce_core/juce_core.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace Vellarin
{
namespace
{
using RB = RubberBand::RubberBandStretcher;
constexpr int kRetrieve = 16384;
} // namespace

PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;

void PitchShifter::configure (int channels, int blockLength, int interval, float rate, int maxBlock)
{
    juce::ignoreUnused (interval);
    numChannels = std::clamp (channels, 1, 2);
    sampleRate = std::max (1.0f, rate);

    RB::Options options = RB::OptionProcessRealTime | RB::OptionThreadingNever | RB::OptionEngineFiner
                          | RB::OptionChannelsTogether;
    if ((float) blockLength < 0.2f * rate)
        options |= RB::OptionWindowShort;

    stretcher = std::make_unique<RB> ((size_t) sampleRate, (size_t) numChannels, options, 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t) kChunk);

    chunkIn.assign ((size_t) numChannels, std::vector<float> ((size_t) kChunk, 0.0f));
    scratch.assign ((size_t) numChannels, std::vector<float> ((size_t) kRetrieve, 0.0f));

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

    // How far, in input samples, the stretched stream can fall behind where an ideal stretch
    // would be, with the stretcher's start delay on top: the read position must trail by that.
    auto run = [&] (double f, int chunks)
    {
        stretcher->setTimeRatio (f);
        stretcher->reset();
        const double delay = (double) stretcher->getStartDelay() * f;
        int64_t taken = 0, given = 0;
        double worst = 0.0;
        for (int c = 0; c < chunks; ++c)
        {
            stretcher->process (in, (size_t) kChunk, false);
            taken += kChunk;
            for (int avail = stretcher->available(); avail > 0; avail = stretcher->available())
                given += (int64_t) stretcher->retrieve (out, (size_t) std::min (avail, kRetrieve));
            if (taken > 4 * kChunk)
                worst = std::max (worst, ((double) taken * f - (double) given + delay) / f);
        }
        return worst;
    };

    // It depends only on the rate and the options, so it is measured once per rate.
    static std::mutex measuredLock;
    static std::map<std::pair<int, int>, int> measured;
    {
        const std::lock_guard<std::mutex> sl (measuredLock);
        const auto key = std::make_pair ((int) sampleRate, (int) options);
        if (auto it = measured.find (key); it != measured.end())
        {
            latency = it->second;
            for (const double f : { kMinFactor, kMaxFactor })
                run (f, 32);
        }
        else
        {
            const int steady = (int) std::ceil (0.5 * sampleRate / kChunk);
            const double worst = std::max (run (kMinFactor, steady), run (kMaxFactor, steady));
            latency = (int) std::ceil (worst) + 2 * kChunk + 8;
            measured[key] = latency;
        }
    }

    // Holds everything between the read position and the newest stretched sample at the
    // highest factor, with room for one whole block on top.
    ringSize = (int) std::ceil (kMaxFactor * (latency + maxBlock + 4 * kChunk)) + 2 * kRetrieve;
    stretched.assign ((size_t) numChannels, std::vector<float> ((size_t) ringSize, 0.0f));

    setTransposeFactor (factor);
    reset();
}

void PitchShifter::setTransposeFactor (double newFactor) noexcept
{
    factor = std::isfinite (newFactor) ? std::clamp (newFactor, kMinFactor, kMaxFactor) : 1.0;
    lpCoef = factor > 1.0001 ? (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi
                                                          * std::min (0.375 * sampleRate / factor, 20000.0) / sampleRate))
                             : 1.0f;
    if (stretcher != nullptr)
        stretcher->setTimeRatio (factor);
}

void PitchShifter::setChunkPhase (int samples) noexcept
{
    chunkPhase = std::clamp (samples, 0, kChunk - 1);
}

void PitchShifter::reset() noexcept
{
    if (stretcher == nullptr)
        return;

    stretcher->reset();
    // The first chunk starts with chunkPhase samples of silence; the read position below counts
    // them as input, so the latency stays the same.
    for (auto& ch : chunkIn)
        std::fill (ch.begin(), ch.end(), 0.0f);
    gathered = chunkPhase;
    produced = 0;
    outCount = 0;
    lpState = {};
}

void PitchShifter::runChunk() noexcept
{
    const float* in[2] = { chunkIn[0].data(), chunkIn[(size_t) numChannels - 1].data() };
    stretcher->process (in, (size_t) kChunk, false);
    gathered = 0;

    float* out[2] = { scratch[0].data(), scratch[(size_t) numChannels - 1].data() };
    for (int avail = stretcher->available(); avail > 0; avail = stretcher->available())
    {
        const int got = (int) stretcher->retrieve (out, (size_t) std::min (avail, kRetrieve));
        if (got <= 0)
            break;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& ring = stretched[(size_t) ch];
            const auto& src = scratch[(size_t) ch];
            int w = (int) (produced % ringSize);
            for (int i = 0; i < got; ++i)
            {
                ring[(size_t) w] = std::isfinite (src[(size_t) i]) ? src[(size_t) i] : 0.0f;
                w = w + 1 == ringSize ? 0 : w + 1;
            }
        }
        produced += got;
    }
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

    // Output sample t reads the stretched stream where input sample t - latency landed (the
    // stretcher's output is already aligned with its input; only its analysis window smears an
    // attack by a few milliseconds either way), moving
    // `factor` stretched samples per output sample: the input's own speed, transposed.
    const bool filtered = lpCoef < 0.999f;
    for (int i = 0; i < n; ++i, ++outCount)
    {
        const double pos = factor * (double) (outCount + chunkPhase - latency);
        const double whole = std::floor (pos);
        const auto i0 = (int64_t) whole;
        const bool available = i0 >= 1 && i0 + 2 < produced && i0 - 1 > produced - ringSize;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float v = 0.0f;
            if (available)
            {
                const auto& ring = stretched[(size_t) ch];
                auto at = [&] (int64_t k) { return ring[(size_t) (k % ringSize)]; };
                v = interpolate (at (i0 - 1), at (i0), at (i0 + 1), at (i0 + 2), (float) (pos - whole));
            }
            if (filtered)
                for (auto& s : lpState[(size_t) ch])
                {
                    s += lpCoef * (v - s);
                    v = s;
                }
            output[ch][i] = std::isfinite (v) ? v : 0.0f;
        }
    }
}

} // namespace Vellarin
