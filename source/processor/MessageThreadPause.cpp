#include "MessageThreadPause.h"

namespace Vellarin
{

MessageThreadPause::MessageThreadPause (int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
        return;

    auto h = std::make_shared<Handshake>();
    // The message owns the handshake too: it may run after this object is gone.
    if (! juce::MessageManager::callAsync ([h]
                                           {
                                               h->parked.signal();
                                               h->resume.wait (-1);
                                           }))
        return;
    handshake = std::move (h);
    held = handshake->parked.wait (timeoutMs);
}

MessageThreadPause::~MessageThreadPause()
{
    if (handshake != nullptr)
        handshake->resume.signal();
}

} // namespace Vellarin
