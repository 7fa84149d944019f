// Direct pixel drawing for the canvas's many small moving things: trail strokes, sparkles and
// ball sprites. Going through juce::Graphics costs a clip region and an edge table per call,
// which at 128 balls with three trail bands each outweighs the pixels themselves; here each call
// only touches the pixels it covers. Premultiplied ARGB, source-over, message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Vellarin
{

class FrameRaster
{
public:
    /** Draws into the image (ARGB), which must outlive the raster. */
    explicit FrameRaster (juce::Image& target);

    /** A premultiplied ARGB sprite with its top-left corner at (x, y), scaled in opacity. */
    void blendSprite (const juce::Image::BitmapData& sprite, int x, int y, float opacity) noexcept;

    /** A polyline stroked at the width with round joints and ends, in the colour at the alpha.
        Each segment after the first leaves its start cap to the previous one's end cap, so
        joints are not covered twice. */
    void strokePolyline (const juce::Point<float>* points, int count, float width, juce::Colour colour,
                         float alpha) noexcept;

    /** A disc of radius `radius` whose alpha falls linearly from `centreAlpha` at the centre to 0
        at the rim. */
    void radialDisc (juce::Point<float> centre, float radius, juce::Colour colour, float centreAlpha) noexcept;

    /** An antialiased solid disc. */
    void solidDisc (juce::Point<float> centre, float radius, juce::Colour colour, float alpha) noexcept;

private:
    juce::uint32* row (int y) const noexcept;

    /** Blends the word over every pixel of the square around the centre, scaled by the extra
        alpha (0..256) the callable gives for the pixel centre's distance. */
    template <typename ExtraForDistance>
    void fillDisc (juce::Point<float> centre, float reach, juce::uint32 word, ExtraForDistance extraFor) noexcept;

    juce::Image::BitmapData data;
};

} // namespace Vellarin
