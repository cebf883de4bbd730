#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Turning bytes from outside (files, host chunks) into strings. */
namespace Utf8Text
{
/** Decodes the bytes up to the first zero byte (or numBytes) as UTF-8. Every byte that does
    not belong to a well-formed sequence (stray continuation bytes, truncated or overlong
    sequences, surrogates, code points above U+10FFFF) becomes U+FFFD, so the string never
    holds a malformed sequence: juce::String walks multi-byte sequences by their lead byte
    alone and would step past the end of one. */
juce::String decodeUpToZero (const void* data, size_t numBytes);

/** The framework's JSON writer stores a character outside the Basic Multilingual Plane as a
    UTF-16 surrogate pair ("\\ud83c\\udfb9"), and its reader turns each half into a code
    point of its own. This joins such pairs back into the character and replaces a lone half
    with U+FFFD. */
juce::String joinSurrogatePairs (const juce::String& text);

/** text as a quoted JSON string, as the preset file has always stored it: printable ASCII as
    it is, the usual backslash escapes, and every other character as "\\u" and four lower-case
    hex digits (two UTF-16 halves beyond the Basic Multilingual Plane). JUCE 8's writer keeps
    such characters as UTF-8, which would change the bytes of a saved file with the framework. */
juce::String quotedForJson (const juce::String& text);
} // namespace Utf8Text
