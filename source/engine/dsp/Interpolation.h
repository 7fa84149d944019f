// Reading history-like rings (audio thread), shared by the live taps, the Delay pattern and the
// pitch shifter: ring indices and reading between samples.
#pragma once

#include <cmath>
#include <cstdint>

namespace Vellarin
{

/** The ring index after index, in a ring of length h. */
inline int nextIndex (int index, int h) noexcept
{
    return index + 1 == h ? 0 : index + 1;
}

/** The index in a ring of length h that holds sample clock (any clock, negative ones too). */
inline int ringIndexOf (int64_t clock, int h) noexcept
{
    const auto r = clock % h;
    return (int) (r < 0 ? r + h : r);
}

/** An index up to a ring length outside 0..h-1, brought back into it. */
inline int wrapIndex (int index, int h) noexcept
{
    while (index >= h)
        index -= h;
    while (index < 0)
        index += h;
    return index;
}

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
