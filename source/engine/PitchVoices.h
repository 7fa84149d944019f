// Pitch voices (audio thread, Delay mode): up to six pitch-shifted copies of the input history
// for pattern taps that carry a semitone offset. Only voices the current pattern uses run.
//
// Each voice writes its shifter's output into a ring as long as the history, moved back by the
// shifter's latency, so ring position p holds the shifted copy of history position p; the
// newest latency samples of a ring are therefore not written yet, and readers stay behind them,
// by a further kReadSlackSeconds.
//
// Offline the shifting runs inside process(), so a render is the same every time. In real-time
// playback it runs on a worker thread of this instance instead: the audio thread queues each
// block (with its own copy of the input) and the worker has the read slack to shift it before
// any tap reads it. Both ways compute the same samples. A block whose voices are not ready in
// time plays its pitched taps silent rather than make the audio thread wait.
#pragma once

#include "DelayPattern.h"
#include "InputHistory.h"
#include "PitchShifter.h"
#include "PitchVoiceQueue.h"

#include <array>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace Vellarin
{

class PitchVoices
{
public:
    static constexpr int kNumVoices = 6;
    static_assert (kNumVoices == PitchVoiceJob::kVoices);

    /** How much further back than the shifter's latency taps read the voices, in both modes:
        the time the worker has to shift a block. A shifted tap shorter than latency plus this
        plays at that length. */
    static constexpr double kReadSlackSeconds = 0.015;

    PitchVoices() = default;
    ~PitchVoices();

    /** Which shift each voice plays in one block. */
    struct Assignment
    {
        std::array<int, kNumVoices> semitones {}; // 0 = unassigned
        std::array<bool, kNumVoices> used {};

        /** The voice playing these semitones, or -1 (the plain history). */
        int voiceFor (int semitones) const noexcept;
    };

    /** Gives the pattern's shifted taps their voices, in pattern order: each tap whose shift no
        voice plays yet takes a voice not used yet, preferring one that already held that shift
        (its shifter keeps running), then an unassigned one, then any. A seventh distinct shift
        and any after it get no voice and play unshifted. held is what each voice played in the previous block. */
    static Assignment assign (const std::vector<DelayTap>& pattern, const std::array<int, kNumVoices>& held) noexcept;

    /** A voice's hand-over clock after a reset: its ring holds only zeros and its shifter has
        seen nothing, so its first block leaves no hole wherever it starts. */
    static constexpr int64_t kFresh = std::numeric_limits<int64_t>::min();

    struct Voice
    {
        PitchShifter shifter;
        std::vector<float> left, right; // rings of the history's length
        int semitones = 0;              // 0 = unassigned (the audio thread's assignment)
        bool used = false;              // in the current block
        int shifting = 0;               // what the shifter is set to (whoever runs it)
        bool restartDue = false;        // a hole was zeroed; restart the shifter (whoever runs it)
        int64_t handedUntil = kFresh;   // every block before this clock reached it (audio thread)
    };

    /** Message side: configures the six shifters, sizes the rings and work buffers (for blocks
        up to maxBlock), and starts the worker when the host's blocks (hostMaxBlock) are short
        enough for it: no longer than the read slack. */
    void prepare (double sampleRate, int maxBlock, int historyLength, int hostMaxBlock);
    /** Message side, with no block being processed: forgets all audio, and any queued work. */
    void reset() noexcept;
    /** Message side, once the host has stopped playing: stops the worker and keeps it stopped
        through resets, so an idle instance keeps no thread waking; the next prepare starts it. */
    void release() noexcept;
    bool isReady() const noexcept { return ready; }
    bool hasWorker() const noexcept { return worker.joinable(); }

    /** Asks for the worker (real-time playback) or for inline shifting (offline); any thread.
        The audio thread switches between blocks, to inline only once the worker is idle. */
    void setThreaded (bool shouldUseWorker) noexcept { threadedWanted = shouldUseWorker; }
    bool isThreaded() const noexcept { return threaded; }

    /** Whether the voices used in the last block could be read (always, inline). */
    bool isReadable() const noexcept { return readable; }
    /** Blocks whose pitched taps were silent because the worker was late, or its queue was
        full, since prepare. */
    int64_t getLateBlocks() const noexcept { return lateBlocks; }

    /** For tests and benchmarks, never the audio thread: waits until the worker has done
        everything queued; holds it (true) or lets it go on (false). */
    void waitForWorker() const noexcept;
    void holdWorker (bool shouldHold) noexcept { workerHeld = shouldHold; }
    /** Whether the worker runs at a real-time priority (where the system allows it). */
    bool isWorkerRealtime() const noexcept { return workerRealtime.load(); }
    /** CPU time the worker thread has used since it started, in seconds (0 where unknown). */
    double getWorkerCpuSeconds() const noexcept { return workerCpuSeconds.load(); }

    /** Once per Delay-mode block, after the block is in the history: assigns voices to the
        pattern's shifted taps (see assign) and runs the used ones over the block. */
    void process (const std::vector<DelayTap>& pattern, const InputHistory& history, int64_t writePosition,
                  int n) noexcept;

    /** A block of silence that the engine skipped: the shifters, long fed silence, would have
        given silence, so each used voice's ring takes zeros where process() would have written
        and the shifters wait where they are. */
    void rest (int64_t writePosition, int n) noexcept;

    /** What each voice played in the last block (0 = unassigned). */
    std::array<int, kNumVoices> heldSemitones() const noexcept;

    /** The voice used in this block for these semitones, or -1 (read the plain history). */
    int voiceFor (int semitones) const noexcept;

    const Voice& voice (int index) const noexcept { return voices[(size_t) index]; }

    /** The shortest delay, in samples, at which voice v's ring can be read at every sample of
        a block (the four-point interpolation reaches two samples past its position). */
    int64_t shortestDelay (int v) const noexcept { return voices[(size_t) v].shifter.getLatency() + readSlack + 3; }

    int usedCount() const noexcept;

private:
    /** Shifts one block into the used voices' rings (or writes a rest block's zeros). A voice's
        blocks that never reached it leave a hole in its ring: the hole is zeroed (late means
        silent, never the ring's older audio) and the shifter, which never saw that input,
        starts afresh. */
    void runJob (const PitchVoiceJob& job, const float* inL, const float* inR, float* outL, float* outR) noexcept;
    /** Audio thread, at each block: follows setThreaded where it can. */
    void followMode() noexcept;
    void startWorker();
    void stopWorker() noexcept;
    void workerLoop() noexcept;
    /** Audio thread: fills in which voices a job runs and where each resumes. */
    bool describeJob (PitchVoiceJob& job, const std::array<bool, kNumVoices>& used) const noexcept;
    /** Audio thread: the job reached its voices. */
    void handedOver (const PitchVoiceJob& job) noexcept;

    std::array<Voice, kNumVoices> voices;
    std::array<std::vector<float>, 4> work;       // input L/R, output L/R (audio thread)
    std::array<std::vector<float>, 4> workerWork; // the same, for the worker
    int workLength = 0;
    int readSlack = 0;
    int64_t lateBlocks = 0;
    int64_t restRun = 0; // samples of rest written since the last processed block
    // Start of the newest queued job that zeroes a hole: taps may read the hole only once the
    // worker has done it, however recent. Before any such job, kFresh.
    int64_t holeJobStart = kFresh;
    bool ready = false;
    bool readable = true;

    PitchVoiceQueue queue;
    std::thread worker;
    bool workerAllowed = false; // blocks no longer than the read slack, and not released
    bool threaded = false;      // audio thread's mode
    std::atomic<bool> threadedWanted { false }, workerHeld { false }, stopping { false };
    std::atomic<double> workerCpuSeconds { 0.0 };
    std::atomic<bool> workerRealtime { false };
};

} // namespace Vellarin
