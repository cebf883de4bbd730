#include "model/StateChunk.h"

#include "model/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace StateChunk
{
namespace
{
// The scan below follows the framework's XML parser step by step: it skips what the parser
// skips and counts every element the parser could descend into. Where the parser would stop
// with an error, the scan assumes the element was opened, so the depth it finds is never
// below the parser's. Entities other than the five predefined ones and numeric references
// are refused: the parser resolves unknown ones by jumping to the next ';', which could carry
// it past markup the scan has already classified.

using Text = juce::String::CharPointerType;

enum class Tag
{
    empty,
    opened,
    refused,
    endOfText
};

bool startsWith (Text p, const char* prefix)
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix),
                                                  (int)std::strlen (prefix)) == 0;
}

/** Moves p just past the next occurrence of terminator; false when there is none. */
bool skipPast (Text& p, const char* terminator)
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));
    if (index < 0)
        return false;
    p += index + (int)std::strlen (terminator);
    return true;
}

/** The parser's identifier characters. */
bool isNameChar (juce::juce_wchar c)
{
    if (c < 128)
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' ||
               c == '.';
    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

void skipName (Text& p)
{
    while (isNameChar (*p))
        ++p;
}

/** The parser's white space, which includes comments. Processing instructions, which the
    parser would skip here too, are left in place for the caller to refuse. */
void skipSpace (Text& p)
{
    for (;;)
    {
        p = p.findEndOfWhitespace();

        if (!startsWith (p, "<!--"))
            return;

        p += 4;
        if (!skipPast (p, "-->"))
        {
            p = p.findTerminatingNull();
            return;
        }
    }
}

/** p is at '&'. Moves past an accepted entity; false for any other. */
bool skipEntity (Text& p)
{
    auto q = p + 1;

    for (const auto* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
    {
        const auto length = (int)std::strlen (name);
        if (q.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
        {
            p = q + length;
            return true;
        }
    }

    if (*q != '#')
        return false;
    ++q;

    const bool hex = *q == 'x' || *q == 'X';
    if (hex)
        ++q;

    int digits = 0;
    juce::uint32 code = 0;
    for (;; ++q)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*q)
                               : (q.isDigit() ? (int)(*q - '0') : -1);
        if (digit < 0)
            break;
        if (++digits > 8)
            return false;
        code = code * (hex ? 16u : 10u) + (juce::uint32)digit;
    }

    // Only characters that can stand in a string: no zero, surrogate or code point past the
    // last one, which would leave malformed UTF-8 in the restored tree.
    if (digits == 0 || *q != ';' || code == 0 || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
        return false;

    p = q + 1;
    return true;
}

/** p is just after '<' of an opening tag. */
Tag readOpeningTag (Text& p)
{
    if (!isNameChar (*p))
    {
        skipSpace (p);
        if (!isNameChar (*p))
            return Tag::opened;
    }
    skipName (p);

    for (;;)
    {
        skipSpace (p);
        const auto c = *p;

        if (c == '/' && p[1] == '>')
        {
            p += 2;
            return Tag::empty;
        }

        if (c == '>')
        {
            ++p;
            return Tag::opened;
        }

        if (!isNameChar (c))
            return c == 0 ? Tag::endOfText : Tag::opened;

        skipName (p);
        skipSpace (p);
        if (*p != '=')
        {
            if (*p != 0)
                ++p; // the parser consumes the character it expected to be '='
            return Tag::opened;
        }
        ++p;
        skipSpace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return Tag::opened;

        for (++p;;)
        {
            const auto v = *p;
            if (v == 0)
                return Tag::endOfText;
            if (v == quote)
            {
                ++p;
                break;
            }
            if (v == '&')
            {
                if (!skipEntity (p))
                    return Tag::refused;
                continue;
            }
            ++p;
        }
    }
}
/** False when an element repeats an attribute name, which XML forbids. The framework's parser
    keeps both; a tree made from the element finds the first and writes the last, so that a
    restored parameter would be saved under another one's identifier (and lost on the next
    restore). The depth is bounded by isSafeToParse. */
bool hasUniqueAttributeNames (const juce::XmlElement& element)
{
    if (const auto count = element.getNumAttributes(); count > 1)
    {
        std::vector<juce::String> names;
        names.reserve ((size_t)count);
        for (int i = 0; i < count; ++i)
            names.push_back (element.getAttributeName (i));
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;
    }

    for (const auto* child : element.getChildIterator())
        if (!hasUniqueAttributeNames (*child))
            return false;
    return true;
}
} // namespace

bool isSafeToParse (const juce::String& xmlText)
{
    auto p = xmlText.getCharPointer();
    int depth = 0;
    bool insideDocument = false;

    for (;;)
    {
        const auto c = *p;
        if (c == 0)
            return true;

        if (c == '&')
        {
            if (!skipEntity (p))
                return false;
            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (!skipPast (p, "-->"))
                return true;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p += 9;
            if (!skipPast (p, "]]>"))
                return true;
        }
        else if (p[1] == '!')
        {
            return false; // a document type or another declaration
        }
        else if (p[1] == '?')
        {
            // Only the prologue may hold processing instructions: in element content the parser
            // skips one as white space, then steps back to read text and skips it again, forever.
            if (insideDocument)
                return false;
            p += 2;
            if (!skipPast (p, "?>"))
                return true;
        }
        else if (p[1] == '/')
        {
            if (depth > 0)
                --depth;
            if (!skipPast (p, ">"))
                return true;
        }
        else
        {
            insideDocument = true;
            ++p;
            switch (readOpeningTag (p))
            {
            case Tag::refused:
                return false;
            case Tag::endOfText:
                return true;
            case Tag::opened:
                if (++depth > maxNestingDepth)
                    return false;
                break;
            case Tag::empty:
                break;
            }
        }
    }
}

std::unique_ptr<juce::XmlElement> unwrapXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return {};

    const auto textBytes = juce::jmin ((size_t)length, (size_t)sizeInBytes - 8);
    const auto text = Utf8Text::decodeUpToZero (bytes + 8, textBytes);

    if (!isSafeToParse (text))
        return {};

    auto xml = juce::parseXML (text);
    if (xml != nullptr && !hasUniqueAttributeNames (*xml))
        return {};
    return xml;
}
} // namespace StateChunk
