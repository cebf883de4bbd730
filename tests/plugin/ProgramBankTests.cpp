#include "FullDisk.h"
#include "ProgramSamples.h"
#include "presets/PresetFile.h"
#include "presets/PresetFileLock.h"
#include "presets/ProgramBank.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Names = std::vector<juce::String>;

Names namesIn (const std::vector<LarkspurProgram>& programs)
{
    Names names;
    for (const auto& p : programs)
        names.push_back (p.name);
    return names;
}

class PresetFileSharing : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<ProgramBank> openBank()
    {
        auto bank = std::make_unique<ProgramBank> (file, folder.getChildFile ("no-bundle.json"));
        bank->load();
        return bank;
    }

    Names namesOnDisk() const
    {
        const auto programs = PresetFile::readFile (file);
        return programs.has_value() ? namesIn (*programs) : Names{"<unreadable>"};
    }

    juce::Array<juce::File> setAside() const
    {
        return folder.findChildFiles (juce::File::findFiles, false,
                                      "LarkspurPresets.json.unreadable-*");
    }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("LarkspurBank-" + juce::Uuid().toString());
    const juce::File file = folder.getChildFile ("LarkspurPresets.json");
};

// A file that does not parse is never overwritten: it is kept under a name that says so, the
// user is told, and the programs held in memory are written with the new one.
TEST_F (PresetFileSharing, AnUnreadableFileIsSetAsideNeverOverwritten)
{
    const auto valid =
        PresetFile::toJsonText ({sampleProgram (1, "Mine"), sampleProgram (2, "Yours")});
    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] = {
        {"a comma lost in a hand edit", valid.replaceFirstOccurrenceOf (",", "")},
        {"a truncated file", valid.substring (0, valid.length() / 2)},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.text));
        auto bank = openBank();
        EXPECT_EQ (bank->size(), 0) << c.name;
        EXPECT_TRUE (bank->takeLoadProblem().contains (file.getFullPathName())) << c.name;
        EXPECT_EQ (file.loadFileAsString(), c.text) << c.name << ": reading changes nothing";

        const auto outcome = bank->save (sampleProgram (3, "New"));
        EXPECT_TRUE (outcome.written) << c.name;
        ASSERT_EQ (setAside().size(), 1) << c.name;
        EXPECT_EQ (setAside()[0].loadFileAsString(), c.text) << c.name << ": kept byte for byte";
        EXPECT_TRUE (outcome.problem.contains (setAside()[0].getFullPathName())) << c.name;
        EXPECT_EQ (namesOnDisk(), Names{"New"}) << c.name;
        folder.deleteRecursively();
    }
}

TEST_F (PresetFileSharing, AnOversizedFileIsSetAsideToo)
{
    ASSERT_TRUE (folder.createDirectory());
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        const juce::MemoryBlock megabyte (1024 * 1024, true);
        for (juce::int64 written = 0; written <= PresetFile::maxFileBytes; written += 1024 * 1024)
            out.write (megabyte.getData(), megabyte.getSize());
    }
    const auto size = file.getSize();
    auto bank = openBank();
    EXPECT_TRUE (bank->save (sampleProgram (3, "New")).written);
    ASSERT_EQ (setAside().size(), 1);
    EXPECT_EQ (setAside()[0].getSize(), size);
    EXPECT_EQ (namesOnDisk(), Names{"New"});
}

