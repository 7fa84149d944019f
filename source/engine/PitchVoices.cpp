#include "PitchVoices.h"

#include "Interpolation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#if defined(__linux__) || defined(__APPLE__)
    #include <pthread.h>
    #include <sched.h>
#endif

namespace Vellarin
{
namespace
{
/** Puts the calling thread just above every ordinary thread and below any real-time one: the
    lowest real-time priority. A compiler or a browser then cannot hold the worker past its slack,
    and the host's own audio threads, at higher real-time priorities, still come first. Where the
    system does not allow it the thread stays as it was (false). */
bool becomeLowestRealtimeThread() noexcept
{
#if defined(__linux__) || defined(__APPLE__)
    sched_param param {};
    param.sched_priority = sched_get_priority_min (SCHED_FIFO);
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
#else
    return false;
#endif
}

/** Zeroes a voice's ring positions for the clocks from..to (the newest h of them, if more). */
void zeroRing (PitchVoices::Voice& v, int64_t from, int64_t to) noexcept
{
    const int h = (int) v.left.size();
    const int64_t count = std::min (to - from, (int64_t) h);
    if (count <= 0)
        return;
    int i = ringIndexOf (to - count, h);
    for (int64_t done = 0; done < count;)
    {
        const int run = (int) std::min (count - done, (int64_t) (h - i));
        std::fill_n (v.left.begin() + i, run, 0.0f);
        std::fill_n (v.right.begin() + i, run, 0.0f);
        done += run;
        i = 0;
    }
}

double threadCpuSeconds() noexcept
{
#if defined(__linux__)
    timespec t {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
#endif
    return 0.0;
}
} // namespace

PitchVoices::~PitchVoices()
{
    stopWorker();
}

void PitchVoices::prepare (double sampleRate, int maxBlock, int historyLength, int hostMaxBlock)
{
    stopWorker();
    workLength = std::max (maxBlock, 8192);
    for (auto& w : work)
        w.assign ((size_t) workLength, 0.0f);
    for (auto& w : workerWork)
        w.assign ((size_t) workLength, 0.0f);
    readSlack = (int) std::lround (kReadSlackSeconds * sampleRate);
    // A block longer than the slack would be read before the worker could have it.
    workerAllowed = hostMaxBlock <= readSlack;
    // A second of input in flight at most; more means the worker has fallen hopelessly behind.
    queue.prepare ((int) sampleRate);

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
    lateBlocks = 0;
    reset();
}

void PitchVoices::reset() noexcept
{
    stopWorker();
    queue.clear();
    for (auto& v : voices)
    {
        std::fill (v.left.begin(), v.left.end(), 0.0f);
        std::fill (v.right.begin(), v.right.end(), 0.0f);
        if (v.shifter.isConfigured())
            v.shifter.reset();
        v.semitones = 0;
        v.shifting = 0;
        v.used = false;
        v.restartDue = false;
        v.handedUntil = kFresh;
    }
    restRun = 0;
    holeJobStart = kFresh;
    readable = true;
    threaded = false;
    if (ready && workerAllowed)
    {
        try
        {
            startWorker();
        }
        catch (...) // no thread to be had: everything runs inline
        {
        }
    }
}

void PitchVoices::release() noexcept
{
    workerAllowed = false; // prepare decides again
    stopWorker();
}

void PitchVoices::startWorker()
{
    stopping = false;
    worker = std::thread ([this] { workerLoop(); });
}

void PitchVoices::stopWorker() noexcept
{
    if (! worker.joinable())
        return;
    stopping = true;
    worker.join();
    threaded = false;
    workerRealtime = false;
}

void PitchVoices::workerLoop() noexcept
{
    using namespace std::chrono_literals;
    workerRealtime = becomeLowestRealtimeThread();
    int idleNaps = 0;
    while (! stopping.load())
    {
        const auto* job = workerHeld.load() ? nullptr : queue.front();
        if (job == nullptr)
        {
            // While blocks keep coming it looks about once per 64-sample block (1.3 ms), so it
            // mostly finds a block or two waiting and shifts them with its caches warm; waking
            // every 0.5 ms cost a tenth more CPU, and the slack is 15 ms. After a fifth of a
            // second without work it looks less often. Offline it only waits to be stopped.
            ++idleNaps;
            std::this_thread::sleep_for (! threadedWanted.load() ? 5ms : idleNaps < 200 ? 1ms : 4ms);
            continue;
        }
        idleNaps = 0;
        if (! job->rest)
            queue.readInput (*job, workerWork[0].data(), workerWork[1].data());
        runJob (*job, workerWork[0].data(), workerWork[1].data(), workerWork[2].data(), workerWork[3].data());
        queue.pop (*job);
        workerCpuSeconds = threadCpuSeconds();
    }
}

void PitchVoices::waitForWorker() const noexcept
{
    // Spins rather than sleeps: a benchmark's thread that slept between blocks would come back
    // to cold caches that a host's audio thread, called back-to-back, does not see.
    while (worker.joinable() && ! queue.empty() && ! workerHeld.load())
        std::this_thread::yield();
}

void PitchVoices::followMode() noexcept
{
    const bool wanted = threadedWanted.load (std::memory_order_relaxed) && worker.joinable();
    if (wanted == threaded)
        return;
    if (wanted)
        threaded = true;
    else if (queue.empty()) // the worker touches nothing once its queue is empty
        threaded = false;
}

void PitchVoices::runJob (const PitchVoiceJob& job, const float* inL, const float* inR, float* outL, float* outR) noexcept
{
    const int h = (int) voices[0].left.size();
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! job.used[(size_t) index])
            continue;
        auto& v = voices[(size_t) index];
        // Ring position p holds the shifted history at p: a block's output lands its latency back.
        const int64_t latency = v.shifter.getLatency();
        if (const auto resumeFrom = job.resumeFrom[(size_t) index]; resumeFrom < job.start)
        {
            zeroRing (v, resumeFrom - latency, job.start - latency);
            v.restartDue = true;
        }

