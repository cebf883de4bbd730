#include "formats/lv2/Lv2PresetBundle.h"

#include <cstring>
#include <map>
#include <set>

namespace
{
// The build passes the URI the framework's wrapper declares for the plug-in under a name of our
// own: a preset applies to that plug-in, and these files build in no plug-in format.
#ifndef LARKSPUR_LV2_URI
#error "LARKSPUR_LV2_URI must name the plug-in's LV2 URI"
#endif
const char* const pluginUri = LARKSPUR_LV2_URI;

/** FNV-1a over the UTF-8 bytes: the same name gives the same file name on every machine and in
    every version, which juce::String's hashes do not promise. */
juce::uint32 nameHash (const juce::String& name)
{
    juce::uint32 hash = 2166136261u;
    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (juce::uint8)*p;
        hash *= 16777619u;
    }
    return hash;
}

bool isReadableChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

/** The name's ASCII letters and digits, every other run of characters as one '_'.

    Walked byte by byte: every byte of a character beyond ASCII is >= 0x80, so such a character
    is one run of bytes that are not readable, as it is one character that is not. Stepping
    by characters would trust a lead byte's length, and a name with malformed UTF-8 (from a
    host, or a hand-edited preset file) would take the walk past its end. */
juce::String readablePart (const juce::String& name)
{
    juce::String result;
    bool lastWasReplaced = false;
    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (juce::juce_wchar) (juce::uint8)*p;
        if (isReadableChar (c))
        {
            result << juce::String::charToString (c);
            lastWasReplaced = false;
        }
        else if (!lastWasReplaced)
        {
            result << "_";
            lastWasReplaced = true;
        }
    }
    return result.trimCharactersAtStart ("_-")
        .substring (0, Lv2PresetBundle::maxReadableLength)
        .trimCharactersAtEnd ("_-");
}

bool isLowerHex (const juce::String& s)
{
    return s.length() == 8 && s.containsOnly ("0123456789abcdef");
}

bool isOurs (const juce::File& file)
{
    // The marker line and its line end, read in one go (reading a line a byte at a time costs
    // more than the rest of a save when a library holds hundreds of presets).
    const juce::String marker = juce::String (Lv2PresetBundle::markerLine) + "\n";
    const auto length = marker.getNumBytesAsUTF8();
    juce::FileInputStream in (file);
    juce::HeapBlock<char> start (length);
    return in.openedOk() && in.read (start.get(), (int)length) == (int)length &&
           std::memcmp (start.get(), marker.toRawUTF8(), length) == 0;
}

/** Whether the file holds exactly this text. Compared as bytes, the size first: most of a
    library's files are unchanged by a save. */
bool holdsText (const juce::File& file, const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    juce::MemoryBlock existing;
    return file.existsAsFile() && file.getSize() == (juce::int64)bytes &&
           file.loadFileAsData (existing) && existing.getSize() == bytes &&
           std::memcmp (existing.getData(), text.toRawUTF8(), bytes) == 0;
}

/** Replaces the file with the text through a temporary file in the same folder, so that a reader
    sees either the old or the new file, never a part. An unchanged file is left as it is. */
bool replaceFile (const juce::File& target, const juce::String& text)
{
    if (holdsText (target, text))
        return true;

    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (!out.openedOk())
            return false;
        if (!out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

juce::String prefixes (bool withState)
{
    juce::String t;
    t << Lv2PresetBundle::markerLine << "\n"
      << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    if (withState)
        t << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    return t << "\n";
}

juce::String presetText (const Lv2PresetBundle::Entry& entry)
{
    // "<>" is the file itself, the preset's URI in the manifest.
    juce::String t = prefixes (true);
    t << "<>\n"
      << "    a pset:Preset ;\n"
      << "    lv2:appliesTo <" << pluginUri << "> ;\n"
      << "    rdfs:label " << Lv2PresetBundle::turtleString (entry.name) << " ;\n"
      << "    state:state [\n"
      << "        <" << Lv2PresetBundle::statePropertyUri() << "> "
      << Lv2PresetBundle::turtleString (entry.encodedState.isNotEmpty()
                                            ? entry.encodedState
                                            : Lv2PresetBundle::encodeState (entry.state))
      << "\n"
      << "    ] .\n";
    return t;
}

juce::String manifestText (const std::vector<Lv2PresetBundle::Entry>& entries,
                           const std::vector<juce::String>& fileNames)
{
    // The label is here as well as in the preset's file, for hosts that list presets without
    // loading each file.
    juce::String t = prefixes (false);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        t << "<" << fileNames[i] << ">\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo <" << pluginUri << "> ;\n"
          << "    rdfs:label " << Lv2PresetBundle::turtleString (entries[i].name) << " ;\n"
          << "    rdfs:seeAlso <" << fileNames[i] << "> .\n\n";
    }
    return t;
}
} // namespace

