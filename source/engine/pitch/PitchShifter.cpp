#include "PitchShifter.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>

namespace Vellarin
{
namespace
{
using RB = RubberBand::RubberBandStretcher;
constexpr int kRetrieve = 16384;
constexpr double kPi = 3.14159265358979323846;

/** Reads n samples of the stretched stream (a ring of `length` per channel, with its levels) at
    positions pos0 + k * factor, band-limited. */
void readStream (SincReader& reader, const float* const* rings, const HalfBandLevels* levels, int channels,
                 int length, int level, double pos0, double factor, float* const* out, int n) noexcept
{
    const float* sources[2] {};
    for (int ch = 0; ch < channels; ++ch)
        sources[ch] = level == 0 ? rings[ch] : levels[ch].ring (level);
    const auto read = HalfBandLevels::at (level, 0, pos0, factor);
    reader.setDecimatedSource (level > 0);
    reader.readRun (sources, channels, level == 0 ? length : levels[0].length (level), read.base, read.offset,
                    read.speed, out, n);
}

/** First index from `from` whose magnitude reaches a quarter of the peak in [from, to). */
int64_t onsetOf (const std::vector<float>& x, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (int64_t i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    for (int64_t i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) >= 0.25f * peak)
            return i;
    return to;
}
} // namespace

PitchShifter::PitchShifter() = default;
PitchShifter::~PitchShifter() = default;

int PitchShifter::levelOf (double f) noexcept
{
    return f >= 4.0 ? 2 : (f >= 2.0 ? 1 : 0);
}

double PitchShifter::readReach (double f) noexcept
{
    const int lv = levelOf (f);
    return (double) (SincReader::lookAhead (f / (1 << lv), lv > 0) * (1 << lv) + HalfBandLevels::latency (lv) + 1);
}

// Measured from a reset, as the shifter runs after each change of factor: 30 ms tone bursts
// through a mono stretcher with our options (two identical channels stretch exactly as one), read
// back the way process() reads, give where each onset lands against an ideal stretch, and the fed
// and produced counts give how far behind the input the read position has to stay.
PitchShifter::Calibration PitchShifter::calibrate (double rate, int options)
{
    RB probe ((size_t) rate, 1, (RB::Options) options, 1.0, 1.0);
    probe.setMaxProcessSize ((size_t) kChunk);

    // The span one analysis frame reads: the first frame comes when it is full, and it sets how
    // far an onset smears either way.
    const auto window = (int64_t) (2 * probe.getPreferredStartPad());
    const int duration = (int) std::lround (0.03 * rate);
    const int attack = std::max (1, (int) std::lround (0.0005 * rate));
    const double toneStep = 2.0 * kPi * 400.0 / rate;

    constexpr int64_t kNowhere = std::numeric_limits<int64_t>::max() / 4;
    int64_t start = kNowhere;
    auto burstSample = [&] (int64_t i) -> float
    {
        if (const int64_t j = i - start; j >= 0 && j < duration)
        {
            const double env = std::min ({ 1.0, (double) (j + 1) / attack, (double) (duration - j) / attack });
            return (float) (0.5 * env * std::sin (toneStep * (double) j));
        }
        return 0.0f;
    };

    std::vector<float> input, chunk ((size_t) kChunk), got ((size_t) kRetrieve), stream, read;
    std::vector<int64_t> fired; // input counts at which a frame came out
    double f = 1.0, lag = 0.0, reach = 0.0;
    std::array<HalfBandLevels, 1> streamLevels;

    auto feed = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
            input.push_back (chunk[(size_t) i] = burstSample ((int64_t) input.size()));
        const float* in[1] = { chunk.data() };
        probe.process (in, (size_t) n, false);
        float* out[1] = { got.data() };
        const auto before = stream.size();
        for (int avail = probe.available(); avail > 0; avail = probe.available())
        {
            const auto m = probe.retrieve (out, (size_t) std::min (avail, kRetrieve));
            if (m == 0)
                break;
            stream.insert (stream.end(), got.begin(), got.begin() + (long) m);
        }
        if (stream.size() > before)
            fired.push_back ((int64_t) input.size());
        // The last sample of a block that ends just before the next chunk completes reads here,
        // and needs two stretched samples after its position.
        if (input.size() % kChunk == 0)
            lag = std::max (lag, (double) (input.size() + kChunk - 2) - ((double) stream.size() - reach) / f);
    };
    // Feeds up to `target` in steps of at most `step`, stopping early once `frames` have come out
    // (never stepping over a chunk boundary, where the backlog is looked at).
    auto feedTo = [&] (int64_t target, int step, size_t frames)
    {
        while ((int64_t) input.size() < target && fired.size() < frames)
        {
            const auto size = (int64_t) input.size();
            feed ((int) std::min ({ (int64_t) step, target - size, kChunk - size % kChunk }));
        }
    };

