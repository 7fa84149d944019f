// The hand-over between the audio thread and the pitch-voice worker: a single-producer,
// single-consumer queue of jobs, each with its own copy of the block's input (the history's block
// gets Delay-mode feedback added later, and is cleared on reset; the worker must see the input
// as the audio thread saw it). Fixed capacity, allocated once; the audio thread never waits.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Vellarin
{

struct PitchVoiceJob
{
    static constexpr int kVoices = 6;

    int64_t start = 0;               // clock of the block's first sample
    int n = 0;
    int inputOffset = 0;             // where its input sits in the queue's input ring
    bool rest = false;               // a skipped silent block: the used rings take zeros
    std::array<int, kVoices> semitones {};
    std::array<bool, kVoices> used {};
    // Per voice, the clock up to which its earlier blocks were handed over; before start when
    // blocks never reached it (the queue was full, or the voice was idle): a hole in its ring.
    std::array<int64_t, kVoices> resumeFrom {};
};

class PitchVoiceQueue
{
public:
    static constexpr int kJobs = 512;

    /** Message thread: sizes the input ring (frames per channel). */
    void prepare (int inputFrames)
    {
        for (auto& channel : input)
            channel.assign ((size_t) std::max (inputFrames, 1), 0.0f);
        clear();
    }

    /** Only while neither side runs. */
    void clear() noexcept
    {
        pushed.store (0);
        popped.store (0);
        inputWritten = 0;
        inputRead.store (0);
    }

    // Audio thread -------------------------------------------------------------------------

    /** Queues a job, copying its input (null for a rest job); false when full. */
    bool push (PitchVoiceJob job, const float* left, const float* right) noexcept
    {
        const auto count = pushed.load (std::memory_order_relaxed);
        const int frames = (int) input[0].size();
        const int needed = left != nullptr ? job.n : 0;
        if (count - popped.load (std::memory_order_acquire) >= (uint64_t) kJobs
            || inputWritten + (uint64_t) needed - inputRead.load (std::memory_order_acquire) > (uint64_t) frames)
            return false;

        job.inputOffset = (int) (inputWritten % (uint64_t) frames);
        for (int j = 0, i = job.inputOffset; j < needed; ++j)
        {
            input[0][(size_t) i] = left[j];
            input[1][(size_t) i] = right[j];
            if (++i == frames)
                i = 0;
        }
        inputWritten += (uint64_t) needed;
        jobs[count % kJobs] = job;
        pushed.store (count + 1, std::memory_order_release);
        return true;
    }

    /** Whether every queued job that starts before this clock is done. */
    bool doneBefore (int64_t clock) const noexcept
    {
        const auto done = popped.load (std::memory_order_acquire);
        return done == pushed.load (std::memory_order_relaxed) || jobs[done % kJobs].start >= clock;
    }

    bool empty() const noexcept
    {
        return popped.load (std::memory_order_acquire) == pushed.load (std::memory_order_acquire);
    }

    // Worker thread ------------------------------------------------------------------------

    /** The oldest job not done, or null. */
    const PitchVoiceJob* front() const noexcept
    {
        const auto done = popped.load (std::memory_order_relaxed);
        return done == pushed.load (std::memory_order_acquire) ? nullptr : &jobs[done % kJobs];
    }

    /** Copies the front job's input into left and right. */
    void readInput (const PitchVoiceJob& job, float* left, float* right) const noexcept
    {
        const int frames = (int) input[0].size();
        for (int j = 0, i = job.inputOffset; j < job.n; ++j)
        {
            left[j] = input[0][(size_t) i];
            right[j] = input[1][(size_t) i];
            if (++i == frames)
                i = 0;
        }
    }

    /** The front job is done: its input space and slot are free again. */
    void pop (const PitchVoiceJob& job) noexcept
    {
        if (! job.rest)
            inputRead.store (inputRead.load (std::memory_order_relaxed) + (uint64_t) job.n, std::memory_order_release);
        popped.store (popped.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

private:
    std::array<PitchVoiceJob, kJobs> jobs {};
    std::array<std::vector<float>, 2> input;
    std::atomic<uint64_t> pushed { 0 }, popped { 0 };
    uint64_t inputWritten = 0;         // audio thread only
    std::atomic<uint64_t> inputRead { 0 };
};

} // namespace Vellarin
