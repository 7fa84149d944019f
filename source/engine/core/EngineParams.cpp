/*
 * Maps slots to string IDs, giving an out-of-range slot an empty ID, and binds every slot through
 * a lookup; with no lookup all stay null.
 */
#include "EngineParams.h"

namespace Vellarin
{

const char* EngineParams::idOf (Id p) noexcept
{
    return (p >= 0 && p < count) ? kParameters[(size_t) p].id : "";
}

void EngineParams::bind (const std::function<std::atomic<float>* (const char* id)>& lookup)
{
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = lookup ? lookup (idOf ((Id) i)) : nullptr;
}

} // namespace Vellarin
