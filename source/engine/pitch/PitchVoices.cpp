/*
 * Runs up to six pitch voices over one shared SpectralShifter, and moves each voice's pair of
 * history rings between the message thread and the audio thread. provide() allocates rings on the
 * message side and publishes them through the atomic offered slots. exchangeRings(), which runs at
 * the start of every audio-thread call (process, rest, idle), takes offered rings and hands
 * surplus ones back through returned; the next provide() frees them. Each block, assign() maps the
 * pattern's semitone shifts onto voices, and the shifter writes only the used voices' rings.
 * silenceIdle() clears the rings of voices that do not run, so a returning voice never replays
 * stale audio.
 */
#include "PitchVoices.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Vellarin
{

PitchVoices::~PitchVoices()
{
    freeAllRings();
}

// Only for when no block is running. It deletes rings wherever they sit (owned, on offer or given
// back) and nulls the voice pointers, so taps cannot read freed memory.
void PitchVoices::freeAllRings() noexcept
{
    for (size_t i = 0; i < voices.size(); ++i)
    {
        delete owned[i];
        delete offered[i].exchange (nullptr);
        delete returned[i].exchange (nullptr);
        owned[i] = nullptr;
        provided[i] = false;
        voices[i].left = voices[i].right = nullptr;
    }
    wanted = 0;
}

void PitchVoices::prepare (double sampleRate, int maxBlock, int history)
{
    // process() treats any block longer than workLength as unprocessable and only silences the
    // idle rings.
    workLength = std::max (maxBlock, 8192);
    for (auto& w : work)
        w.assign ((size_t) workLength, 0.0f);
    shifter.prepare (sampleRate);
    freeAllRings();
    historyLength = std::max (history, 0);
    // With a zero history nothing is ever shifted. process() also refuses a history whose length
    // differs from the one the rings were sized for here.
    ready = historyLength > 0;
    reset();
}

void PitchVoices::provide (int count)
{
    // For example, provide(9) asks for six voices and provide(-1) for none.
    count = std::clamp (count, 0, kNumVoices);
    wanted.store (count, std::memory_order_release);
    for (size_t i = 0; i < voices.size(); ++i)
    {
        // A ring given back is the audio thread's no more (unless it took it back first).
        if (auto* back = returned[i].exchange (nullptr, std::memory_order_acq_rel))
        {
            delete back;
            provided[i] = false;
        }
        // A slot that already has a ring somewhere (owned, offered or not yet given back) gets no
        // second one. Only after a returned ring is freed above does provided drop, and then this
        // same call allocates a fresh ring if the voice is still wanted.
        if ((int) i < count && ! provided[i] && historyLength > 0)
        {
            try
            {
                auto ring = std::make_unique<RingPair>();
                ring->left.assign ((size_t) historyLength, 0.0f);
                ring->right.assign ((size_t) historyLength, 0.0f);
                // This release store pairs with the audio thread's acq_rel exchange, so the zeroed
                // samples are visible before the pointer is.
                offered[i].store (ring.release(), std::memory_order_release);
                provided[i] = true;
            }
            catch (const std::bad_alloc&) // no memory to be had: this voice's taps stay silent
            {
            }
        }
    }
}

size_t PitchVoices::memoryBytes() const noexcept
{
    size_t count = 0;
    for (const bool p : provided)
        count += p ? 1 : 0;
    // This counts two channels of historyLength floats per provided slot. For example, three slots
    // with a 96000-sample history hold 3 * 2 * 4 * 96000 = 2,304,000 bytes, before the shifter's
    // buffers and the two work buffers are added.
    return count * 2 * sizeof (float) * (size_t) historyLength + shifter.memoryBytes()
           + 2 * sizeof (float) * (size_t) workLength;
}

void PitchVoices::setRing (int index, RingPair* ring) noexcept
{
    owned[(size_t) index] = ring;
    voices[(size_t) index].left = ring != nullptr ? ring->left.data() : nullptr;
    voices[(size_t) index].right = ring != nullptr ? ring->right.data() : nullptr;
}

void PitchVoices::exchangeRings() noexcept
{
    const int count = wanted.load (std::memory_order_acquire);
    for (int i = 0; i < kNumVoices; ++i)
    {
        const auto slot = (size_t) i;
        if (owned[slot] == nullptr)
        {
            // Looked at before it is taken: most blocks find nothing on offer.
            if (offered[slot].load (std::memory_order_relaxed) == nullptr && i >= count)
                continue;
            if (auto* fresh = offered[slot].exchange (nullptr, std::memory_order_acq_rel))
            {
                setRing (i, fresh);
                shifter.restartVoice (i); // a new ring is silent throughout
            }
            else if (i < count)
            {
                // Given back a moment before the count rose again: still ours if not yet freed
                // (the shifter clears what it held).
                if (auto* back = returned[slot].exchange (nullptr, std::memory_order_acq_rel))
                    setRing (i, back);
            }
        }
        else if (i >= count && ! voices[slot].used && returned[slot].load (std::memory_order_relaxed) == nullptr)
        {
            returned[slot].store (owned[slot], std::memory_order_release);
            setRing (i, nullptr);
            // Semitones are reset to 0, so assign() sees this voice as unassigned rather than
            // holding its old shift.
            voices[slot].semitones = 0;
        }
    }
}

void PitchVoices::reset() noexcept
{
    shifter.reset();
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& v = voices[i];
        // Both the ring the audio thread holds and one still on offer are zeroed, so no old audio
        // is read after a reset.
        for (auto* ring : { owned[i], offered[i].load() })
            if (ring != nullptr)
            {
                std::fill (ring->left.begin(), ring->left.end(), 0.0f);
                std::fill (ring->right.begin(), ring->right.end(), 0.0f);
            }
        v.semitones = 0;
        v.used = false;
        shifter.setShift ((int) i, 0.0);
    }
}

