// Runs the built vellarin-render binary as a user would, for the tests of its command line.
#pragma once

#include <juce_core/juce_core.h>

namespace Vellarin::TestUtil
{

struct RunResult
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

/** Runs the renderer; with a home folder, HOME is set for the child alone (through env), so this
    process's home is untouched. */
inline RunResult runRenderer (const juce::StringArray& args, const juce::File& home = {})
{
    juce::StringArray command;
    if (home != juce::File())
        command.addArray ({ "/usr/bin/env", "HOME=" + home.getFullPathName() });
    command.add (VELLARIN_RENDER_BINARY);
    command.addArray (args);
    juce::ChildProcess child;
    RunResult r;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    r.exitCode = (int) child.getExitCode();
    return r;
}

} // namespace Vellarin::TestUtil
