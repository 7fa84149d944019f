// What every editor test needs: the look and feel, a real processor with its parameter tree,
// synthetic mouse and key events delivered straight to a component, a bounded run of the message
// loop, and pictures of components written as PNG files for a person to look at.
#pragma once

#include "TestSupport.h"
#include "processor/AudioPluginProcessor.h"
#include "ui/VellarinLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace Vellarin::EditorTest
{

/** The folder the pictures go to (created on first use). */
inline juce::File outputFolder()
{
    return TestUtil::makeFolder (juce::File (VELLARIN_EDITOR_TEST_OUTPUT_DIR));
}

/** The running test's name as a file name: Suite.Test (parameterised names lose their slash). */
inline juce::String currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return "no-test";
    return juce::File::createLegalFileName (juce::String (info->test_suite_name()) + "." + info->name())
        .replaceCharacter ('/', '-');
}

/** Draws the component (and its children) into an ARGB image the size of the component. Areas the
    component leaves unpainted stay fully transparent. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

/** Writes the picture as <test name>[-<scene>].png under the output folder and returns the file. */
inline juce::File writePng (const juce::Image& image, const juce::String& scene = {})
{
    const auto name = currentTestName() + (scene.isEmpty() ? juce::String() : "-" + scene) + ".png";
    auto file = outputFolder().getChildFile (juce::File::createLegalFileName (name));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}

/** Renders the component and writes the picture; returns the picture for pixel checks. */
inline juce::Image snapshot (juce::Component& c, const juce::String& scene = {})
{
    auto image = render (c);
    writePng (image, scene);
    return image;
}

/** What the listed colours come to when filled one over the other onto a transparent pixel, using
    the same renderer as the components (so premultiplied rounding matches). */
inline juce::Colour composite (std::initializer_list<juce::Colour> layers)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    for (auto c : layers)
        g.fillAll (c);
    return image.getPixelAt (0, 0);
}

/** Channel-wise comparison with a tolerance (antialiasing and premultiplied rounding). */
inline ::testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
}

/** The pixel at (x, y) compared with an expected colour. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = 3)
{
    auto r = coloursClose (image.getPixelAt (x, y), expected, tolerance);
    if (! r)
        r << " at (" << x << ", " << y << ")";
    return r;
}

/** True when no pixel has any coverage. */
inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** How many pixels are within the tolerance of the colour. */
inline int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursClose (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

/** A mouse event at a point in the component's own coordinates, as if the main mouse source had
    produced it. No peer or desktop window is involved. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                      int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}

/** mouseDown then mouseUp at the point, called directly on the component. */
inline void click (juce::Component& c, juce::Point<float> position)
{
    c.mouseDown (mouseEventAt (c, position));
    c.mouseUp (mouseEventAt (c, position, juce::ModifierKeys()));
}

/** A click on a juce::Button. Buttons only react to raw mouse events while really on screen, so
    this goes through the button's own click path and delivers the posted message. */
inline void clickButton (juce::Button& b)
{
    b.triggerClick();
    TestUtil::deliverPostedMessages();
}

/** Delivers the key straight to the component; returns whether it was consumed. */
inline bool press (juce::Component& c, const juce::KeyPress& key)
{
    return c.keyPressed (key);
}

/** Runs the message loop for about the given time (posted messages and timers are delivered). It
    is a bound on how long to wait, never something a test measures. */
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        TestUtil::deliverPostedMessages();
        juce::Thread::sleep (1);
    }
    TestUtil::deliverPostedMessages();
}

/** Calls a timer's callback the given number of times, for behaviour counted in ticks. */
inline void tick (juce::Timer& timer, int times = 1)
{
    for (int i = 0; i < times; ++i)
        timer.timerCallback();
}

/** Points HOME and XDG_CONFIG_HOME at a folder of the running test's own under the test home
    while it lives, so tests that write user presets or the welcome flag cannot see each other's
    files when CTest runs them in parallel processes. */
class PrivateHome
{
public:
    PrivateHome()
        : savedHome (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          savedConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
    {
        folder = juce::File (savedHome).getChildFile ("private").getChildFile (currentTestName());
        folder.deleteRecursively();
        folder.getChildFile (".config").createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
    ~PrivateHome()
    {
        setenv ("HOME", savedHome.toRawUTF8(), 1);
        if (savedConfig.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::String savedHome, savedConfig;
    juce::File folder;
};

/** Base fixture: one look and feel (outlives every component a test makes) and, on demand, a real
    processor with its parameter tree. */
class EditorFixture : public ::testing::Test
{
protected:
    AudioPluginProcessor& processor()
    {
        if (sharedProcessor == nullptr)
            sharedProcessor = std::make_unique<AudioPluginProcessor>();
        return *sharedProcessor;
    }

    /** Gives the component the editor's look and feel and a size. */
    template <typename ComponentType>
    ComponentType& dress (ComponentType& c, int width, int height)
    {
        c.setLookAndFeel (&lookAndFeel);
        c.setSize (width, height);
        return c;
    }

    VellarinLookAndFeel lookAndFeel;

private:
    std::unique_ptr<AudioPluginProcessor> sharedProcessor;
};

} // namespace Vellarin::EditorTest
