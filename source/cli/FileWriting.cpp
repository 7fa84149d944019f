/*
 * Writes a file by filling a hidden temporary file beside it and then replacing the target with
 * that file, so a failed write leaves an existing file untouched. A missing folder, or a folder
 * standing where the file should be, is refused before any temporary file is made.
 */
#include "FileWriting.h"

namespace Vellarin::Cli
{

bool writeThroughTemporaryFile (const juce::File& file, const TemporaryFileWriter& write, juce::String& error)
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

    // Deleted by its destructor if anything below fails.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    // The writer sets error itself. Returning here destroys temp, which deletes the partly written
    // file.
    if (! write (temp.getFile(), error))
        return false;

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& data, juce::String& error)
{
    return writeThroughTemporaryFile (
        file,
        [&] (const juce::File& temporary, juce::String& reason)
        {
            juce::FileOutputStream out (temporary);
            const bool written = out.openedOk() && out.write (data.getData(), data.getSize());
            // Flushing before the status check brings out failures in bytes that were still
            // buffered.
            out.flush();
            if (! written || out.getStatus().failed())
            {
                reason = "cannot write " + file.getFullPathName() + " (permission denied or disk full?)";
                return false;
            }
            return true;
        },
        error);
}

} // namespace Vellarin::Cli
