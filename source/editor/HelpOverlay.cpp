/*
 * Draws the help panel that lies over the editor: a cached image holding the title, four step
 * cards and a two-column quick reference, plus four animated demos drawn on top. A single phase in
 * [0, 1) drives every demo. The timer runs only while the overlay is visible, and each tick
 * repaints just the demo rectangles. The static layout helpers work from the overlay width alone,
 * so measuring and painting agree. A click or an unmodified Esc hides the overlay, which stops the
 * timer, frees the cached image and calls onClosed.
 */
#include "HelpOverlay.h"

#include "../ui/DropperColours.h"
#include "KeyNames.h"

#include <cmath>

namespace Vellarin
{

namespace
{
// The heading colour, shared by the main title, step titles, reference keys and the pitch demo's
// badge.
const juce::Colour kAmber (0xFFFFD926);

// One quick-reference entry. The key is drawn bold before the text, and only the text goes through
// KeyNames::forPlatform.
struct ReferenceItem
{
    const char* key;
    const char* text;
};

// referenceAreas pairs these in order, two per row, so entries 0 and 1 share the first row. Every
// read clamps the index to 0..kNumReferenceItems-1.
const ReferenceItem kReference[] = {
    { "Tools", "Draw / Select / Erase buttons in the toolbar (Select also moves lines and droppers). Cmd-Z undo, Cmd-Shift-Z redo. Cmd-D duplicate line or group. Delete removes the selected line." },
    { "Presets", "Factory presets grouped by category. The Rhythmic group up top holds the familiar delay times (1/4, 1/8, dotted, triplet), tempo-synced." },
    { "SYNC", "TIME's SYNC: when ON, echo spacing locks to host BPM as a note division, so timings stay in beat fractions at any tempo." },
    { "QUANTIZE", "When ON, echo pitches snap to the SCALE, in the key of ROOT. Turn it off for chromatic delays." },
    { "Shape", "Stamps multi-line shapes (triangle, funnel, stairs, ladder, etc.) so you don't have to draw from scratch." },
    { "Line properties", "After clicking a line: set its pitch offset, velocity scale, hit probability, pan and MIDI channel in the strip above the canvas." },
};

// Indexed by step 0..kNumSteps-1. paintStaticLayer reads the titles without a clamp, so the count
// here has to cover kNumSteps.
const char* const kStepTitles[] = { "1. Draw a line", "2. Each hit = a note", "3. Set the pitch", "4. Aim a dropper" };
const char* const kStepBodies[] = {
    "Click and drag in the canvas. Lines are trampolines.",
    "Balls bounce off and trigger echoes. Collisions sparkle.",
    "Click a line, then dial in semitones. Ball color follows pitch.",
    // Synced balls fall straight down, whatever the aim.
    "With TIME's SYNC off, drag the arrow on a colored dropper to steer where balls launch.",
};

// Fixed vertical positions in pixels from the overlay's top. A card spans 90 to 282; its title
// sits at 218 and its body at 236 to 276, below the demo at 100 to 212.
constexpr float kCardTop = 90.0f, kCardHeight = 192.0f, kBodyTop = 236.0f, kBodyHeight = 40.0f;
constexpr float kReferenceTop = 332.0f, kColumnGap = 16.0f, kRowGap = 8.0f;

// The same layout serves both drawing and stepBodyTextHeight, so measured heights match what is
// drawn. The width is kept at least 1 so a very narrow overlay still lays out.
juce::TextLayout stepBodyLayout (int step, float width)
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.setJustification (juce::Justification::topLeft);
    text.append (HelpOverlay::stepBody (step), juce::Font (11.0f), juce::Colour (0xFFCFCFCF));
    juce::TextLayout layout;
    layout.createLayout (text, juce::jmax (1.0f, width));
    return layout;
}

// Key and text go into one attributed string, so wrapping carries on straight after the key.
juce::TextLayout referenceLayout (int item, float width)
{
    const auto& r = kReference[juce::jlimit (0, HelpOverlay::kNumReferenceItems - 1, item)];
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.setJustification (juce::Justification::topLeft);
    text.append (juce::String (r.key) + ":  ", juce::Font (11.5f, juce::Font::bold), kAmber);
    text.append (KeyNames::forPlatform (r.text), juce::Font (11.5f), juce::Colour (0xFFCFCFCF));
    juce::TextLayout layout;
    layout.createLayout (text, juce::jmax (1.0f, width));
    return layout;
}

// Two equal columns between 40-pixel margins with kColumnGap between them; an 800-wide overlay
// gives (800 - 80 - 16) / 2 = 352.
float referenceColumnWidth (float overlayWidth)
{
    return juce::jmax (1.0f, (overlayWidth - 80.0f - kColumnGap) / 2.0f);
}

// Every demo sits in the same dark frame with its caption in the top-left corner.
void drawDemoFrame (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0xB4000000));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0x1EFFFFFF));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void drawDemoCaption (juce::Graphics& g, juce::Rectangle<float> area, const char* caption)
{
    g.setColour (juce::Colour (0xFF888888));
    g.setFont (juce::Font (9.5f, juce::Font::italic));
    // The caption sits 4 pixels in and 2 down; jmax keeps the box from going negative in a tiny
    // frame.
    g.drawText (caption,
                juce::Rectangle<float> (area.getX() + 4.0f, area.getY() + 2.0f, juce::jmax (0.0f, area.getWidth() - 8.0f),
                                        juce::jmax (0.0f, area.getHeight() - 4.0f)),
                juce::Justification::topLeft, false);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

// A radial gradient fades from a partly transparent tint at the centre to nothing at glowRadius,
// and the solid ball is drawn over it.
void drawGlowingBall (juce::Graphics& g, juce::Point<float> centre, float radius, float glowRadius,
                      juce::Colour colour)
{
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x8C), centre, colour.withAlpha (0.0f),
                                             centre + juce::Point<float> (glowRadius, 0.0f), true));
    fillCircle (g, centre, 2.0f * glowRadius);
    g.setColour (colour);
    fillCircle (g, centre, 2.0f * radius);
}
} // namespace