    std::array<double, kSemitones> delay {}, allowance {};
    std::array<bool, kSemitones> measured {};
    double anyAllowance = 0.0;

    for (int s = kMinSemitone; s <= kMaxSemitone; ++s)
    {
        // Where the delay runs smoothly from one semitone to the next, not every one needs
        // measuring: above the input (where the stretcher's frames come often, so they cost the
        // most) every fourth, more than an octave below it every other. Below the input onsets
        // scatter more, most of all at the bottom, which also sets the latency.
        if ((s > 0 && s % 4 != 0) || (s < -12 && s % 2 != 0))
            continue;
        const int count = s == kMinSemitone ? 4 : s == 0 ? 1 : s > 0 && s < kMaxSemitone ? 2 : 3;

        f = std::pow (2.0, s / 12.0);
        // Stretching spreads an onset ahead of itself, squeezing spreads it after.
        const auto ahead = (int64_t) std::ceil ((double) window * (0.1 + 0.8 * std::max (0.0, 1.0 - 1.0 / f)));
        // (The burst's peak, which sets its onset's threshold, is well inside `after`.)
        const auto after = duration + (int64_t) std::ceil ((double) window * (f < 1.0 ? 0.2 + 0.6 * (1.0 / f - 1.0) : 0.1));
        reach = readReach (f);
        probe.setTimeRatio (f);
        lag = 0.0;
        int64_t hop = kChunk, origin = window;
        std::array<double, 4> delays {};

        // An onset lands differently with where it falls between the frames, the same way every
        // hop: the first run feeds sample by sample where frames are due to find the hop, and a
        // semitone's bursts fall evenly across it (from one semitone to the next, elsewhere).
        // Each burst runs alone from a reset, since one still in the stretcher's memory moves the
        // next, and comes a window and a hop in, so that every frame that reads it has a frame
        // before it.
        for (int k = 0; k < count; ++k)
        {
            probe.reset();
            input.clear();
            stream.clear();
            fired.clear();
            start = kNowhere;
            if (k == 0)
            {
                feedTo (window - 16, kChunk, 1);
                feedTo (4 * window, 1, 1);
                feedTo (4 * window, 16, 2);
                if (fired.size() == 2)
                {
                    // The second frame came within the last step: the third pins the hop down.
                    origin = fired[0];
                    const int64_t coarse = fired[1] - fired[0];
                    feedTo (origin + 2 * coarse - 32, kChunk, 3);
                    feedTo (origin + 2 * coarse + 32, 1, 3);
                    hop = fired.size() == 3 ? (fired[2] - origin) / 2 : coarse;
                }
            }
            const double place = std::fmod (0.618034 * (s - kMinSemitone) + (double) k / count, 1.0);
            const int64_t want = origin + (int64_t) std::lround (place * (double) hop);
            const int64_t earliest = std::max (window + hop, (int64_t) input.size()) + 1;
            start = earliest + (((want - earliest) % hop) + hop) % hop;
            while ((double) stream.size() < f * (double) (start + after) + reach + 2.0 && (int64_t) input.size() < start + after + 8 * window)
                feedTo ((int64_t) input.size() + kChunk, kChunk, std::numeric_limits<size_t>::max());

            // Read as process() reads, from the stream (silence before it) and its levels.
            const int64_t from = start - ahead, to = start + after;
            const int lv = levelOf (f);
            const auto streamLength = (int) stream.size();
            stream.resize (stream.size() + (size_t) (4 * window) + 1024, 0.0f); // room for reads before it, wrapped
            streamLevels[0].prepare ((int) stream.size());
            streamLevels[0].update (stream.data(), (int) stream.size(), streamLength);
            read.assign ((size_t) (to - from), 0.0f);
            SincReader probeReader;
            const float* rings[] = { stream.data() };
            float* outs[] = { read.data() };
            readStream (probeReader, rings, streamLevels.data(), 1, (int) stream.size(), lv, f * (double) from, f, outs,
                        (int) (to - from));
            stream.resize ((size_t) streamLength);
            delays[(size_t) k] = (double) (from + onsetOf (read, 0, to - from) - onsetOf (input, start, start + duration));
        }

        // The backlog is largest just before a frame is due; over a longer run than these the
        // chunks can end anywhere between frames, down to the common step of chunk and hop.
        const auto i = (size_t) (s - kMinSemitone);
        const double unseen = (double) origin + kChunk - 1.0 - (double) std::gcd ((int64_t) kChunk, hop) + (reach + 2.0) / f;
        allowance[i] = std::max (lag, unseen) + 1.0;
        anyAllowance = std::max (anyAllowance, allowance[i]);
        // A few places between the frames put the onset far off the rest (below the input, and
        // at the top): the middle burst, or the middle two, leave them out.
        std::sort (delays.begin(), delays.begin() + count);
        delay[i] = count % 2 == 1 ? delays[(size_t) count / 2] : 0.5 * (delays[(size_t) count / 2 - 1] + delays[(size_t) count / 2]);
        measured[i] = true;
    }

