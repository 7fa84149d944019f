/*
 * Assigns the nonzero semitone shifts of a delay pattern to a fixed set of voices and feeds the
 * shared shifter each block. Each voice owns a stereo ring as long as the input history. process
 * first marks every voice unused, then reassigns from the voices' previous shifts so a shift keeps
 * its voice across blocks, copies the block and passes it on with the rings of the used voices.
 * rest advances the same rings with no input. prepare must run before either.
 */
#include "PitchVoices.h"

#include <algorithm>

namespace Vellarin
{

void PitchVoices::prepare (double sampleRate, int maxBlock, int historyLength)
{
    // The work buffers hold at least 8192 frames; process does nothing for a block longer than
    // this.
    workLength = std::max (maxBlock, 8192);
    for (auto& w : work)
        w.assign ((size_t) workLength, 0.0f);
    shifter.prepare (sampleRate);
    for (auto& v : voices)
    {
        v.left.assign ((size_t) std::max (historyLength, 1), 0.0f);
        v.right.assign ((size_t) std::max (historyLength, 1), 0.0f);
    }
    // With no history, rings of one sample keep data() valid, but process and rest stay idle.
    ready = historyLength > 0;
    reset();
}

void PitchVoices::reset() noexcept
{
    shifter.reset();
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& v = voices[i];
        std::fill (v.left.begin(), v.left.end(), 0.0f);
        std::fill (v.right.begin(), v.right.end(), 0.0f);
        v.semitones = 0;
        v.used = false;
        shifter.setShift ((int) i, 0.0);
    }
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
    // Starting from the held shifts lets the picks below find a voice that already carries a
    // shift.
    a.semitones = held;

    for (const auto& tap : pattern)
    {
        const int s = tap.semitones;
        // A zero shift needs no voice, and a shift placed earlier in this pattern is not placed
        // twice, so repeated taps share one voice.
        if (s == 0 || a.voiceFor (s) >= 0)
            continue;

        auto pick = [&a] (auto&& wanted)
        {
            for (int i = 0; i < kNumVoices; ++i)
                if (! a.used[(size_t) i] && wanted (a.semitones[(size_t) i]))
                    return i;
            return -1;
        };
        // The order is: a free voice already holding s, then a free idle voice at 0, then any free
        // voice. With held {0, 7, 0, ...} and taps 7 and -5, 7 takes voice 1 and -5 takes voice 0.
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

SpectralShifter::Rings PitchVoices::usedRings() noexcept
{
    SpectralShifter::Rings rings {};
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].used)
            rings[i] = { voices[i].left.data(), voices[i].right.data(), (int) voices[i].left.size() };
    return rings;
}

void PitchVoices::process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                           int n) noexcept
{
    // Clearing first means any early return below leaves no ring in use, so a later rest is
    // skipped too.
    for (auto& v : voices)
        v.used = false;

    const int h = history.length();
    // The voices' rings must match the history's length, or the same clock would map to different
    // slots.
    if (! ready || n > workLength || n < 1 || pattern.empty() || h < 1 || (int) voices[0].left.size() != h)
        return;

    const auto assignment = assign (pattern, heldSemitones());
    bool any = false;
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! assignment.used[(size_t) index])
            continue;
        auto& v = voices[(size_t) index];
        v.used = true;
        v.semitones = assignment.semitones[(size_t) index];
        shifter.setShift (index, (double) v.semitones);
        any = true;
    }
    if (! any)
        return;

    // A copy of the block as it is now: Delay-mode feedback adds to the history's block later,
    // and the voices shift the input, not the echoes.
    const float* srcL = history.channel (0);
    const float* srcR = history.channel (1);
    for (int j = 0, i = history.indexOf (writePosition); j < n; ++j)
    {
        work[0][(size_t) j] = srcL[i];
        work[1][(size_t) j] = srcR[i];
        if (++i == h)
            i = 0;
    }
    shifter.process (work[0].data(), work[1].data(), n, writePosition, usedRings());
}

void PitchVoices::rest (int64_t writePosition, int n) noexcept
{
    // Only voices used by the last process are advanced; with none, the shifter is not called.
    if (! ready || n < 1 || usedCount() == 0)
        return;
    shifter.process (nullptr, nullptr, n, writePosition, usedRings());
}

} // namespace Vellarin
