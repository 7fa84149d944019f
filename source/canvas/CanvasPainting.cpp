// How the canvas draws itself, back to front: background, beat grid, pan zones, grain, vignette,
// frame, lines, trails, sparkles, balls, the Tame flash, droppers, and the overlays (delete
// button, pan strip, frozen frame, empty-canvas hint). Message thread only.
#include "CanvasComponent.h"

#include "BeatGrid.h"
#include "CanvasMath.h"
#include "FrameRaster.h"
#include "../ui/DropperColours.h"
#include "../ui/VellarinLookAndFeel.h"
#include "engine/core/ParamIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vellarin
{

namespace
{
using LnF = VellarinLookAndFeel;

// Shared by the selected line, its group's lines, its endpoint dots and its halo, each at its own
// alpha.
const juce::Colour kSelection { 0xFFFFD926 };
const juce::Colour kLineColour { 0xFFE6E6E6 };
const juce::Colour kFlashWhite { 0xFFFFFFF0 };
const juce::Colour kLeftZone { 0xFF5A96FF };
const juce::Colour kRightZone { 0xFFFF9646 };
const juce::Colour kTameColour { 0xFF5AC8FF };
const juce::Colour kEraseRed { 0xFFFF4B3C };
// One letter per dropper, indexed by the dropper number and drawn under its dot.
const char* const kLetters[] = { "A", "B", "C", "D" };
const char* const kHint = "Drag to draw a line   |   Roll generates a musical pattern   |   Shape stamps a template";

// Multiplies each colour channel by factor, rounding and clamping to 0..255 and keeping alpha:
// factor 10/11 turns 200 into 182.
juce::Colour scaled (juce::Colour c, float factor)
{
    const auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * factor)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Every channel moved toward white: c becomes 255 - (255 - c) / divisor.
juce::Colour brightened (juce::Colour c, float divisor)
{
    // With divisor 1.4, a channel of 100 becomes 255 - 155 / 1.4 = 144.3, rounded to 144; a
    // divisor of 1 leaves the colour unchanged.
    const auto channel = [divisor] (juce::uint8 v) {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (255.0f - (255.0f - (float) v) / divisor));
    };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// A radial gradient's radius is the distance to its second point, so that point is placed radius
// to the right of the centre.
juce::ColourGradient radial (juce::Colour inner, juce::Point<float> centre, juce::Colour outer, float radius)
{
    return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
}

void strokeSegment (juce::Graphics& g, const Line& l, float width, bool dashed = false)
{
    juce::Path path;
    path.startNewSubPath (l.x1, l.y1);
    path.lineTo (l.x2, l.y2);
    // Solid strokes get rounded caps and joins.
    if (! dashed)
    {
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }
    // Square dash ends: rounded ones would close the 4 px gaps.
    const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    // Dash pattern: 6 px drawn, 4 px gap, repeated along the segment.
    const float dashes[] = { 6.0f, 4.0f };
    juce::Path dashedPath;
    stroke.createDashedStroke (dashedPath, path, dashes, 2);
    g.fillPath (dashedPath);
}

// A mask scaled once to the square it is drawn into, its alpha filled with the colour.
juce::Image tintedMask (const juce::Image& mask, float side, juce::Colour colour)
{
    // The sprite is at least 1 px and rounded up; the mask is scaled by size over its width, and
    // the final true fills its alpha with the current colour.
    const int size = juce::jmax (1, (int) std::ceil (side));
    juce::Image sprite (juce::Image::ARGB, size, size, true);
    juce::Graphics g (sprite);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (colour);
    g.drawImageTransformed (mask, juce::AffineTransform::scale ((float) size / (float) mask.getWidth()), true);
    return sprite;
}

// Fills the sprite's alpha with the current colour at the nearest whole pixel; a soft disc moved
// by under half a pixel looks the same, and an untransformed fill is several times cheaper.
} // namespace

// Compares every field exactly, including the floats, so any change to an input of the static
// layers makes updateCachedImages redraw them.
bool CanvasComponent::BackgroundKey::operator== (const BackgroundKey& o) const
{
    return width == o.width && height == o.height && grid == o.grid && sync == o.sync && panZones == o.panZones
           && division == o.division && anchor == o.anchor && gravity == o.gravity && radius == o.radius
           && panLeft == o.panLeft && panRight == o.panRight && bpm == o.bpm && scale == o.scale;
}

// Gathers each input the cached background reads: size, display scale, grid switch, sync and
// division, the division anchor, gravity, ball radius, host tempo and the pan-zone edges.
CanvasComponent::BackgroundKey CanvasComponent::backgroundKey (float scale) const
{
    BackgroundKey key;
    key.scale = scale;
    key.width = getWidth();
    key.height = getHeight();
    key.grid = beatGridEnabled;
    key.sync = readParam (ParamIds::gravitySync) > 0.5f;
    key.division = (int) std::lround (readParam (ParamIds::gravityDivision));
    key.anchor = physics.getDivAnchor();
    key.gravity = readParam (ParamIds::gravity);
    key.radius = ballRadius();
    key.bpm = physics.getHostBpm();
    key.panZones = panZonesShown();
    key.panLeft = readParam (ParamIds::panZoneL);
    key.panRight = readParam (ParamIds::panZoneR);
    return key;
}

// The background is repainted only when the cache is empty or the key differs; its pixel size is
// the component's size times scale, at least 1: 400x300 at scale 2 becomes 800x600.
void CanvasComponent::updateCachedImages (float scale)
{
    const auto key = backgroundKey (scale);
    if (backgroundCache.isNull() || ! (key == cachedBackgroundKey))
    {
        backgroundCache = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) key.width * scale)),
                                       juce::jmax (1, juce::roundToInt ((float) key.height * scale)), true);
        juce::Graphics cacheGraphics (backgroundCache);
        // paintBackground draws in component coordinates; this transform maps them onto the
        // physical-pixel image.
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (cacheGraphics);
        cachedBackgroundKey = key;
    }

    const float r = ballRadius();
    // The sprite map is emptied when radius or scale changes, or once it holds more than
    // kMaxBallSprites colours, so it cannot grow without bound; spritesFor then rebuilds entries
    // on demand.
    if (r != spriteRadius || scale != spriteScale || ballSprites.size() > kMaxBallSprites)
    {
        // The shadow's side is 2.8r, matching the 1.4r offset drawBalls places it at, so it sits
        // centred under the ball.
        shadowSprite = tintedMask (shadowMask, 2.8f * r * scale, juce::Colours::black);
        ballSprites.clear();
        spriteRadius = r;
        spriteScale = scale;
    }
}