    // Between measured semitones, a straight line.
    for (int i = 0; i < kSemitones; ++i)
        if (! measured[(size_t) i])
        {
            int lo = i - 1, hi = i + 1;
            while (! measured[(size_t) lo])
                --lo;
            while (! measured[(size_t) hi])
                ++hi;
            delay[(size_t) i] = delay[(size_t) lo] + (delay[(size_t) hi] - delay[(size_t) lo]) * (i - lo) / (double) (hi - lo);
            allowance[(size_t) i] = anyAllowance;
        }

    // More than an octave down, where onsets scatter most, a [1 2 1] average over neighbouring
    // semitones evens out where the bursts fell. Not nearer the input: there the stretcher
    // changes its ways at some ratios, and the delay steps (at 96 kHz a tone's onset lands 5 ms
    // later at -11 semitones than at -12).
    {
        const auto raw = delay;
        for (size_t i = 1; i < (size_t) (-12 - kMinSemitone); ++i)
            delay[i] = 0.25 * raw[i - 1] + 0.5 * raw[i] + 0.25 * raw[i + 1];
    }

    // The one latency every semitone can keep: each reads `delay` ahead of where its onsets land,
    // and no nearer the newest stretched sample than its backlog allows.
    Calibration c;
    double worst = 0.0;
    for (size_t i = 0; i < (size_t) kSemitones; ++i)
        worst = std::max (worst, allowance[i] + delay[i]);
    c.latency = (int) std::ceil (worst);
    for (size_t i = 0; i < (size_t) kSemitones; ++i)
        c.readLag[i] = (double) c.latency - delay[i];
    c.leastLag = anyAllowance;
    return c;
}