// Starts hidden. It wants the keyboard focus so Esc reaches keyPressed, and the title and
// description are what accessibility tools read.
HelpOverlay::HelpOverlay()
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setTitle ("How Vellarin works");
    setDescription ("Notes drop balls. Balls bounce off lines you draw. Each collision plays an echo.");
    setVisible (false);
}

HelpOverlay::~HelpOverlay()
{
    stopTimer();
}

// Out-of-range steps fall back to the first or last body rather than reading past the table.
juce::String HelpOverlay::stepBody (int step)
{
    return KeyNames::forPlatform (kStepBodies[juce::jlimit (0, kNumSteps - 1, step)]);
}

juce::String HelpOverlay::referenceItem (int item)
{
    const auto& r = kReference[juce::jlimit (0, kNumReferenceItems - 1, item)];
    return juce::String (r.key) + ":  " + KeyNames::forPlatform (r.text);
}

// Unlike demoArea, this does not clamp the step. For a 1200-wide overlay the cards are 260 wide
// starting at 53, so step 1's body starts at 53 + 278 + 10 = 341 and is 240 wide.
juce::Rectangle<float> HelpOverlay::stepBodyArea (int step, float overlayWidth)
{
    const auto d = cardWidth (overlayWidth);
    const auto x = cardsLeft (overlayWidth) + (float) step * (d + 18.0f);
    return { x + 10.0f, kBodyTop, d - 20.0f, kBodyHeight };
}

float HelpOverlay::stepBodyTextHeight (int step, float overlayWidth)
{
    return stepBodyLayout (step, stepBodyArea (step, overlayWidth).getWidth()).getHeight();
}

float HelpOverlay::referenceTextHeight (int item, float overlayWidth)
{
    return referenceLayout (item, referenceColumnWidth (overlayWidth)).getHeight();
}

