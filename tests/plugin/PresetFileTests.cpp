/*
 * Runs preset lists through the writer and the reader of PresetFile and compares the
 * LarkspurProgram values that come out with those that went in or were expected. Disk tests share
 * PresetFileOnDisk, which gives each test a folder of its own and a target path whose parent does
 * not exist until something creates it. Parsing tests skip the disk and feed JSON text or raw
 * bytes, with onlyDefaults() as the baseline for values a document leaves out. Tests of refused
 * writes first save a good file, attempt the second write, then check that the first file is
 * unchanged.
 */
#include "AddedParameters.h"
#include "FullDisk.h"
#include "ProgramSamples.h"
#include "model/Utf8Text.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

namespace
{
// An empty name yields the presets folder itself, which one test uses as a path that exists but is
// not a file.
juce::File presetFixture (const char* name)
{
    return juce::File (LARKSPUR_TEST_DATA_DIR).getChildFile ("presets").getChildFile (name);
}

// The program a reader must produce when an entry carries no values at all. Tests copy it and
// overwrite the fields their document sets, so a wrong default shows up as a failed whole-program
// comparison. The name stays empty.
LarkspurProgram onlyDefaults()
{
    LarkspurProgram p;
    // Clears whatever a new LarkspurProgram starts with, so the non-zero defaults are exactly
    // those set below.
    p.values.fill (0);
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 32; ++s)
            p.valueOf (StemIndex::velGridButton, g, s) = 90;
        // Groups 0 to 4 get 10 to 14. The default differs per group, so a reader that used one
        // constant for all of them would fail.
        p.valueOf (StemIndex::gridMidiRoute, g) = 10 + g;
        p.valueOf (StemIndex::ccNumber, g) = 74; // never bank select for a file without it
    }
    p.valueOf (StemIndex::programChangeScenes) = 1; // on, as in every instance
    return p;
}

/** Reads one program whose only number is `"key": valueText`. */
LarkspurProgram readWith (const juce::String& key, const juce::String& valueText)
{
    // Both arguments are pasted in unescaped, so valueText has to be a complete JSON value, with
    // its own quotes if it is a string: Vel0 and "12" in quotes give {"Presets":[{"Vel0":"12"}]}.
    const auto programs =
        PresetFile::parseJsonText ("{\"Presets\":[{\"" + key + "\":" + valueText + "}]}");
    EXPECT_TRUE (programs.has_value() && programs->size() == 1) << key << ": " << valueText;
    // EXPECT_TRUE does not stop the function, so a failed parse must still return something. The
    // fallback keeps front() from being called on an empty list.
    return programs.has_value() && !programs->empty() ? programs->front() : LarkspurProgram{};
}

// GoogleTest builds a new fixture object for each test, so each one gets a new path and no files
// carry over between tests.
class PresetFileOnDisk : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on dir()
    // existing.
    void SetUp() override { ASSERT_TRUE (dir().createDirectory().wasOk()); }
    void TearDown() override { dir().deleteRecursively(); }

    // juce::TemporaryFile picks an unused path without creating anything there, which is why
    // SetUp() can turn that path into a directory.
    juce::TemporaryFile folder;
    juce::File dir() const { return folder.getFile(); }
    // The "Larkspur" level is not created by SetUp(). A test that puts something there without
    // writeFile() has to create the parent first, as the link test does.
    juce::File target() const
    {
        return dir().getChildFile ("Larkspur").getChildFile ("LarkspurPresets.json");
    }
};
} // namespace

