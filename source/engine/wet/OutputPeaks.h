// Output metering shared between the audio thread and the editor (lock-free).
#pragma once

#include <atomic>

namespace Vellarin
{

/** Highest output magnitude per channel since the editor last looked (lock-free). */
class OutputPeaks
{
public:
    /** Audio side: raises the stored peak to at least v. */
    void raise (int channel, float v) noexcept
    {
        auto& p = peaks[channel & 1];
        float old = p.load (std::memory_order_relaxed);
        while (v > old && ! p.compare_exchange_weak (old, v, std::memory_order_relaxed))
        {
        }
    }

    /** Any side: returns the stored peak and sets it to 0. */
    float take (int channel) noexcept { return peaks[channel & 1].exchange (0.0f); }

    void clear() noexcept
    {
        peaks[0].store (0.0f);
        peaks[1].store (0.0f);
    }

private:
    std::atomic<float> peaks[2] { { 0.0f }, { 0.0f } };
};

} // namespace Vellarin