//==============================================================================
juce::String Lv2PresetBundle::statePropertyUri()
{
    return juce::String (pluginUri) + ":StateString";
}

juce::String Lv2PresetBundle::encodeState (const juce::MemoryBlock& state)
{
    return state.toBase64Encoding();
}

juce::String Lv2PresetBundle::turtleString (const juce::String& text)
{
    // Into one stream, runs of plain bytes at a time: a preset's encoded state runs to tens of
    // kilobytes, and a string grown a character at a time would be copied for every one of
    // them. Bytes of multi-byte characters (0x80 and above) are plain.
    juce::MemoryOutputStream out ((size_t)text.getNumBytesAsUTF8() + 16);
    out << "\"";
    const auto* plainRun = text.toRawUTF8();
    auto endRun = [&] (const char* p)
    {
        out.write (plainRun, (size_t)(p - plainRun));
        plainRun = p + 1;
    };
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (juce::uint8)*p;
        const bool plain = c >= 0x20 && c != 0x7f && c != '"' && c != '\\';
        if (plain)
            continue;
        endRun (p);
        switch (c)
        {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            // Other control characters are legal in a quoted literal but unreadable and easily
            // mangled by tools; the escape keeps them exact.
            out << "\\u" << juce::String::toHexString ((int)c).paddedLeft ('0', 4);
        }
    }
    out.write (plainRun, std::strlen (plainRun));
    out << "\"";
    return out.toUTF8();
}

std::vector<juce::String> Lv2PresetBundle::fileNamesFor (const std::vector<Entry>& entries)
{
    std::vector<juce::String> names;
    names.reserve (entries.size());
    std::map<juce::String, int> timesSeen;
    for (const auto& entry : entries)
    {
        const auto readable = readablePart (entry.name);
        juce::String name ("preset-");
        if (readable.isNotEmpty())
            name << readable << "-";
        name << juce::String::toHexString ((juce::int64)nameHash (entry.name)).paddedLeft ('0', 8);
        // Compared by the exact text: names differing only in case must not share a file.
        const auto n = ++timesSeen[entry.name];
        if (n > 1)
            name << "-" << n;
        names.push_back (name + ".ttl");
    }
    return names;
}

bool Lv2PresetBundle::isPresetFileName (const juce::String& fileName)
{
    if (!fileName.startsWith ("preset-") || !fileName.endsWith (".ttl"))
        return false;
    const auto middle = fileName.substring (7, fileName.length() - 4);
    if (middle.isEmpty() ||
        !middle.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                              "0123456789-_"))
        return false;

    juce::StringArray parts;
    parts.addTokens (middle, "-", "");
    const auto last = parts[parts.size() - 1];
    if (isLowerHex (last))
        return true;
    return parts.size() >= 2 && last.containsOnly ("0123456789") && last.getIntValue() >= 2 &&
           isLowerHex (parts[parts.size() - 2]);
}

juce::File Lv2PresetBundle::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".lv2")
        .getChildFile ("Larkspur-presets.lv2");
}

bool Lv2PresetBundle::write (const juce::File& bundleFolder, const std::vector<Entry>& entries)
{
    if (bundleFolder == juce::File() || !bundleFolder.createDirectory().wasOk() ||
        !bundleFolder.isDirectory())
        return false;

    const auto manifest = bundleFolder.getChildFile (manifestName);
    if (manifest.exists() && !(manifest.existsAsFile() && isOurs (manifest)))
        return false;

    // Presets first, then the manifest that points at them, then the files nothing points at.
    const auto fileNames = fileNamesFor (entries);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto file = bundleFolder.getChildFile (fileNames[i]);
        const auto text = presetText (entries[i]);
        if (holdsText (file, text))
            continue; // ours, and as it should be
        if (file.exists() && !(file.existsAsFile() && isOurs (file)))
            return false;
        if (!replaceFile (file, text))
            return false;
    }

    if (!replaceFile (manifest, manifestText (entries, fileNames)))
        return false;

    const std::set<juce::String> kept (fileNames.begin(), fileNames.end());
    for (const auto& file : bundleFolder.findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto name = file.getFileName();
        if (kept.count (name) == 0 && isPresetFileName (name) && isOurs (file) &&
            !file.deleteFile())
            return false;
    }
    return true;
}
