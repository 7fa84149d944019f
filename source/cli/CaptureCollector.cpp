/*
 * Drains the engine's capture sink into one growing list across a render. start discards leftovers
 * and arms the log, collect drains and re-arms it between blocks, and finish takes the rest. The
 * collecting flag makes collect do nothing outside start and finish, and it tells the destructor
 * whether to disarm.
 */
#include "CaptureCollector.h"
#include "engine/core/CaptureSink.h"

#include <utility>

namespace Vellarin::Cli
{

CaptureCollector::CaptureCollector (CaptureSink& sinkToDrain) : sink (sinkToDrain) {}

CaptureCollector::~CaptureCollector()
{
    if (collecting)
        sink.setCaptureArmed (false);
}

void CaptureCollector::start()
{
    sink.drainCapture (drained); // left over from an earlier arming, not this render's
    drained.clear();
    events.clear();
    collecting = true;
    sink.setCaptureArmed (true);
}

void CaptureCollector::collect()
{
    if (! collecting)
        return;

    sink.drainCapture (drained);
    sink.setCaptureArmed (true);
    events.insert (events.end(), drained.begin(), drained.end());
}

std::vector<CapturedEvent> CaptureCollector::finish()
{
    if (collecting)
    {
        sink.drainCapture (drained); // disarms
        events.insert (events.end(), drained.begin(), drained.end());
        collecting = false;
    }
    // The exchange empties events, so a second finish returns an empty list.
    return std::exchange (events, {});
}

} // namespace Vellarin::Cli
