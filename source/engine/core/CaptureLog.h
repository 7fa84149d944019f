// The collision capture log: the audio thread appends fired collisions while the log is armed,
// the message thread drains it.
//
// Appending never waits. Draining disarms first and then waits out an append that was already
// past its armed check (a handful of stores), so the drained events and the reset count are
// always consistent. Capacity is fixed; a full log drops further events until it is drained.
#pragma once

#include "Geometry.h"
#include "CaptureSink.h"

#include <array>
#include <atomic>
#include <vector>

namespace Vellarin
{

class CaptureLog
{
public:
    static constexpr int kCapacity = 4096;

    void setArmed (bool shouldBeArmed) noexcept { armed.exchange (shouldBeArmed); }
    bool isArmed() const noexcept { return armed.load(); }

    /** Audio side. Returns false when the log is disarmed or full. */
    bool append (const CapturedEvent& e) noexcept;

    /** Message side: disarms, replaces out's contents with the logged events, empties the log. */
    int drain (std::vector<CapturedEvent>& out);

    /** Number of events currently held. */
    int size() const noexcept { return count.load (std::memory_order_acquire); }

private:
    std::array<CapturedEvent, kCapacity> events {};
    std::atomic<int> count { 0 };
    std::atomic<bool> armed { false };
    std::atomic<bool> appending { false };
};

} // namespace Vellarin
