// The collisions the engine fired, logged on the audio thread and drained on the message
// thread (by the renderer's --capture, tests and the MIDI comparison).
#pragma once

#include <cstdint>
#include <vector>

namespace Vellarin
{

struct CapturedEvent
{
    int64_t samplePosition = 0; // engine sample clock of the collision (its echo's first sample)
    int32_t note = 60;
    int32_t velocity = 1;
    int32_t channel = 1;
};

/** A log of fired collisions, armed and drained from the message thread. */
class CaptureSink
{
public:
    virtual ~CaptureSink() = default;

    virtual void setCaptureArmed (bool) = 0;
    virtual bool isCaptureArmed() const = 0;
    virtual int drainCapture (std::vector<CapturedEvent>& out) = 0;
    virtual double getCaptureSampleRate() const = 0;
};

} // namespace Vellarin