const CanvasComponent::BallSprites& CanvasComponent::spritesFor (juce::Colour colour)
{
    // operator[] inserts an empty entry for a new colour; a null glow image marks an entry not yet
    // built.
    auto& sprites = ballSprites[colour.getARGB()];
    if (sprites.glow.isNull())
    {
        const float r = spriteRadius;
        // The glow's side is 5.2r, matching the 2.6r offset in drawBalls.
        sprites.glow = tintedMask (glowMask, 5.2f * r * spriteScale, colour);

        // The body at the centre of its own square: the gradient's ends and the outline are
        // placed relative to the centre exactly as on the canvas.
        const int size = (int) std::ceil ((2.0f * r + 4.0f) * spriteScale);
        // The body square is (2r + 4) logical px, times scale, rounded up: r=9 at scale 2 gives 44
        // px, and c = 44 / 2 / 2 = 11 logical units, its centre.
        const float c = (float) size / 2.0f / spriteScale;
        sprites.body = juce::Image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (sprites.body);
        g.addTransform (juce::AffineTransform::scale (spriteScale));
        // A pale highlight up and left of the centre shading into the ball colour toward the lower
        // right, then a dark 1 px rim.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x59FFFFFF), c - 0.35f * r, c - 0.35f * r, colour, c + r,
                                                 c + r, false));
        g.fillEllipse (c - r, c - r, 2.0f * r, 2.0f * r);
        g.setColour (juce::Colour (0x82000000));
        g.drawEllipse (c - r, c - r, 2.0f * r, 2.0f * r, 1.0f);
    }
    return sprites;
}