// Each row is as tall as the taller of its pair, rounded up, and the next row starts kRowGap below
// it. Heights of 28.3 and 14 give a 29-pixel row, with the next row 37 pixels lower.
std::array<juce::Rectangle<float>, HelpOverlay::kNumReferenceItems> HelpOverlay::referenceAreas (float overlayWidth)
{
    const auto cw = referenceColumnWidth (overlayWidth);
    std::array<juce::Rectangle<float>, kNumReferenceItems> areas;
    auto y = kReferenceTop;
    for (int row = 0; 2 * row < kNumReferenceItems; ++row)
    {
        const auto left = 2 * row, right = juce::jmin (2 * row + 1, kNumReferenceItems - 1);
        const auto height = std::ceil (juce::jmax (referenceTextHeight (left, overlayWidth),
                                                   referenceTextHeight (right, overlayWidth)));
        areas[(size_t) left] = { 40.0f, y, cw, height };
        areas[(size_t) right] = { 40.0f + cw + kColumnGap, y, cw, height };
        y += height + kRowGap;
    }
    return areas;
}

// Recomputes every area, because an item's row position depends on the heights of all rows above
// it.
juce::Rectangle<float> HelpOverlay::referenceArea (int item, float overlayWidth)
{
    return referenceAreas (overlayWidth)[(size_t) juce::jlimit (0, kNumReferenceItems - 1, item)];
}

// Fits four cards and three 18-pixel gaps (54 in all) inside the 40-pixel margins, clamped to
// 200..260. At 900 wide (900 - 134) / 4 = 191.5 is raised to 200.
float HelpOverlay::cardWidth (float overlayWidth)
{
    return juce::jlimit (200.0f, 260.0f, ((overlayWidth - 80.0f) - 54.0f) / 4.0f);
}

// Centres the row of cards; the result goes negative once the overlay is narrower than 4 * 200 +
// 54 = 854.
float HelpOverlay::cardsLeft (float overlayWidth)
{
    return (overlayWidth - (4.0f * cardWidth (overlayWidth) + 54.0f)) / 2.0f;
}

void HelpOverlay::visibilityChanged()
{
    // The demos only animate while someone can see them.
    if (isVisible())
        startTimer (33);
    else
    {
        stopTimer();
        staticLayer = {}; // a window's worth of pixels, not kept while nobody looks
        // Runs on every hide, whether from a click, Esc or the owner calling setVisible (false).
        if (onClosed)
            onClosed();
    }
}

void HelpOverlay::timerCallback()
{
    // Shown on a window that was not yet active (the first opening), the overlay could not take
    // the keys; it takes them once its window is, so Esc dismisses it. It never pulls the focus
    // away from another window.
    if (! hasKeyboardFocus (true))
        if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
            grabKeyboardFocus();

    // Wrapping keeps the phase in [0, 1), so every demo loops with the same period.
    phase += kPhaseStep;
    if (phase >= 1.0f)
        phase -= 1.0f;
    // Only the demos move; a whole-window repaint here cost a third of a core.
    for (int i = 0; i < kNumSteps; ++i)
        repaint (animatedArea (i, (float) getWidth()));
}

// Any click anywhere on the overlay closes it.
void HelpOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

// Only a bare Esc closes. Every other key returns false and goes on to the components above.
bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool anyModifier = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! anyModifier)
    {
        setVisible (false);
        return true;
    }
    return false;
}

// The step is clamped here. The demo sits 10 pixels inside its card, and the width never drops
// below 0.
juce::Rectangle<float> HelpOverlay::demoArea (int step, float overlayWidth)
{
    const auto d = cardWidth (overlayWidth);
    const auto x = cardsLeft (overlayWidth) + (float) juce::jlimit (0, kNumSteps - 1, step) * (d + 18.0f);
    return { x + 10.0f, 100.0f, juce::jmax (0.0f, d - 20.0f), 112.0f };
}

juce::Rectangle<int> HelpOverlay::animatedArea (int step, float overlayWidth)
{
    // A stroke's antialiasing reaches a pixel past the frame.
    return demoArea (step, overlayWidth).getSmallestIntegerContainer().expanded (2);
}

