#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The host's state chunk: XML text in the framework's binary wrapper (magic number 0x21324356,
    32-bit length, UTF-8 text, zero byte), read with the checks a chunk from an unknown source
    needs before it reaches the recursive XML parser. */
namespace StateChunk
{
static constexpr juce::uint32 magicNumber = 0x21324356;

/** Far above any state this plug-in writes (about 20 kB), far below what could hurt a host. */
static constexpr int maxBytes = 4 * 1024 * 1024;

/** Elements nested deeper than this are refused; a real state is two levels deep. */
static constexpr int maxNestingDepth = 64;

/** The XML element of a chunk, or null when the chunk is 8 bytes or fewer, larger than
    maxBytes, has another magic number or a zero length, or its text does not pass
    isSafeToParse, does not parse or gives an element the same attribute twice. The text is the
    first min(length, size - 8) bytes after the header, ending early at a zero byte; malformed
    UTF-8 in it is replaced. */
std::unique_ptr<juce::XmlElement> unwrapXml (const void* data, int sizeInBytes);

/** A linear scan: false when elements nest deeper than maxNestingDepth, when the text declares a
    document type (whose entities could expand into further elements the scan cannot see), uses
    an entity other than the predefined ones or a numeric reference to a character, or holds a
    processing instruction after the root element's start (which the framework's parser reads
    in an endless loop). */
bool isSafeToParse (const juce::String& xmlText);
} // namespace StateChunk
