#include "PitchVoices.h"

#include <algorithm>
#include <cmath>

namespace Vellarin
{

void PitchVoices::prepare (double sampleRate, int maxBlock, int historyLength)
{
    workLength = std::max (maxBlock, 8192);
    for (auto& w : work)
        w.assign ((size_t) workLength, 0.0f);

    for (size_t k = 0; k < voices.size(); ++k)
    {
        auto& v = voices[k];
        // Spread the voices' chunk boundaries, so not every voice does its work in the same block:
        // halves first, then quarters, so that the first voices (the ones most patterns use)
        // fall in different blocks down to half a chunk.
        static constexpr int kPhaseEighths[kNumVoices] = { 0, 4, 2, 6, 1, 5 };
        v.shifter.setChunkPhase (kPhaseEighths[k] * PitchShifter::kChunk / 8);
        v.shifter.configure (2, (int) (0.12 * sampleRate), (int) (0.03 * sampleRate), (float) sampleRate, workLength);
        v.left.assign ((size_t) std::max (historyLength, 1), 0.0f);
        v.right.assign ((size_t) std::max (historyLength, 1), 0.0f);
    }
    ready = historyLength > 0;
    reset();
}

void PitchVoices::reset() noexcept
{
    for (auto& v : voices)
    {
        std::fill (v.left.begin(), v.left.end(), 0.0f);
        std::fill (v.right.begin(), v.right.end(), 0.0f);
        if (v.shifter.isConfigured())
            v.shifter.reset();
        v.semitones = 0;
        v.used = false;
    }
    lastBlockEnd = 0;
}

int PitchVoices::Assignment::voiceFor (int s) const noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
        if (used[(size_t) i] && semitones[(size_t) i] == s)
            return i;
    return -1;
}

PitchVoices::Assignment PitchVoices::assign (const std::vector<DelayTap>& pattern,
                                             const std::array<int, kNumVoices>& held) noexcept
{
    Assignment a;
    a.semitones = held;

    for (const auto& tap : pattern)
    {
        const int s = tap.semitones;
        if (s == 0 || a.voiceFor (s) >= 0)
            continue;

        auto pick = [&a] (auto&& wanted)
        {
            for (int i = 0; i < kNumVoices; ++i)
                if (! a.used[(size_t) i] && wanted (a.semitones[(size_t) i]))
                    return i;
            return -1;
        };
        int chosen = pick ([s] (int current) { return current == s; });
        if (chosen < 0)
            chosen = pick ([] (int current) { return current == 0; });
        if (chosen < 0)
            chosen = pick ([] (int) { return true; });
        if (chosen < 0)
            continue; // all six busy: this shift plays unshifted

        a.used[(size_t) chosen] = true;
        a.semitones[(size_t) chosen] = s;
    }
    return a;
}

std::array<int, PitchVoices::kNumVoices> PitchVoices::heldSemitones() const noexcept
{
    std::array<int, kNumVoices> held {};
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = voices[i].semitones;
    return held;
}

int PitchVoices::voiceFor (int semitones) const noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
        if (voices[(size_t) i].used && voices[(size_t) i].semitones == semitones)
            return i;
    return -1;
}

int PitchVoices::usedCount() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const Voice& v) { return v.used; });
}

int64_t PitchVoices::newestWritten (int v) const noexcept
{
    return lastBlockEnd - 1 - voices[(size_t) v].shifter.getLatency();
}

void PitchVoices::process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                           int n) noexcept
{
    for (auto& v : voices)
        v.used = false;
    lastBlockEnd = writePosition + n;

    const int h = history.length();
    if (! ready || n > workLength || n < 1 || pattern.empty() || h < 1 || (int) voices[0].left.size() != h)
        return;

    const auto assignment = assign (pattern, heldSemitones());
    bool copied = false;
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! assignment.used[(size_t) index])
            continue;

        if (! copied)
        {
            const float* srcL = history.channel (0);
            const float* srcR = history.channel (1);
            for (int j = 0, i = history.indexOf (writePosition); j < n; ++j)
            {
                work[0][(size_t) j] = srcL[i];
                work[1][(size_t) j] = srcR[i];
                if (++i == h)
                    i = 0;
            }
            copied = true;
        }

        auto& v = voices[(size_t) index];
        const int s = assignment.semitones[(size_t) index];
        v.used = true;
        if (v.semitones != s)
        {
            v.semitones = s;
            v.shifter.setTransposeFactor (std::pow (2.0, s / 12.0));
            v.shifter.reset();
        }

        const float* in[2] = { work[0].data(), work[1].data() };
        float* out[2] = { work[2].data(), work[3].data() };
        v.shifter.process (in, out, n);

        // Written back by the shifter's latency, so ring position p is the shifted history at p.
        for (int j = 0, i = history.indexOf (writePosition - v.shifter.getLatency()); j < n; ++j)
        {
            v.left[(size_t) i] = std::isfinite (work[2][(size_t) j]) ? work[2][(size_t) j] : 0.0f;
            v.right[(size_t) i] = std::isfinite (work[3][(size_t) j]) ? work[3][(size_t) j] : 0.0f;
            if (++i == h)
                i = 0;
        }
    }
}

void PitchVoices::rest (int64_t writePosition, int n) noexcept
{
    lastBlockEnd = writePosition + n;
    if (! ready || n < 1)
        return;

    const auto h = (int64_t) voices[0].left.size();
    for (auto& v : voices)
    {
        if (! v.used)
            continue;
        const auto r = (writePosition - v.shifter.getLatency()) % h;
        auto i = (int) (r < 0 ? r + h : r);
        for (int done = 0; done < n;)
        {
            const int run = std::min (n - done, (int) h - i);
            std::fill_n (v.left.begin() + i, run, 0.0f);
            std::fill_n (v.right.begin() + i, run, 0.0f);
            done += run;
            i = 0;
        }
    }
}

} // namespace Vellarin
