// The C allocator itself is interposed (glibc lets an executable replace malloc and friends),
// so both operator new and JUCE's HeapBlock, which calls malloc directly, are counted.
// Under ThreadSanitizer the sanitizer owns malloc and a replacement would crash at start, so
// there the sanitizer's own allocation hook does the counting instead.
//
// To find where an allocation comes from, run the binary under a debugger with
// VELLARIN_TRAP_ALLOCATIONS=1: every counted allocation then raises SIGTRAP, so the debugger
// stops in the allocating call with its backtrace.
#include "AllocationCounter.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
    #define VELLARIN_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define VELLARIN_COUNT_WITH_SANITIZER_HOOKS 1
    #endif
#endif
#ifndef VELLARIN_COUNT_WITH_SANITIZER_HOOKS
    #define VELLARIN_COUNT_WITH_SANITIZER_HOOKS 0
#endif

#if VELLARIN_COUNT_WITH_SANITIZER_HOOKS
    #include <sanitizer/allocator_interface.h>
#else
    #include <malloc.h>
#endif

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
// Atomic because it is read on whichever thread allocates.
std::atomic<bool> trapOnAllocation { false };
std::atomic<long long> live { 0 };

inline void addLive (long long bytes) noexcept
{
    live.fetch_add (bytes, std::memory_order_relaxed);
}

inline void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed))
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        if (trapOnAllocation.load (std::memory_order_relaxed))
            std::raise (SIGTRAP);
    }
}
} // namespace

namespace Vellarin::TestUtil::AllocationCounter
{

void begin() noexcept
{
#if VELLARIN_COUNT_WITH_SANITIZER_HOOKS
    // Installed once, on first use: the sanitizer keeps a small fixed table of hooks.
    static const bool hooked = [] {
        __sanitizer_install_malloc_and_free_hooks (
            [] (const volatile void*, size_t size)
            {
                noteAllocation();
                addLive ((long long) size);
            },
            [] (const volatile void* p) { addLive (-(long long) __sanitizer_get_allocated_size (const_cast<const void*> (p))); });
        return true;
    }();
    (void) hooked;
#endif
    // Read here rather than at start-up: getenv is not safe to call from inside malloc.
    static const bool trap = std::getenv ("VELLARIN_TRAP_ALLOCATIONS") != nullptr;
    trapOnAllocation.store (trap, std::memory_order_relaxed);
    allocations = 0;
    counting = true;
}

long end() noexcept
{
    counting = false;
    return allocations.load();
}

long long liveBytes() noexcept
{
    return live.load();
}

} // namespace Vellarin::TestUtil::AllocationCounter

#if ! VELLARIN_COUNT_WITH_SANITIZER_HOOKS
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

static void* held (void* p) noexcept
{
    if (p != nullptr)
        addLive ((long long) malloc_usable_size (p));
    return p;
}

void* malloc (size_t size)
{
    noteAllocation();
    return held (__libc_malloc (size));
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return held (__libc_calloc (n, size));
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    if (p != nullptr)
        addLive (-(long long) malloc_usable_size (p));
    void* q = __libc_realloc (p, size);
    if (q == nullptr && p != nullptr && size != 0)
        addLive ((long long) malloc_usable_size (p)); // failed: the old block stays
    return held (q);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return held (__libc_memalign (alignment, size));
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return held (__libc_memalign (alignment, size));
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = held (__libc_memalign (alignment, size));
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr)
        addLive (-(long long) malloc_usable_size (p));
    __libc_free (p);
}
}
#endif
