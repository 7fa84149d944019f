// The harness itself: pictures are written where a person can find them, synthetic events reach
// the component, the bounded message loop delivers posted calls, and the home folder is the test's.
#include "editor/EditorTestSupport.h"

namespace Vellarin::EditorTest
{
namespace
{

// Probe paints its left half a fixed blue over black and records every mouse-down position,
// mouse-up count and key it receives, so tests can check both pixels and event delivery.
struct Probe : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colour (0xFF336699));
        // With a 40-wide probe, getWidth() / 2 is 20, so columns 0 to 19 are blue and 20 to 39
        // stay black; the tests sample x = 5 and x = 35 on either side of that edge.
        g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
    }
    void mouseDown (const juce::MouseEvent& e) override { downs.add (e.position); }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    bool keyPressed (const juce::KeyPress& k) override
    {
        keys.add (k);
        // Returning true marks the key as consumed, which is what press() hands back to the test.
        return true;
    }

    juce::Array<juce::Point<float>> downs;
    int ups = 0;
    juce::Array<juce::KeyPress> keys;
};

using HarnessTest = EditorFixture;

TEST_F (HarnessTest, RendersAComponentAndWritesItAsPng)
{
    Probe probe;
    probe.setSize (40, 20);
    const auto image = render (probe);
    // Tolerance 0 because a plain opaque fill must come out exact.
    EXPECT_TRUE (pixelIs (image, 5, 10, juce::Colour (0xFF336699), 0));
    EXPECT_TRUE (pixelIs (image, 35, 10, juce::Colours::black, 0));

    const auto file = writePng (image);
    EXPECT_EQ (file.getParentDirectory(), juce::File (VELLARIN_EDITOR_TEST_OUTPUT_DIR));
    // The name is built from the running suite and test names joined by a dot, so renaming this
    // test changes the expected file name.
    EXPECT_EQ (file.getFileName(), "HarnessTest.RendersAComponentAndWritesItAsPng.png");
    // Loading the PNG back checks what was written, not just that a file exists.
    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getBounds(), image.getBounds());
    EXPECT_TRUE (pixelIs (back, 5, 10, juce::Colour (0xFF336699), 0));
}

TEST_F (HarnessTest, CompositeMatchesLayeredFills)
{
    EXPECT_TRUE (coloursClose (composite ({ juce::Colours::white }), juce::Colours::white, 0));
    // Half-transparent white over opaque black blends each channel to about 128 (0x80); tolerance
    // 1 lets premultiplied rounding land on 127 or 128.
    EXPECT_TRUE (coloursClose (composite ({ juce::Colours::black, juce::Colours::white.withAlpha (0.5f) }),
                               juce::Colour (0xFF808080), 1));
    // With no layers nothing is drawn, so the pixel keeps the cleared image's zero alpha.
    EXPECT_EQ (composite ({}).getAlpha(), 0);
}

TEST_F (HarnessTest, SyntheticMouseAndKeyEventsReachTheComponent)
{
    Probe probe;
    probe.setSize (40, 20);
    // click() calls mouseDown then mouseUp directly, so one call yields exactly one down at this
    // position and one up.
    click (probe, { 7.0f, 9.0f });
    ASSERT_EQ (probe.downs.size(), 1);
    EXPECT_EQ (probe.downs[0], juce::Point<float> (7.0f, 9.0f));
    EXPECT_EQ (probe.ups, 1);

    EXPECT_TRUE (press (probe, juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_EQ (probe.keys.size(), 1);
    EXPECT_EQ (probe.keys[0].getKeyCode(), juce::KeyPress::escapeKey);
}

TEST_F (HarnessTest, BoundedMessageLoopDeliversPostedCalls)
{
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    // The posted lambda runs only when the loop delivers messages; it captures delivered by
    // reference, so the loop must run while that local is still alive.
    runMessageLoopFor (20);
    EXPECT_TRUE (delivered);
}

TEST_F (HarnessTest, ProcessorHasItsParameterTree)
{
    auto& apvts = processor().getAPVTS();
    // processor() builds the processor on its first call, so this test is what creates it.
    EXPECT_EQ (apvts.state.getType().toString(), "Params");
    EXPECT_NE (apvts.getParameter ("wetMix"), nullptr);
}

TEST_F (HarnessTest, HomeAndConfigFoldersAreInsideTheBuildTree)
{
    // Only CTest sets these (run the binary through ctest, or set them by hand, to check them).
    if (juce::SystemStats::getEnvironmentVariable ("VELLARIN_EDITOR_TEST_ENV", {}).isEmpty())
        GTEST_SKIP() << "not started by CTest";
    // HOME must lie under a test-home folder, the config folder under HOME, and JUCE's own
    // home-directory lookup must agree with the variable.
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    EXPECT_TRUE (home.contains ("test-home")) << home;
    EXPECT_TRUE (config.startsWith (home)) << config;
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), home);
}

} // namespace
} // namespace Vellarin::EditorTest