// One value the reader cannot take as it is hides no preset: the file is read, the value is the
// nearest readable one, the user is told which preset holds it, and the next Save rewrites the
// file in place (nothing is set aside).
TEST_F (PresetFileSharing, OneBadValueHidesNoPresetAndSetsNothingAside)
{
    const auto valid =
        PresetFile::toJsonText ({sampleProgram (1, "Mine"), sampleProgram (2, "Yours")});
    const auto secondVel0 = valid.lastIndexOf ("\"Vel0\": ");
    const auto withSecondVel0 = [&] (const juce::String& number)
    {
        const auto end = valid.indexOfChar (secondVel0, ',');
        return valid.substring (0, secondVel0) + "\"Vel0\": " + number + valid.substring (end);
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* firstName; // as read
        int secondVel0;        // as read
        const char* note;      // what the load problem names; empty: no problem
    };
    const auto bytesOf = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); };
    juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
    withMark.append (valid.toRawUTF8(), valid.getNumBytesAsUTF8() + 1);
    const auto yoursVel0 = sampleProgram (2, "Yours").valueOf (StemIndex::vel, 0);

    const Case cases[] = {
        {"a byte-order mark", withMark, "Mine", yoursVel0, ""},
        {"a zero character in a name", bytesOf (valid.replace ("\"Mine\"", "\"Mi\\u0000ne\"")),
         "Mi\xef\xbf\xbdne", yoursVel0, "Preset 1 \"Mi\xef\xbf\xbdne\", \"PresetName\""},
        {"a number of 22 digits", bytesOf (withSecondVel0 ("1234567890123456789012")), "Mine",
         INT_MAX, "Preset 2 \"Yours\", \"Vel0\""},
        {"a negative number of 22 digits", bytesOf (withSecondVel0 ("-1234567890123456789012")),
         "Mine", INT_MIN, "Preset 2 \"Yours\", \"Vel0\""},
        {"an exponent of 11 digits", bytesOf (withSecondVel0 ("1e12345678901")), "Mine", INT_MAX,
         "Preset 2 \"Yours\", \"Vel0\""},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        auto bank = openBank();
        EXPECT_EQ (bank->size(), 2) << c.name;
        if (bank->size() != 2)
        {
            folder.deleteRecursively();
            continue;
        }
        EXPECT_EQ (bank->nameOf (1), juce::String::fromUTF8 (c.firstName)) << c.name;
        EXPECT_EQ (bank->get (2)->valueOf (StemIndex::vel, 0), c.secondVel0) << c.name;
        const auto problem = bank->takeLoadProblem();
        if (juce::String (c.note).isEmpty())
            EXPECT_TRUE (problem.isEmpty()) << c.name << ": " << problem;
        else
            EXPECT_TRUE (problem.contains (juce::String::fromUTF8 (c.note)))
                << c.name << ": " << problem;

        EXPECT_TRUE (bank->save (sampleProgram (3, "New")).written) << c.name;
        EXPECT_TRUE (setAside().isEmpty()) << c.name;
        EXPECT_EQ (namesOnDisk(), (Names{juce::String::fromUTF8 (c.firstName), "Yours", "New"}))
            << c.name;
        folder.deleteRecursively();
    }
}

/** Makes the saves of a bank fail one way until end(). */
class FailingWrites
{
public:
    enum class Kind
    {
        readOnlyFile,
        folderWithoutWritePermission,
        fullDisk,
        sizeLimit
    };

    FailingWrites (Kind k, ProgramBank& b, const juce::File& f)
        : kind (k)
        , bank (b)
        , file (f)
    {
        switch (kind)
        {
        case Kind::readOnlyFile:
            ::chmod (file.getFullPathName().toRawUTF8(), 0444);
            break;
        case Kind::folderWithoutWritePermission:
            // Root writes into any folder: there the writer is told the folder refused.
            if (::geteuid() == 0)
                PresetFile::simulateWriteErrorForTesting (EACCES);
            else
                ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
            break;
        case Kind::fullDisk:
            full.emplace (disk);
            break;
        case Kind::sizeLimit:
        {
            // Another instance fills the file to just below the limit: one more preset does
            // not fit.
            const auto sizeOf = [] (const std::vector<LarkspurProgram>& list)
            { return (juce::int64)PresetFile::toJsonText (list).getNumBytesAsUTF8() + 1; };
            auto list = *PresetFile::readFile (file);
            const auto filler = sampleProgram (7, "filler");
            const auto perPreset = sizeOf ({filler, filler}) - sizeOf ({filler});
            const auto room = PresetFile::maxFileBytes - sizeOf (list) - 1;
            list.insert (list.end(), (size_t)(room / perPreset), filler);
            EXPECT_LE (sizeOf (list), PresetFile::maxFileBytes);
            EXPECT_TRUE (PresetFile::writeFile (file, list));
            break;
        }
        }
    }

    /** Writes work again; the file over the limit loses its filling, as if another instance
        had deleted it. */
    void end()
    {
        PresetFile::simulateWriteErrorForTesting (0);
        ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
        if (file.existsAsFile())
            ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        full.reset();
        if (kind == Kind::sizeLimit && std::exchange (filled, false))
        {
            auto list = *PresetFile::readFile (file);
            list.erase (std::remove (list.begin(), list.end(), sampleProgram (7, "filler")),
                        list.end());
            EXPECT_TRUE (PresetFile::writeFile (file, list));
        }
    }

