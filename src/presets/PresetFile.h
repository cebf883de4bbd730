#pragma once

#include "presets/LarkspurProgram.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The JSON preset file "LarkspurPresets.json": {"Presets": [ {...}, ... ]} in UTF-8 followed
    by one zero byte. Each program is an object of its name ("PresetName") and one key per
    parameter, and after them one key per lane value off its lane's default, named by its
    address as in a saved state ("pitch00": 7, "condition131": 6). A program without such keys
    has every lane at its default. */
namespace PresetFile
{
static constexpr const char* fileName = "LarkspurPresets.json";

/** Files larger than this are not loaded: a real file with thousands of programs stays far
    below it. */
static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

/** The user's preset file: "Larkspur" under the user application-data folder. */
juce::File userFile();

/** The file shipped beside the plug-in binary, read only while the user has none. */
juce::File bundledFile();

/** The document text, keys in the fixed order (the lanes' by lane, grid and step), every value
    an integer. */
juce::String toJsonText (const std::vector<LarkspurProgram>& programs);

/** Reads the programs of a document. An empty optional when the text holds no "Presets"
    array (empty, truncated, not JSON, another shape). A lane value is read as a state reads
    one (Lane::valueFrom): no number means the lane's default, a number outside the lane's
    range the nearest end of it, a fraction the nearest whole number; a key of a lane, grid or
    step this version does not know is dropped. None of them affects the rest of the program. */
std::optional<std::vector<LarkspurProgram>> parseJsonText (const juce::String& text,
                                                           juce::StringArray* notes = nullptr);

/** Reads the programs from the raw bytes of a file: the text up to the first zero byte,
    malformed UTF-8 replaced. The same rules as parseJsonText. */
std::optional<std::vector<LarkspurProgram>> parseBytes (const void* data, size_t numBytes,
                                                        juce::StringArray* notes = nullptr);

/** Documents nested deeper than this are rejected before they reach the recursive JSON
    parser; a real file is three levels deep. */
static constexpr int maxNestingDepth = 64;

/** Reads a file up to its first zero byte. An empty optional when the file is missing,
    unreadable, too large or holds no "Presets" array.

    One value the parser cannot take (a number of too many digits, a "\\u0000" in a name) does
    not hide the file: it is read as the nearest value that can be, and notes, when given, gets
    a line for the user saying which preset and key. A leading byte-order mark is skipped. */
std::optional<std::vector<LarkspurProgram>> readFile (const juce::File& file,
                                                      juce::StringArray* notes = nullptr);

/** Writes the whole list through a temporary file in the same folder that is then moved over
    the old file, so a failed write leaves the previous file intact. A link is written through
    to its target; a read-only file, or a list the reader would refuse as too large, is not
    written. The failure says why, in the system's words where the system refused. */
juce::Result writeFile (const juce::File& file, const std::vector<LarkspurProgram>& programs);

/** For tests: while errorNumber is not 0, every write of a preset file fails as it creates
    its temporary file, with that error: a folder without write permission cannot refuse root,
    who runs the tests in some CI containers. */
void simulateWriteErrorForTesting (int errorNumber);
} // namespace PresetFile
