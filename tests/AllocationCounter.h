// Counts heap allocations made on any thread while counting is switched on. The binary that
// links AllocationCounter.cpp has its C allocator replaced (under ThreadSanitizer: hooked), so
// operator new, JUCE's HeapBlock and Rubber Band's own allocations all pass through the counter.
#pragma once

namespace Vellarin::TestUtil::AllocationCounter
{

/** Zeroes the count and starts counting. */
void begin() noexcept;

/** Stops counting and returns the allocations seen since begin(). */
long end() noexcept;

/** Bytes of heap held by the whole process right now (counted at all times, as the allocator
    sizes the blocks): the difference across a construction is what it keeps. */
long long liveBytes() noexcept;

} // namespace Vellarin::TestUtil::AllocationCounter
