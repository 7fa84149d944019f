// Holds the message thread still, parked inside a message of its own, for as long as this object
// lives: while it is parked, no timer callback and no posted call can be running there. JUCE's
// timer thread lets go of its lock just before it calls a timer, so a timer stopped on another
// thread (ours, or the parameter tree's) may otherwise still be inside its callback.
//
// Like juce::MessageManagerLock, except that it waits for the message thread only so long: a host
// that destroys the processor on a thread of its own while its message loop waits for that thread
// must not hang. If the message thread does not come in time nothing is held, and it parks when
// it comes, until this object is gone.
#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace Vellarin
{

class MessageThreadPause
{
public:
    /** Any thread. On the message thread (or holding its lock) there is nothing to wait for. */
    explicit MessageThreadPause (int timeoutMs);
    ~MessageThreadPause();

    /** Whether the message thread is parked (false on the message thread itself). */
    bool isHeld() const noexcept { return held; }

private:
    struct Handshake
    {
        juce::WaitableEvent parked, resume;
    };
    std::shared_ptr<Handshake> handshake;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadPause)
};

} // namespace Vellarin
