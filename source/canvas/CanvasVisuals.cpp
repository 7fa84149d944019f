/*
 * Builds the canvas's procedural images and its ball colour. Both masks share one per-pixel loop
 * that turns each pixel's distance from the image centre into alpha through a rule passed in, over
 * a fixed grey. The noise texture draws opaque greys from a generator seeded with a constant, so
 * every call yields the same pixels.
 */
#include "CanvasVisuals.h"

#include <cmath>

namespace Vellarin::CanvasVisuals
{

namespace
{
// Any fixed value will do; it only has to be the same every run so the grain never shimmers
// between sessions or screenshots.
constexpr juce::int64 kNoiseSeed = 0x56454c4cLL;

template <typename AlphaRule>
juce::Image buildMask (juce::uint8 grey, AlphaRule alphaFor)
{
    juce::Image image (juce::Image::ARGB, kImageSize, kImageSize, true);
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
        {
            // d is 0 at pixel (64, 64) and 1 at 64 px from it, so x = 96, y = 64 gives 0.5. The
            // corners of the 128-px image reach about 1.41, so each rule must clamp past 1.
            const float d = std::hypot ((float) x - 64.0f, (float) y - 64.0f) / 64.0f;
            image.setPixelAt (x, y, juce::Colour (grey, grey, grey, (juce::uint8) alphaFor (d)));
        }
    return image;
}
} // namespace

juce::Colour ballColour (int note, float velocity)
{
    // The double modulo keeps negative notes in 0..11: note -1 gives ((-1 % 12) + 12) % 12 = 11,
    // hue 11/12.
    const float hue = (float) (((note % 12) + 12) % 12) / 12.0f;
    const float level = juce::jlimit (0.0f, 1.0f, velocity / 127.0f);
    // The square root lifts soft notes: velocity 32 gives level 0.25 and brightness 0.4 + 0.6 *
    // 0.5 = 0.7.
    return juce::Colour::fromHSV (hue, 0.78f, 0.4f + 0.6f * std::sqrt (level), 1.0f);
}

juce::Image buildNoiseTexture()
{
    juce::Image image (juce::Image::ARGB, kImageSize, kImageSize, false);
    juce::Random random (kNoiseSeed);
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
        {
            // nextInt (120) returns 0..119, so the levels are 80..199.
            const auto level = (juce::uint8) (80 + random.nextInt (120));
            image.setPixelAt (x, y, juce::Colour (level, level, level));
        }
    return image;
}

juce::Image buildGlowMask()
{
    return buildMask (255, [] (float d) {
        // At d = 0.5, k = 0.75 and alpha = round (255 * 0.5625) = 143. The clamp zeroes everything
        // past the rim.
        const float k = juce::jlimit (0.0f, 1.0f, 1.0f - d * d);
        return std::lround (255.0f * k * k);
    });
}

juce::Image buildShadowMask()
{
    // Alpha is 110 at the centre, 55 at d = 0.5 and 0 from the rim outwards.
    return buildMask (0, [] (float d) { return std::lround (110.0f * juce::jlimit (0.0f, 1.0f, 1.0f - d)); });
}

} // namespace Vellarin::CanvasVisuals