void CanvasComponent::paint (juce::Graphics& g)
{
    // Composed at the display's pixel density (2 on a high-density screen), so the blit below
    // maps one frame pixel to one screen pixel.
    frameScale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    updateCachedImages (frameScale);

    // Background, lines and the moving things are composed in one frame image and put on screen
    // with a single blit.
    if (frameImage.getWidth() != backgroundCache.getWidth() || frameImage.getHeight() != backgroundCache.getHeight())
        frameImage = juce::Image (juce::Image::ARGB, backgroundCache.getWidth(), backgroundCache.getHeight(), true);
    {
        const juce::Image::BitmapData from (backgroundCache, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (frameImage, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < from.height; ++row)
            std::memcpy (to.getLinePointer (row), from.getLinePointer (row), (size_t) (from.width * from.pixelStride));
    }
    {
        juce::Graphics frameGraphics (frameImage);
        frameGraphics.addTransform (juce::AffineTransform::scale (frameScale));
        // Lines are vector-stroked through Graphics; the trails, sparkles and balls below go
        // through FrameRaster straight into the frame's pixels, which is why those functions
        // multiply positions by frameScale.
        drawLines (frameGraphics);
    }
    {
        FrameRaster raster (frameImage);
        drawTrails (raster);
        drawSparkles (raster);
        drawBalls (raster);
    }
    // Maps the physical-pixel frame back onto the component's logical size in one blit.
    g.drawImage (frameImage, 0, 0, getWidth(), getHeight(), 0, 0, frameImage.getWidth(), frameImage.getHeight());

    const float w = (float) getWidth(), h = (float) getHeight();
    // The Tame flash tints the centre at up to 18% alpha, fading to nothing at 0.7 of the
    // half-diagonal; tameFlash near zero skips it.
    if (tameFlash > 0.001f)
    {
        const float radius = 0.7f * std::hypot (w / 2.0f, h / 2.0f);
        g.setGradientFill (radial (kTameColour.withAlpha (0.18f * tameFlash), { w / 2.0f, h / 2.0f },
                                   kTameColour.withAlpha (0.0f), radius));
        g.fillRect (0.0f, 0.0f, w, h);
    }

    // Droppers and overlays are drawn after the blit, in logical coordinates, on top of the
    // composed frame.
    drawDroppers (g);
    drawOverlays (g);
}

// Paints the static layers in logical coordinates; only updateCachedImages calls it, through the
// cache, so these layers are not redrawn each frame.
void CanvasComponent::paintBackground (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // A vertical gradient from the background colour darkened to 10/11 at the top to 10/13 at the
    // bottom.
    g.setGradientFill (juce::ColourGradient (scaled (LnF::kBackground, 10.0f / 11.0f), w / 2.0f, 0.0f,
                                             scaled (LnF::kBackground, 10.0f / 13.0f), w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    if (beatGridEnabled)
        drawSnapGrid (g);
    drawPanZones (g);

    // The noise texture tiled over everything at 3.5% opacity, giving grain.
    g.setTiledImageFill (noiseTexture, 0, 0, 0.035f);
    g.fillRect (0.0f, 0.0f, w, h);

    // The vignette stays clear out to 55% of the half-diagonal, then darkens toward the corners.
    juce::ColourGradient vignette = radial (juce::Colours::transparentBlack, { w / 2.0f, h / 2.0f },
                                            juce::Colour (0x46000000), std::hypot (w / 2.0f, h / 2.0f));
    vignette.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (LnF::kBorder);
    // The half-pixel offset centres the 1 px border on pixel rows, keeping it sharp.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void CanvasComponent::drawPanZones (juce::Graphics& g) const
{
    if (! panZonesShown())
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    // Zone widths are fractions of the width clamped to 0..0.5: a value of 0.2 on a 500 px canvas
    // gives a 100 px zone.
    const float left = juce::jlimit (0.0f, 0.5f, readParam (ParamIds::panZoneL)) * w;
    const float right = juce::jlimit (0.0f, 0.5f, readParam (ParamIds::panZoneR)) * w;
    // The zones stop above the pan strip, which drawOverlays draws at the bottom.
    const float zoneHeight = h - (float) kPanStripHeight;

    // A zone narrower than 1 px gets no fill, though its edge marker below is still drawn.
    if (left > 1.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x525A96FF), 0.0f, 0.0f, juce::Colour (0x055A96FF), left,
                                                 0.0f, false));
        g.fillRect (0.0f, 0.0f, left, zoneHeight);
    }
    // Equivalent to right > 1: the right zone is filled only when it is over 1 px wide.
    if (w - right < w - 1.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x05FF9646), w - right, 0.0f, juce::Colour (0x52FF9646), w,
                                                 0.0f, false));
        g.fillRect (w - right, 0.0f, right, zoneHeight);
    }
    g.setColour (juce::Colour (0xD95A96FF));
    // Each zone edge gets a 2 px marker centred on it.
    g.fillRect (left - 1.0f, 0.0f, 2.0f, zoneHeight);
    g.setColour (juce::Colour (0xD9FF9646));
    g.fillRect (w - right - 1.0f, 0.0f, 2.0f, zoneHeight);
}