//==============================================================================
TEST_F (PresetFileOnDisk, ProgramsSurviveWriteAndReadFieldByField)
{
    // The names cover the hard cases for escaping: quotes, backslashes and control characters,
    // two-byte UTF-8, a character beyond U+FFFF that needs a surrogate pair in JSON, and an empty
    // name.
    const std::vector<LarkspurProgram> written{
        sampleProgram (1, "Plain"),
        sampleProgram (
            2, juce::String::fromUTF8 ("Quotes \" back\\slash\ttab\nline \xc3\xa9t\xc3\xa9")),
        sampleProgram (3, juce::String::fromUTF8 ("Keys \xf0\x9f\x8e\xb9 and \xe2\x99\xab")),
        sampleProgram (4, {})};

    ASSERT_TRUE (PresetFile::writeFile (target(), written));
    const auto read = PresetFile::readFile (target());
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->size(), written.size());

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& a = written[i];
        const auto& b = (*read)[i];
        // The single comparisons exist so that a failure names the parameter, group and step. The
        // equality check at the end of the loop catches differences in parameters not listed here.
        EXPECT_EQ (b.name, a.name);
        for (int g = 0; g < 5; ++g)
        {
            for (int s = 0; s < 32; ++s)
            {
                EXPECT_EQ (b.valueOf (StemIndex::block, g, s), a.valueOf (StemIndex::block, g, s))
                    << i << " " << g << " " << s;
                EXPECT_EQ (b.valueOf (StemIndex::velGridButton, g, s),
                           a.valueOf (StemIndex::velGridButton, g, s))
                    << i << " " << g << " " << s;
            }
            EXPECT_EQ (b.valueOf (StemIndex::speed, g), a.valueOf (StemIndex::speed, g));
            EXPECT_EQ (b.valueOf (StemIndex::dur, g), a.valueOf (StemIndex::dur, g));
            EXPECT_EQ (b.valueOf (StemIndex::gridNum, g), a.valueOf (StemIndex::gridNum, g));
            EXPECT_EQ (b.valueOf (StemIndex::octave, g), a.valueOf (StemIndex::octave, g));
            EXPECT_EQ (b.valueOf (StemIndex::vel, g), a.valueOf (StemIndex::vel, g));
            EXPECT_EQ (b.valueOf (StemIndex::event, g), a.valueOf (StemIndex::event, g));
            EXPECT_EQ (b.valueOf (StemIndex::gridShuffle, g),
                       a.valueOf (StemIndex::gridShuffle, g));
            EXPECT_EQ (b.valueOf (StemIndex::gridDelay, g), a.valueOf (StemIndex::gridDelay, g));
            EXPECT_EQ (b.valueOf (StemIndex::gridMidiRoute, g),
                       a.valueOf (StemIndex::gridMidiRoute, g));
        }
        EXPECT_EQ (b.valueOf (StemIndex::globalRestncBar), a.valueOf (StemIndex::globalRestncBar));
        EXPECT_EQ (b.valueOf (StemIndex::globalInOrFixedVel),
                   a.valueOf (StemIndex::globalInOrFixedVel));
        EXPECT_EQ (b.valueOf (StemIndex::inBuiltSynth), a.valueOf (StemIndex::inBuiltSynth));
        EXPECT_EQ (b.valueOf (StemIndex::sortedOrFirstEmptySelect),
                   a.valueOf (StemIndex::sortedOrFirstEmptySelect));
        EXPECT_EQ (b.valueOf (StemIndex::shuffle), a.valueOf (StemIndex::shuffle));
        EXPECT_EQ (b.valueOf (StemIndex::channon), a.valueOf (StemIndex::channon));
        EXPECT_TRUE (b == a) << "record " << i;
    }
}

TEST_F (PresetFileOnDisk, WrittenFileHasTheKeysInOrderIntegersAndOneTrailingZero)
{
    // Two switches are forced to opposite values so the text checks at the end know which digit to
    // look for. The names must contain no dot, no quote and neither "true" nor "false", because
    // the whole text is searched for those.
    auto program = sampleProgram (6, "Order");
    program.valueOf (StemIndex::inBuiltSynth) = true;
    program.valueOf (StemIndex::channon) = false;
    ASSERT_TRUE (PresetFile::writeFile (target(), {program, sampleProgram (7, "Second")}));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target().loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);
    const auto* data = static_cast<const char*> (bytes.getData());
    EXPECT_EQ (data[bytes.getSize() - 1], '\0');
    // Together with the check on the last byte, a count of one proves that no zero byte sits
    // inside the text, where a reader would stop early.
    EXPECT_EQ (std::count (data, data + bytes.getSize(), '\0'), 1);

    const auto text = juce::String::fromUTF8 (data, (int)bytes.getSize() - 1);
    EXPECT_TRUE (text.containsChar ('\n')) << "the multi-line layout";
    EXPECT_FALSE (text.contains ("true") || text.contains ("false")) << "switches are 1 or 0";
    EXPECT_FALSE (text.containsChar ('.')) << "every number is an integer";

    // The keys as they appear in the text, in order.
    std::vector<juce::String> keys;
    // Walks the text one quoted string at a time. A string followed by a colon is a key, anything
    // else is a value: in "PresetName": "Order", the first is collected and the second skipped.
    // This works because no name here contains an escaped quote, which would put the pairing out
    // of step.
    for (int pos = text.indexOfChar ('"'); pos >= 0;)
    {
        const int end = text.indexOfChar (pos + 1, '"');
        if (text.substring (end + 1).trimStart().startsWithChar (':'))
            keys.push_back (text.substring (pos + 1, end));
        pos = text.indexOfChar (end + 1, '"');
    }

    auto expected = programKeysInFileOrder();
    // A copy is needed because inserting a vector's own range into itself is not allowed. The
    // result is "Presets", then the keys of one program twice.
    const auto perProgram = expected;
    expected.insert (expected.end(), perProgram.begin(), perProgram.end());
    expected.insert (expected.begin(), "Presets");
    ASSERT_EQ (keys.size(), 1 + 2 * (1 + (size_t)Larkspur::numParameters)); // and the name
    EXPECT_EQ (keys, expected);

    EXPECT_TRUE (text.contains ("\"inBuiltSynth\": 1,")) << text.substring (0, 200);
    EXPECT_TRUE (text.contains ("\"channon\": 0"));
}