void PitchShifter::configure (int channels, int blockLength, int interval, float rate, int maxBlock)
{
    (void) interval;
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

    // The stretcher's first runs at the extremes of the range happen here, not on the audio thread.
    {
        std::vector<float> silence ((size_t) kChunk, 0.0f);
        const float* in[2] = { silence.data(), silence.data() };
        float* out[2] = { scratch[0].data(), scratch[(size_t) numChannels - 1].data() };
        for (const double f : { kMinFactor, kMaxFactor })
        {
            stretcher->setTimeRatio (f);
            stretcher->reset();
            for (int c = 0; c < 32; ++c)
            {
                stretcher->process (in, (size_t) kChunk, false);
                for (int avail = stretcher->available(); avail > 0; avail = stretcher->available())
                    if (stretcher->retrieve (out, (size_t) std::min (avail, kRetrieve)) == 0)
                        break;
            }
        }
    }

    // It depends only on the rate and the options, so it is measured once per rate.
    static std::mutex measuredLock;
    static std::map<std::pair<int, int>, Calibration> measured;
    {
        const std::lock_guard<std::mutex> sl (measuredLock);
        const auto key = std::make_pair ((int) sampleRate, (int) options);
        auto it = measured.find (key);
        if (it == measured.end())
            it = measured.emplace (key, calibrate (sampleRate, (int) options)).first;
        latency = it->second.latency;
        readLags = it->second.readLag;
        leastLag = it->second.leastLag;
    }

    // Holds everything between the read position and the newest stretched sample at the
    // highest factor, with room for one whole block on top.
    const double longestLag = *std::max_element (readLags.begin(), readLags.end());
    ringSize = (int) std::ceil (kMaxFactor * (longestLag + maxBlock + 4 * kChunk)) + 2 * kRetrieve;
    stretched.assign ((size_t) numChannels, std::vector<float> ((size_t) ringSize, 0.0f));
    for (auto& l : levels)
        l.prepare (ringSize);
    SincKernel::build(); // before any read, which would otherwise build it on the worker

    setTransposeFactor (factor);
    reset();
}

void PitchShifter::setTransposeFactor (double newFactor) noexcept
{
    factor = std::isfinite (newFactor) ? std::clamp (newFactor, kMinFactor, kMaxFactor) : 1.0;
    level = levelOf (factor);
    reach = readReach (factor);

    const double semitones = std::clamp (12.0 * std::log2 (factor), (double) kMinSemitone, (double) kMaxSemitone);
    const double nearest = std::round (semitones);
    if (std::abs (semitones - nearest) < 1e-6)
        readLag = readLags[(size_t) ((int) nearest - kMinSemitone)];
    else
    {
        const int below = std::min ((int) std::floor (semitones), kMaxSemitone - 1);
        const double frac = semitones - below;
        const auto i = (size_t) (below - kMinSemitone);
        // Between semitones the backlog is not measured: keep at least the largest seen.
        readLag = std::max (leastLag, readLags[i] + frac * (readLags[i + 1] - readLags[i]));
    }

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
    // Reads reach a little before the stream's start and wrap there: it must be silence.
    for (auto& ring : stretched)
        std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& l : levels)
        l.reset (0);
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

    if (level > 0)
        for (int ch = 0; ch < numChannels; ++ch)
            levels[(size_t) ch].update (stretched[(size_t) ch].data(), ringSize, produced);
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

    // Output sample t reads the stretched stream where an ideal stretch would have put input
    // sample t - readLag, which is where the stretcher actually puts input t - latency's onset,
    // moving `factor` stretched samples per output sample: the input's own speed, transposed.
    // The calibrated lag keeps every read `reach` behind the newest stretched sample; should one
    // ever get closer (or fall out of the ring behind), it reads silence, not stale audio.
    const double pos0 = factor * ((double) (outCount + chunkPhase) - readLag);
    const double room = std::ceil (((double) produced - reach - pos0) / factor);
    int ready = (int) std::clamp (room, 0.0, (double) n);
    const bool inRing = pos0 - 256.0 * (1 << level) > (double) (produced - ringSize);
    if (! inRing)
        ready = 0;

    const float* rings[2] = { stretched[0].data(), stretched[(size_t) numChannels - 1].data() };
    if (ready > 0)
        readStream (reader, rings, levels.data(), numChannels, ringSize, level, pos0, factor, output, ready);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::fill (output[ch] + ready, output[ch] + n, 0.0f);
        for (int i = 0; i < ready; ++i)
            if (! std::isfinite (output[ch][i]))
                output[ch][i] = 0.0f;
    }
    outCount += n;
}

} // namespace Vellarin
