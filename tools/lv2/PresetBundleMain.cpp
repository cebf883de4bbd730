// Writes an LV2 preset bundle from saved host states, the same files the plug-in writes for its
// programs: larkspur-lv2-presets BUNDLE_FOLDER [NAME=STATE_FILE ...]. With no pairs the bundle is
// emptied. The state files are what larkspur-render --save-state writes.
#include "formats/lv2/Lv2PresetBundle.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: larkspur-lv2-presets BUNDLE_FOLDER [NAME=STATE_FILE ...]\n"
                     "  (the default bundle folder is "
                  << Lv2PresetBundle::defaultFolder().getFullPathName() << ")\n";
        return 2;
    }

    std::vector<Lv2PresetBundle::Entry> entries;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg = juce::CharPointer_UTF8 (argv[i]);
        // The name may hold '=' too: the state file is after the last one.
        const auto name = arg.upToLastOccurrenceOf ("=", false, false);
        const auto path = arg.fromLastOccurrenceOf ("=", false, false);
        if (!arg.containsChar ('=') || path.isEmpty())
        {
            std::cerr << "larkspur-lv2-presets: expected NAME=STATE_FILE, got " << arg << "\n";
            return 2;
        }
        Lv2PresetBundle::Entry entry{name, {}};
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (!file.loadFileAsData (entry.state) || entry.state.isEmpty())
        {
            std::cerr << "larkspur-lv2-presets: cannot read " << file.getFullPathName() << "\n";
            return 1;
        }
        entries.push_back (std::move (entry));
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!Lv2PresetBundle::write (folder, entries))
    {
        std::cerr << "larkspur-lv2-presets: cannot write " << folder.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "larkspur-lv2-presets: " << (int)entries.size() << " presets in "
              << folder.getFullPathName() << "\n";
    return 0;
}