TEST_F (PresetFileOnDisk, WriteCreatesTheFolderReplacesOlderContentAndLeavesNoTemporaryFile)
{
    ASSERT_FALSE (target().getParentDirectory().exists()) << "writing creates the folder";

    std::vector<LarkspurProgram> many;
    // Five programs go first and one second, so the replacement is shorter than what it replaces.
    // Old bytes left behind the new text would make the size check fail.
    for (int i = 0; i < 5; ++i)
        many.push_back (sampleProgram (i, "Long " + juce::String (i)));
    ASSERT_TRUE (PresetFile::writeFile (target(), many));
    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (9, "Short")}));

    const auto text = PresetFile::toJsonText ({sampleProgram (9, "Short")});
    // The extra byte is the zero that ends the file; toJsonText() does not count it.
    EXPECT_EQ (target().getSize(), (juce::int64)text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (PresetFile::readFile (target())->size(), 1u);
    // Directories count too, so a leftover temporary file or folder beside the preset file would
    // raise the number above 1.
    EXPECT_EQ (
        target().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
        1);
}

TEST_F (PresetFileOnDisk, FailedWriteReturnsFalseAndKeepsWhatWasThere)
{
    // The target path is a folder with content of its own.
    const auto folderTarget = dir().getChildFile ("IsAFolder.json");
    // Creating the child also creates IsAFolder.json as a directory. The child keeps it from being
    // empty, so a writer that deletes the target before replacing it would be noticed.
    ASSERT_TRUE (folderTarget.getChildFile ("keep.txt").create().wasOk());
    EXPECT_FALSE (PresetFile::writeFile (folderTarget, {sampleProgram (1, "A")}));
    EXPECT_TRUE (folderTarget.getChildFile ("keep.txt").existsAsFile());

    // The folder the file should live in is a file.
    const auto blocker = dir().getChildFile ("Blocker");
    ASSERT_TRUE (blocker.replaceWithText ("old content"));
    // The parent of this path is an ordinary file, so the folder can't be created and the write
    // has to fail before it touches the blocker.
    EXPECT_FALSE (PresetFile::writeFile (blocker.getChildFile ("LarkspurPresets.json"),
                                         {sampleProgram (1, "A")}));
    EXPECT_EQ (blocker.loadFileAsString(), "old content");

    // A default juce::File has an empty path. The failure must come from the path, since an empty
    // program list is valid to write.
    EXPECT_FALSE (PresetFile::writeFile (juce::File(), {}));
}

