#include "ProgramSamples.h"
#include "presets/PresetFile.h"
#include "presets/ProgramBank.h"

#include <gtest/gtest.h>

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
        {"a number of 19 digits",
         valid.replace ("\"Vel0\":", "\"Vel0\":1234567890123456789,\"x\":")},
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
