// GoogleTest entry point: the processor's parameter tree and posted notifications need a
// message manager, so one lives for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// A plug-in relies on its host for X error handling, and a test binary has none: Xlib's default
// handler would end the run on the first harmless error, such as a window-manager atom that a
// bare virtual display lacks when a dialog opens. Errors are ignored here, as a host would.
void ignoreXErrors()
{
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
    }
}
} // namespace

int main (int argc, char** argv)
{
#ifdef VELLARIN_TEST_HOME
    // CTest sets this too; run by hand, the tests must still never see the real home directory.
    setenv ("HOME", VELLARIN_TEST_HOME, 1);
#endif
    ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