//==============================================================================
TEST (PresetFileReading, FixturesFollowTheReadingRules)
{
    {
        const auto p = PresetFile::readFile (presetFixture ("only-name.json"));
        ASSERT_TRUE (p.has_value());
        ASSERT_EQ (p->size(), 1u);
        auto expected = onlyDefaults();
        expected.name = "Only a name";
        EXPECT_TRUE (p->front() == expected);
    }
    {
        const auto p = PresetFile::readFile (presetFixture ("numbers.json"));
        ASSERT_TRUE (p.has_value() && p->size() == 1);
        const auto& r = p->front();
        EXPECT_EQ (r.valueOf (StemIndex::gridNum, 1), 15);
        EXPECT_EQ (r.valueOf (StemIndex::octave, 0), -1);
        EXPECT_EQ (r.valueOf (StemIndex::dur, 3), 2);
        EXPECT_EQ (r.valueOf (StemIndex::vel, 2), 1);
        EXPECT_EQ (r.valueOf (StemIndex::vel, 3), 0);
        EXPECT_EQ (r.valueOf (StemIndex::event, 3), 0);
        EXPECT_EQ (r.valueOf (StemIndex::speed, 1), 0);
        EXPECT_EQ (r.valueOf (StemIndex::gridShuffle, 0), 0);
        EXPECT_EQ (r.valueOf (StemIndex::velGridButton, 0, 0), 0)
            << "present but null is 0, not the default 90";
        EXPECT_EQ (r.valueOf (StemIndex::velGridButton, 0, 1), 90);
        EXPECT_EQ (r.valueOf (StemIndex::gridMidiRoute, 2), 0)
            << "present but null is 0, not the default";
        // 13 is 10 + 3, the default for group 3, beside group 2 where an explicit null gives 0. A
        // reader that treats null as a missing key would return 12 for group 2.
        EXPECT_EQ (r.valueOf (StemIndex::gridMidiRoute, 3), 13);
        EXPECT_TRUE (r.valueOf (StemIndex::channon));
        EXPECT_TRUE (r.valueOf (StemIndex::inBuiltSynth));
        EXPECT_FALSE (r.valueOf (StemIndex::globalInOrFixedVel));
        EXPECT_FALSE (r.valueOf (StemIndex::sortedOrFirstEmptySelect));
        EXPECT_EQ (r.valueOf (StemIndex::shuffle), -40);
        EXPECT_EQ (r.valueOf (StemIndex::globalRestncBar), 100);
    }
    {
        const auto p = PresetFile::readFile (presetFixture ("other-order.json"));
        ASSERT_TRUE (p.has_value() && p->size() == 1);
        // Comparing the whole program also proves that no value landed in a neighbouring slot:
        // everything not named here must still hold its default.
        auto expected = onlyDefaults();
        expected.name = "Reordered";
        expected.valueOf (StemIndex::channon) = true;
        expected.valueOf (StemIndex::shuffle) = -5;
        expected.valueOf (StemIndex::block, 4, 31) = 2;
        expected.valueOf (StemIndex::block, 0, 0) = 1;
        expected.valueOf (StemIndex::gridMidiRoute, 4) = 3;
        expected.valueOf (StemIndex::velGridButton, 1, 7) = 64;
        expected.valueOf (StemIndex::speed, 4) = 23;
        EXPECT_TRUE (p->front() == expected);
    }
    {
        const auto p = PresetFile::readFile (presetFixture ("bytes-after-zero.json"));
        ASSERT_TRUE (p.has_value());
        ASSERT_EQ (p->size(), 1u);
        // What follows the first zero byte is not part of the document, so it can neither break
        // the parse nor replace these values.
        EXPECT_EQ (p->front().name, "Before the zero");
        EXPECT_EQ (p->front().valueOf (StemIndex::vel, 0), 77);
    }
    {
        const auto p = PresetFile::readFile (presetFixture ("not-objects.json"));
        ASSERT_TRUE (p.has_value());
        ASSERT_EQ (p->size(), 5u);
        // The first four entries become default programs instead of being dropped. The list keeps
        // its length and the real program stays at index 4.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE ((*p)[i] == onlyDefaults()) << i;
        EXPECT_EQ ((*p)[4].name, "Real");
        EXPECT_EQ ((*p)[4].valueOf (StemIndex::vel, 4), 12);
    }
    {
        const auto p = PresetFile::readFile (presetFixture ("empty-list.json"));
        // An empty list is a successful read with no programs. It has to stay distinct from the
        // empty optional, which means that no list could be read.
        ASSERT_TRUE (p.has_value());
        EXPECT_TRUE (p->empty());
    }
}

// A missing file, broken JSON and valid JSON of the wrong shape all give the same empty optional,
// so a caller can't tell them apart from the return value.
TEST (PresetFileReading, FilesWithoutAPresetsListReadAsMissing)
{
    for (const char* name : {"no-presets-key.json", "presets-not-array.json", "truncated.json",
                             "top-level-array.json", "does-not-exist.json"})
        EXPECT_FALSE (PresetFile::readFile (presetFixture (name)).has_value()) << name;

    // A folder where the file should be.
    EXPECT_FALSE (PresetFile::readFile (presetFixture ("")).has_value());

    // Some of these parse as JSON but hold no list, such as 42 or {"Presets": 1}. Others break off
    // early: in the one with "x" the program is complete but the list is not closed, and nothing
    // of it may be returned.
    for (const char* text :
         {"", "   ", "null", "42", "\"Presets\"", "{\"Presets\": 1}", "{\"Presets\": [",
          "{\"Presets\": [{\"PresetName\": \"x\"}", "garbage"})
        EXPECT_FALSE (PresetFile::parseJsonText (text).has_value()) << text;
}

TEST (PresetFileReading, NumbersConvertThroughSinglePrecisionAndTruncate)
{
    struct Case
    {
        const char* json;
        int expected;
    };
    // The value passes through float, then loses its fraction toward zero, so -1.5 gives -1 and
    // -0.99 gives 0. 16777217 is 2^24 + 1, which float can't hold, so it becomes 16777216. Values
    // beyond the int range, infinity included, stop at INT_MAX or INT_MIN instead of reaching an
    // undefined conversion. Text is read as a number where it is one; text that isn't, "nan",
    // arrays and objects give 0.
    const Case cases[] = {
        {"2.9", 2},
        {"-1.5", -1},
        {"-0.99", 0},
        {"true", 1},
        {"false", 0},
        {"null", 0},
        {"[5]", 0},
        {"{\"a\": 5}", 0},
        {"127", 127},
        {"-75", -75},
        {"1e2", 100},
        {"16777217", 16777216},
        {"1e30", INT_MAX},
        {"-1e30", INT_MIN},
        {"1e400", INT_MAX},
        {"\"12\"", 12},
        {"\"abc\"", 0},
        {"\"nan\"", 0},
        {"\"1e999999999999\"", INT_MAX},
    };

    for (const auto& c : cases)
        EXPECT_EQ (readWith ("Vel0", c.json).valueOf (StemIndex::vel, 0), c.expected) << c.json;
}

