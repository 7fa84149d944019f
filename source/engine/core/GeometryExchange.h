// Geometry exchange between the message thread and the audio thread.
//
// The message thread publishes whole Geometry records under a blocking spin lock. The audio
// thread makes exactly one non-blocking attempt per block to copy the published record into
// its working copy; when the lock is busy it keeps the previous block's copy, so it never waits.
#pragma once

#include "Geometry.h"

#include <juce_core/juce_core.h>

namespace Vellarin
{

class GeometryExchange
{
public:
    /** Message side: replaces the published record (blocks while the audio side copies). */
    void publish (const Geometry& g);

    /** Message side: a copy of the published record. */
    Geometry published() const;

    /** Audio side: one try-lock; on success the working copy takes the published record.
        Returns false (and leaves the working copy alone) when the lock was busy. */
    bool tryRefreshWorking() noexcept;

    /** Audio side: the geometry every stage reads during the block. */
    const Geometry& working() const noexcept { return workingCopy; }

    /** The lock guarding the published slot; exposed so a test can hold it like a busy audio block. */
    juce::SpinLock& lock() noexcept { return slotLock; }

private:
    mutable juce::SpinLock slotLock;
    Geometry publishedSlot;
    Geometry workingCopy;
};

} // namespace Vellarin
