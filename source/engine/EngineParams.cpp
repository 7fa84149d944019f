/*
 * Binds each engine slot to a live parameter value through its string ID.
 */
#include "EngineParams.h"

#include "ParamIds.h"

namespace Vellarin
{

const char* EngineParams::idOf (Id p) noexcept
{
    namespace P = ParamIds;
    // In the same order as the Id enum; an index outside 0..count − 1 gets an empty ID.
    static constexpr const char* kIds[count] = {
        P::gravity, P::bounce, P::launchSpeed, P::launchAngle, P::velocityDamping,
        P::minVelocity, P::ballRadius, P::cooldown, P::wrap, P::noteLength, P::scaleType,
        P::scaleRoot, P::lfoEnabled, P::lfoRate, P::lfoDepth, P::lfoShape, P::lfoSync,
        P::lfoDivision, P::dropperMode, P::engineMode, P::gravitySync, P::gravityDivision,
        P::scaleEnabled, P::threshold, P::wetMix, P::feedback, P::inputGain, P::duckAmount,
        P::duckRelease, P::tone, P::age, P::highCut, P::outputTrim, P::diffusion, P::fbDamp,
        P::freeze, P::panZones, P::panZoneL, P::panZoneR
    };
    return (p >= 0 && p < count) ? kIds[p] : "";
}

void EngineParams::bind (const std::function<std::atomic<float>* (const char* id)>& lookup)
{
    // With no lookup function every slot stays null, so each read returns its fallback.
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = lookup ? lookup (idOf ((Id) i)) : nullptr;
}

} // namespace Vellarin
