// Reading between history samples (audio thread), shared by the live taps and the Delay pattern.
#pragma once

#include <cmath>

namespace Vellarin
{

/** Four-point, third-order interpolation between y0 and y1 at fraction f; exact for straight
    lines. A non-finite result reads as silence. */
inline float interpolate (float ym1, float y0, float y1, float y2, float f) noexcept
{
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    const float v = ((c3 * f + c2) * f + c1) * f + y0;
    return std::isfinite (v) ? v : 0.0f;
}

} // namespace Vellarin
