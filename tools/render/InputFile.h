#pragma once

#include <juce_core/juce_core.h>

/** Reads a file named on the command line: only a regular file, and only up to a size that fits
    what it holds. A device (/dev/zero, /dev/urandom) never ends, a FIFO may never be written to
    and a folder has no bytes; reading any of them, or a file far larger than its format, would
    hang the tool or exhaust its memory. Errors say what the path is, e.g.
    "/dev/zero is a character device, not a regular file". */
namespace InputFile
{
/** Options files (--config) are a few lines of arguments. */
static constexpr juce::int64 maxOptionsBytes = 1024 * 1024;
/** A host session (--transport) is one short line per event: a million lines fit. */
static constexpr juce::int64 maxTransportBytes = 32 * 1024 * 1024;
/** A standard MIDI file played in (--midi-in). */
static constexpr juce::int64 maxMidiBytes = 32 * 1024 * 1024;

/** The whole file, or an error text (content is then empty). The file is opened first and the
    open descriptor is checked, so that what is read is what was checked, and a FIFO is opened
    without waiting for a writer. */
juce::String read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& content);

/** As read(), for text: a zero byte, which would silently end the text there, is an error. */
juce::String readText (const juce::File& file, juce::int64 maxBytes, juce::String& text);

/** The check read() makes, without reading: for a file that another part opens later. */
juce::String check (const juce::File& file, juce::int64 maxBytes);
} // namespace InputFile
