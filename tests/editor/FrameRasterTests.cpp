// The canvas's direct pixel drawing against the framework's own renderer: the same strokes,
// discs and sprites must come out with the same coverage, so the faster path changes nothing a
// user could see.
#include "EditorTestSupport.h"
#include "canvas/FrameRaster.h"

#include <cmath>

namespace Vellarin::EditorTest
{
namespace
{

// Both images are kSize pixels square, and compare() reads exactly kSize by kSize pixels, so every
// image it is given must be at least that large.
constexpr int kSize = 96;

// The alpha channels of two same-size images, summed up and compared pixel by pixel; colour plays
// no part.
struct Comparison
{
    double alphaRatio = 0.0; // total alpha, ours over the framework's
    int worstDifference = 0; // largest alpha difference at one pixel, 0..255
};

// Visits every pixel of both images once, adding up each alpha and keeping the largest absolute
// difference; for example, totals of 980 and 1000 give a ratio of 0.98. If the framework's image
// is fully transparent, the ratio is reported as 0 instead of dividing by zero, so any test
// expecting 1 fails.
Comparison compare (const juce::Image& ours, const juce::Image& theirs)
{
    double sumOurs = 0.0, sumTheirs = 0.0;
    int worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int a = ours.getPixelAt (x, y).getAlpha(), b = theirs.getPixelAt (x, y).getAlpha();
            sumOurs += a;
            sumTheirs += b;
            worst = juce::jmax (worst, std::abs (a - b));
        }
    return { sumTheirs > 0.0 ? sumOurs / sumTheirs : 0.0, worst };
}

// The final true clears the new image, so every test starts from fully transparent pixels.
juce::Image blank() { return juce::Image (juce::Image::ARGB, kSize, kSize, true); }

// With the default tolerance, the total alpha must land between 95% and 105% of the framework's;
// points must hold at least two entries, since the test reads the first two.
struct StrokeCase
{
    const char* name;
    std::vector<juce::Point<float>> points;
    float width;
    float alpha;
    double tolerance = 0.05; // on the total alpha
};

class FrameRasterStroke : public ::testing::TestWithParam<StrokeCase>
{
};

// The same polyline is drawn by FrameRaster and by juce::Graphics::strokePath with curved joints
// and rounded caps, and the two are then compared.
TEST_P (FrameRasterStroke, CoversWhatTheFrameworkCovers)
{
    const auto& tc = GetParam();
    const auto colour = juce::Colour (0xFF40C0E0);

    auto ours = blank();
    {
        // The raster lives in its own scope, so it is gone before compare() reads the image; the
        // Graphics below is scoped the same way.
        FrameRaster raster (ours);
        raster.strokePolyline (tc.points.data(), (int) tc.points.size(), tc.width, colour, tc.alpha);
    }

    auto theirs = blank();
    {
        juce::Graphics g (theirs);
        juce::Path path;
        path.startNewSubPath (tc.points.front());
        for (size_t i = 1; i < tc.points.size(); ++i)
            path.lineTo (tc.points[i]);
        g.setColour (colour.withAlpha (tc.alpha));
        g.strokePath (path, juce::PathStrokeType (tc.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto result = compare (ours, theirs);
    EXPECT_NEAR (result.alphaRatio, 1.0, tc.tolerance);
    // The allowed per-pixel difference grows with the stroke's alpha: 0.6 gives lround (90) + 4 =
    // 94, and 1.0 gives 154.
    EXPECT_LE (result.worstDifference, (int) std::lround (tc.alpha * 150.0f) + 4) << "edges differ only in antialiasing";
    // Along the middle of the stroke both are at the full alpha.
    const auto mid = (tc.points[0] + tc.points[1]) / 2.0f;
    // Only strokes at least 2.5 wide are checked here, so Diagonal (2.0) and Fine (1.0) skip it.
    // For Horizontal the midpoint is (45.5, 40.5), and pixel (45, 40) sits wholly inside the
    // 3-wide band, so it must be 255 within 4.
    if (tc.width >= 2.5f)
    {
        EXPECT_NEAR (ours.getPixelAt ((int) mid.x, (int) mid.y).getAlpha(), tc.alpha * 255.0f, 4.0f);
    }
}

// The name lambda turns each case's name into the test name, so names must stay valid test
// identifiers with no spaces.
INSTANTIATE_TEST_SUITE_P (
    Cases, FrameRasterStroke,
    ::testing::Values (StrokeCase { "Horizontal", { { 10.3f, 40.5f }, { 80.7f, 40.5f } }, 3.0f, 1.0f },
                       StrokeCase { "Diagonal", { { 10.0f, 10.0f }, { 85.0f, 70.0f } }, 2.0f, 0.6f },
                       StrokeCase { "Steep", { { 40.0f, 5.0f }, { 46.0f, 90.0f } }, 4.9f, 0.8f },
                       StrokeCase { "ZigZag", { { 5, 50 }, { 25, 20 }, { 45, 60 }, { 65, 25 }, { 90, 55 } }, 3.0f, 0.5f },
                       StrokeCase { "Fine", { { 5, 80 }, { 30, 70 }, { 60, 75 }, { 90, 60 } }, 1.0f, 0.9f },
                       // Steps shorter than the width overlap on the inside of each bend: a slow ball's trail
                       // comes out slightly denser, never thinner.
                       StrokeCase { "ShortSteps", { { 20, 20 }, { 22, 23 }, { 25, 25 }, { 27, 28 }, { 30, 30 } }, 3.0f, 0.7f, 0.12 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The centre is off the pixel grid. The radial gradient runs from 0.55 alpha at the centre to 0 at
// radius 30, and the white disc is drawn second in both images, so it covers the glow's centre the
// same way.
TEST (FrameRaster, DiscsMatchTheFrameworkGradientAndEllipse)
{
    const auto colour = juce::Colour (0xFFE05030);
    const juce::Point<float> centre (48.3f, 47.6f);

    auto ours = blank();
    {
        FrameRaster raster (ours);
        raster.radialDisc (centre, 30.0f, colour, 0.55f);
        raster.solidDisc (centre, 6.0f, juce::Colours::white, 0.85f);
    }
    auto theirs = blank();
    {
        juce::Graphics g (theirs);
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f), centre, colour.withAlpha (0.0f),
                                                 centre.translated (30.0f, 0.0f), true));
        g.fillEllipse (centre.x - 30.0f, centre.y - 30.0f, 60.0f, 60.0f);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillEllipse (centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f);
    }
    const auto result = compare (ours, theirs);
    EXPECT_NEAR (result.alphaRatio, 1.0, 0.03);
    EXPECT_LE (result.worstDifference, 40);
    // Pixel (48, 47) lies inside the white disc, so here the colour is compared as well as the
    // alpha.
    EXPECT_TRUE (coloursClose (ours.getPixelAt (48, 47), theirs.getPixelAt (48, 47), 6));
}

// The sprite's disc is translucent (alpha 0xC0). Both targets start opaque, so what is compared is
// the blended colour.
TEST (FrameRaster, SpritesBlendLikeAnImageDrawnAtAnOpacity)
{
    juce::Image sprite (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (sprite);
        g.setColour (juce::Colour (0xC080FF40));
        g.fillEllipse (2.0f, 2.0f, 16.0f, 16.0f);
    }
    auto ours = blank(), theirs = blank();
    ours.clear (ours.getBounds(), juce::Colour (0xFF202030));
    theirs.clear (theirs.getBounds(), juce::Colour (0xFF202030));
    {
        FrameRaster raster (ours);
        // At y = -5 the sprite's top five rows fall outside the target and must be skipped.
        raster.blendSprite (juce::Image::BitmapData (sprite, juce::Image::BitmapData::readOnly), 30, -5, 0.4f);
        // At (85, 85) only an 11 by 11 corner of the 20 by 20 sprite lies inside the 96-pixel
        // image.
        raster.blendSprite (juce::Image::BitmapData (sprite, juce::Image::BitmapData::readOnly), 85, 85, 1.0f); // clipped
    }
    {
        juce::Graphics g (theirs);
        g.setOpacity (0.4f);
        g.drawImageAt (sprite, 30, -5);
        g.setOpacity (1.0f);
        g.drawImageAt (sprite, 85, 85);
    }
    // Every third pixel in each direction is sampled; ASSERT stops at the first mismatch and
    // reports its coordinates.
    for (int y = 0; y < kSize; y += 3)
        for (int x = 0; x < kSize; x += 3)
            ASSERT_TRUE (coloursClose (ours.getPixelAt (x, y), theirs.getPixelAt (x, y), 3)) << x << ", " << y;
}

} // namespace
} // namespace Vellarin::EditorTest
