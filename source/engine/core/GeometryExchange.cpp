#include "GeometryExchange.h"

namespace Vellarin
{

void GeometryExchange::publish (const Geometry& g)
{
    const juce::SpinLock::ScopedLockType sl (slotLock);
    publishedSlot = g;
}

Geometry GeometryExchange::published() const
{
    const juce::SpinLock::ScopedLockType sl (slotLock);
    return publishedSlot;
}

bool GeometryExchange::tryRefreshWorking() noexcept
{
    if (! slotLock.tryEnter())
        return false;

    workingCopy = publishedSlot;
    slotLock.exit();

    // Every writer keeps numLines in range; clamping here means a stray record cannot make
    // the audio thread index past the line arrays.
    workingCopy.numLines = juce::jlimit (0, Geometry::kMaxLines, (int) workingCopy.numLines);
    return true;
}

} // namespace Vellarin