void HelpOverlay::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w < 1 || h < 1)
        return;

    // Everything but the demos is drawn once per size and scale; each frame only blits it, so
    // the overlay stays cheap while the demos, and the balls underneath, keep it repainting.
    const auto scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The cache is rebuilt when it is missing, when the component's size changes, or when the
    // display scale changes. Everything else reuses the same image.
    if (staticLayer.isNull() || staticLayerSize != juce::Point<int> (w, h) || staticLayerScale != scale)
    {
        // The image is in physical pixels and starts cleared: an 800x600 overlay at scale 2 gives
        // a 1600x1200 image. It is painted through a scale transform and drawn back with the
        // inverse transform below.
        staticLayer = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
        juce::Graphics layer (staticLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayer (layer);
        staticLayerSize = { w, h };
        staticLayerScale = scale;
        // Counts rebuilds, so how often the cache is redrawn can be checked.
        ++staticLayerRenders;
    }
    g.drawImageTransformed (staticLayer, juce::AffineTransform::scale (1.0f / scale));

    using Demo = void (HelpOverlay::*) (juce::Graphics&, juce::Rectangle<float>) const;
    // The order matches kStepTitles, so demo i appears inside card i.
    const Demo demos[] = { &HelpOverlay::drawDemoDrawLine, &HelpOverlay::drawDemoBounce, &HelpOverlay::drawDemoPitch,
                           &HelpOverlay::drawDemoAim };
    // Timer repaints cover only the demo rectangles, so a frame redraws just the demos that the
    // clip touches, on top of the blitted layer.
    for (int i = 0; i < kNumSteps; ++i)
        if (g.clipRegionIntersects (animatedArea (i, (float) w)))
            (this->*demos[i]) (g, demoArea (i, (float) w));
}

