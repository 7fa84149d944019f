/*
 * Glides parameters on a timer. start opens a change gesture for each parameter it finds and
 * starts the timer. Each tick writes from + (to - from) * ease, and the final tick writes the
 * exact target, ends the gestures and stops. cancel and the destructor end open gestures and leave
 * the values where they are.
 */
#include "TameAnimator.h"

#include <cmath>

namespace Vellarin
{

TameAnimator::~TameAnimator()
{
    // A host must never be left with an edit that was begun and not finished.
    cancel();
}

float TameAnimator::easeAt (int ticksDone)
{
    // Clamped so ticks past kTicks hold at 1. Example: 9 of 18 ticks gives t = 0.5 and rest = 0.5,
    // so the ease is 1 - 0.125 = 0.875.
    const auto t = juce::jmin ((float) ticksDone / (float) kTicks, 1.0f);
    const auto rest = 1.0f - t;
    return 1.0f - rest * rest * rest;
}

void TameAnimator::endGestures()
{
    if (state == nullptr)
        return;
    for (const auto& item : items)
        if (auto* p = state->getParameter (item.first))
            p->endChangeGesture();
}

void TameAnimator::start (juce::AudioProcessorValueTreeState& newState, std::vector<Item> newItems)
{
    // Ends the old items' gestures before they are overwritten; otherwise their begins would never
    // be matched.
    endGestures();

    state = &newState;
    items = std::move (newItems);
    tick = 0;

    for (const auto& item : items)
        if (auto* p = state->getParameter (item.first))
            p->beginChangeGesture();

    if (! items.empty() && ! isTimerRunning())
        startTimer (kIntervalMs);
}

void TameAnimator::cancel()
{
    endGestures();
    items.clear();
    tick = 0;
    stopTimer();
}

void TameAnimator::timerCallback()
{
    if (state == nullptr || items.empty())
    {
        stopTimer();
        return;
    }

    // k is the index before the increment, but the ease uses the count after it. The first tick
    // moves to easeAt(1), about 0.16, and the last is k = 17.
    const int k = tick++;
    const bool last = k >= kTicks - 1;
    const auto e = easeAt (tick);

    for (const auto& [id, range] : items)
    {
        auto* p = state->getParameter (id);
        if (p == nullptr)
            continue;
        const auto [from, to] = range;
        // The last tick writes the target itself so the glide never stops a rounding error short.
        const auto value = last ? to : from + (to - from) * e;
        // The value is converted to the normalised range and clamped, because
        // setValueNotifyingHost takes 0..1.
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (value)));
    }

    if (last)
    {
        endGestures();
        items.clear();
        stopTimer();
    }
}

} // namespace Vellarin
