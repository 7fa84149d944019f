// Gathers the collisions fired during a render from the engine's capture log.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/CaptureSink.h"

#include <vector>

namespace Vellarin::Cli
{

/** The engine's log holds a fixed number of events and drops any beyond that, so a long render
    must empty it as it goes. The render calls collect() between blocks: it drains the log, which
    disarms it, re-arms it at once and keeps the events in arrival order. Everything runs on the
    thread that drives the blocks, so the moment between draining and re-arming loses nothing. */
class CaptureCollector
{
public:
    explicit CaptureCollector (CaptureSink& sinkToDrain);

    /** Leaves the log disarmed if finish() was never called. */
    ~CaptureCollector();

    /** Discards whatever the log already held and arms it. */
    void start();

    /** Between blocks: moves the logged events into the collection and re-arms the log. */
    void collect();

    /** Takes the last events, leaves the log disarmed and hands over everything collected. */
    std::vector<CapturedEvent> finish();

private:
    CaptureSink& sink;
    std::vector<CapturedEvent> events, drained;
    bool collecting = false;
};

} // namespace Vellarin::Cli