TEST (PresetFileReading, SwitchesAreOnForAnyNonZeroNumber)
{
    struct Case
    {
        const char* json;
        bool on;
    };
    // The test for zero comes before any truncation: 0.5 is on, although as an integer it would be
    // 0. It comes after the conversion to float, though: 1e-50 is below the smallest float,
    // becomes 0 and is off.
    const Case cases[] = {{"0.5", true},  {"-3", true},    {"true", true},   {"1", true},
                          {"0", false},   {"-0.0", false}, {"false", false}, {"null", false},
                          {"[1]", false}, {"1e-50", false}};

    for (const auto& c : cases)
        EXPECT_EQ (readWith ("channon", c.json).valueOf (StemIndex::channon), c.on) << c.json;
}

TEST (PresetFileReading, HostileDocumentsAreRefusedWithoutCrashing)
{
    // Nesting as deep as the limit is fine; one level more is refused before parsing.
    auto nested = [] (int depth)
    {
        // The outer object, the list and the program are already three levels, so depth - 3
        // brackets bring the total to depth. The argument must be at least 3.
        return "{\"Presets\":[{\"PresetName\":\"x\",\"extra\":" +
               juce::String::repeatedString ("[", depth - 3) +
               juce::String::repeatedString ("]", depth - 3) + "}]}";
    };
    EXPECT_TRUE (PresetFile::parseJsonText (nested (PresetFile::maxNestingDepth)).has_value());
    EXPECT_FALSE (PresetFile::parseJsonText (nested (PresetFile::maxNestingDepth + 1)).has_value());
    // A parser that recurses per bracket could exhaust the stack here, and that can't be caught as
    // an error. The depth therefore has to be checked before the parser sees the text. The next
    // case does the same with objects.
    EXPECT_FALSE (
        PresetFile::parseJsonText (juce::String::repeatedString ("[", 200000)).has_value());
    EXPECT_FALSE (
        PresetFile::parseJsonText (juce::String::repeatedString ("{\"a\":", 200000)).has_value());

    // Brackets inside strings do not count.
    EXPECT_TRUE (PresetFile::parseJsonText ("{\"Presets\":[{\"PresetName\":\"" +
                                            juce::String::repeatedString ("[{", 500) + "\"}]}")
                     .has_value());

    // Tokens the parser would read past the end for. (Numbers too long for it are read as the
    // largest number: ProgramBankTests.)
    for (const char* text :
         {"{\"Presets\":[-", "{\"Presets\":[- ", "{\"Presets\":[-x]}", "[\"\\", "[\"\\u12"})
        EXPECT_FALSE (PresetFile::parseJsonText (text).has_value()) << text;
}

