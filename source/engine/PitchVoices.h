// Pitch voices (audio thread, Delay mode): up to six pitch-shifted copies of the input history
// for pattern taps that carry a semitone offset. Only voices that the current pattern uses run.
#pragma once

namespace Vellarin
{

class PitchVoices
{
public:
    static constexpr int kNumVoices = 6;

    void prepare (double sampleRate, int maxBlock) noexcept
    {
        fs = sampleRate;
        blockSize = maxBlock;
        ready = true;
    }

    void reset() noexcept {}

    bool isReady() const noexcept { return ready; }

private:
    double fs = 44100.0;
    int blockSize = 0;
    bool ready = false;
};

} // namespace Vellarin
