#include "CaptureLog.h"
#include "CaptureSink.h"

#include <thread>

namespace Vellarin
{

bool CaptureLog::append (const CapturedEvent& e) noexcept
{
    // Announce the append before checking the flag: with both sides sequentially consistent,
    // either this check sees the drain's disarm, or the drain sees this flag and waits.
    appending.store (true);
    bool stored = false;

    if (armed.load())
    {
        const int n = count.load (std::memory_order_relaxed);
        if (n < kCapacity)
        {
            events[(size_t) n] = e;
            count.store (n + 1, std::memory_order_release);
            stored = true;
        }
    }

    appending.store (false);
    return stored;
}

int CaptureLog::drain (std::vector<CapturedEvent>& out)
{
    armed.exchange (false);

    while (appending.load())
        std::this_thread::yield();

    const int n = count.load (std::memory_order_acquire);
    out.assign (events.begin(), events.begin() + n);
    count.store (0, std::memory_order_release);
    return n;
}

} // namespace Vellarin