void CanvasComponent::drawLines (juce::Graphics& g) const
{
    for (int j = 0; j < geometry.numLines && j < Geometry::kMaxLines; ++j)
    {
        const auto& line = geometry.lines[(size_t) j];
        const auto& props = geometry.props[(size_t) j];
        const int group = geometry.groupIds[(size_t) j];
        const bool selected = j == selectedLine;
        const bool inGroup = group > 0 && group == selectedGroup;

        // Selected lines draw 4 px wide, lines of the selected group 3 px, others 2 px.
        const float thickness = selected ? 4.0f : (inGroup ? 3.0f : 2.0f);
        // Opacity follows the line's probability but never drops below 0.45, so a rarely firing
        // line stays visible.
        const float opacity = juce::jlimit (0.45f, 1.0f, props.probability);
        auto colour = selected ? kSelection.withAlpha (opacity)
                               : (inGroup ? kSelection.withAlpha (0.65f * opacity) : kLineColour.withAlpha (opacity));
        // A line hit by a ball blends toward white by its flash level, capped at 0.85 so its own
        // colour still shows.
        const float flash = lineFlash[(size_t) j];
        if (flash > 0.001f)
            colour = colour.interpolatedWith (kFlashWhite, juce::jmin (flash, 0.85f));

        // A flash above 0.05 adds a glow that widens with it, up to 6 px extra at full flash.
        if (flash > 0.05f)
        {
            g.setColour (colour.withAlpha (0.35f * flash));
            strokeSegment (g, line, thickness + 6.0f * flash);
        }

        // The selection halo fades as the flash rises and vanishes at a flash of 1 / 1.4, about
        // 0.71, so flash and halo do not stack.
        const float halo = juce::jmax (1.0f - 1.4f * flash, 0.0f);
        if (halo > 0.0f && selected)
        {
            g.setColour (kSelection.withAlpha (0.22f * halo));
            strokeSegment (g, line, thickness + 10.0f);
            g.setColour (kSelection.withAlpha (0.35f * halo));
            strokeSegment (g, line, thickness + 5.0f);
        }
        else if (halo > 0.0f && inGroup)
        {
            g.setColour (kSelection.withAlpha (0.15f * halo));
            strokeSegment (g, line, thickness + 6.0f);
        }

        g.setColour (colour);
        // A line whose probability is under 0.99 is dashed, marking that it may not sound on every
        // hit.
        strokeSegment (g, line, thickness, props.probability < 0.99f);

        if (selected)
        {
            g.setColour (kSelection.withAlpha (opacity));
            // 10 px dots on both endpoints show where an endpoint can be grabbed.
            g.fillEllipse (line.x1 - 5.0f, line.y1 - 5.0f, 10.0f, 10.0f);
            g.fillEllipse (line.x2 - 5.0f, line.y2 - 5.0f, 10.0f, 10.0f);
        }

        // Truncation: 2.7 shows +2, -1.5 shows -1.
        const int semitones = (int) props.pitchOffset; // toward zero: -0.5 shows nothing
        if (semitones != 0)
        {
            const auto label = semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones);
            // A 28x16 tag centred on the line's midpoint.
            const juce::Rectangle<float> box ((line.x1 + line.x2) / 2.0f - 14.0f, (line.y1 + line.y2) / 2.0f - 8.0f,
                                              28.0f, 16.0f);
            g.setColour (juce::Colour (0xB4000000));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colour (0xFFFFD926));
            g.setFont (juce::Font (10.0f, juce::Font::bold));
            g.drawText (label, box, juce::Justification::centred, false);
        }
    }
}

