// GoogleTest entry point: the processor's parameter tree and posted notifications need a
// message manager, so one lives for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
#ifdef VELLARIN_TEST_HOME
    // CTest sets this too; run by hand, the tests must still never see the real home directory.
    setenv ("HOME", VELLARIN_TEST_HOME, 1);
#endif
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