// Draws in logical coordinates from getWidth and getHeight; the caller's transform maps them onto
// the scaled image.
void HelpOverlay::paintStaticLayer (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (kBackdrop));

    g.setColour (kAmber);
    g.setFont (juce::Font (28.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.drawText ("How Vellarin works", juce::Rectangle<float> (40.0f, 12.0f, juce::jmax (0.0f, w - 80.0f), 34.0f),
                juce::Justification::centred, false);

    g.setColour (juce::Colour (0xFFE6E6E6));
    g.setFont (juce::Font (13.5f));
    g.drawText ("Notes drop balls. Balls bounce off lines you draw. Each collision plays an echo.",
                juce::Rectangle<float> (40.0f, 46.0f, w - 80.0f, 14.0f), juce::Justification::centredTop, false);

    const auto d = cardWidth (w);
    const auto x0 = cardsLeft (w);
    for (int i = 0; i < kNumSteps; ++i)
    {
        const auto x = x0 + (float) i * (d + 18.0f);
        const juce::Rectangle<float> card (x, kCardTop, d, kCardHeight);
        g.setColour (juce::Colour (0xF0141416));
        g.fillRoundedRectangle (card, 10.0f);
        g.setColour (juce::Colour (0x8CFFD926));
        g.drawRoundedRectangle (card, 10.0f, 1.5f);

        g.setColour (kAmber);
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        g.drawText (kStepTitles[i], juce::Rectangle<float> (x + 10.0f, 218.0f, d - 20.0f, 18.0f),
                    juce::Justification::topLeft, false);

        const auto body = stepBodyArea (i, w);
        stepBodyLayout (i, body.getWidth()).draw (g, body);
    }

    g.setColour (juce::Colour (0xE6FFD926));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("Quick reference", juce::Rectangle<float> (40.0f, 312.0f, w - 80.0f, 20.0f),
                juce::Justification::centredLeft, false);

    const auto areas = referenceAreas (w);
    for (int k = 0; k < kNumReferenceItems; ++k)
        referenceLayout (k, areas[(size_t) k].getWidth()).draw (g, areas[(size_t) k]);

    g.setColour (juce::Colour (0xA6E6E6E6));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    // The footer strip is capped at the overlay's height, so a short overlay still gets the hint
    // without a negative y.
    const auto strip = juce::jmin (h, kFooterHeight);
    g.drawText ("click anywhere or press Esc to close", juce::Rectangle<float> (0.0f, h - strip, w, strip),
                juce::Justification::centred, false);
}

// Before phase 0.1 the frame is empty. From 0.1 to 0.6 the line grows behind a pointer at twice
// the phase rate. After that the full line stays until the wrap. At t = 0.35, p = 0.5, so the
// pointer is at the midpoint.
void HelpOverlay::drawDemoDrawLine (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawDemoFrame (g, area);
    const auto t = phase;
    const juce::Point<float> s (area.getX() + 24.0f, area.getY() + 22.0f);
    const juce::Point<float> e (area.getRight() - 24.0f, area.getBottom() - 22.0f);
    g.setColour (juce::Colour (0xFFE6E6E6));

    if (t >= 0.1f && t < 0.6f)
    {
        const auto p = (t - 0.1f) * 2.0f;
        const auto c = s + (e - s) * p;
        // Skips the zero-length line at exactly t = 0.1.
        if (p > 0.0f)
            g.drawLine ({ s, c }, 2.0f);
        juce::Path pointer;
        pointer.addTriangle (c, c + juce::Point<float> (9.0f, 5.0f), c + juce::Point<float> (5.0f, 9.0f));
        g.setColour (juce::Colours::white);
        g.fillPath (pointer);
        g.setColour (juce::Colour (0x82000000));
        g.strokePath (pointer, juce::PathStrokeType (1.0f));
    }
    else if (t >= 0.6f)
        g.drawLine ({ s, e }, 2.0f);

    drawDemoCaption (g, area, "click + drag");
}

// The ball falls with a quadratic ease until 0.45 and rests on the line until 0.48. It rises and
// falls back along a parabola until 0.9, then sits at its initial top value until the wrap. At t =
// 0.69, s = 0.5 and u = 0, so the ball is at the apex.
void HelpOverlay::drawDemoBounce (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawDemoFrame (g, area);
    const auto t = phase;
    const auto x = area.getX();
    const auto w = area.getWidth();
    const auto ly = area.getBottom() - 26.0f;
    const auto cx = x + w / 2.0f;
    const auto top = area.getY() + 16.0f;
    const auto rest = ly - 7.0f;

    float ballY = top;
    if (t < 0.45f)
        ballY = top + std::pow (t / 0.45f, 2.0f) * (rest - top);
    else if (t < 0.48f)
        ballY = rest;
    else if (t < 0.9f)
    {
        const auto s = (t - 0.48f) / 0.42f;
        const auto u = std::abs (1.0f - 2.0f * s);
        ballY = rest - (1.0f - u * u) * (rest - top);
    }

    const juce::Line<float> line (x + 16.0f, ly, x + w - 16.0f, ly);
    const auto lineColour = juce::Colour (0xFFE6E6E6);
    // The contact flash fades linearly from 1 to 0 across the 0.03-long rest, so it is brightest
    // at 0.45.
    const auto k = (t >= 0.45f && t < 0.48f) ? 1.0f - (t - 0.45f) / 0.03f : 0.0f;
    if (k > 0.001f)
    {
        g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 200, 0.45f * k));
        g.drawLine (line, 6.0f);
        g.setColour (lineColour.interpolatedWith (juce::Colour (0xFFFFFFF0), 0.8f * k));
    }
    else
        g.setColour (lineColour);
    g.drawLine (line, 2.0f);

    // Seven sparks spread from radius 6 to 34 between 0.45 and 0.65, fading as they go. Their ring
    // is flattened to 0.6 of its height and centred on the line under the ball.
    if (t >= 0.45f && t < 0.65f)
    {
        const auto q = juce::jlimit (0.0f, 1.0f, (t - 0.45f) / 0.2f);
        const auto r = 6.0f + 28.0f * q;
        g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 200, (juce::uint8) 90, 1.0f - q));
        for (int j = 0; j < 7; ++j)
        {
            const auto a = juce::MathConstants<float>::twoPi * (float) j / 7.0f;
            fillCircle (g, { cx + r * std::cos (a), ly + 0.6f * r * std::sin (a) }, 2.8f);
        }
    }

    // The ball is drawn last so it sits over the line and the sparks; its glow reaches 2.4 times
    // its radius.
    drawGlowingBall (g, { cx, ballY }, 7.0f, 16.8f, juce::Colour (0xFF6EDC82));
    drawDemoCaption (g, area, "each hit = a note");
}

