#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes the user's programs as a standard LV2 preset bundle, because LV2 hosts list presets
    only from Turtle files and never ask the plug-in for its programs.

    The bundle holds a manifest.ttl and one Turtle file per program. Each program is a pset:Preset
    of the plug-in whose state:state carries the whole state chunk under the property and in the
    encoding the LV2 wrapper reads back on restore, so a host that applies the preset restores
    everything the chunk holds.

    The class owns only what it wrote: the manifest (it refuses a folder whose manifest another
    writer made) and the preset files named by its own pattern that carry its marker line. */
class Lv2PresetBundle
{
public:
    struct Entry
    {
        juce::String name;              // shown by hosts as the preset's label; any text
        juce::MemoryBlock state;        // the processor's getStateInformation bytes
        juce::String encodedState = {}; // encodeState (state), when the caller has it already
    };

    /** Makes the bundle in bundleFolder hold exactly these presets, in this order: writes each
        file through a temporary file that replaces it, then removes the preset files of
        programs no longer listed. Returns false as soon as anything fails (the folder cannot be
        made, a file cannot be written or replaced, a stale file cannot be removed, the folder
        holds a manifest this class did not write). */
    static bool write (const juce::File& bundleFolder, const std::vector<Entry>& entries);

    /** ~/.lv2/Larkspur-presets.lv2, on LV2's default search path of the user. */
    static juce::File defaultFolder();

    //==============================================================================
    // The pieces of the format, public for the tests.

    /** The property under which the LV2 wrapper stores and reads the state: the plug-in URI,
        ":" and "StateString"; its value is an atom:String. */
    static juce::String statePropertyUri();

    /** The state chunk as the LV2 wrapper encodes it for that property
        (juce::MemoryBlock::toBase64Encoding, not RFC 4648). */
    static juce::String encodeState (const juce::MemoryBlock& state);

    /** A Turtle string literal ("...") holding the text unchanged. */
    static juce::String turtleString (const juce::String& text);

    /** The file name of each entry, in order: a readable part from the name (ASCII letters,
        digits, '-' and '_' only, at most maxReadableLength characters) and a hash of the whole
        name, plus a counter for repeated names, so that no name can reach outside the folder
        and the file of a program keeps its name when other programs come or go. */
    static std::vector<juce::String> fileNamesFor (const std::vector<Entry>& entries);

    /** True for names fileNamesFor produces; only such files are ever removed. */
    static bool isPresetFileName (const juce::String& fileName);

    static constexpr int maxReadableLength = 40;
    static constexpr const char* manifestName = "manifest.ttl";
    static constexpr const char* markerLine = "# Written by Larkspur: the user's presets.";

private:
    Lv2PresetBundle() = delete;
};
