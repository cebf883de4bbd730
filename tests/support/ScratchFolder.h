#pragma once

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <stdlib.h>
#include <string>

/** A new, empty folder in the temporary folder, removed with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (makeUniqueFolder())
    {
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

private:
    /** mkdtemp picks the name and makes the folder in one step: test processes running side by
        side never share one (looking for a free name first and then making it raced). */
    static juce::File makeUniqueFolder()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("larkspur-test-XXXXXX")
                        .getFullPathName()
                        .toStdString();
        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot make a scratch folder: " + path);
        return juce::File (path);
    }
};
