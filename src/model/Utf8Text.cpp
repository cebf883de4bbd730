/*
 * Decodes raw bytes into well-formed strings, joins surrogate halves into characters and writes
 * strings as quoted JSON. The functions share no state, and each can be called alone. Decoding
 * asks sequenceLength() at every position whether a whole sequence starts there, then copies it or
 * puts a replacement character in its place. The two functions for JSON work in opposite
 * directions: joinSurrogatePairs() merges two halves into one code point, and quotedForJson()
 * splits such a code point into two escapes.
 */
#include "model/Utf8Text.h"

#include <string>

namespace Utf8Text
{
namespace
{
constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD

bool isContinuation (unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

/** The length of the well-formed sequence starting at bytes[0], or 0 when there is none. */
size_t sequenceLength (const unsigned char* bytes, size_t available)
{
    // Read without a check, so the caller must have at least one byte available.
    const auto lead = bytes[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    // Some leads narrow the range of the second byte, which is enough to rule out overlong forms,
    // surrogates and values that are too high.
    unsigned char minSecond = 0x80, maxSecond = 0xbf;

    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            minSecond = 0xa0; // overlong
        else if (lead == 0xed)
            maxSecond = 0x9f; // surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            minSecond = 0x90; // overlong
        else if (lead == 0xf4)
            maxSecond = 0x8f; // above U+10FFFF
    }
    else
        return 0;

    // The length is tested first, so a truncated sequence is refused before any byte past the end
    // is read.
    if (available < length || bytes[1] < minSecond || bytes[1] > maxSecond)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (!isContinuation (bytes[i]))
            return 0;

    return length;
}
} // namespace

juce::String decodeUpToZero (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t end = 0;
    while (end < numBytes && bytes[end] != 0)
        ++end;

    std::string clean;
    clean.reserve (end);

    for (size_t i = 0; i < end;)
    {
        // Only the bytes before the zero count as available, so a sequence cut off by it is
        // treated as truncated.
        if (const auto length = sequenceLength (bytes + i, end - i))
        {
            clean.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            // Only one byte is skipped, so that a valid character right after a broken sequence
            // survives: e2 82 41 becomes two replacements and "A".
            clean.append (replacement);
            ++i;
        }
    }

    return juce::String::fromUTF8 (clean.data(), (int)clean.size());
}
juce::String joinSurrogatePairs (const juce::String& text)
{
    // In UTF-8 a surrogate starts with 0xed followed by 0xa0 or above.
    const auto* raw = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    bool hasSurrogate = false;
    // 0xed cannot be a continuation byte, so in well-formed text it is always a lead. Looking one
    // byte ahead reaches the terminator at most.
    for (; *raw != 0 && !hasSurrogate; ++raw)
        hasSurrogate = raw[0] == 0xed && raw[1] >= 0xa0;
    if (!hasSurrogate)
        return text;

    auto p = text.getCharPointer();
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    while (!p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        // At the end of the text *p is the terminating zero, so a last high half falls through to
        // the replacement. The pair d83c, dfb9 gives 0x10000 + 0xf000 + 0x3b9 = U+1F3B9.
        if (c >= 0xd800 && c <= 0xdbff && *p >= 0xdc00 && *p <= 0xdfff)
        {
            const auto low = p.getAndAdvance();
            result += (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
        }
        else if (c >= 0xd800 && c <= 0xdfff)
            result += (juce::juce_wchar)0xfffd;
        else
            result += c;
    }

    return result;
}
juce::String quotedForJson (const juce::String& text)
{
    // Built as bytes: a juce::String appended to char by char measures itself every time.
    std::string quoted;
    quoted.reserve (text.getNumBytesAsUTF8() + 2);
    const auto escaped = [&quoted] (juce::uint32 unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        quoted += "\\u";
        // Takes four bits at a time from the top, so leading zeros are kept: 0xe9 becomes 00e9.
        // The unit must fit in 16 bits.
        for (int shift = 12; shift >= 0; shift -= 4)
            quoted += hex[(unit >> shift) & 0xf];
    };

    quoted += '"';
    for (auto t = text.getCharPointer(); !t.isEmpty();)
    {
        const auto c = (juce::uint32)t.getAndAdvance();
        switch (c)
        {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\a':
            quoted += "\\a";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\n':
            quoted += "\\n";
            break;
        default:
            if (c >= 32 && c < 127)
                quoted += (char)c;
            else if (c > 0xffff)
            {
                // The offset above 0x10000 has 20 bits, ten for each half: U+1F600 leaves 0xf600,
                // which gives d83d and de00.
                escaped (0xd800 + ((c - 0x10000) >> 10));
                escaped (0xdc00 + ((c - 0x10000) & 0x3ff));
            }
            else
                escaped (c);
        }
    }
    quoted += '"';
    // Everything appended is ASCII, so the byte count is also the number of characters.
    return juce::String::fromUTF8 (quoted.data(), (int)quoted.size());
}
} // namespace Utf8Text
