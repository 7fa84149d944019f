// The header widgets: meter ballistics tick by tick, readout texts, pictures of every icon glyph
// and dropper pin state, and their accessible names.
#include "editor/EditorTestSupport.h"
#include "ui/DropperColours.h"
#include "editor/DropperPinButton.h"
#include "editor/HostReadout.h"
#include "editor/IconButton.h"
#include "editor/OutputMeter.h"
#include "editor/Wordmark.h"
#include "engine/core/PhysicsHost.h"
#include "engine/core/CaptureSink.h"

#include <vector>

namespace Vellarin::EditorTest
{
namespace
{

using LAF = VellarinLookAndFeel;

/** A processor whose output peaks come from a script, one pair per query. */
struct ScriptedPeaks : AudioPluginProcessor
{
    // One scripted reply: a pair of peaks and whether the processor reports any signal at all.
    struct Peak
    {
        float left, right;
        bool signal = true;
    };

    // Each call uses up one script entry. Once the script runs out, it returns zero peaks with no
    // signal, so a processor with an empty script behaves as if nothing is playing. The
    // tick-by-tick tests line up one entry per tick.
    bool takeOutputPeaks (float& left, float& right) override
    {
        const auto p = next < script.size() ? script[next++] : Peak { 0.0f, 0.0f, false };
        left = p.left;
        right = p.right;
        return p.signal;
    }

    std::vector<Peak> script;
    size_t next = 0;
};

/** A processor interface with no juce::AudioProcessor behind it. */
struct InterfaceOnly : VellarinProcessor
{
    // Everything is forwarded to a real processor, but the tempo is fixed at 87.5. The readout
    // test shows that this processor yields a sample rate of 0.
    juce::AudioProcessorValueTreeState& getAPVTS() override { return real.getAPVTS(); }
    PhysicsHost& getPhysicsHost() override { return real.getPhysicsHost(); }
    CaptureSink& getCaptureSink() override { return real.getCaptureSink(); }
    void loadPreset (int index) override { real.loadPreset (index); }
    double getCurrentHostBpm() const override { return 87.5; }

