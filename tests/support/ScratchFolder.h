#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <memory>

/** A new, empty folder in the temporary folder, removed with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("larkspur-test", "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Every name in the folder, hidden ones, devices and dangling links included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray found;
        const std::unique_ptr<DIR, int (*) (DIR*)> dir (
            ::opendir (folder.getFullPathName().toRawUTF8()), &::closedir);
        while (dir != nullptr)
        {
            const auto* entry = ::readdir (dir.get());
            if (entry == nullptr)
                break;
            const juce::String name (entry->d_name);
            if (name != "." && name != "..")
                found.add (name);
        }
        found.sort (false);
        return found;
    }

    const juce::File folder;
};