void CanvasComponent::drawTrails (FrameRaster& raster)
{
    // Sustain brightens trails by up to 35% and widens them by up to 130% per unit of sustain.
    const float sustain = physics.getSustainVis();
    const float alphaBoost = 1.0f + 0.35f * sustain;
    const float widthBoost = 1.0f + 1.3f * sustain;
    // Fewer bands once five or more balls are active, so each frame strokes fewer polylines.
    const int bands = activeBallCount < 5 ? 8 : 3;
    const float halfWidth = (float) getWidth() / 2.0f;

    for (const auto& trail : trails)
    {
        if (trail.count < 2)
            continue;
        const auto colour = CanvasVisuals::ballColour (trail.note, trail.velocity);
        // A point at index i sits at i / lastIndex along the trail, 0 oldest and 1 newest.
        const float lastIndex = (float) (trail.count - 1);
        for (int k = 0; k < bands; ++k)
        {
            // Band k covers positions [t0, t1); alpha grows with the square of its midpoint so
            // older parts fade: with 8 bands and no sustain, band 0 has alpha 0.0033 and is
            // skipped.
            const float t0 = (float) k / (float) bands, t1 = (float) (k + 1) / (float) bands;
            const float tm = (t0 + t1) / 2.0f;
            const float alpha = juce::jmin (tm * tm * 0.85f * alphaBoost, 1.0f);
            if (alpha < 0.012f)
                continue;
            // Width grows from 0.8 px at the old end toward 2.4 px at the new end, in physical
            // pixels.
            const float width = (0.8f + 1.6f * tm) * widthBoost * frameScale;

            // The band's point pairs in order; a pair that wrapped around the sides ends a run.
            int run = 0;
            const auto flush = [&] {
                raster.strokePolyline (trailPoints.data(), run, width, colour, alpha);
                run = 0;
            };
            // A pair of points belongs to the band holding its first point's position.
            for (int i = 0; i + 1 < trail.count; ++i)
            {
                const float position = (float) i / lastIndex;
                if (position < t0 || position >= t1)
                    continue;
                const auto a = trail.fromOldest (i), b = trail.fromOldest (i + 1);
                // A jump over half the width means the ball crossed from one side to the other;
                // that pair is left out and the run so far is stroked, so no streak crosses the
                // canvas.
                if (std::abs (a.x - b.x) > halfWidth)
                {
                    flush();
                    continue;
                }
                // Consecutive pairs share a point, so only a run's first pair adds both; later
                // ones add just their second point.
                if (run == 0)
                    trailPoints[(size_t) run++] = a * frameScale;
                trailPoints[(size_t) run++] = b * frameScale;
            }
            // Strokes whatever run is left at the end of the band.
            flush();
        }
    }
}

void CanvasComponent::drawSparkles (FrameRaster& raster) const
{
    for (const auto& s : sparkles)
    {
        if (! s.active)
            continue;
        const float life = juce::jlimit (0.0f, 1.0f, s.life);
        // Sparkles shrink as their life runs out: a coloured glow of radius 3 * size under a white
        // core of radius size / 2, both fading with life.
        const float size = (2.0f + 2.5f * life) * frameScale;
        const juce::Point<float> centre (s.x * frameScale, s.y * frameScale);
        raster.radialDisc (centre, 3.0f * size, juce::Colour (s.colour), 0.55f * life);
        raster.solidDisc (centre, size / 2.0f, juce::Colours::white, 0.85f * life);
    }
}

