/*
 * Draws the Delay pattern into an image and encodes it as PNG. drawPatternPicture splits the image
 * into bands: caption, bar labels, plot, beat labels and footer. It then builds an Axes that maps
 * beats and levels to pixels, and draws level lines, beat lines and taps in that order, so the
 * marks sit above the grid. drawTaps works in passes: stems first, then heads, then shift labels.
 * The labels avoid every head and label already placed through one shared list of taken
 * rectangles. tapLevel, tapPan and panColour turn a tap's two gains into its height and colour.
 */
#include "PatternPicture.h"

#include "FileWriting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vellarin::Cli
{
namespace
{
const juce::Colour kBackground (0xff15171c);
const juce::Colour kPlotBackground (0xff1c1f26);
const juce::Colour kBarLine (0xff8a91a0);
const juce::Colour kBeatLine (0xff3f4552);
const juce::Colour kHalfBeatLine (0xff272b34);
const juce::Colour kText (0xffe6e8ee);
const juce::Colour kDimText (0xff9aa1b0);
const juce::Colour kShiftText (0xffffd866);
// The two ends of the pan scale, shared by panColour and the legend gradient so marks and legend
// agree.
const juce::Colour kLeft (0xff3d8bff);
const juce::Colour kRight (0xffff9626);

constexpr float kPi = 3.14159265358979f;

double beatsPerSecond (const PatternReport& report)
{
    return report.bpm / 60.0;
}

/** The level lines on the left: 0, -6 and -12 dB of the line's own level. */
struct LevelMark
{
    float level;
    const char* label;
};
// Levels are linear fractions of the 0 dB line: 0.5 is about -6 dB and 0.25 about -12 dB.
constexpr LevelMark kLevelMarks[] = { { 1.0f, "0 dB" }, { 0.5f, "-6 dB" }, { 0.25f, "-12 dB" } };

/** Where beats and levels land in the plot. */
struct Axes
{
    juce::Rectangle<float> plot;
    int totalBeats;
    float topLevel;

    // With a plot at x 64, 1000 px wide, and 8 beats, xOfBeats(2) is 64 + 0.25 * 1000 = 314.
    // yOfLevel puts topLevel at the top and 0 at the bottom.
    float beatWidth() const { return plot.getWidth() / (float) totalBeats; }
    float xOfBeats (double beats) const { return plot.getX() + (float) (beats / totalBeats) * plot.getWidth(); }
    float yOfLevel (float level) const { return plot.getBottom() - level / topLevel * plot.getHeight(); }
};

void drawLevelLines (juce::Graphics& g, const Axes& axes)
{
    g.setFont (juce::Font (12.0f));
    for (const auto& mark : kLevelMarks)
    {
        const float y = axes.yOfLevel (mark.level);
        g.setColour (kBeatLine);
        g.drawHorizontalLine ((int) y, axes.plot.getX(), axes.plot.getRight());
        g.setColour (kDimText);
        g.drawText (mark.label, juce::Rectangle<float> (axes.plot.getX() - 50.0f, y - 8.0f, 46.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }
}

/** Beat and bar lines, numbered in beats after the input as the text table counts them, and
    the bars named above; lines and numbers thin out when the beats get narrow. */
void drawBeatLines (juce::Graphics& g, const Axes& axes, juce::Rectangle<int> barLabels,
                    juce::Rectangle<int> beatLabels)
{
    const float beatWidth = axes.beatWidth();
    const float barWidth = beatWidth * kPatternBeatsPerBar;
    const int labelEvery = beatWidth >= 18.0f ? 1 : kPatternBeatsPerBar;
    // A line at the plot's right edge would fall just outside the filled plot, so it is clamped
    // one pixel inside.
    const int rightmost = (int) axes.plot.getRight() - 1;
    g.setFont (juce::Font (13.0f));

    for (int beat = 0; beat <= axes.totalBeats; ++beat)
    {
        const float x = axes.xOfBeats (beat);
        const bool barLine = beat % kPatternBeatsPerBar == 0;
        if (beatWidth >= 48.0f && beat < axes.totalBeats)
        {
            g.setColour (kHalfBeatLine);
            g.drawVerticalLine ((int) axes.xOfBeats (beat + 0.5), axes.plot.getY(), axes.plot.getBottom());
        }
        if (barLine || beatWidth >= 4.0f)
        {
            g.setColour (barLine ? kBarLine : kBeatLine);
            g.drawVerticalLine (std::min ((int) x, rightmost), axes.plot.getY(), axes.plot.getBottom());
        }
        if (beat % labelEvery == 0)
        {
            g.setColour (barLine ? kText : kDimText);
            g.drawText (juce::String (beat),
                        juce::Rectangle<float> (x - 20.0f, (float) beatLabels.getY() + 3.0f, 40.0f, 16.0f),
                        juce::Justification::centredTop, false);
        }
        if (barLine && beat < axes.totalBeats)
        {
            // Wide bars read "bar 3", narrower ones just "3".
            const auto label = (barWidth >= 50.0f ? "bar " : "") + juce::String (beat / kPatternBeatsPerBar + 1);
            g.setColour (kDimText);
            g.drawText (label, juce::Rectangle<float> (x + 4.0f, (float) barLabels.getY(), barWidth - 6.0f, 20.0f),
                        juce::Justification::bottomLeft, false);
        }
    }
}

/** Taps that share a spot in the picture (same delay, same level), in report order. */
std::vector<std::vector<size_t>> groupBySpot (const std::vector<juce::Point<float>>& heads,
                                              const std::vector<DelayTap>& taps)
{
    // Each tap joins the first group whose first member has the same delay in samples and a head
    // within 1 px vertically; otherwise it opens a new group.
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < heads.size(); ++i)
    {
        auto same = std::find_if (groups.begin(), groups.end(),
                                  [&] (const auto& group)
                                  {
                                      const auto first = group.front();
                                      return taps[first].delay == taps[i].delay
                                          && std::abs (heads[first].y - heads[i].y) < 1.0f;
                                  });
        if (same != groups.end())
            same->push_back (i);
        else
            groups.push_back ({ i });
    }
    return groups;
}

/** A head: a disc in the tap's pan colour, or for taps on one spot a disc cut into slices,
    the most left-panned tap on the left. */
void drawHead (juce::Graphics& g, const PatternReport& report, std::vector<size_t> group, juce::Rectangle<float> box)
{
    // A lone tap is a plain disc in its own pan colour.
    if (group.size() == 1)
    {
        g.setColour (panColour (tapPan (report.taps[group.front()])));
        g.fillEllipse (box);
        return;
    }

    // The group arrives by value, so sorting it by pan leaves the caller's order intact; the
    // stable sort keeps report order among equal pans.
    std::stable_sort (group.begin(), group.end(),
                      [&] (size_t a, size_t b) { return tapPan (report.taps[a]) < tapPan (report.taps[b]); });
    // For two taps each slice is pi, so the more left-panned tap fills pi..2pi, the left half.
    const float slice = 2.0f * kPi / (float) group.size();
    for (size_t k = 0; k < group.size(); ++k)
    {
        // Angles run clockwise from 12 o'clock: the first slice starts at 6 o'clock, on the left.
        juce::Path path;
        const float from = kPi + slice * (float) k;
        path.addPieSegment (box, from, from + slice, 0.0f);
        g.setColour (panColour (tapPan (report.taps[group[k]])));
        g.fillPath (path);
    }
}

/** One mark per tap: a stem up to its level, a head coloured by its pan and its shift written
    beside it, moved round the head until it covers nothing already drawn. Returns whether a
    shifted tap got no voice. */
bool drawTaps (juce::Graphics& g, const PatternReport& report, const Axes& axes, juce::Rectangle<float> canvas)
{
    // Converts delays in samples straight to beats. At 120 BPM and 48000 Hz, a delay of 24000
    // samples is 0.5 s, which is one beat.
    const auto secondsToBeats = beatsPerSecond (report) / report.sampleRate;
    std::vector<juce::Point<float>> heads;
    heads.reserve (report.taps.size());
    for (const auto& tap : report.taps)
        heads.emplace_back (axes.xOfBeats ((double) tap.delay * secondsToBeats), axes.yOfLevel (tapLevel (tap)));

    const auto groups = groupBySpot (heads, report.taps);
    for (const auto& group : groups)
    {
        // A stem shared by several taps takes their mean pan: a hard-left and hard-right pair is white.
        float pan = 0.0f;
        for (const auto i : group)
            pan += tapPan (report.taps[i]) / (float) group.size();
        const auto head = heads[group.front()];
        // Every stem is drawn before any head, so heads cover the stem tops.
        g.setColour (panColour (pan).withAlpha (0.75f));
        g.drawLine (head.x, axes.plot.getBottom(), head.x, head.y, 2.0f);
    }

    std::vector<juce::Rectangle<float>> taken; // heads and labels already drawn
    for (const auto& group : groups)
    {
        // Heads are 10 px discs; their boxes go into taken so no label is written over them.
        const auto box = juce::Rectangle<float> (10.0f, 10.0f).withCentre (heads[group.front()]);
        drawHead (g, report, group, box);
        taken.push_back (box);
    }

    bool anyWithoutVoice = false;
    const juce::Font shiftFont (14.0f, juce::Font::bold);
    g.setFont (shiftFont);
    for (const auto& group : groups)
    {
        juce::StringArray texts; // one label per distinct shift on the spot
        for (const auto i : group)
        {
            const auto& tap = report.taps[i];
            if (tap.semitones == 0)
                continue;
            // A shift beyond the six voices plays unshifted: shown in brackets, dimmed.
            const bool voiced = i < report.voices.size() && report.voices[i] >= 0;
            anyWithoutVoice = anyWithoutVoice || ! voiced;
            // Two taps on one spot with the same shift share a single label.
            texts.addIfNotAlreadyThere (voiced ? semitoneText (tap.semitones)
                                               : "(" + semitoneText (tap.semitones) + ")");
        }

        const auto head = heads[group.front()];
        for (const auto& text : texts)
        {
            const float w = shiftFont.getStringWidthFloat (text) + 2.0f;
            // Tried in order: upper right, upper left, lower right, lower left, centred above,
            // then higher right. The first one that touches nothing taken and lies inside the
            // image wins. If none does, the first is used even though it overlaps.
            const juce::Rectangle<float> candidates[] = {
                { head.x + 7.0f, head.y - 18.0f, w, 16.0f },     { head.x - 7.0f - w, head.y - 18.0f, w, 16.0f },
                { head.x + 7.0f, head.y + 2.0f, w, 16.0f },      { head.x - 7.0f - w, head.y + 2.0f, w, 16.0f },
                { head.x - w / 2.0f, head.y - 26.0f, w, 16.0f }, { head.x + 7.0f, head.y - 36.0f, w, 16.0f },
            };
            auto place = candidates[0];
            for (const auto& c : candidates)
            {
                const bool clear
                    = std::none_of (taken.begin(), taken.end(), [&c] (const auto& r) { return r.intersects (c); });
                if (clear && canvas.contains (c))
                {
                    place = c;
                    break;
                }
            }
            taken.push_back (place);
            // The bracket alone marks a label as unvoiced, so it also picks the dimmed colour.
            g.setColour (text.startsWith ("(") ? kDimText : kShiftText);
            g.drawText (text, place, juce::Justification::centredLeft, false);
        }
    }
    return anyWithoutVoice;
}

void drawCaption (juce::Graphics& g, const PatternReport& report, juce::Rectangle<int> area)
{
    const juce::Font title (22.0f, juce::Font::bold);
    const auto name = report.displayName();
    g.setColour (kText);
    g.setFont (title);
    g.drawText (name, area, juce::Justification::centredLeft, true);

    juce::String details;
    details << compactNumber (report.bpm, 2) << " BPM  |  4/4  |  " << (int) report.taps.size()
            << (report.taps.size() == 1 ? " tap" : " taps") << " over " << juce::roundToInt (report.lengthMs())
            << " ms  |  " << compactNumber (report.sampleRate / 1000.0, 3) << " kHz";
    if (! report.delayMode)
        details << "  |  Trigger mode: heard only in Delay mode";

    g.setColour (kDimText);
    g.setFont (juce::Font (15.0f));
    // The details start 18 px after the title's measured width, so a long preset name pushes them
    // right.
    g.drawText (details, area.withTrimmedLeft (title.getStringWidth (name) + 18), juce::Justification::centredLeft,
                true);
}

void drawPanLegend (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setFont (juce::Font (13.0f));
    g.setColour (kDimText);
    // The legend is cut from the right: "R", then a 150 px gradient strip, then "pan  L", so it
    // reads left to right as pan L, gradient, R.
    g.drawText ("R", area.removeFromRight (14), juce::Justification::centredRight, false);

    const auto strip = area.removeFromRight (150).withSizeKeepingCentre (142, 8).toFloat();
    juce::ColourGradient gradient (kLeft, strip.getX(), 0.0f, kRight, strip.getRight(), 0.0f, false);
    // White at the midpoint matches panColour(0).
    gradient.addColour (0.5, juce::Colours::white);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (strip, 3.0f);

    g.setColour (kDimText);
    g.drawText ("pan  L", area.removeFromRight (50), juce::Justification::centredRight, false);
}
} // namespace

int patternBars (const PatternReport& report)
{
    // At 120 BPM, 1500 ms is 3 beats, and 3 / 4 rounds up to 1 bar. Without taps the length is 0,
    // and the max below still gives 1 bar.
    const double lengthBeats = report.lengthMs() / 1000.0 * beatsPerSecond (report);
    // A tap exactly on a bar line ends that bar rather than opening the next one.
    const auto bars = (int) std::ceil (lengthBeats / kPatternBeatsPerBar - 1.0e-9);
    return std::max (1, bars);
}

float tapLevel (const DelayTap& tap)
{
    // Equal gains of 0.7071 give a level of 1.0, as does a hard-left tap with gains 1 and 0.
    return std::sqrt (tap.gainL * tap.gainL + tap.gainR * tap.gainR);
}

float tapPan (const DelayTap& tap)
{
    if (tap.gainL <= 0.0f && tap.gainR <= 0.0f)
        return 0.0f;
    // Equal-power gains are cos and sin of an angle from 0 (left) to pi/2 (right).
    return std::clamp (std::atan2 (std::max (tap.gainR, 0.0f), std::max (tap.gainL, 0.0f)) * 4.0f / kPi - 1.0f, -1.0f,
                       1.0f);
}

juce::Colour panColour (float pan)
{
    // A pan of -0.5 gives the colour halfway from white to kLeft.
    const float p = std::clamp (pan, -1.0f, 1.0f);
    return p < 0.0f ? juce::Colours::white.interpolatedWith (kLeft, -p)
                    : juce::Colours::white.interpolatedWith (kRight, p);
}

juce::Image drawPatternPicture (const PatternReport& report, int width, int height)
{
    // At least 320 x 200. The pixels start uncleared, but fillAll covers them.
    juce::Image image (juce::Image::RGB, std::max (width, 320), std::max (height, 200), false);
    juce::Graphics g (image);
    g.fillAll (kBackground);

    // Bands are taken in order: 34 px caption, 20 px footer, 22 px bar labels on top, 22 px beat
    // labels below. The plot then loses 48 px on the left, where drawLevelLines writes its labels,
    // and 8 px on the right.
    auto bounds = image.getBounds().reduced (16, 10);
    drawCaption (g, report, bounds.removeFromTop (34));
    auto footer = bounds.removeFromBottom (20);
    const auto barLabels = bounds.removeFromTop (22);
    const auto beatLabels = bounds.removeFromBottom (22);
    const auto plot = bounds.withTrimmedLeft (48).withTrimmedRight (8);

    g.setColour (kPlotBackground);
    g.fillRect (plot);

    // topLevel stays at least 1 so the 0 dB line is always in the plot; louder taps raise it, and
    // the 1.12 factor leaves room above the highest head.
    float topLevel = 1.0f;
    for (const auto& tap : report.taps)
        topLevel = std::max (topLevel, tapLevel (tap));

    // Time across in whole bars, the input at the left edge; the line's own level at 0 dB with
    // room above for louder lines.
    const Axes axes { plot.toFloat(), patternBars (report) * kPatternBeatsPerBar, topLevel * 1.12f };
    drawLevelLines (g, axes);
    drawBeatLines (g, axes, barLabels, beatLabels);
    // Labels are confined to the whole image rather than the plot, so they may spill into the
    // margins.
    const bool anyWithoutVoice = drawTaps (g, report, axes, image.getBounds().toFloat());

    if (report.taps.empty())
    {
        g.setColour (kDimText);
        g.setFont (juce::Font (20.0f));
        g.drawText (report.emptyReason(), plot, juce::Justification::centred, true);
    }

    drawPanLegend (g, footer.removeFromRight (220));
    juce::String key = "beats after the input  |  height: level  |  colour: pan";
    // The key explains bracketed shifts only when some shifted tap actually lacked a voice.
    if (anyWithoutVoice)
        key << "  |  (+n): more than six shifts, plays unshifted";
    g.setFont (juce::Font (13.0f));
    g.setColour (kDimText);
    g.drawText (key, footer.withTrimmedLeft (48), juce::Justification::centredLeft, true);
    return image;
}

bool writePatternPng (const juce::File& file, const PatternReport& report, juce::String& error)
{
    // Drawn at the default 1200 x 400.
    const auto image = drawPatternPicture (report);
    juce::MemoryOutputStream data;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, data))
    {
        error = "cannot encode the pattern picture as PNG";
        return false;
    }
    // Only a fully encoded PNG reaches the file, which is replaced only once written whole.
    return writeWholeFile (file, data.getMemoryBlock(), error);
}

} // namespace Vellarin::Cli