TEST (PresetFileReading, MalformedUtf8IsReplacedNotTrusted)
{
    // 0xff is not valid anywhere in UTF-8, and 0xc3 announces a second byte but is followed by the
    // closing quote. That quote must survive, or the name would swallow the rest of the program.
    // The 0xf0 at the end lies behind the finished document.
    const char bytes[] = "{\"Presets\":[{\"PresetName\":\"A\xff\xc3\",\"Vel0\":5}]}\xf0";
    // The size leaves out the zero that ends the literal, so the parser has to respect the length
    // it is given.
    const auto p = PresetFile::parseBytes (bytes, sizeof (bytes) - 1);
    ASSERT_TRUE (p.has_value());
    ASSERT_EQ (p->size(), 1u);
    EXPECT_EQ (p->front().name, juce::String::fromUTF8 ("A\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_EQ (p->front().valueOf (StemIndex::vel, 0), 5);

    // A lead byte at the very end of the data must not take the bytes after it along.
    const char cut[] = {'{', '"', '\xf0'};
    // The array has no terminator, hence the full sizeof. 0xf0 announces four bytes while one is
    // left, so a decoder that trusts the lead byte would read beyond the array.
    EXPECT_FALSE (PresetFile::parseBytes (cut, sizeof (cut)).has_value());
}

TEST_F (PresetFileOnDisk, FilesLargerThanTheLimitAreNotRead)
{
    const auto big = dir().getChildFile ("big.json");
    ASSERT_TRUE (big.replaceWithText ("{\"Presets\": []}"));
    // Growing a file this way fills it with zero bytes, so the text in front stays valid and size
    // is the sole reason to refuse it.
    std::filesystem::resize_file (big.getFullPathName().toStdString(),
                                  (std::uintmax_t)PresetFile::maxFileBytes + 1);
    EXPECT_FALSE (PresetFile::readFile (big).has_value());

    // One byte less gives exactly the limit, which is still accepted. Reading stops at the first
    // zero byte, so the padding does not disturb the parse.
    std::filesystem::resize_file (big.getFullPathName().toStdString(),
                                  (std::uintmax_t)PresetFile::maxFileBytes);
    EXPECT_TRUE (PresetFile::readFile (big).has_value())
        << "zero bytes pad the file up to the limit";
}

//==============================================================================
namespace
{
// The mask keeps the nine read, write and execute bits and drops set-user-ID, set-group-ID and
// sticky. A symbolic link reports the mode of its target.
int modeOf (const juce::File& f)
{
    return (int)std::filesystem::status (f.getFullPathName().toStdString()).permissions() & 0777;
}

// Replaces the permissions as a whole; bits missing from mode are removed.
void setMode (const juce::File& f, int mode)
{
    std::filesystem::permissions (f.getFullPathName().toStdString(), (std::filesystem::perms)mode);
}
} // namespace

TEST_F (PresetFileOnDisk, AReadOnlyFileIsLeftAsItIsAndTheWriteSaysWhy)
{
    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (1, "Kept")}));
    // On POSIX, renaming a new file over this one needs write permission on the folder, not on the
    // file. A writer that replaces files that way is not stopped by 0444 and has to check for it.
    setMode (target(), 0444);
    const auto before = target().loadFileAsString();

    const auto result = PresetFile::writeFile (target(), {sampleProgram (2, "Refused")});
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("read-only")) << result.getErrorMessage();
    EXPECT_EQ (target().loadFileAsString(), before);
    EXPECT_EQ (modeOf (target()), 0444);
}

TEST_F (PresetFileOnDisk, AReplacedFileKeepsItsPermissions)
{
    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (1, "Private")}));
    // A newly created file takes its mode from the umask, often 0644. If a new file takes the
    // place of the old one, the mode has to be carried over, or a private file becomes readable by
    // others.
    setMode (target(), 0600);
    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (2, "Still private")}));
    EXPECT_EQ (modeOf (target()), 0600);
}

TEST_F (PresetFileOnDisk, ALinkedFileIsWrittenThroughToItsTarget)
{
    // A dotfiles setup: the preset file is a link into another folder.
    const auto real = dir().getChildFile ("dotfiles").getChildFile ("LarkspurPresets.json");
    ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (PresetFile::writeFile (real, {sampleProgram (1, "Old")}));
    ASSERT_TRUE (target().getParentDirectory().createDirectory().wasOk());
    // Called on the real file, this creates the link at target(), whose folder therefore had to be
    // created first.
    ASSERT_TRUE (real.createSymbolicLink (target(), true));

    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (2, "New")}));
    // Renaming a new file onto the link would replace the link itself with a regular file and
    // leave the old content in the other folder. Reading through real, not target(), shows that
    // the new content arrived behind the link.
    EXPECT_TRUE (target().isSymbolicLink());
    const auto read = PresetFile::readFile (real);
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->size(), 1u);
    EXPECT_EQ (read->front().name, "New");
}