    AudioPluginProcessor real;
};

using MeterTest = EditorFixture;

/** The expected state of one channel after a tick. */
struct Expected
{
    // The left channel's expected level, peak hold and clip lamp after the given tick, counted
    // from 0.
    int tick;
    float level, hold;
    bool clip;
};

TEST_F (MeterTest, BallisticsFollowScriptedPeaksTickByTick)
{
    // k (base, factor, n) is base times factor to the n. The level falls by 0.86 per tick, and
    // after its hold time the peak hold falls by 0.94 per tick; for example, k (0.5f, 0.86f, 2) is
    // about 0.370.
    const auto k = [] (float base, float factor, int n) { return base * std::pow (factor, (float) n); };
    const struct
    {
        const char* name;
        std::vector<float> peaks; // one per tick; the rest of the run is silence
        std::vector<Expected> expected;
    } cases[] = {
        { "decay and hold",
          { 0.5f },
          {
              { 0, 0.5f, 0.5f, false },
              { 1, 0.43f, 0.5f, false },
              { 10, k (0.5f, 0.86f, 10), 0.5f, false },
              { 21, k (0.5f, 0.86f, 21), 0.5f, false },       // held for 21 ticks after the peak
              { 22, k (0.5f, 0.86f, 22), 0.47f, false },      // then 6% down per tick
              { 25, k (0.5f, 0.86f, 25), k (0.5f, 0.94f, 4), false },
          } },
        { "higher peak renews the hold",
          { 0.5f, 0.3f, 0.3f, 0.3f, 0.6f },
          {
              { 3, 0.5f * 0.86f * 0.86f * 0.86f, 0.5f, false },
              { 4, 0.6f, 0.6f, false },
              { 25, k (0.6f, 0.86f, 21), 0.6f, false },
              { 26, k (0.6f, 0.86f, 22), 0.6f * 0.94f, false },
          } },
        { "full scale is not a clip", { 1.0f, 1.0f }, { { 0, 1.0f, 1.0f, false }, { 1, 1.0f, 1.0f, false } } },
        { "clip lamp holds 18 ticks",
          { 1.001f, 1.0f },
          {
              { 0, 1.001f, 1.001f, true },
              { 1, 1.0f, 1.001f, true },
              { 18, k (1.0f, 0.86f, 17), 1.001f, true },
              { 19, k (1.0f, 0.86f, 18), 1.001f, false },
          } },
        { "clip renewed by a later peak",
          { 1.2f, 0.0f, 0.0f, 1.05f },
          {
              { 3, 1.05f, 1.2f, true },
              { 21, k (1.05f, 0.86f, 18), 1.2f, true },
              { 22, k (1.05f, 0.86f, 19), 1.2f * 0.94f, false }, // 1.05 was below the hold: no renewal
          } },
        { "silence", { 0.0f }, { { 0, 0.0f, 0.0f, false }, { 30, 0.0f, 0.0f, false } } },
    };

    // In "higher peak renews the hold", the 0.3 peaks lose to the decaying 0.5, whose level at
    // tick 3 is about 0.318. In "full scale is not a clip", the lamp needs a peak above 1.0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedPeaks proc;
        // Left gets the scripted peaks; right a quarter of them, never clipping (channels are apart).
        int last = 0;
        for (const auto& e : c.expected)
            last = juce::jmax (last, e.tick);
        for (int t = 0; t <= last; ++t)
        {
            const auto p = t < (int) c.peaks.size() ? c.peaks[(size_t) t] : 0.0f;
            proc.script.push_back ({ p, 0.25f * p });
        }

        OutputMeter meter (proc);
        size_t nextCheck = 0;
        for (int t = 0; t <= last; ++t)
        {
            // After each tick, every expectation for that tick is checked; several may share one
            // tick.
            tick (meter);
            while (nextCheck < c.expected.size() && c.expected[nextCheck].tick == t)
            {
                const auto& e = c.expected[nextCheck++];
                SCOPED_TRACE ("tick " + juce::String (t));
                EXPECT_NEAR (meter.getLevel (true), e.level, 1.0e-4f);
                EXPECT_NEAR (meter.getPeakHold (true), e.hold, 1.0e-4f);
                EXPECT_EQ (meter.isClipLit (true), e.clip);
                // The right channel must follow the same ballistics on its own: a quarter of the
                // peak gives a quarter of the level at every tick.
                EXPECT_NEAR (meter.getLevel (false), 0.25f * e.level, 1.0e-4f);
                EXPECT_FALSE (meter.isClipLit (false));
            }
        }
        // Even the silence case stays visible, because its zero peaks still come with signal set
        // to true.
        EXPECT_TRUE (meter.isVisible());
    }
}

// Visibility follows the signal flag, not the level. On tick 3 the 0.9 reported without a signal
// is ignored and the level holds at 0.43 without decaying; tick 4's 0.3 then loses to 0.43 times
// 0.86, which is about 0.370.
TEST_F (MeterTest, ShownByTheFirstPeaksAndHiddenWhenTheyStop)
{
    ScriptedPeaks proc;
    proc.script = { { 0.0f, 0.0f, false }, { 0.5f, 0.5f, true }, { 0.2f, 0.2f, true }, { 0.9f, 0.9f, false },
                    { 0.3f, 0.3f, true } };
    OutputMeter meter (proc);
    const struct
    {
        bool visible;
        float level;
    } afterTick[] = { { false, 0.0f }, { true, 0.5f }, { true, 0.43f }, { false, 0.43f }, { true, 0.43f * 0.86f } };
    for (const auto& e : afterTick)
    {
        tick (meter);
        EXPECT_EQ (meter.isVisible(), e.visible);
        EXPECT_NEAR (meter.getLevel (true), e.level, 1.0e-4f);
    }
}

// addChildComponent leaves the meter invisible, yet its timer runs: the timer depends on having a
// parent, not on being shown. The 33 ms interval is about 30 updates a second.
TEST_F (MeterTest, TimerRunsOnlyWithAParent)
{
    ScriptedPeaks proc;
    OutputMeter meter (proc);
    EXPECT_FALSE (meter.isTimerRunning());
    {
        juce::Component parent;
        parent.addChildComponent (meter);
        EXPECT_TRUE (meter.isTimerRunning());
        EXPECT_EQ (meter.getTimerInterval(), 33);
        parent.removeChildComponent (&meter);
        EXPECT_FALSE (meter.isTimerRunning());
    }
}

// norm spreads 63 dB over the range 0 to 1. -60 dBFS (0.001) and anything lower, zero or negative
// maps to 0. -20 dBFS (0.1) maps to 40/63, 0 dBFS to 60/63, and +3 dBFS (1.4125376) to 1. Larger
// levels are clamped to 1.
TEST_F (MeterTest, DbScale)
{
    const struct
    {
        float level, norm;
    } cases[] = { { 0.0f, 0.0f }, { -1.0f, 0.0f }, { 0.001f, 0.0f }, { 0.0005f, 0.0f },
                  { 1.0f, 60.0f / 63.0f }, { 0.1f, 40.0f / 63.0f }, { 1.4125376f, 1.0f }, { 4.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (OutputMeter::norm (c.level), c.norm, 1.0e-4f) << c.level;
}

// Each picture is taken after one scripted peak and any number of silent ticks. Expected colours
// come from composite() over the meter's translucent fills.
TEST_F (MeterTest, Pictures)
{
    // 96 x 28, as in the toolbar: bars 89 wide and 8 high, left at y = 4.5, right at 15.5; the
    // lamps at x = 91..96; 0 dBFS at x = 89 * 60 / 63.
    const struct
    {
        const char* name;
        float left, right;
        int ticksOfSilence;
    } cases[] = { { "silent", 0.0f, 0.0f, 0 }, { "full-scale-left", 1.0f, 0.1f, 0 }, { "clipping-right", 0.2f, 1.3f, 0 },
                  { "falling", 0.8f, 0.8f, 25 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedPeaks proc;
        proc.script.push_back ({ c.left, c.right });
        for (int i = 0; i < c.ticksOfSilence; ++i)
            proc.script.push_back ({ 0.0f, 0.0f });
        OutputMeter meter (proc);
        dress (meter, 96, 28);
        tick (meter, 1 + c.ticksOfSilence);
        const auto image = snapshot (meter, c.name);

        const auto background = composite ({ juce::Colour (0xC8121216) });
        const auto lampOff = composite ({ juce::Colour (0xB43C1919) });
        const auto lampOn = juce::Colour (0xFFFF463C);
        // Clip lamps, clear of the bars.
        EXPECT_TRUE (pixelIs (image, 93, 8, meter.isClipLit (true) ? lampOn : lampOff));
        EXPECT_TRUE (pixelIs (image, 93, 19, meter.isClipLit (false) ? lampOn : lampOff));
        // Near the end of the left bar: background unless the level reaches it.
        EXPECT_TRUE (pixelIs (image, 87, 8, background));
        // Near the start of each bar: green when there is any level, background otherwise.
        const auto startGreen = juce::Colour (0xFF4CDC82);
        // The 0.001 threshold is -60 dBFS, where norm reaches 0. In the falling case the level is
        // 0.8 times 0.86 to the 25th, about 0.018, so the bar start is still green.
        EXPECT_TRUE (pixelIs (image, 2, 8, meter.getLevel (true) > 0.001f ? startGreen : background, 6));
        EXPECT_TRUE (pixelIs (image, 2, 19, meter.getLevel (false) > 0.001f ? startGreen : background, 6));
    }

    // An empty script means no signal, so the meter stays hidden and renders nothing.
    ScriptedPeaks none;
    OutputMeter quiet (none);
    dress (quiet, 96, 28);
    tick (quiet);
    EXPECT_TRUE (isFullyTransparent (render (quiet)));
}

TEST_F (MeterTest, SaysWhatItShowsWhenHovered)
{
    ScriptedPeaks proc;
    OutputMeter meter (proc);
    EXPECT_TRUE (meter.getTooltip().contains ("0 dBFS")) << meter.getTooltip();
    bool takesMouse = false, children = false;
    meter.getInterceptsMouseClicks (takesMouse, children);
    EXPECT_TRUE (takesMouse) << "a tooltip needs the mouse";
}

using ReadoutTest = EditorFixture;

// Rates below 100 kHz get one decimal and higher rates get three significant figures; a rate never
// set gives an empty line. The snapshot is named after the rounded rate.
TEST_F (ReadoutTest, SampleRateAndTempoTexts)
{
    const struct
    {
        double rate;
        const char* text;
    } cases[] = { { 44100.0, "44.1 kHz" }, { 48000.0, "48.0 kHz" }, { 88200.0, "88.2 kHz" },
                  { 96000.0, "96.0 kHz" }, { 176400.0, "176 kHz" }, { 192000.0, "192 kHz" }, { 0.0, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        AudioPluginProcessor proc;
        if (c.rate > 0.0)
            proc.setRateAndBufferSizeDetails (c.rate, 512);
        HostReadout readout (proc);
        EXPECT_EQ (readout.secondLine(), juce::String (c.text));
        // A host that never reported a tempo: the engine's initial tempo.
        EXPECT_EQ (readout.firstLine(), "120.0 BPM");
        dress (readout, 70, 26);
        snapshot (readout, juce::String (juce::roundToInt (c.rate)));
    }

    // With no juce::AudioProcessor behind it, the readout sees a sample rate of 0 and takes the
    // tempo from getCurrentHostBpm, shown with one decimal.
    InterfaceOnly bare;
    HostReadout readout (bare);
    EXPECT_EQ (readout.currentSampleRate(), 0.0);
    EXPECT_EQ (readout.firstLine(), "87.5 BPM");
    EXPECT_EQ (readout.secondLine(), "");
}

// Unlike the meter, the readout's timer runs from construction onwards, without a parent.
TEST_F (ReadoutTest, RepaintsEveryQuarterSecondForItsWholeLife)
{
    HostReadout readout (processor());
    EXPECT_TRUE (readout.isTimerRunning());
    EXPECT_EQ (readout.getTimerInterval(), 250);
}

using IconButtonTest = EditorFixture;

// Off states use grey faces with a light glyph. On states use the accent at alpha 0xD9 with a
// near-black glyph, and a pressed on state darkens the accent by 0.15 first.
TEST_F (IconButtonTest, GlyphPicturesInEveryState)
{
    const struct
    {
        const char* name;
        bool on, highlighted, down;
        juce::uint32 fill, glyph;
    } states[] = {
        { "off", false, false, false, 0xFF24262C, 0xFFDCDCE2 },
        { "off-pressed", false, false, true, 0xFF1F2126, 0xFFDCDCE2 },
        { "highlighted", false, true, false, 0xFF45474C, 0xFFDCDCE2 },
        { "highlighted-pressed", false, true, true, 0xFF3C3D42, 0xFFDCDCE2 },
        { "on", true, false, false, LAF::kAccent.withAlpha ((juce::uint8) 0xD9).getARGB(), 0xFF14161A },
        { "on-pressed", true, false, true, LAF::kAccent.darker (0.15f).withAlpha ((juce::uint8) 0xD9).getARGB(), 0xFF14161A },
    };
    const struct
    {
        IconButton::Glyph glyph;
        const char* name;
        bool centreIsGlyph; // the glyph covers the button's centre pixel
        int minGlyphPixels; // pixels in the glyph colour (the grid's tiny dots are mostly partial)
    } glyphs[] = { { IconButton::Glyph::draw, "draw", false, 10 },          { IconButton::Glyph::select, "select", true, 20 },
                   { IconButton::Glyph::erase, "erase", true, 20 },         { IconButton::Glyph::duplicate, "duplicate", false, 20 },
                   { IconButton::Glyph::beatGrid, "grid", false, 3 } };

    // Five glyphs in six states: 30 pictures, each painted directly through paintButton with the
    // state's flags.
    for (const auto& gl : glyphs)
        for (const auto& st : states)
        {
            SCOPED_TRACE (juce::String (gl.name) + " " + st.name);
            IconButton button (gl.glyph, "tip");
            button.setSize (28, 28);
            button.setToggleState (st.on, juce::dontSendNotification);
            juce::Image image (juce::Image::ARGB, 28, 28, true);
            {
                juce::Graphics g (image);
                button.paintButton (g, st.highlighted, st.down);
            }
            writePng (image, juce::String (gl.name) + "-" + st.name);
            // Pixel (3, 14) is near the left edge, clear of every glyph, so it shows only the face
            // fill.
            EXPECT_TRUE (pixelIs (image, 3, 14, composite ({ juce::Colour (st.fill) })));
            if (gl.centreIsGlyph)
            {
                EXPECT_TRUE (pixelIs (image, 13, 13, juce::Colour (st.glyph), 40));
            }
            EXPECT_GE (countPixelsNear (image, juce::Colour (st.glyph), 40), gl.minGlyphPixels);
        }
}

// A glyph value outside the enum must still paint the face but nothing in the off-state glyph
// colour.
TEST_F (IconButtonTest, UnknownGlyphDrawsOnlyTheFace)
{
    IconButton button (static_cast<IconButton::Glyph> (99), "tip");
    button.setSize (28, 28);
    juce::Image image (juce::Image::ARGB, 28, 28, true);
    juce::Graphics g (image);
    button.paintButton (g, false, false);
    EXPECT_EQ (countPixelsNear (image, juce::Colour (0xFFDCDCE2), 40), 0);
}

// The tooltip string must not turn into button text, and a click leaves the toggle state off.
TEST_F (IconButtonTest, ClickingDoesNotToggle)
{
    IconButton button (IconButton::Glyph::duplicate, "Duplicate the selected line or group");
    button.setSize (28, 28);
    clickButton (button);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "");
}

using DropperPinTest = EditorFixture;

TEST_F (DropperPinTest, PinsInTheFourDropperColours)
{
    // 24 x 34: head radius 9.12 centred at (12, 10.12); the sample point sits left of the letter.
    const float r = 0.38f * 24.0f;
    const juce::Point<float> c (12.0f, r + 1.0f);
    const juce::Point<float> sample (c.x - 0.65f * r, c.y + 0.1f * r);
    const char* letters[] = { "A", "B", "C", "D" };
    const struct
    {
        const char* name;
        bool on, highlighted, down;
    } states[] = { { "on", true, false, false }, { "on-highlighted", true, true, false },
                   { "on-down", true, false, true }, { "off", false, false, false } };

    for (size_t i = 0; i < kDropperColours.size(); ++i)
        for (const auto& st : states)
        {
            SCOPED_TRACE (juce::String (letters[i]) + " " + st.name);
            const auto colour = kDropperColours[i];
            DropperPinButton pin (colour, letters[i]);
            pin.setSize (24, 34);
            pin.setToggleState (st.on, juce::dontSendNotification);
            juce::Image image (juce::Image::ARGB, 24, 34, true);
            {
                juce::Graphics g (image);
                pin.paintButton (g, st.highlighted, st.down);
            }
            writePng (image, juce::String (letters[i]) + "-" + st.name);

            juce::Colour head (0xFF2E3036);
            // When off, the head is a fixed grey whatever the pin's colour. When on, the expected
            // colour runs from the brighter colour to the darker one, at t = the sample's distance
            // from the gradient start divided by the gradient's length; here t ≈ 5.10 / 12.90 ≈
            // 0.40.
            if (st.on)
            {
                const auto from = c + juce::Point<float> (-0.4f * r, -0.4f * r);
                const auto to = c + juce::Point<float> (0.6f * r, 0.6f * r);
                const auto t = juce::jlimit (0.0f, 1.0f, sample.getDistanceFrom (from) / to.getDistanceFrom (from));
                head = colour.brighter (0.3f).interpolatedWith (colour.darker (0.2f), t);
            }
            // Pressing lays a 25% black (alpha 0x40) over the head.
            if (st.down)
                head = composite ({ head, juce::Colour (0x40000000) });
            EXPECT_TRUE (pixelIs (image, (int) sample.x, (int) sample.y, head, 6));

            // The stem below the head, in the pin's colour when on.
            const auto stem = image.getPixelAt (12, 28);
            EXPECT_GT (stem.getAlpha(), 0x40);
            const auto stemColour = st.on ? colour : juce::Colour (0xFF6E6E74);
            EXPECT_TRUE (coloursClose (stem.withAlpha ((juce::uint8) 0xFF), stemColour, 12));
        }
}

// Unlike IconButton, a pin flips its toggle state on every click, and its letter is not its button
// text.
TEST_F (DropperPinTest, ClickingToggles)
{
    DropperPinButton pin (kDropperColours[2], "C");
    pin.setSize (24, 34);
    EXPECT_EQ (pin.getButtonText(), "");
    clickButton (pin);
    EXPECT_TRUE (pin.getToggleState());
    clickButton (pin);
    EXPECT_FALSE (pin.getToggleState());
}

using WordmarkTest = EditorFixture;

// The amber ball must have red exceeding blue by more than 80, the top right corner stays empty,
// and at least 20 pixels come near the accent colour. A zero-width wordmark paints nothing.
TEST_F (WordmarkTest, Picture)
{
    Wordmark mark;
    dress (mark, 140, 30);
    const auto image = snapshot (mark);
    // The ball's centre (11, 13) is amber; the far right is empty.
    const auto ball = image.getPixelAt (11, 13);
    EXPECT_GT ((int) ball.getRed() - (int) ball.getBlue(), 80) << ball.toDisplayString (true);
    EXPECT_EQ (image.getPixelAt (139, 2).getAlpha(), 0);
    EXPECT_GT (countPixelsNear (image, LAF::kAccent, 30), 20);

    Wordmark empty;
    empty.setSize (0, 30);
    juce::Image blank (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (blank);
    empty.paint (g);
    EXPECT_TRUE (isFullyTransparent (blank));
}

// Icon buttons take their tooltip as their description and a short name as their title; pins are
// titled "Dropper" plus their letter and have no description.
TEST_F (WordmarkTest, EveryHeaderWidgetHasAnAccessibleName)
{
    ScriptedPeaks proc;
    Wordmark mark;
    HostReadout readout (proc);
    OutputMeter meter (proc);
    IconButton draw (IconButton::Glyph::draw, "Draw lines");
    IconButton select (IconButton::Glyph::select, "Select and move lines");
    IconButton erase (IconButton::Glyph::erase, "Erase lines");
    IconButton duplicate (IconButton::Glyph::duplicate, "Duplicate the selected line or group");
    IconButton grid (IconButton::Glyph::beatGrid, "Show the beat grid");
    DropperPinButton pinA (kDropperColours[0], "A");
    DropperPinButton pinD (kDropperColours[3], "D");

    const struct
    {
        juce::Component* widget;
        const char* title;
        const char* description;
    } cases[] = {
        { &mark, "Vellarin", "" },
        { &readout, "Host tempo and sample rate", "" },
        { &meter, "Output level", "Output peak meter, left and right, with clip lamps" },
        { &draw, "Draw", "Draw lines" },
        { &select, "Select", "Select and move lines" },
        { &erase, "Erase", "Erase lines" },
        { &duplicate, "Duplicate", "Duplicate the selected line or group" },
        { &grid, "Beat grid", "Show the beat grid" },
        { &pinA, "Dropper A", "" },
        { &pinD, "Dropper D", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.widget->getTitle(), juce::String (c.title));
        EXPECT_EQ (c.widget->getDescription(), juce::String (c.description));
    }
}

} // namespace
} // namespace Vellarin::EditorTest
