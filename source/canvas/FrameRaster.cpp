#include "FrameRaster.h"

#include <cmath>
#include <cstring>

namespace Vellarin
{

namespace
{
using Point = juce::Point<float>;

static_assert (sizeof (juce::PixelARGB) == sizeof (juce::uint32), "pixels are read as packed words");

/** Source-over of a premultiplied ARGB word scaled by extra (0..256), two channels at a time.
    Branch-free so whole rows vectorise. */
inline void blendWord (juce::uint32& dst, juce::uint32 src, juce::uint32 extra) noexcept
{
    const juce::uint32 rb = ((src & 0x00ff00ffu) * extra >> 8) & 0x00ff00ffu;
    const juce::uint32 ag = (((src >> 8) & 0x00ff00ffu) * extra >> 8) & 0x00ff00ffu;
    const juce::uint32 keep = 256u - (ag >> 16);
    const juce::uint32 drb = ((dst & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu;
    const juce::uint32 dag = (((dst >> 8) & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu;
    dst = (rb + drb) | ((ag + dag) << 8);
}

inline juce::uint32 toExtra (float alpha) noexcept
{
    return (juce::uint32) juce::jlimit (0, 256, (int) (alpha * 256.0f + 0.5f));
}

juce::uint32 premultipliedWord (juce::Colour c)
{
    const auto pixel = c.getPixelARGB();
    juce::uint32 word;
    std::memcpy (&word, &pixel, sizeof (word));
    return word;
}
} // namespace

FrameRaster::FrameRaster (juce::Image& target) : data (target, juce::Image::BitmapData::readWrite) {}

juce::uint32* FrameRaster::row (int y) const noexcept
{
    return reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
}

void FrameRaster::blendSprite (const juce::Image::BitmapData& sprite, int x, int y, float opacity) noexcept
{
    const auto extra = toExtra (opacity);
    if (extra == 0 || sprite.pixelStride != 4)
        return;
    const int x0 = juce::jmax (0, x), x1 = juce::jmin (data.width, x + sprite.width);
    const int y0 = juce::jmax (0, y), y1 = juce::jmin (data.height, y + sprite.height);
    for (int line = y0; line < y1; ++line)
    {
        auto* dst = row (line) + x0;
        const auto* src = reinterpret_cast<const juce::uint32*> (sprite.getLinePointer (line - y)) + (x0 - x);
        for (int i = 0; i < x1 - x0; ++i)
            blendWord (dst[i], src[i], extra);
    }
}

void FrameRaster::strokePolyline (const Point* points, int count, float width, juce::Colour colour, float alpha) noexcept
{
    if (count < 2 || alpha <= 0.0f || width <= 0.0f)
        return;
    const auto word = premultipliedWord (colour);
    // Coverage is 1 within half the width and falls to 0 over the next pixel.
    const float reach = width / 2.0f + 0.5f;
    const float reachSquared = reach * reach;
    const float scale = alpha * 256.0f;
    // Within half the width less half a pixel the coverage is whole: no square root needed.
    const float solid = juce::jmax (0.0f, reach - 1.0f);
    const float solidSquared = solid * solid;
    const auto solidExtra = toExtra (alpha);

    for (int k = 0; k + 1 < count; ++k)
    {
        const Point a = points[k], d = points[k + 1] - points[k];
        const float lengthSquared = d.x * d.x + d.y * d.y;
        const float inverseLength = lengthSquared > 1.0e-12f ? 1.0f / lengthSquared : 0.0f;
        // A segment that continues a run leaves its start cap to the previous segment's end cap,
        // so the joint is not covered twice.
        const float tMin = k > 0 && lengthSquared > 1.0e-12f ? 0.0f : -1.0e30f;

        const int row0 = juce::jmax (0, (int) std::floor (juce::jmin (a.y, a.y + d.y) - reach));
        const int row1 = juce::jmin (data.height - 1, (int) std::floor (juce::jmax (a.y, a.y + d.y) + reach));
        for (int line = row0; line <= row1; ++line)
        {
            const float yc = (float) line + 0.5f;
            float left, right;
            if (std::abs (d.y) < 1.0e-6f)
            {
                left = juce::jmin (a.x, a.x + d.x);
                right = juce::jmax (a.x, a.x + d.x);
            }
            else
            {
                // The part of the segment within reach of this row.
                const float ta = juce::jlimit (0.0f, 1.0f, (yc - reach - a.y) / d.y);
                const float tb = juce::jlimit (0.0f, 1.0f, (yc + reach - a.y) / d.y);
                left = juce::jmin (a.x + ta * d.x, a.x + tb * d.x);
                right = juce::jmax (a.x + ta * d.x, a.x + tb * d.x);
            }
            const int col0 = juce::jmax (0, (int) std::floor (left - reach));
            const int col1 = juce::jmin (data.width - 1, (int) std::floor (right + reach));
            auto* pixels = row (line);
            const float py = yc - a.y;
            for (int col = col0; col <= col1; ++col)
            {
                const float px = (float) col + 0.5f - a.x;
                const float tRaw = (px * d.x + py * d.y) * inverseLength;
                if (tRaw < tMin)
                    continue;
                const float t = juce::jlimit (0.0f, 1.0f, tRaw);
                const float qx = px - d.x * t, qy = py - d.y * t;
                const float distanceSquared = qx * qx + qy * qy;
                if (distanceSquared >= reachSquared)
                    continue;
                if (distanceSquared <= solidSquared)
                {
                    blendWord (pixels[col], word, solidExtra);
                    continue;
                }
                const auto extra = (juce::uint32) (scale * (reach - std::sqrt (distanceSquared)) + 0.5f);
                if (extra > 0)
                    blendWord (pixels[col], word, juce::jmin (extra, 256u));
            }
        }
    }
}

void FrameRaster::radialDisc (Point centre, float radius, juce::Colour colour, float centreAlpha) noexcept
{
    if (radius <= 0.0f || centreAlpha <= 0.0f)
        return;
    const auto word = premultipliedWord (colour);
    const int row0 = juce::jmax (0, (int) std::floor (centre.y - radius));
    const int row1 = juce::jmin (data.height - 1, (int) std::floor (centre.y + radius));
    const int col0 = juce::jmax (0, (int) std::floor (centre.x - radius));
    const int col1 = juce::jmin (data.width - 1, (int) std::floor (centre.x + radius));
    const float scale = centreAlpha * 256.0f, inverseRadius = 1.0f / radius;
    for (int line = row0; line <= row1; ++line)
    {
        auto* pixels = row (line);
        const float dy = (float) line + 0.5f - centre.y;
        for (int col = col0; col <= col1; ++col)
        {
            const float dx = (float) col + 0.5f - centre.x;
            const float falloff = 1.0f - std::sqrt (dx * dx + dy * dy) * inverseRadius;
            if (falloff > 0.0f)
                blendWord (pixels[col], word, juce::jmin (256u, (juce::uint32) (scale * falloff + 0.5f)));
        }
    }
}

void FrameRaster::solidDisc (Point centre, float radius, juce::Colour colour, float alpha) noexcept
{
    if (radius <= 0.0f || alpha <= 0.0f)
        return;
    const auto word = premultipliedWord (colour);
    const float reach = radius + 0.5f;
    const int row0 = juce::jmax (0, (int) std::floor (centre.y - reach));
    const int row1 = juce::jmin (data.height - 1, (int) std::floor (centre.y + reach));
    const int col0 = juce::jmax (0, (int) std::floor (centre.x - reach));
    const int col1 = juce::jmin (data.width - 1, (int) std::floor (centre.x + reach));
    const float scale = alpha * 256.0f;
    for (int line = row0; line <= row1; ++line)
    {
        auto* pixels = row (line);
        const float dy = (float) line + 0.5f - centre.y;
        for (int col = col0; col <= col1; ++col)
        {
            const float dx = (float) col + 0.5f - centre.x;
            // The disc's edge covers a pixel by how far inside it the pixel centre lies.
            const float coverage = juce::jlimit (0.0f, 1.0f, reach - std::sqrt (dx * dx + dy * dy));
            if (coverage > 0.0f)
                blendWord (pixels[col], word, juce::jmin (256u, (juce::uint32) (scale * coverage + 0.5f)));
        }
    }
}

} // namespace Vellarin
