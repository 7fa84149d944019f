// Diffusion (audio thread): four Schroeder allpasses in series per channel smear the wet into
// a denser wash without colouring its spectrum. The chains always run so that raising the
// amount blends into a signal that is already diffused rather than into an empty ring.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace Vellarin
{

class Diffusion
{
public:
    static constexpr int kNumStages = 4;

    /** Message side: sizes the rings for this sample rate, then resets. */
    void prepare (double sampleRate);

    /** Clears every ring and index. */
    void reset() noexcept;

    /** Runs n samples of the wet through the chains in place. amount is the diffusion value
        at the start of the block; at or below 0.005 the wet is left as it was. right may be
        null for a mono wet. */
    void process (float* left, float* right, int n, float amount) noexcept;

    /** Delay of one stage in samples (the same on both channels). */
    int getStageDelay (int stage) const noexcept { return chains[0][(std::size_t) stage].delay; }

private:
    struct Allpass
    {
        std::vector<float> ring; // delay + 1 samples
        int delay = 1;
        int write = 0;
        float gain = 0.5f;

        float process (float in) noexcept
        {
            // (write - delay) mod (delay + 1) is the slot after write: the oldest sample.
            const int read = write + 1 < (int) ring.size() ? write + 1 : 0;
            const float v = ring[(std::size_t) read] - gain * in;
            ring[(std::size_t) write] = in + gain * v;
            write = read;
            return v;
        }

        /** process() over n samples in place. */
        void processBlock (float* x, int n) noexcept;
    };

    static constexpr int kChunk = 64;

    std::array<std::array<Allpass, kNumStages>, 2> chains;
};

} // namespace Vellarin