void CanvasComponent::drawBalls (FrameRaster& raster)
{
    const float r = ballRadius();
    const int n = activeBallCount;
    // Glow opacity falls as 1/sqrt of the ball count so overlapping glows do not saturate: four
    // balls give 0.275.
    const float glowOpacity = n >= 2 ? 0.55f / std::sqrt ((float) n) : 0.55f;
    const juce::Image::BitmapData shadow (shadowSprite, juce::Image::BitmapData::readOnly);
    // Sprites land on the nearest whole pixel: a soft disc moved by under half a pixel looks the
    // same.
    const auto at = [this] (float v) { return juce::roundToInt (v * frameScale); };
    for (const auto& ball : balls)
    {
        if (! ball.alive)
            continue;
        const auto& sprites = spritesFor (CanvasVisuals::ballColour (ball.note, ball.velocity));
        // The shadow drops 2 px below the ball.
        raster.blendSprite (shadow, at (ball.x - 1.4f * r), at (ball.y - 1.4f * r + 2.0f), 1.0f);
        raster.blendSprite (juce::Image::BitmapData (sprites.glow, juce::Image::BitmapData::readOnly),
                            at (ball.x - 2.6f * r), at (ball.y - 2.6f * r), glowOpacity);
        // Half the body sprite's width, converted back to logical units, centres it on the ball.
        const float half = (float) sprites.body.getWidth() / 2.0f / frameScale;
        raster.blendSprite (juce::Image::BitmapData (sprites.body, juce::Image::BitmapData::readOnly),
                            at (ball.x - half), at (ball.y - half), 1.0f);
    }
}

void CanvasComponent::drawSnapGrid (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();
    // Seven faint vertical guides at each eighth of the width.
    g.setColour (LnF::kTextDim.withAlpha ((juce::uint8) 0x0F));
    for (int k = 1; k <= 7; ++k)
        g.fillRect ((int) ((float) (k * w) / 8.0f), 0, 1, h);

    const auto grid = beatGridLayout();
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
        if (grid.drawn[(size_t) i])
        {
            // Every beat line that fits is drawn faintly; the current synced division much
            // brighter.
            g.setColour (LnF::kAccent.withAlpha ((juce::uint8) (i == grid.current ? 0x8C : 0x17)));
            g.fillRect (0, (int) grid.heights[(size_t) i], w, 1);
        }

    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // Labelled divisions get their line drawn again, brighter, along with their rate label at the
    // placed height.
    for (const auto& [i, top] : grid.labels)
    {
        const bool isCurrent = i == grid.current;
        g.setColour (LnF::kAccent.withAlpha ((juce::uint8) (isCurrent ? 0xB2 : 0x38)));
        g.fillRect (0, (int) grid.heights[(size_t) i], w, 1);
        g.setColour (isCurrent ? LnF::kAccent : LnF::kAccent.withAlpha ((juce::uint8) 0xD9));
        g.drawText (BpmSync::kRateLabels[i], juce::Rectangle<float> (5.0f, top, 54.0f, 13.0f),
                    juce::Justification::centredLeft, false);
    }
}

CanvasComponent::BeatGridLayout CanvasComponent::beatGridLayout() const
{
    BeatGridLayout grid;
    // The current division is read only while gravity is synced, rounded and clamped to 0..15;
    // unsynced it is -1 and no line is highlighted.
    grid.current = readParam (ParamIds::gravitySync) > 0.5f
                       ? juce::jlimit (0, 15, (int) std::lround (readParam (ParamIds::gravityDivision)))
                       : -1;
    const float r = ballRadius();
    const double bpm = physics.getHostBpm();
    const float gravity = beatGridGravity();
    const float h = (float) getHeight();
    for (int i = 0; i < BpmSync::kNumDivisions; ++i)
    {
        grid.heights[(size_t) i] = BeatGrid::lineHeight (i, r, bpm, gravity);
        // A beat line is drawn only from 12 px below the top to 3 px above the bottom edge.
        grid.drawn[(size_t) i] = grid.heights[(size_t) i] >= 12.0f && grid.heights[(size_t) i] <= h - 3.0f;
    }
    grid.labels = BeatGrid::placeLabels (grid.heights, grid.drawn, grid.current, h);
    return grid;
}

