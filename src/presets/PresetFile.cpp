#include "presets/PresetFile.h"

#include "engine/ExactlyEqual.h"
#include "engine/ParameterSchema.h"
#include "engine/SharedTables.h"
#include "presets/Utf8Text.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <sys/stat.h>
#include <unordered_map>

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

/** Every parameter's key as an identifier, in layout order, made once. */
const std::vector<std::pair<juce::Identifier, ParameterRef>>& parameterKeys()
{
    static const auto keys = []
    {
        std::vector<std::pair<juce::Identifier, ParameterRef>> list;
        forEachParameter ([&list] (const ParameterRef& ref)
                          { list.emplace_back (juce::Identifier (ref.id()), ref); });
        return list;
    }();
    return keys;
}

/** The parameter a key names, by identifier (pointer) comparison: one lookup per key. */
const ParameterRef* parameterForKey (const juce::Identifier& key)
{
    static const auto byKey = []
    {
        std::unordered_map<juce::String::CharPointerType::CharType*, const ParameterRef*> map;
        for (const auto& [id, ref] : parameterKeys())
            map.emplace (id.getCharPointer().getAddress(), &ref);
        return map;
    }();
    const auto found = byKey.find (key.getCharPointer().getAddress());
    return found != byKey.end() ? found->second : nullptr;
}

LarkspurProgram programFromVar (const juce::var& element)
{
    LarkspurProgram p;

    // Keys that are missing take their missing-key value.
    for (const auto& [id, ref] : parameterKeys())
        p[ref] = ref.missingKeyValue();

    // An element that is not an object has none of the keys. Its properties are visited once,
    // each found by its interned name, so that a large file reads in linear time.
    auto* object = element.getDynamicObject();
    if (object == nullptr)
        return p;

    for (const auto& property : object->getProperties())
    {
        if (property.name == presetNameKey)
        {
            const auto& name = property.value;
            if (!name.isObject() && !name.isArray() && !name.isVoid() && !name.isUndefined())
                p.name = Utf8Text::joinSurrogatePairs (name.toString());
            continue;
        }
        const auto* ref = parameterForKey (property.name);
        if (ref == nullptr)
            continue;
        const auto number = toNumber (property.value);
        p[*ref] = ref->row.kind == Kind::toggle ? (!Larkspur::exactlyEqual (number, 0.0f) ? 1 : 0)
                                                : toInt (number);
    }
    return p;
}

/** What a write goes to: a link's target, so that a linked preset file (a dotfiles folder,
    say) stays linked and its target is the one updated. */
juce::File resolvedTarget (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

/** The file's permission bits, or -1 when it does not exist. */
int permissionsOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int)(info.st_mode & 07777);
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
    // Written directly, in the layout the framework's JSON writer gives such a document (two
    // spaces a level, its line ends), keys in the fixed order: the same bytes as ever, without
    // building thousands of objects for a large library.
    // Each key's line start, as bytes, made once.
    static const auto keyLines = []
    {
        std::vector<std::string> lines;
        for (const auto& [id, ref] : parameterKeys())
            lines.push_back (
                (juce::String (",") + juce::newLine + "      \"" + id.toString() + "\": ")
                    .toStdString());
        return lines;
    }();

    juce::MemoryOutputStream out ((size_t)programs.size() * 10000 + 64);
    out << "{" << juce::newLine << "  \"Presets\": [";
    for (size_t i = 0; i < programs.size(); ++i)
    {
        const auto& p = programs[i];
        out << juce::newLine << "    {" << juce::newLine;
        out << "      \"PresetName\": " << Utf8Text::quotedForJson (p.name);
        size_t line = 0;
        for (const auto& [id, ref] : parameterKeys())
        {
            const auto& start = keyLines[line++];
            out.write (start.data(), start.size());
            char digits[16];
            const auto written = std::to_chars (digits, digits + sizeof (digits), p[ref]);
            out.write (digits, (size_t)(written.ptr - digits));
        }
        out << juce::newLine << "    }" << (i + 1 < programs.size() ? "," : "");
    }
    if (!programs.empty())
        out << juce::newLine << "  ";
    out << "]" << juce::newLine << "}";
    return out.toUTF8();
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

juce::Result writeFile (const juce::File& file, const std::vector<LarkspurProgram>& programs)
{
    const auto target = resolvedTarget (file);
    if (target == juce::File() || target.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is not a file.");

    const auto folder = target.getParentDirectory();
    if (!folder.createDirectory().wasOk() || !folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() +
                                   " could not be created.");

    // A file made read-only by its owner stays as it is, whoever runs the plug-in.
    const auto permissions = permissionsOf (target);
    if (permissions >= 0 && (permissions & 0222) == 0)
        return juce::Result::fail (file.getFullPathName() + " is read-only.");

    const auto text = toJsonText (programs);

    // Never write what the plug-in would then refuse to read.
    if ((juce::int64)text.getNumBytesAsUTF8() + 1 > maxFileBytes)
        return juce::Result::fail ("The presets would make " + file.getFileName() +
                                   " larger than the " +
                                   juce::String (maxFileBytes / (1024 * 1024)) +
                                   " MB the plug-in reads. Delete presets you no longer use.");

    // Written beside the target and moved over it only when complete, so that a full disk or
    // a crash never leaves a half-written preset file behind.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return juce::Result::fail (out.getStatus().getErrorMessage());

        const bool wrote = out.writeString (text); // the UTF-8 text and its terminating zero
        out.flush();
        if (!wrote || out.getStatus().failed())
            return juce::Result::fail (out.getStatus().failed() ? out.getStatus().getErrorMessage()
                                                                : juce::String ("Write failed."));
    }

    // The replacement keeps the permissions the user gave the file.
    if (permissions >= 0)
        ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), (mode_t)permissions);

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("It could not be moved over " + target.getFullPathName() + ".");
    return juce::Result::ok();
}
} // namespace PresetFile
