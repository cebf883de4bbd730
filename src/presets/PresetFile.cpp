#include "presets/PresetFile.h"

#include "engine/ParameterSchema.h"
#include "engine/SharedTables.h"
#include "presets/Utf8Text.h"

#include <cfloat>
#include <climits>
#include <cmath>

using namespace Larkspur;

namespace PresetFile
{
namespace
{
const juce::Identifier presetsKey ("Presets");
const juce::Identifier presetNameKey ("PresetName");

// The JSON reader accumulates an integer part in 64 bits and an exponent in 32 bits without
// overflow checks; longer digit runs are refused before parsing.
constexpr int maxIntegerDigits = 18;
constexpr int maxExponentDigits = 9;

//==============================================================================
// Reading numbers.

/** A JSON string value read as a number, the way juce::var converts it, but with an
    exponent too long for the framework's parser shortened to one that still overflows or
    underflows the same way. */
double stringToNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    juce::String number;

    if (*p == '-' || *p == '+')
        number += p.getAndAdvance();
    while (p.isDigit() || *p == '.')
        number += p.getAndAdvance();

    if (*p == 'e' || *p == 'E')
    {
        number += p.getAndAdvance();
        if (*p == '-' || *p == '+')
            number += p.getAndAdvance();
        while (*p == '0')
            ++p;

        juce::String digits;
        while (p.isDigit())
            digits += p.getAndAdvance();
        number << (digits.length() > 4 ? juce::String ("9999") : digits);
    }
    else if (number.isEmpty())
    {
        // "nan" and "inf" read as nothing useful either way.
        return 0.0;
    }

    return number.getDoubleValue();
}

/** The value as a number in single precision: true is 1; null, false, objects and arrays 0. */
float toNumber (const juce::var& v)
{
    double d = 0.0;

    if (v.isBool())
        d = (bool)v ? 1.0 : 0.0;
    else if (v.isInt() || v.isInt64() || v.isDouble())
        d = (double)v;
    else if (v.isString())
        d = stringToNumber (v.toString());

    if (std::isnan (d))
        return 0.0f;
    return (float)juce::jlimit ((double)-FLT_MAX, (double)FLT_MAX, d);
}

/** Truncated toward zero; values beyond the int range stop at its ends. */
int toInt (float f)
{
    if (f >= 2147483648.0f)
        return INT_MAX;
    if (f < -2147483648.0f)
        return INT_MIN;
    return (int)f;
}

LarkspurProgram programFromVar (const juce::var& element)
{
    // An element that is not an object has none of the keys.
    const auto* object = element.getDynamicObject();

    auto has = [object] (const juce::Identifier& key)
    { return object != nullptr && object->hasProperty (key); };
    auto number = [object] (const juce::Identifier& key)
    { return object != nullptr ? toNumber (object->getProperty (key)) : 0.0f; };
    auto integer = [&] (const juce::String& key, int whenMissing)
    {
        const juce::Identifier id (key);
        return has (id) ? toInt (number (id)) : whenMissing;
    };
    auto toggle = [&] (const juce::String& key) { return number (juce::Identifier (key)) != 0.0f; };

    LarkspurProgram p;

    if (has (presetNameKey))
    {
        const auto& name = object->getProperty (presetNameKey);
        if (!name.isObject() && !name.isArray() && !name.isVoid() && !name.isUndefined())
            p.name = Utf8Text::joinSurrogatePairs (name.toString());
    }

    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const auto key = ref.id();
            p.valueOf (ref.row.stem, ref.grid, ref.step) =
                ref.row.kind == Kind::toggle ? (toggle (key) ? 1 : 0)
                                             : integer (key, ref.missingKeyValue());
        });
    return p;
}

//==============================================================================
/** Consumes one number token; false when its integer part or exponent is too long, or a
    minus sign is not followed by a digit. */