void CanvasComponent::drawDroppers (juce::Graphics& g) const
{
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    const bool synced = readParam (ParamIds::gravitySync) > 0.5f;
    for (int i = 0; i < Geometry::kNumDroppers; ++i)
    {
        const auto& dropper = geometry.droppers[(size_t) i];
        const auto colour = kDropperColours[(size_t) i];
        const auto dot = dropperPosition (i);
        // Disabled droppers draw at 20% opacity.
        const float opacity = dropper.enabled ? 1.0f : 0.2f;

        g.setColour (colour.withAlpha (0.9f * opacity));
        g.drawText (kLetters[i], juce::Rectangle<float> (dot.x - 8.0f, dot.y + 6.0f, 16.0f, 11.0f),
                    juce::Justification::centred, false);

        if (dropper.enabled && physics.isLfoEnabled())
        {
            // angleNorm 0..1 maps to -80..80 degrees; sin gives x and cos gives y, so 0.5 points
            // straight down and 0 points 80 degrees to the left.
            const float a = juce::degreesToRadians (dropper.angleNorm * 160.0f - 80.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0x4C));
            g.drawLine (dot.x, dot.y, dot.x + std::sin (a) * kAimLength, dot.y + std::cos (a) * kAimLength, 1.0f);
        }

        // Synced, balls drop straight down: the aim beads show, faint, that aiming does nothing.
        const auto aim = aimTip (i) - dot;
        const float beadOpacity = synced ? kInactiveAimOpacity * opacity : opacity;
        // Five beads at sixths of the way from the dot to the aim tip, leaving both ends bare.
        for (int k = 1; k <= 5; ++k)
        {
            const auto centre = dot + aim * ((float) k / 6.0f);
            // Each bead shades from a brightened colour at its upper left to a darkened one at its
            // lower right.
            g.setGradientFill (juce::ColourGradient (brightened (colour, 1.4f).withMultipliedAlpha (beadOpacity),
                                                     centre.translated (-0.92f, -0.92f),
                                                     scaled (colour, 0.8f).withMultipliedAlpha (beadOpacity),
                                                     centre.translated (1.15f, 1.15f), false));
            g.fillEllipse (centre.x - 2.3f, centre.y - 2.3f, 4.6f, 4.6f);
        }

        if (dropper.enabled)
        {
            // A soft shadow offset down and right under enabled droppers only.
            g.setColour (juce::Colour (0x59000000));
            g.fillEllipse (dot.x - 4.5f, dot.y - 3.0f, 10.0f, 10.0f);
        }
        g.setGradientFill (juce::ColourGradient (brightened (colour, 1.45f).withMultipliedAlpha (opacity),
                                                 dot.translated (-2.0f, -2.0f), colour.withMultipliedAlpha (opacity),
                                                 dot.translated (3.0f, 3.0f), true));
        g.fillEllipse (dot.x - 5.0f, dot.y - 5.0f, 10.0f, 10.0f);
        if (dropper.enabled)
        {
            g.setColour (juce::Colour (0x8CFFFFFF));
            // A small highlight speck that only enabled droppers show.
            g.fillEllipse (dot.x - 2.25f, dot.y - 3.25f, 3.0f, 2.0f);
        }
        g.setColour (juce::Colour (dropper.enabled ? 0xB4000000 : 0x50000000));
        g.drawEllipse (dot.x - 5.0f, dot.y - 5.0f, 10.0f, 10.0f, 1.0f);
    }
}

