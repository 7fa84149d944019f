#include "FileWriting.h"

namespace Vellarin::Cli
{

bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "cannot write " + file.getFullPathName() + ": folder " + folder.getFullPathName() + " does not exist";
        return false;
    }
    if (file.isDirectory())
    {
        error = "cannot write " + file.getFullPathName() + ": it is a folder";
        return false;
    }

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        const bool written = out.openedOk() && out.write (data.getData(), data.getSize());
        out.flush();
        if (! written || out.getStatus().failed())
        {
            error = "cannot write " + file.getFullPathName() + " (permission denied or disk full?)";
            return false;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

} // namespace Vellarin::Cli