bool skipNumber (juce::String::CharPointerType& p)
{
    if (*p == '-')
    {
        ++p;
        p = p.findEndOfWhitespace();
    }

    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (digits == 0 || digits > maxIntegerDigits)
        return false;

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
        {
        }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        digits = 0;
        for (; p.isDigit(); ++p)
            ++digits;
        if (digits > maxExponentDigits)
            return false;
    }

    return true;
}

/** A cheap scan that refuses what the recursive JSON parser cannot take safely: nesting
    deeper than maxNestingDepth and numbers it would overflow or read past the end for. */
bool isSafeToParse (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return true;

        if (c == '"' || c == '\'')
        {
            ++p;
            for (;;)
            {
                const auto d = *p;
                if (d == 0)
                    return true;
                ++p;
                if (d == '\\')
                {
                    if (*p == 0)
                        return true;
                    ++p;
                }
                else if (d == c)
                    break;
            }
            continue;
        }

        if (c == '-' || juce::CharacterFunctions::isDigit (c))
        {
            if (!skipNumber (p))
                return false;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }

        ++p;
    }
}
} // namespace

//==============================================================================
juce::File userFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Larkspur")
        .getChildFile (fileName);
}

juce::File bundledFile()
{
    return juce::File::getSpecialLocation (juce::File::currentApplicationFile)
        .getChildFile (fileName);
}

juce::String toJsonText (const std::vector<LarkspurProgram>& programs)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int)programs.size());

    for (const auto& p : programs)
    {
        // Properties keep their insertion order, which is the order of the file.
        juce::var element (new juce::DynamicObject());
        auto* object = element.getDynamicObject();
        auto put = [object] (const juce::String& key, int value)
        { object->setProperty (key, value); };

        object->setProperty (presetNameKey, p.name);
        forEachParameter ([&] (const ParameterRef& ref)
                          { put (ref.id(), p.valueOf (ref.row.stem, ref.grid, ref.step)); });

        list.add (element);
    }

    juce::var document (new juce::DynamicObject());
    document.getDynamicObject()->setProperty (presetsKey, list);
    return juce::JSON::toString (document, false);
}

std::optional<std::vector<LarkspurProgram>> parseJsonText (const juce::String& text)
{
    // A string built from unchecked bytes may hold malformed UTF-8, which the parser would
    // walk past its end.
    if (!juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int)text.getNumBytesAsUTF8()))
        return parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (!isSafeToParse (text))
        return {};

    juce::var document;
    if (juce::JSON::parse (text, document).failed())
        return {};

    const auto* top = document.getDynamicObject();
    if (top == nullptr)
        return {};

    const auto* elements = top->getProperty (presetsKey).getArray();
    if (elements == nullptr)
        return {};

    std::vector<LarkspurProgram> programs;
    programs.reserve ((size_t)elements->size());
    for (const auto& element : *elements)
        programs.push_back (programFromVar (element));
    return programs;
}

std::optional<std::vector<LarkspurProgram>> parseBytes (const void* data, size_t numBytes)
{
    if (numBytes > (size_t)maxFileBytes)
        return {};
    return parseJsonText (Utf8Text::decodeUpToZero (data, numBytes));
}

std::optional<std::vector<LarkspurProgram>> readFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return {};

    // Bounded again while reading, in case the file grew since its size was asked.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t)maxFileBytes + 1);
    if ((juce::int64)bytes.getSize() > maxFileBytes)
        return {};

    return parseBytes (bytes.getData(), bytes.getSize());
}

bool writeFile (const juce::File& file, const std::vector<LarkspurProgram>& programs)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();
    if (!folder.createDirectory().wasOk() || !folder.isDirectory())
        return false;

    const auto text = toJsonText (programs);

    // Written beside the target and moved over it only when complete, so that a full disk or
    // a crash never leaves a half-written preset file behind.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        if (!out.writeString (text)) // the UTF-8 text and its terminating zero byte
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace PresetFile
