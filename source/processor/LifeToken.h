// Work a processor posts to the message thread may still be queued when a host destroys the
// processor, and hosts may do that on a thread of their own. A posted call therefore holds this
// token (shared), never the processor alone: it runs its work under the token's lock and only
// while the owner lives, and the owner's destructor ends the life under the same lock, so it
// waits for a call already running and no call starts after it. (juce::WeakReference is no guard
// here: its pointer is cleared and read on different threads without ordering.)
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Vellarin
{

class LifeToken
{
public:
    static std::shared_ptr<LifeToken> create() { return std::make_shared<LifeToken>(); }

    /** Runs work and returns true while the owner lives; otherwise does nothing. Any thread. */
    template <typename Work>
    bool runIfAlive (Work&& work)
    {
        const juce::ScopedLock sl (lock);
        if (! alive)
            return false;
        work();
        return true;
    }

    /** The owner is going: waits for work in flight; no work runs after this returns. */
    void end()
    {
        const juce::ScopedLock sl (lock);
        alive = false;
    }

private:
    // Re-entrant: work may itself post work.
    juce::CriticalSection lock;
    bool alive = true; // guarded by lock
};

} // namespace Vellarin
