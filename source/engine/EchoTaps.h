// Live echo taps (audio thread, Trigger mode): each fired collision starts a tap that replays
// the input history from the launching onset, transposed by playback speed, with the line's
// level and pan, an envelope and count normalisation. Fixed pool of 512 taps.
#pragma once

namespace Vellarin
{

class EchoTaps
{
public:
    static constexpr int kMaxTaps = 512;

    void prepare (double sampleRate) noexcept { fs = sampleRate; }
    void reset() noexcept { normGain = 1.0f; }

private:
    double fs = 44100.0;
    float normGain = 1.0f;
};

} // namespace Vellarin
