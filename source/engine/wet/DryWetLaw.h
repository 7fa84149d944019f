// The dry/wet law (audio thread): the dry stays at full level up to a half mix and only then
// fades, so raising the mix adds echoes before it takes the source away.
#pragma once

#include "engine/core/SmoothedControl.h"

#include <algorithm>

namespace Vellarin
{

inline float dryLevelForMix (float mix) noexcept
{
    return std::min (1.0f, 2.0f * (1.0f - mix));
}

inline float wetLevelForMix (float mix) noexcept
{
    return mix;
}

/** Advances the mix ramp once per sample and writes both levels for n samples. */
inline void fillDryWetLevels (SmoothedControl& wetMix, float* dryLevels, float* wetLevels, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float mix = wetMix.next();
        dryLevels[k] = dryLevelForMix (mix);
        wetLevels[k] = wetLevelForMix (mix);
    }
}

} // namespace Vellarin