void CanvasComponent::drawOverlays (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // The line the Erase tool would remove, shown as a faint wide red band under a solid red
    // stroke.
    if (tool == Erase && CanvasMath::isLiveLine (geometry, eraseHoverLine))
    {
        const auto& l = geometry.lines[(size_t) eraseHoverLine];
        const juce::Line<float> line (l.x1, l.y1, l.x2, l.y2);
        g.setColour (kEraseRed.withAlpha (0.35f));
        g.drawLine (line, 8.0f);
        g.setColour (kEraseRed);
        g.drawLine (line, 2.5f);
    }

    if (const auto preview = getSnapPreview(); preview.active)
    {
        // Where the end will land, and on which beat, before the button is let go.
        const auto p = preview.end;
        g.setColour (LnF::kAccent.withAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (p));
        g.setColour (LnF::kAccent);
        g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (p), 1.8f);
        if (preview.division >= 0)
        {
            // The division tag sits up and right of the end point but is clamped inside the
            // component; below 46 px of width it pins to x = 0.
            const juce::Rectangle<float> tag (juce::jlimit (0.0f, juce::jmax (0.0f, w - 46.0f), p.x + 10.0f),
                                              juce::jlimit (0.0f, juce::jmax (0.0f, h - 16.0f), p.y - 22.0f), 46.0f, 16.0f);
            g.setColour (juce::Colour (0xE6000000));
            g.fillRoundedRectangle (tag, 3.0f);
            g.setColour (LnF::kAccent);
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawText (BpmSync::kRateLabels[preview.division], tag, juce::Justification::centred, false);
        }
    }

    if (CanvasMath::isLiveLine (geometry, selectedLine))
    {
        // The X and outline offsets assume a 22 px button, matching kDeleteButtonSize.
        const auto button = deleteButtonBounds();
        const float x0 = button.getX(), y0 = button.getY();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFF4B3C), x0 + 11.0f, y0, juce::Colour (0xFFC81914),
                                                 x0 + 11.0f, y0 + 22.0f, false));
        g.fillRoundedRectangle (button, 4.0f);
        g.setColour (juce::Colour (0x3CFFFFFF));
        g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, 21.0f, 21.0f, 4.0f, 1.0f);
        g.setColour (juce::Colour (0xF5FFFFFF));
        g.drawLine (x0 + 6.0f, y0 + 6.0f, x0 + 16.0f, y0 + 16.0f, 2.5f);
        g.drawLine (x0 + 16.0f, y0 + 6.0f, x0 + 6.0f, y0 + 16.0f, 2.5f);
    }

    // The strip covers the bottom kPanStripHeight px, which drawPanZones left unfilled.
    if (panZonesShown())
    {
        const float strip = (float) kPanStripHeight;
        g.setColour (juce::Colour (0xB4000000));
        g.fillRoundedRectangle (0.0f, h - strip, w, strip, 4.0f);
        g.setColour (LnF::kBorder);
        g.drawRoundedRectangle (0.5f, h - strip + 0.5f, w - 1.0f, strip - 1.0f, 4.0f, 1.0f);
        // The hint text is drawn only when the handles leave it room.
        if (const auto hint = panHintArea(); ! hint.isEmpty())
        {
            g.setColour (LnF::kTextDim.withAlpha ((juce::uint8) 0xB2));
            g.setFont (juce::Font (9.0f));
            g.drawText ("drag to size pan zones", hint, juce::Justification::centred, false);
        }

        const auto handle = [&g] (juce::Rectangle<float> box, juce::Colour fill, const char* letter) {
            g.setColour (fill);
            g.fillRoundedRectangle (box, 4.0f);
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (11.0f));
            g.drawText (letter, box, juce::Justification::centred, false);
        };
        handle (panHandleBox (0), juce::Colour (0xFF5A96FF), "L");
        handle (panHandleBox (1), juce::Colour (0xFFFFA050), "R");
    }

    // A frozen canvas shows a double accent border and a FROZEN tag in the top-left corner.
    if (frozen)
    {
        g.setColour (LnF::kAccent.withAlpha ((juce::uint8) 0xD9));
        g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 6.0f, 2.0f);
        g.setColour (LnF::kAccent.withAlpha ((juce::uint8) 0x33));
        g.drawRoundedRectangle (3.5f, 3.5f, w - 5.0f, h - 5.0f, 5.0f, 3.0f);
        g.setColour (LnF::kAccent.withAlpha ((juce::uint8) 0x2E));
        g.fillRoundedRectangle (10.0f, 10.0f, 62.0f, 16.0f, 3.0f);
        g.setColour (LnF::kAccent);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText ("FROZEN", juce::Rectangle<float> (10.0f, 10.0f, 62.0f, 16.0f), juce::Justification::centred, false);
    }

    // An empty canvas shows how to start, aligned to the bottom of the area above the strip.
    if (geometry.numLines == 0)
    {
        g.setColour (LnF::kTextDim.withAlpha ((juce::uint8) 0xBF));
        g.setFont (juce::Font (11.0f, juce::Font::italic));
        // Above the pan strip when it shows, so neither text runs into the other or the handles.
        const float strip = panZonesShown() ? (float) kPanStripHeight : 0.0f;
        g.drawText (kHint, juce::Rectangle<float> (8.0f, 8.0f, w - 16.0f, juce::jmax (0.0f, h - 16.0f - strip)),
                    juce::Justification::centredBottom, false);
    }
}

} // namespace Vellarin