TEST (PresetFileFormat, TheWriterGivesTheBytesOfTheSavedFixture)
{
    // The file a user has today is written again byte for byte, with the parameters added since
    // (all off) among its keys.
    const auto fixtureFile =
        juce::File (LARKSPUR_TEST_DATA_DIR).getChildFile ("fixtures/LarkspurPresets-2.3.0.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (fixtureFile.loadFileAsData (bytes));
    const auto programs = PresetFile::parseBytes (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (programs.has_value());
    const auto text = PresetFile::toJsonText (*programs);
    // Confirms that the added keys are present and where they start, so that removing them in the
    // next comparison has something to remove. Lines end in CR LF on every platform.
    EXPECT_TRUE (text.contains ("\"channon\": 1,\r\n      \"latch\": 0,\r\n      \"mute0\": 0,"));
    // The zero byte after the text is part of the file.
    EXPECT_EQ (AddedParameters::withoutAddedKeys (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1),
               std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    // An empty list stays on one line, without a break between the brackets.
    EXPECT_EQ (PresetFile::toJsonText ({}), "{\r\n  \"Presets\": []\r\n}");
}

// Names are written the same way whichever framework version builds the plug-in (JUCE 8's own
// writer keeps non-ASCII characters as UTF-8, JUCE 7's escapes them), and read back unchanged.
TEST (PresetFileFormat, NamesAreEscapedTheWayTheFileAlwaysStoredThem)
{
    struct Case
    {
        juce::String name;
        // The JSON literal expected in the file, its outer quotes included.
        const char* written;
    };
    const Case cases[] = {
        {"Plain name 1", R"("Plain name 1")"},
        {juce::String::fromUTF8 ("Extremes \xe2\x99\xaa \"quoted\""),
         R"("Extremes \u266a \"quoted\"")"},
        {juce::String::fromUTF8 ("Keys \xf0\x9f\x8e\xb9"), R"("Keys \ud83c\udfb9")"},
        {"tab\tline\nreturn\rback\\slash", R"("tab\tline\nreturn\rback\\slash")"},
        {juce::String::charToString (1) + juce::String::charToString (0x7f), R"("\u0001\u007f")"},
        {juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), R"("\u00e9t\u00e9")"},
    };
    for (const auto& c : cases)
    {
        LarkspurProgram program;
        program.name = c.name;
        const auto text = PresetFile::toJsonText ({program});
        // The comma is part of the search, so the name must end exactly there and be followed by
        // another key.
        EXPECT_TRUE (text.contains (juce::String ("\"PresetName\": ") + c.written + ","))
            << c.written;
        const auto read = PresetFile::parseBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        ASSERT_TRUE (read.has_value()) << c.written;
        ASSERT_EQ (read->size(), 1u);
        EXPECT_EQ (read->front().name, c.name) << c.written;
    }
}

struct SizeCase
{
    const char* name;
    int bytesBeyondTheLimit; // of the file as it would be written, its zero byte included
    bool written;
};

// Joins the temporary folder of PresetFileOnDisk with a parameter, so each size case runs in a
// folder of its own.
class PresetFileSize : public PresetFileOnDisk, public ::testing::WithParamInterface<SizeCase>
{
};

// A library is never written larger than the reader takes: a new instance must list it, and the
// next save must not set it aside as unreadable.
TEST_P (PresetFileSize, AListTooLargeToReadBackIsNotWritten)
{
    ASSERT_TRUE (PresetFile::writeFile (target(), {sampleProgram (1, "Before")}));
    const auto before = target().getSize();

    // Programs with empty names, then the last name padded to the exact size wanted.
    const auto one =
        (juce::int64)PresetFile::toJsonText ({sampleProgram (2, {})}).getNumBytesAsUTF8();
    // The bytes that one more program adds, separator included. All programs are identical with
    // empty names, so n of them take one + (n - 1) * each bytes.
    const auto each =
        (juce::int64)PresetFile::toJsonText ({sampleProgram (2, {}), sampleProgram (2, {})})
            .getNumBytesAsUTF8() -
        one;
    const auto wanted = PresetFile::maxFileBytes + GetParam().bytesBeyondTheLimit;
    // The largest count whose text and zero byte still fit into wanted. With one = 100, each = 80
    // and wanted = 500 it is 399 / 80 + 1 = 5. Those take 100 + 4 * 80 + 1 = 421 bytes, which
    // leaves 79 for the name.
    const auto count = (wanted - 1 - one) / each + 1;
    std::vector<LarkspurProgram> programs ((size_t)count, sampleProgram (2, {}));
    const auto size = (juce::int64)PresetFile::toJsonText (programs).getNumBytesAsUTF8() + 1;
    // An "x" needs no escaping, so each one adds exactly one byte.
    programs.back().name = juce::String::repeatedString ("x", (int)(wanted - size));
    // Guards the arithmetic above: if the layout made programs differ in length, the cases would
    // no longer sit on the limit, so the test stops here.
    ASSERT_EQ ((juce::int64)PresetFile::toJsonText (programs).getNumBytesAsUTF8() + 1, wanted);

    const auto result = PresetFile::writeFile (target(), programs);
    EXPECT_EQ (result.wasOk(), GetParam().written) << result.getErrorMessage();
    if (GetParam().written)
    {
        EXPECT_EQ (target().getSize(), wanted);
        EXPECT_LE (target().getSize(), PresetFile::maxFileBytes);
    }
    else
    {
        EXPECT_EQ (target().getSize(), before);
        EXPECT_TRUE (result.getErrorMessage().contains ("MB")) << result.getErrorMessage();
    }
}

// The lambda turns the case name into part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (AroundTheLimit, PresetFileSize,
                          ::testing::Values (SizeCase{"OneByteBelow", -1, true},
                                             SizeCase{"AtTheLimit", 0, true},
                                             SizeCase{"OneByteBeyond", 1, false}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class PresetFileOnAFullDisk : public ::testing::TestWithParam<FullDisk::Kind>
{
};

// A full disk is reported in the system's words, where the user reads the failure, and the
// file stays as it was, with nothing beside it.
TEST_P (PresetFileOnAFullDisk, TheWriteSaysTheSystemsReasonAndKeepsTheFile)
{
    const FullDisk disk (GetParam());
    // Skips instead of failing where the machine can't provide this kind of disk, and puts the
    // reason in the test log.
    if (disk.unavailable().isNotEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    const auto file = disk.folder().file ("LarkspurPresets.json");
    ASSERT_TRUE (PresetFile::writeFile (file, {sampleProgram (1, "Kept")}));
    const auto before = file.loadFileAsString();

    // Declared outside the block so the result outlives it. The block confines `full` to the
    // second write; the first write and the checks run outside it.
    auto written = juce::Result::ok();
    {
        const FullDisk::Full full (disk);
        written =
            PresetFile::writeFile (file, {sampleProgram (1, "Kept"), sampleProgram (2, "New")});
    }
    ASSERT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains (disk.reason())) << written.getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), before);
    auto names = disk.folder().names();
    // The filler belongs to the test setup and is not in the folder for every kind. Removing a
    // missing string does nothing, so one comparison serves both; a temporary file left by the
    // writer would still show up.
    names.removeString ("filler");
    EXPECT_EQ (names, juce::StringArray ({"LarkspurPresets.json"}));
}

// Any kind other than fileSizeLimit is named "FilledTmpfs". A third kind needs a name of its own
// here, because GoogleTest rejects duplicate test names.
INSTANTIATE_TEST_SUITE_P (
    Kinds, PresetFileOnAFullDisk,
    ::testing::Values (FullDisk::Kind::fileSizeLimit, FullDisk::Kind::filledTmpfs),
    [] (const auto& testParam)
    { return testParam.param == FullDisk::Kind::fileSizeLimit ? "FileSizeLimit" : "FilledTmpfs"; });

// An overlong encoding spells an ASCII character in more bytes than it needs: accepted, 0xc0
// 0xa2 would read as '"' and could end a name's string early. Every byte of one is replaced.
TEST (Utf8Text, OverlongAndOtherMalformedSequencesAreReplaced)
{
    struct Case
    {
        const char* bytes;
        const char* decoded;
    };
    const char* const bad = "\xef\xbf\xbd";
    const auto one = juce::String::fromUTF8 (bad);
    // The cases below keep raw pointers into these strings, so the strings have to live as long as
    // the array does.
    const auto two = one + one, three = two + one, four = three + one;
    // Each bad byte gives one replacement character, so the expected length equals the number of
    // bytes. In 0xc0 0xa2 the payload bits are 0 and 0x22, which is '"'. The kept forms are edges
    // of their ranges: U+0080 and U+07FF in two bytes, U+0800 in three and U+10000 in four.
    const Case cases[] = {
        {"\xc0\xa2", two.toRawUTF8()},          // '"' in two bytes
        {"\xc0\x80", two.toRawUTF8()},          // U+0000 in two bytes
        {"\xc1\xbf", two.toRawUTF8()},          // U+007F in two bytes
        {"\xe0\x80\xa2", three.toRawUTF8()},    // '"' in three bytes
        {"\xe0\x9f\xbf", three.toRawUTF8()},    // U+07FF in three bytes
        {"\xf0\x80\x80\xa2", four.toRawUTF8()}, // '"' in four bytes
        {"\xf0\x8f\xbf\xbf", four.toRawUTF8()}, // U+FFFF in four bytes
        {"\xed\xa0\x80", three.toRawUTF8()},    // a surrogate
        {"\xf4\x90\x80\x80", four.toRawUTF8()}, // above U+10FFFF
        // The shortest forms are kept.
        {"\xc2\x80", "\xc2\x80"},
        {"\xdf\xbf", "\xdf\xbf"},
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
    };
    for (const auto& c : cases)
    {
        // strlen() gives the full length because no case contains a real zero byte; even the
        // two-byte form of U+0000 is made of non-zero bytes.
        const auto decoded = Utf8Text::decodeUpToZero (c.bytes, std::strlen (c.bytes));
        EXPECT_EQ (decoded, juce::String::fromUTF8 (c.decoded))
            << juce::String::toHexString (c.bytes, (int)std::strlen (c.bytes));
        EXPECT_FALSE (decoded.containsChar ('"'));
    }

    // In a preset file the bytes of a name cannot end it and set a value.
    const char file[] = "{\"Presets\":[{\"PresetName\":\"A\xc0\xa2,\"Vel0\":9}]}";
    // Were 0xc0 0xa2 taken for a quote, the name would end after A and Vel0 would be set to 9.
    // Replaced, the string runs on to the quote before Vel0. The check accepts a refusal as well
    // as a program without that value.
    const auto p = PresetFile::parseBytes (file, sizeof (file) - 1);
    EXPECT_FALSE (p.has_value() && !p->empty() && p->front().valueOf (StemIndex::vel, 0) == 9);
}
