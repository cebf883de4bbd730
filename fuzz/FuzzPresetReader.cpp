// Feeds arbitrary bytes to the preset file reader. Whatever it accepts must survive being
// written and read back unchanged.

#include "presets/PresetFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto programs = PresetFile::parseBytes (data, size);
    if (!programs.has_value())
        return 0;

    const auto text = PresetFile::toJsonText (*programs);
    const auto back = PresetFile::parseJsonText (text);
    if (!back.has_value() || *back != *programs)
        __builtin_trap();

    return 0;
}