void HelpOverlay::drawDemoPitch (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawDemoFrame (g, area);
    static constexpr int kOffsets[] = { 0, 5, 7, 12 };
    // Each quarter of the cycle shows the next offset: phase 0.6 gives index 2, so +7 st. The
    // clamp keeps the index inside the table.
    const auto offset = kOffsets[juce::jlimit (0, 3, (int) (4.0f * phase))];
    // Adding 60 leaves the value unchanged mod 12, so the hue is offset / 12 of the wheel; 0 and
    // +12 share a colour.
    const auto ballColour = juce::Colour::fromHSV ((float) ((offset + 60) % 12) / 12.0f, 0.78f, 0.95f, 1.0f);
    const auto x = area.getX();
    const auto w = area.getWidth();
    const auto bottom = area.getBottom();

    g.setColour (juce::Colour (0xFFE6E6E6));
    g.drawLine (x + 16.0f, bottom - 20.0f, x + w - 16.0f, bottom - 20.0f, 2.0f);

    const auto badge = juce::Rectangle<float> (44.0f, 16.0f).withCentre ({ x + w / 2.0f, bottom - 34.0f });
    g.setColour (kAmber);
    g.fillRoundedRectangle (badge, 8.0f);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText ("+" + juce::String (offset) + " st", badge, juce::Justification::centred, false);

    drawGlowingBall (g, { x + w / 2.0f, bottom - 26.0f }, 6.0f, 14.4f, ballColour);
    drawDemoCaption (g, area, "set per-line pitch");
}

// The arrow swings within ±55 degrees once per cycle. A trail of six faint dots marks where its
// tip was at phases 0.02 apart, just before now.
void HelpOverlay::drawDemoAim (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawDemoFrame (g, area);
    const auto colour = kDropperColours[0];
    const juce::Point<float> p (area.getCentreX(), area.getY() + 22.0f);
    const auto aim = [] (float u)
    {
        return juce::degreesToRadians (55.0f) * std::sin (juce::MathConstants<float>::twoPi * u);
    };
    // An angle of 0 points straight down in screen coordinates, and positive angles swing the tip
    // to the right.
    const auto dir = [] (float a) { return juce::Point<float> (std::sin (a), std::cos (a)); };

    const auto a = aim (phase);
    const auto tip = p + dir (a) * 34.0f;
    g.setColour (colour);
    g.drawLine ({ p, tip }, 2.0f);
    const auto base = tip - dir (a) * 7.0f;
    // (cos a, -sin a) is perpendicular to dir (a), so the arrowhead is 8 pixels wide at its
    // 7-pixel-deep base.
    const juce::Point<float> across (4.0f * std::cos (a), -4.0f * std::sin (a));
    juce::Path head;
    head.addTriangle (tip, base + across, base - across);
    g.fillPath (head);

    fillCircle (g, p, 10.0f);
    g.setColour (juce::Colour (0xA0000000));
    g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (p), 1.0f);

    g.setColour (juce::Colour (0x33FF5A3C));
    // aim is periodic, so the negative phases near the wrap still give the right trail positions.
    for (int j = 1; j <= 6; ++j)
        fillCircle (g, p + dir (aim (phase - 0.02f * (float) j)) * 34.0f, 4.0f);

    drawDemoCaption (g, area, "drag the arrow to aim");
}

} // namespace Vellarin