        if (job.rest)
        {
            zeroRing (v, job.start - latency, job.start + job.n - latency);
            continue;
        }

        const int s = job.semitones[(size_t) index];
        if (v.shifting != s)
        {
            v.shifting = s;
            v.shifter.setTransposeFactor (std::pow (2.0, s / 12.0));
            v.restartDue = true;
        }
        if (v.restartDue)
        {
            v.shifter.reset();
            v.restartDue = false;
        }

        const float* in[2] = { inL, inR };
        float* out[2] = { outL, outR };
        v.shifter.process (in, out, job.n);

        int i = ringIndexOf (job.start - latency, h);
        for (int j = 0; j < job.n; ++j)
        {
            v.left[(size_t) i] = std::isfinite (outL[j]) ? outL[j] : 0.0f;
            v.right[(size_t) i] = std::isfinite (outR[j]) ? outR[j] : 0.0f;
            if (++i == h)
                i = 0;
        }
    }
}

bool PitchVoices::describeJob (PitchVoiceJob& job, const std::array<bool, kNumVoices>& used) const noexcept
{
    bool any = false;
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! used[(size_t) index])
            continue;
        const auto& v = voices[(size_t) index];
        job.used[(size_t) index] = true;
        job.semitones[(size_t) index] = v.semitones;
        job.resumeFrom[(size_t) index] = v.handedUntil == kFresh ? job.start : v.handedUntil;
        any = true;
    }
    return any;
}

void PitchVoices::handedOver (const PitchVoiceJob& job) noexcept
{
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! job.used[(size_t) index])
            continue;
        if (job.resumeFrom[(size_t) index] < job.start)
            holeJobStart = job.start;
        voices[(size_t) index].handedUntil = job.start + job.n;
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

void PitchVoices::process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                           int n) noexcept
{
    followMode();
    for (auto& v : voices)
        v.used = false;
    readable = true;
    restRun = 0;

    const int h = history.length();
    if (! ready || n > workLength || n < 1 || pattern.empty() || h < 1 || (int) voices[0].left.size() != h)
        return;

    const auto assignment = assign (pattern, heldSemitones());
    for (int index = 0; index < kNumVoices; ++index)
    {
        if (! assignment.used[(size_t) index])
            continue;
        auto& v = voices[(size_t) index];
        v.used = true;
        v.semitones = assignment.semitones[(size_t) index];
    }
    PitchVoiceJob job;
    job.start = writePosition;
    job.n = n;
    if (! describeJob (job, assignment.used))
        return;

    const float* srcL = history.channel (0);
    const float* srcR = history.channel (1);
    for (int j = 0, i = history.indexOf (writePosition); j < n; ++j)
    {
        work[0][(size_t) j] = srcL[i];
        work[1][(size_t) j] = srcR[i];
        if (++i == h)
            i = 0;
    }

    if (! threaded)
    {
        runJob (job, work[0].data(), work[1].data(), work[2].data(), work[3].data());
        handedOver (job);
        return;
    }

    // A full queue: the worker is far behind. This block never reaches the voices; the next one
    // that does zeroes the hole, so the taps that read it later hear silence.
    const bool queued = queue.push (job, work[0].data(), work[1].data());
    if (queued)
        handedOver (job);
    // The taps of this block read up to the slack behind its end; every block starting before
    // that must be shifted by now.
    readable = queued && queue.doneBefore (std::max (writePosition + n - readSlack, holeJobStart + 1));
    if (! readable)
        ++lateBlocks;
}

void PitchVoices::rest (int64_t writePosition, int n) noexcept
{
    followMode();
    if (! ready || n < 1)
        return;

    PitchVoiceJob job;
    job.start = writePosition;
    job.n = n;
    job.rest = true;
    std::array<bool, kNumVoices> used {};
    for (int index = 0; index < kNumVoices; ++index)
        used[(size_t) index] = voices[(size_t) index].used;
    if (! describeJob (job, used))
        return;

    // Once a whole ring's length of rest has been written, the rings hold nothing but zeros.
    if (restRun >= (int64_t) voices[0].left.size())
    {
        handedOver (job);
        return;
    }
    restRun += n;

    // Zeros need no shifter: with nothing queued the worker touches no ring, and this thread
    // writes them itself.
    if (threaded && ! queue.empty())
    {
        if (queue.push (job, nullptr, nullptr))
            handedOver (job);
        return;
    }
    runJob (job, nullptr, nullptr, nullptr, nullptr);
    handedOver (job);
}

} // namespace Vellarin