    ~FailingWrites() { end(); }

private:
    const Kind kind;
    ProgramBank& bank;
    const juce::File file;
    const FullDisk disk{FullDisk::Kind::fileSizeLimit};
    std::optional<FullDisk::Full> full;
    bool filled = true;
};

struct FailedSaveCase
{
    const char* name;
    FailingWrites::Kind kind;
    const char* finalFile; // names joined by |
};

class FailedSaves : public PresetFileSharing, public ::testing::WithParamInterface<FailedSaveCase>
{
};

// "The change is kept until the plug-in is closed" holds however many saves fail, and once the
// file can be written again the next save writes every kept preset, merged with what another
// instance wrote meanwhile.
TEST_P (FailedSaves, KeepEveryPresetAndTheNextWriteTakesThemAll)
{
    const auto c = GetParam();
    auto bank = openBank();
    ASSERT_TRUE (bank->save (sampleProgram (1, "keep1")).written);
    ASSERT_TRUE (bank->save (sampleProgram (2, "keep2")).written);

    FailingWrites failing (c.kind, *bank, file);
    const auto before = file.loadFileAsString();
    Names expected = namesOnDisk();
    for (const char* name : {"A", "B", "C"})
    {
        const auto outcome = bank->save (sampleProgram (3, name));
        EXPECT_FALSE (outcome.written) << name;
        EXPECT_TRUE (outcome.problem.contains ("The change is kept until the plug-in is closed"))
            << outcome.problem;
        expected.push_back (name);
        EXPECT_EQ (namesIn (bank->all()), expected) << "after " << name;
        EXPECT_EQ (bank->current(), (int)expected.size());
    }
    EXPECT_EQ (file.loadFileAsString(), before) << "the file is left as it was";

    failing.end();
    auto other = openBank();
    ASSERT_TRUE (other->save (sampleProgram (4, "Other")).written);
    ASSERT_TRUE (bank->save (sampleProgram (5, "D")).written);
    const auto onDisk = namesOnDisk();
    juce::StringArray joined;
    for (const auto& n : onDisk)
        joined.add (n);
    EXPECT_EQ (joined.joinIntoString ("|"), c.finalFile);
    EXPECT_EQ (namesIn (bank->all()), onDisk);
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, FailedSaves,
    ::testing::Values (
        FailedSaveCase{"ReadOnlyFile", FailingWrites::Kind::readOnlyFile,
                       "keep1|keep2|Other|A|B|C|D"},
        FailedSaveCase{"FolderWithoutWritePermission",
                       FailingWrites::Kind::folderWithoutWritePermission,
                       "keep1|keep2|Other|A|B|C|D"},
        FailedSaveCase{"FullDisk", FailingWrites::Kind::fullDisk, "keep1|keep2|Other|A|B|C|D"},
        FailedSaveCase{"SizeLimit", FailingWrites::Kind::sizeLimit, "keep1|keep2|Other|A|B|C|D"}),
    [] (const auto& testParam) { return std::string (testParam.param.name); });

// What no write took when the instance closes is left beside the file: the next instance lists
// it, and the first write of any instance merges it into the file, once.
TEST_F (PresetFileSharing, PresetsNoWriteTookAreLeftForTheNextInstance)
{
    auto closing = openBank();
    ASSERT_TRUE (closing->save (sampleProgram (1, "keep")).written);
    PresetFile::simulateWriteErrorForTesting (ENOSPC);
    EXPECT_FALSE (closing->save (sampleProgram (2, "A")).written);
    EXPECT_FALSE (closing->save (sampleProgram (3, "B")).written);
    PresetFile::simulateWriteErrorForTesting (0);
    EXPECT_TRUE (closing->keepUnsavedForNextInstance());
    closing.reset();
    EXPECT_EQ (namesOnDisk(), Names{"keep"});

    auto next = openBank();
    auto alsoOpen = openBank();
    EXPECT_EQ (namesIn (next->all()), (Names{"keep", "A", "B"}));
    EXPECT_EQ (namesIn (alsoOpen->all()), (Names{"keep", "A", "B"}));

    ASSERT_TRUE (next->save (sampleProgram (4, "C")).written);
    EXPECT_EQ (namesOnDisk(), (Names{"keep", "A", "B", "C"}));
    ASSERT_TRUE (alsoOpen->save (sampleProgram (5, "D")).written);
    EXPECT_EQ (namesOnDisk(), (Names{"keep", "A", "B", "C", "D"})) << "merged once";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.unsaved-*"), 0);
}