int PitchVoices::voicesFor (const Geometry& g) noexcept
{
    std::array<int, kNumVoices> seen {};
    int count = 0;
    for (int i = 0; i < std::clamp (g.numLines, 0, (int) g.props.size()) && count < kNumVoices; ++i)
    {
        const float offset = g.props[(size_t) i].pitchOffset;
        // Offsets are rounded to whole semitones. For example, 2.4, 1.6 and -0.3 give 2, 2 and 0:
        // one voice. A non-finite offset counts as 0.
        const int s = std::isfinite (offset) ? (int) std::lround (offset) : 0;
        if (s != 0 && std::find (seen.begin(), seen.begin() + count, s) == seen.begin() + count)
            seen[(size_t) count++] = s;
    }
    return count;
}

int PitchVoices::Assignment::voiceFor (int s) const noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
        if (used[(size_t) i] && semitones[(size_t) i] == s)
            return i;
    return -1;
}

PitchVoices::Assignment PitchVoices::assign (const std::vector<DelayTap>& pattern,
                                             const std::array<int, kNumVoices>& held, int voiceCount) noexcept
{
    Assignment a;
    a.semitones = held;

    for (const auto& tap : pattern)
    {
        const int s = tap.semitones;
        // A tap with no shift, or whose shift already has a voice this block, needs nothing more.
        if (s == 0 || a.voiceFor (s) >= 0)
            continue;

        auto pick = [&a, voiceCount] (auto&& wanted)
        {
            for (int i = 0; i < std::min (voiceCount, kNumVoices); ++i)
                if (! a.used[(size_t) i] && wanted (a.semitones[(size_t) i]))
                    return i;
            return -1;
        };
        // The search order is a voice that held this shift last block (its shifter state carries
        // on), then an unassigned voice, then any unused one.
        int chosen = pick ([s] (int current) { return current == s; });
        if (chosen < 0)
            chosen = pick ([] (int current) { return current == 0; });
        if (chosen < 0)
            chosen = pick ([] (int) { return true; });
        // Only the first voiceCount voices are candidates. With voiceCount 2 and shifts 3, 5 and
        // 7, the 7 gets no voice.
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
        if (voices[i].used && owned[i] != nullptr)
            rings[i] = { owned[i]->left.data(), owned[i]->right.data(), (int) owned[i]->left.size() };
    return rings;
}

void PitchVoices::process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                           int n) noexcept
{
    // used is cleared before exchangeRings, so a voice beyond the wanted count can be given back
    // even if it ran last block. The assignment below sets used again.
    for (auto& v : voices)
        v.used = false;
    exchangeRings();

    const int h = history.length();
    // On any mismatch no voice runs. The rings that have memory take the block as silence.
    if (! ready || n > workLength || n < 1 || pattern.empty() || h < 1 || h != historyLength)
    {
        silenceIdle (writePosition, n);
        return;
    }

    // Voices past the provided count are not used: their memory is not there, or on its way back.
    const auto assignment = assign (pattern, heldSemitones(), wanted.load (std::memory_order_acquire));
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
    // This runs after the assignment, so only voices that are not running this block have their
    // rings cleared.
    silenceIdle (writePosition, n);
    if (! any)
        return;

    // A copy of the block as it is now: Delay-mode feedback adds to the history's block later,
    // and the voices shift the input, not the echoes.
    const float* srcL = history.channel (0);
    const float* srcR = history.channel (1);
    // The history is a ring: reading starts at writePosition's slot and wraps at h.
    for (int j = 0, i = history.indexOf (writePosition); j < n; ++j)
    {
        work[0][(size_t) j] = srcL[i];
        work[1][(size_t) j] = srcR[i];
        if (++i == h)
            i = 0;
    }
    // The shifter gets rings only for used voices that own one. Every other ring is left to
    // silenceIdle.
    shifter.process (work[0].data(), work[1].data(), n, writePosition, usedRings());
}

void PitchVoices::rest (int64_t writePosition, int n) noexcept
{
    exchangeRings();
    silenceIdle (writePosition, n);
    // The used flags from the last block are kept, so those voices run the shifter over null
    // input, which it reads as silence.
    if (! ready || n < 1 || usedCount() == 0)
        return;
    shifter.process (nullptr, nullptr, n, writePosition, usedRings());
}

void PitchVoices::idle (int64_t writePosition, int n) noexcept
{
    // No voice counts as used, so every ring that has memory is silenced, and rings past the
    // wanted count can be handed back.
    for (auto& v : voices)
        v.used = false;
    exchangeRings();
    silenceIdle (writePosition, n);
}

void PitchVoices::silenceIdle (int64_t writePosition, int n) noexcept
{
    if (! ready || n < 1)
        return;
    for (size_t i = 0; i < voices.size(); ++i)
        if (! voices[i].used && owned[i] != nullptr)
            shifter.idle ((int) i, { owned[i]->left.data(), owned[i]->right.data(), (int) owned[i]->left.size() },
                          writePosition, n);
}

} // namespace Vellarin
