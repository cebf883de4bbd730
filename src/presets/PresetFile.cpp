#include "presets/PresetFile.h"

#include "engine/SharedTables.h"
#include "model/ExactlyEqual.h"
#include "model/ParameterSchema.h"
#include "model/Utf8Text.h"

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

/** Every lane value's key line (as parameterKeys' lines), by lane, grid and step: the order the
    writer gives them in, made once. */
const std::vector<std::string>& laneKeyLines()
{
    static const auto lines = []
    {
        std::vector<std::string> list;
        list.reserve ((size_t)(Lane::count * numGrids * numSteps));
        for (int lane = 0; lane < Lane::count; ++lane)
            for (int grid = 0; grid < numGrids; ++grid)
                for (int step = 0; step < numSteps; ++step)
                    list.push_back ((juce::String (",") + juce::newLine + "      \"" +
                                     Lane::Address{(Lane::Id)lane, grid, step}.identifier() +
                                     "\": ")
                                        .toStdString());
        return list;
    }();
    return lines;
}

/** The lane values off their defaults, after the parameters: a program without any keeps the
    bytes of the files written before lanes existed, which older versions read the same. */
void writeLanes (juce::MemoryOutputStream& out, const StepLanes& lanes)
{
    if (lanes.isDefault())
        return;
    const auto& lines = laneKeyLines();
    size_t line = 0;
    for (int lane = 0; lane < Lane::count; ++lane)
        for (int grid = 0; grid < numGrids; ++grid)
            for (int step = 0; step < numSteps; ++step, ++line)
            {
                const int value = lanes.get ((Lane::Id)lane, grid, step);
                if (value == Lane::ranges[(size_t)lane].defaultValue)
                    continue;
                out.write (lines[line].data(), lines[line].size());
                char digits[16];
                const auto written = std::to_chars (digits, digits + sizeof (digits), value);
                out.write (digits, (size_t)(written.ptr - digits));
            }
}

/** A lane's value as the file holds it, read as a state reads one: a number, or a text that is
    wholly one ("7", " -3 "); anything else (true, null, "abc", an object) is no number. */