// The lock is a file beside the preset file, not one more file in the shared temporary folder
// for every preset path ever used.
TEST_F (PresetFileSharing, TheLockLivesBesideTheFile)
{
    const auto legacy = PresetFileLock::legacyLockFileFor (file);
    legacy.deleteFile();
    auto bank = openBank();
    ASSERT_TRUE (bank->save (sampleProgram (1, "A")).written);
    EXPECT_TRUE (PresetFileLock::lockFileFor (file).existsAsFile());
    EXPECT_EQ (PresetFileLock::lockFileFor (file).getParentDirectory(), folder);
    EXPECT_FALSE (legacy.exists()) << legacy.getFullPathName();
}

// Two instances read the file once, then save and delete in turn: every write merges with what
// the file holds now, so nothing either of them stored is lost.
TEST_F (PresetFileSharing, TwoInstancesSavingAndDeletingInTurnKeepEveryPreset)
{
    auto first = openBank();
    auto second = openBank();

    first->save (sampleProgram (1, "A1"));
    second->save (sampleProgram (2, "B1"));
    first->save (sampleProgram (3, "A2"));
    second->save (sampleProgram (4, "B2"));
    EXPECT_EQ (namesOnDisk(), (Names{"A1", "B1", "A2", "B2"}));
    EXPECT_EQ (namesIn (second->all()), namesOnDisk()) << "the last writer lists them all";

    // The first instance still lists [A1, B1, A2]; it deletes A2 (its program 3).
    const auto deleted = first->erase (3);
    EXPECT_TRUE (deleted.written);
    EXPECT_EQ (namesOnDisk(), (Names{"A1", "B1", "B2"}));
    EXPECT_EQ (deleted.programNumber, 3) << "the successor takes the deleted one's place";

    // A preset of the same name but other content is another preset: only the one shown goes.
    second->save (sampleProgram (9, "A1"));
    first->erase (1);
    EXPECT_EQ (namesOnDisk(), (Names{"B1", "B2", "A1"}));
    EXPECT_EQ (PresetFile::readFile (file)->back(), sampleProgram (9, "A1"));
}

// The same between processes, through the lock the file is written under. Each process pauses
// between saves as a user's clicks do: the lock is polled every 10 ms while another process holds
// it, so one saving back to back with no pause at all could keep the other out until it gives
// up (a save then reports the file as busy, which is right, but not what this test is about).
TEST_F (PresetFileSharing, TwoProcessesSavingAtOnceKeepEveryPreset)
{
    constexpr int perProcess = 25;
    constexpr int pauseBetweenSavesMs = 40;
    ASSERT_TRUE (folder.createDirectory());

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ProgramBank bank (file, {});
        bank.load();
        bool ok = true;
        for (int i = 0; i < perProcess; ++i)
        {
            ok = bank.save (sampleProgram (i, "child " + juce::String (i))).written && ok;
            juce::Thread::sleep (pauseBetweenSavesMs);
        }
        _exit (ok ? 0 : 1);
    }

    auto bank = openBank();
    for (int i = 0; i < perProcess; ++i)
    {
        EXPECT_TRUE (bank->save (sampleProgram (i, "parent " + juce::String (i))).written);
        juce::Thread::sleep (pauseBetweenSavesMs);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    const auto onDisk = namesOnDisk();
    EXPECT_EQ (onDisk.size(), (size_t)(2 * perProcess));
    for (int i = 0; i < perProcess; ++i)
        for (const auto* who : {"parent ", "child "})
            EXPECT_NE (std::find (onDisk.begin(), onDisk.end(), who + juce::String (i)),
                       onDisk.end())
                << who << i;
}

// The current program number never points past the list, so a host never asks for a program
// that does not exist.
TEST_F (PresetFileSharing, TheCurrentProgramStaysInsideTheList)
{
    auto bank = openBank();
    EXPECT_EQ (bank->current(), 0) << "an empty list has only \"Init\"";
    bank->append (sampleProgram (1, "one"));
    bank->append (sampleProgram (2, "two"));
    EXPECT_EQ (bank->current(), 2);
    bank->remove (2);
    EXPECT_EQ (bank->current(), 1);
    bank->remove (1);
    EXPECT_EQ (bank->current(), 0);
}
} // namespace
