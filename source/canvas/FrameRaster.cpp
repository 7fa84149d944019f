/*
 * Draws straight into a locked ARGB bitmap. FrameRaster holds read-write BitmapData for its whole
 * life and writes pixels through row pointers. Each primitive turns geometry into a per-pixel
 * extra alpha of 0..256 and passes it to one packed source-over blend. Strokes and discs first
 * work out coverage for up to 64 pixels into a buffer and only then blend them, so neither inner
 * loop branches. A segment or disc whose coordinates are not finite is skipped by a test on the
 * float's bits.
 */
#include "FrameRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin
{

namespace
{
using Point = juce::Point<float>;

// Rows of both the target and the sprites are read through uint32 pointers, one word per pixel.
static_assert (sizeof (juce::PixelARGB) == sizeof (juce::uint32), "pixels are read as packed words");

constexpr int kSpanChunk = 64;

/** Source-over of a premultiplied ARGB word scaled by extra (0..256), two channels at a time.
    Branch-free so whole rows vectorise. */
inline void blendWord (juce::uint32& dst, juce::uint32 src, juce::uint32 extra) noexcept
{
    // Red and blue sit 16 bits apart, so one multiply scales both at once. Each product is at most
    // 255 * 256, which fits in 16 bits, so the two never overlap. With extra 128 every channel is
    // halved.
    const juce::uint32 rb = ((src & 0x00ff00ffu) * extra >> 8) & 0x00ff00ffu;
    const juce::uint32 ag = (((src >> 8) & 0x00ff00ffu) * extra >> 8) & 0x00ff00ffu;
    // keep is 256 minus the scaled source alpha. With an alpha of 255, keep is 1, and (c * 1) >> 8
    // is 0, so the destination is replaced outright.
    const juce::uint32 keep = 256u - (ag >> 16);
    const juce::uint32 drb = ((dst & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu;
    const juce::uint32 dag = (((dst >> 8) & 0x00ff00ffu) * keep >> 8) & 0x00ff00ffu;
    // Because the source is premultiplied, no colour exceeds its alpha. Each sum therefore stays
    // below 256 and never carries into the next channel.
    dst = (rb + drb) | ((ag + dag) << 8);
}

/** Finite by its bits: this file is compiled assuming no NaN or infinity, so the library test
    could be folded away. */
inline bool isFiniteValue (float v) noexcept
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    // An exponent field of all ones marks infinity or NaN.
    return (bits & 0x7f800000u) != 0x7f800000u;
}

inline bool isFinitePoint (Point p) noexcept { return isFiniteValue (p.x) && isFiniteValue (p.y); }

inline juce::uint32 toExtra (float alpha) noexcept
{
    // Rounds to the nearest value and clamps: alpha 0.5 gives 128, and 1.2 clamps to 256.
    return (juce::uint32) juce::jlimit (0, 256, (int) (alpha * 256.0f + 0.5f));
}

juce::uint32 premultipliedWord (juce::Colour c)
{
    // getPixelARGB gives the premultiplied pixel. The memcpy keeps its bytes in the same order
    // that the image's own words use.
    const auto pixel = c.getPixelARGB();
    juce::uint32 word;
    std::memcpy (&word, &pixel, sizeof (word));
    return word;
}
} // namespace

// The bitmap stays locked read-write until the raster is destroyed.
FrameRaster::FrameRaster (juce::Image& target) : data (target, juce::Image::BitmapData::readWrite) {}

juce::uint32* FrameRaster::row (int y) const noexcept
{
    return reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
}

void FrameRaster::blendSprite (const juce::Image::BitmapData& sprite, int x, int y, float opacity) noexcept
{
    const auto extra = toExtra (opacity);
    // An opacity that rounds to 0 draws nothing. A sprite whose pixels are not 4 bytes wide is
    // skipped, because its rows are read as words.
    if (extra == 0 || sprite.pixelStride != 4)
        return;
    // Clips the sprite's rectangle to the target. A sprite placed at x = -10 gives x0 = 0, and
    // reading starts at its column 10.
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
    // Fewer than two points make no segment.
    if (count < 2 || alpha <= 0.0f || width <= 0.0f)
        return;
    const auto word = premultipliedWord (colour);
    // Coverage is 1 within half the width and falls to 0 over the next pixel.
    const float reach = width / 2.0f + 0.5f;
    // Maps coverage 0..1 to extra alpha 0..256 * alpha.
    const float scale = alpha * 256.0f;

    for (int k = 0; k + 1 < count; ++k)
    {
        // Only this segment is dropped when one of its endpoints is not finite. The rest of the
        // line is still drawn.
        if (! isFinitePoint (points[k]) || ! isFinitePoint (points[k + 1]))
            continue;
        const Point a = points[k], d = points[k + 1] - points[k];
        const float lengthSquared = d.x * d.x + d.y * d.y;
        // This is one over the squared length, the factor the projection below needs. A
        // zero-length segment gets 0, so every t is 0 and the segment draws as a round dot around
        // a.
        const float inverseLength = lengthSquared > 1.0e-12f ? 1.0f / lengthSquared : 0.0f;
        // A segment that continues a run leaves its start cap to the previous segment's end cap,
        // so the joint is not covered twice.
        const float tMin = k > 0 && lengthSquared > 1.0e-12f ? 0.0f : -1.0e30f;

        // The rows run across the segment's vertical extent plus reach, clipped to the image.
        const int row0 = juce::jmax (0, (int) std::floor (juce::jmin (a.y, a.y + d.y) - reach));
        const int row1 = juce::jmin (data.height - 1, (int) std::floor (juce::jmax (a.y, a.y + d.y) + reach));
        for (int line = row0; line <= row1; ++line)
        {
            const float yc = (float) line + 0.5f;
            float left, right;
            // A near-horizontal segment covers its whole x-range on every row, which also avoids
            // dividing by d.y.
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
                // left and right bound the part of the segment that lies within reach of this row.
                // The columns are then widened by reach on each side to take in the round caps.
                left = juce::jmin (a.x + ta * d.x, a.x + tb * d.x);
                right = juce::jmax (a.x + ta * d.x, a.x + tb * d.x);
            }
            const int col0 = juce::jmax (0, (int) std::floor (left - reach));
            const int col1 = juce::jmin (data.width - 1, (int) std::floor (right + reach));
            auto* pixels = row (line);
            const float py = yc - a.y;
            const int span = col1 - col0 + 1;
            // Branch-free over the span, so the compiler can work on several pixels at once:
            // first every pixel's coverage, then the blend.
            for (int start = 0; start < span; start += kSpanChunk)
            {
                const int n = juce::jmin (kSpanChunk, span - start);
                int extras[kSpanChunk];
                const float x0 = (float) (col0 + start) + 0.5f - a.x;
                for (int i = 0; i < n; ++i)
                {
                    const float px = x0 + (float) i;
                    // tRaw is the pixel's projection onto the segment. Clamping it gives the
                    // closest point on the segment, and the distance is measured to that point.
                    const float tRaw = (px * d.x + py * d.y) * inverseLength;
                    const float t = std::min (std::max (tRaw, 0.0f), 1.0f);
                    const float qx = px - d.x * t, qy = py - d.y * t;
                    const float distance = std::sqrt (qx * qx + qy * qy);
                    // A multiply mask rather than a branch, so the loop stays straight-line.
                    const float inside = tRaw >= tMin ? 1.0f : 0.0f;
                    // A pixel within reach - 1 of the segment is fully covered. With width 2,
                    // reach is 1.5, so a pixel centre 1.0 away gets coverage 0.5.
                    const float coverage = std::min (std::max (reach - distance, 0.0f), 1.0f) * inside;
                    extras[i] = (int) (scale * coverage + 0.5f);
                }
                auto* dst = pixels + col0 + start;
                for (int i = 0; i < n; ++i)
                    blendWord (dst[i], word, (juce::uint32) std::min (extras[i], 256));
            }
        }
    }
}

void FrameRaster::radialDisc (Point centre, float radius, juce::Colour colour, float centreAlpha) noexcept
{
    // Non-finite, zero or negative input draws nothing.
    if (! isFinitePoint (centre) || ! isFiniteValue (radius) || radius <= 0.0f || centreAlpha <= 0.0f)
        return;
    // With radius 10 and centreAlpha 1, a pixel 5 px from the centre gets extra 128.
    const float scale = centreAlpha * 256.0f, inverseRadius = 1.0f / radius;
    fillDisc (centre, radius, premultipliedWord (colour), [scale, inverseRadius] (float distance) {
        return scale * std::max (1.0f - distance * inverseRadius, 0.0f);
    });
}

void FrameRaster::solidDisc (Point centre, float radius, juce::Colour colour, float alpha) noexcept
{
    if (! isFinitePoint (centre) || ! isFiniteValue (radius) || radius <= 0.0f || alpha <= 0.0f)
        return;
    // The disc's edge covers a pixel by how far inside it the pixel centre lies.
    const float scale = alpha * 256.0f, reach = radius + 0.5f;
    // reach is passed as the bound, so the half-pixel antialiased rim outside the radius is
    // visited. With radius 4, reach is 4.5, and a pixel centre 4.0 away gets coverage 0.5.
    fillDisc (centre, reach, premultipliedWord (colour), [scale, reach] (float distance) {
        return scale * std::min (std::max (reach - distance, 0.0f), 1.0f);
    });
}

template <typename ExtraForDistance>
void FrameRaster::fillDisc (Point centre, float reach, juce::uint32 word, ExtraForDistance extraFor) noexcept
{
    // This bounds a square around the centre. Its corners get extra 0 from both callables, and
    // blendWord with extra 0 leaves the destination unchanged.
    const int row0 = juce::jmax (0, (int) std::floor (centre.y - reach));
    const int row1 = juce::jmin (data.height - 1, (int) std::floor (centre.y + reach));
    const int col0 = juce::jmax (0, (int) std::floor (centre.x - reach));
    const int col1 = juce::jmin (data.width - 1, (int) std::floor (centre.x + reach));
    int extras[kSpanChunk];
    for (int line = row0; line <= row1; ++line)
    {
        const float dy = (float) line + 0.5f - centre.y;
        for (int start = col0; start <= col1; start += kSpanChunk)
        {
            const int n = juce::jmin (kSpanChunk, col1 - start + 1);
            const float x0 = (float) start + 0.5f - centre.x;
            for (int i = 0; i < n; ++i)
            {
                const float dx = x0 + (float) i;
                // Adding 0.5 before truncating rounds the extra alpha to the nearest integer.
                extras[i] = (int) (extraFor (std::sqrt (dx * dx + dy * dy)) + 0.5f);
            }
            auto* dst = row (line) + start;
            for (int i = 0; i < n; ++i)
                blendWord (dst[i], word, (juce::uint32) std::min (extras[i], 256));
        }
    }
}

} // namespace Vellarin