std::optional<double> laneNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (double)value;
    if (!value.isString())
        return std::nullopt;
    const auto text = value.toString().trim().toStdString();
    if (text.empty() || text.find_first_not_of ("0123456789.-+eE") != std::string::npos)
        return std::nullopt;
    const auto* first = text.data() + (text[0] == '+' ? 1 : 0);
    double number = 0.0;
    const auto [end, error] = std::from_chars (first, text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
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
        {
            // A key of a lane, grid or step this version does not know is dropped, as every
            // other key it does not know.
            if (const auto lane = Lane::Address::parse (property.name.toString()))
                p.lanes.set (lane->lane, lane->grid, lane->step,
                             Lane::valueFrom (lane->lane, laneNumber (property.value)));
            continue;
        }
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
/** A value that was read otherwise than it is written: the element of "Presets" it is in
    (from 0, or -1 outside the list) and the key it is the value of. */
struct ValueNote
{
    int element = -1;
    std::string key, what;
};

/** A number token at text[i]: where it ends, how long its integer part and exponent are, and
    where its exponent's digits start (0 without one). False when it is not a number at all
    (a minus sign without digits). */
struct NumberToken
{
    size_t end = 0, exponentStart = 0;
    int integerDigits = 0, exponentDigits = 0;
};

bool isDigitByte (char c)
{
    return c >= '0' && c <= '9';
}

bool scanNumber (const std::string& text, size_t i, NumberToken& token)
{
    if (text[i] == '-')
        for (++i; text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';)
            ++i;
    for (; isDigitByte (text[i]); ++i)
        ++token.integerDigits;
    if (token.integerDigits == 0)
        return false;
    if (text[i] == '.')
        for (++i; isDigitByte (text[i]);)
            ++i;
    if (text[i] == 'e' || text[i] == 'E')
    {
        ++i;
        if (text[i] == '-' || text[i] == '+')
            ++i;
        token.exponentStart = i;
        for (; isDigitByte (text[i]); ++i)
            ++token.exponentDigits;
    }
    token.end = i;
    return true;
}

/** The document as the framework's parser can take it, or nothing when it cannot be read at
    all. The recursive parser would overflow its stack on deep nesting, overflow on a long
    digit run and stop at the zero a "\\u0000" escape makes; one such value must not hide every
    preset, so it is replaced by one the parser reads (the largest number, U+FFFD) and noted. */
std::optional<std::string> preparedForParser (const std::string& text,
                                              std::vector<ValueNote>& notes)
{
    std::string out;
    size_t copiedUpTo = 0;
    const auto replace = [&] (size_t from, size_t to, const std::string& with)
    {
        out.append (text, copiedUpTo, from - copiedUpTo);
        out += with;
        copiedUpTo = to;
    };

    int depth = 0, element = -1;
    std::string lastString;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"' || c == '\'')
        {
            const size_t start = ++i;
            while (i < text.size() && text[i] != c)
            {
                if (text[i] == '\\' && i + 1 < text.size())
                {
                    if (text.compare (i + 1, 5, "u0000") == 0)
                    {
                        replace (i, i + 6, "\\ufffd");
                        notes.push_back (
                            {element, lastString, "a zero character, replaced by \xef\xbf\xbd"});
                    }
                    ++i;
                }
                ++i;
            }
            lastString = text.substr (start, i - start);
            ++i;
            continue;
        }

        if (c == '-' || isDigitByte (c))
        {
            NumberToken token;
            if (!scanNumber (text, i, token))
                return {};
            const auto written = text.substr (i, juce::jmin<size_t> (token.end - i, 40));
            if (token.integerDigits > maxIntegerDigits)
            {
                replace (i, token.end,
                         (c == '-' ? "-" : "") + std::string ((size_t)maxIntegerDigits, '9'));
                notes.push_back (
                    {element, lastString,
                     "the number " + written + " is too long; read as the largest number"});
            }
            else if (token.exponentDigits > maxExponentDigits)
            {
                replace (token.exponentStart, token.end, "9999");
                notes.push_back (
                    {element, lastString,
                     "the number " + written + " has too long an exponent; read as that far out"});
            }
            i = token.end;
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxNestingDepth)
                return {};
            if (depth == 2 && c == '[')
                element = 0;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        else if (c == ',' && depth == 2 && element >= 0)
            ++element;
        ++i;
    }

    if (copiedUpTo == 0)
        return text;
    out.append (text, copiedUpTo, std::string::npos);
    return out;
}

juce::String describe (const ValueNote& note, const std::vector<LarkspurProgram>& programs)
{
    juce::String where;
    if (note.element >= 0 && note.element < (int)programs.size())
        where << "Preset " << (note.element + 1) << " \"" << programs[(size_t)note.element].name
              << "\"";
    else
        where << "Outside the presets";
    if (!note.key.empty())
        where << ", \"" << juce::String::fromUTF8 (note.key.data(), (int)note.key.size()) << "\"";
    return where + ": " + juce::String::fromUTF8 (note.what.data(), (int)note.what.size()) + ".";
}

std::atomic<int>& simulatedWriteError()
{
    static std::atomic<int> error{0};
    return error;
}

juce::String reasonOf (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

/** Writes bytes to a new temporary file beside target, flushes it to disk and moves it over
    target; on any failure the temporary file goes and target stays as it was. The system's
    reason for a failure, or empty. */
juce::String replaceWhole (const juce::File& target, const char* bytes, size_t size,
                           int permissions)
{
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".tmp-" +
                                                  juce::Uuid().toString().substring (0, 12));
    const auto path = temporary.getFullPathName();
    const int simulated = simulatedWriteError().load();
    const int descriptor =
        simulated != 0 ? -1
                       : ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return reasonOf (simulated != 0 ? simulated : errno) + " (while creating a file in " +
               target.getParentDirectory().getFullPathName() + ")";

    juce::String error;
    const auto failWith = [&error] (int errorNumber)
    {
        if (error.isEmpty())
            error = reasonOf (errorNumber);
    };
    if (permissions >= 0)
        ::fchmod (descriptor, (mode_t)permissions);
    while (size > 0 && error.isEmpty())
    {
        const auto written = ::write (descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failWith (written < 0 ? errno : ENOSPC); // a short write is a full disk
        else
        {
            bytes += written;
            size -= (size_t)written;
        }
    }
    if (error.isEmpty() && ::fsync (descriptor) != 0)
        failWith (errno);
    if (::close (descriptor) != 0)
        failWith (errno);
    if (error.isEmpty() && ::rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        failWith (errno);
    if (error.isNotEmpty())
        ::unlink (path.toRawUTF8());
    return error;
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
        writeLanes (out, p.lanes);
        out << juce::newLine << "    }" << (i + 1 < programs.size() ? "," : "");
    }
    if (!programs.empty())
        out << juce::newLine << "  ";
    out << "]" << juce::newLine << "}";
    return out.toUTF8();
}

std::optional<std::vector<LarkspurProgram>> parseJsonText (const juce::String& text,
                                                           juce::StringArray* notes)
{
    // A string built from unchecked bytes may hold malformed UTF-8, which the parser would
    // walk past its end.
    if (!juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int)text.getNumBytesAsUTF8()))
        return parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), notes);

    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text[0] == 0xfeff)
        return parseJsonText (text.substring (1), notes);

    std::vector<ValueNote> valueNotes;
    const auto prepared =
        preparedForParser (std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()), valueNotes);
    if (!prepared.has_value())
        return {};

    juce::var document;
    if (juce::JSON::parse (juce::String::fromUTF8 (prepared->data(), (int)prepared->size()),
                           document)
            .failed())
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
    if (notes != nullptr)
        for (const auto& note : valueNotes)
            notes->add (describe (note, programs));
    return programs;
}

std::optional<std::vector<LarkspurProgram>> parseBytes (const void* data, size_t numBytes,
                                                        juce::StringArray* notes)
{
    if (numBytes > (size_t)maxFileBytes)
        return {};
    return parseJsonText (Utf8Text::decodeUpToZero (data, numBytes), notes);
}

std::optional<std::vector<LarkspurProgram>> readFile (const juce::File& file,
                                                      juce::StringArray* notes)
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

    return parseBytes (bytes.getData(), bytes.getSize(), notes);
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
    // a crash never leaves a half-written preset file behind. The replacement keeps the
    // permissions the user gave the file.
    const auto error = replaceWhole (target, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                                     permissions); // the UTF-8 text and its terminating zero
    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
}

void simulateWriteErrorForTesting (int errorNumber)
{
    simulatedWriteError() = errorNumber;
}
} // namespace PresetFile
