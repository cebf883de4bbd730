#include "TestHost.h"
#include "editor/EditHistory.h"
#include "editor/GlobalPanel.h"
#include "presets/PresetFile.h"
#include "presets/PresetFileLock.h"
#include "presets/PresetSaver.h"
#include "presets/ProgramBank.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Names = std::vector<std::string>;

/** A processor whose preset file lives in a fresh folder, a list of named programs whose
    Vel0 tells them apart, and a panel with its failure reports collected. */
class PresetCommands : public ::testing::Test
{
protected:
    void SetUp() override { makeProcessor (folder.getChildFile ("LarkspurPresets.json")); }

    void TearDown() override
    {
        ProgramBank::setLockTimeoutMs (5000);
        panel.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    void makeProcessor (const juce::File& presetFile)
    {
        panel.reset();
        processor.reset();
        auto options = isolatedOptions();
        options.presetFile = presetFile;
        processor = std::make_unique<LarkspurAudioProcessor> (options);
    }

    void setVel0 (int value)
    {
        auto* p = processor->getParameters().getParameter ("Vel0");
        p->setValueNotifyingHost (p->convertTo0to1 ((float)value));
    }

    int vel0() const
    {
        return (int)processor->getParameters().getRawParameterValue ("Vel0")->load();
    }

    /** Stores programs "P1" ... "Pn" with Vel0 = 10, 20, ... and opens the panel. */
    void openWithPrograms (int n)
    {
        for (int i = 1; i <= n; ++i)
        {
            setVel0 (10 * i);
            processor->getProgramLibrary().add (
                processor->getProgramLibrary().capture ("P" + juce::String (i)));
        }
        setVel0 (77);
        openPanel();
    }

    void openPanel()
    {
        panel = std::make_unique<GlobalPanel> (*processor);
        panel->setSize (1206, 50);
        panel->presets.showFailure = [this] (const juce::String& title, const juce::String& message)
        { failures.add (title + ": " + message); };
    }

    Names listNames() const
    {
        Names names;
        for (int i = 1; i < processor->getNumPrograms(); ++i)
            names.push_back (processor->getProgramName (i).toStdString());
        return names;
    }

    Names boxNames() const
    {
        Names names;
        for (int i = 0; i < panel->presets.presetBox.getNumItems(); ++i)
        {
            EXPECT_EQ (panel->presets.presetBox.getItemId (i), i + 1);
            names.push_back (panel->presets.presetBox.getItemText (i).toStdString());
        }
        return names;
    }

    Names fileNames() const
    {
        Names names;
        if (auto programs = PresetFile::readFile (processor->getProgramLibrary().getFile()))
            for (const auto& p : *programs)
                names.push_back (p.name.toStdString());
        return names;
    }

    juce::File presetFile() const { return processor->getProgramLibrary().getFile(); }

    /** Waits for the panel's background saves and deletes to be done and reported. */
    void finishWrites()
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        while (processor->getProgramLibrary().isWriting() &&
               juce::Time::getMillisecondCounter() < giveUp)
            pump (5);
        ASSERT_FALSE (processor->getProgramLibrary().isWriting());
    }

    /** What the editor's timer does once a frame. */
    void frame() { panel->showFrame (EditorFrame::read (*processor)); }

    // Unique per test and process: ctest runs tests in parallel processes.
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("LarkspurPresetCommands-" + juce::Uuid().toString());
    std::unique_ptr<LarkspurAudioProcessor> processor;
    std::unique_ptr<GlobalPanel> panel;
    juce::StringArray failures;
};

/** Another process holding the preset file's lock, as another instance does while it writes,
    until release() (or the end of the test). An earlier build's instance holds the lock it
    made in /var/tmp instead. */
class LockHeldByAnotherProcess
{
public:
    enum class Version
    {
        current,
        earlierBuild
    };

    explicit LockHeldByAnotherProcess (const juce::File& presetFile,
                                       Version version = Version::current)
    {
        int held[2], release[2];
        if (pipe (held) != 0 || pipe (release) != 0)
            return;
        child = fork();
        if (child == 0)
        {
            close (held[0]);
            close (release[1]);
            // What earlier builds locked.
            juce::InterProcessLock oldLock (
                PresetFileLock::legacyLockFileFor (presetFile).getFileName());
            PresetFileLock lock (presetFile);
            const char entered =
                (version == Version::earlierBuild ? oldLock.enter (0)
                                                  : lock.enter (0) == PresetFileLock::Result::held)
                    ? 'y'
                    : 'n';
            [[maybe_unused]] const auto written = write (held[1], &entered, 1);
            char ignored;
            [[maybe_unused]] const auto read = ::read (release[0], &ignored, 1); // until released
            _exit (0);
        }
        close (held[1]);
        close (release[0]);
        releaseEnd = release[1];
        char entered = 'n';
        holding = child > 0 && ::read (held[0], &entered, 1) == 1 && entered == 'y';
        close (held[0]);
    }

    ~LockHeldByAnotherProcess() { release(); }

    bool isHolding() const { return holding; }

    /** Lets the other process go, and waits until it has. */
    void release()
    {
        if (releaseEnd >= 0)
            close (std::exchange (releaseEnd, -1));
        if (child > 0)
            waitpid (std::exchange (child, -1), nullptr, 0);
    }

private:
    pid_t child = -1;
    int releaseEnd = -1;
    bool holding = false;
};

Names names (std::initializer_list<const char*> list)
{
    return {list.begin(), list.end()};
}

/** "a|b|c" as a list; the empty text is no name at all. */
Names split (const char* joined)
{
    Names result;
    for (const auto& n : juce::StringArray::fromTokens (joined, "|", {}))
        result.push_back (n.toStdString());
    if (juce::String (joined).isEmpty())
        result.clear();
    return result;
}

TEST_F (PresetCommands, BoxListsEveryStoredProgramButNotInit)
{
    for (int n : {0, 1, 3})
    {
        SCOPED_TRACE (n);
        makeProcessor (
            folder.getChildFile (juce::String (n)).getChildFile ("LarkspurPresets.json"));
        openWithPrograms (n);
        EXPECT_EQ (boxNames(), listNames());
        EXPECT_EQ (panel->presets.presetBox.getNumItems(), n);
        const auto shown = boxNames();
        EXPECT_EQ (std::find (shown.begin(), shown.end(), "Init"), shown.end());
    }
}

TEST_F (PresetCommands, TheBoxShowsTheProgramChosenAndAppliesIt)
{
    openWithPrograms (3);
    ASSERT_EQ (vel0(), 77);

    panel->presets.presetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (vel0(), 10);
    panel->presets.presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (vel0(), 20);
    frame();
    EXPECT_EQ (panel->presets.presetBox.getText(), "P2");
    EXPECT_EQ (listNames(), names ({"P1", "P2", "P3"}));
    EXPECT_FALSE (presetFile().exists()); // choosing writes nothing
}

// Settings that no program put there carry no program's name, whatever the current program
// number says, and "Delete" has nothing to remove.
TEST_F (PresetCommands, NoNameIsShownForSettingsNoProgramApplied)
{
    openWithPrograms (3); // the last one added is the current program, but was never applied
    ASSERT_EQ (processor->getCurrentProgram(), 3);
    frame();
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 0);
    EXPECT_EQ (panel->presets.presetBox.getText(), "");
    EXPECT_FALSE (panel->presets.deleteButton.isEnabled());

    panel->presets.deletePresetMenu();
    EXPECT_EQ (panel->getOpenDialog(), nullptr);
    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (listNames(), names ({"P1", "P2", "P3"}));

    // Once a program was applied here, it is named.
    processor->setCurrentProgram (2);
    frame();
    EXPECT_EQ (panel->presets.presetBox.getText(), "P2");
    EXPECT_TRUE (panel->presets.deleteButton.isEnabled());
}

// A project reopened (a state restored) holds the project's settings: no program is named until
// one is picked again.
TEST_F (PresetCommands, ARestoredStateShowsNoProgramName)
{
    openWithPrograms (2);
    panel->presets.presetBox.pick (2);
    frame();
    ASSERT_EQ (panel->presets.presetBox.getText(), "P2");

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_TRUE (processor->restoreState (state.getData(), (int)state.getSize()));
    frame();
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 0);
    EXPECT_FALSE (panel->presets.deleteButton.isEnabled());

    panel->presets.presetBox.pick (2);
    frame();
    EXPECT_EQ (panel->presets.presetBox.getText(), "P2");
}

// Picking the entry the box shows applies it again: the settings may have changed since.
TEST_F (PresetCommands, PickingTheShownProgramAppliesItAgain)
{
    openWithPrograms (3);
    for (const int program : {3, 1})
    {
        SCOPED_TRACE (program);
        panel->presets.presetBox.pick (program);
        EXPECT_EQ (vel0(), 10 * program);
        setVel0 (55);
        frame();
        ASSERT_EQ (panel->presets.presetBox.getSelectedId(), program);

        panel->presets.presetBox.pick (program);
        EXPECT_EQ (vel0(), 10 * program);
        EXPECT_EQ (panel->presets.presetBox.getText(), "P" + juce::String (program));
    }
}

TEST_F (PresetCommands, SaveCancelledChangesNothingAndWritesNoFile)
{
    openWithPrograms (2);
    panel->presets.saveDialogFinished (0, "Ignored");
    finishWrites();

    EXPECT_EQ (listNames(), names ({"P1", "P2"}));
    EXPECT_EQ (boxNames(), names ({"P1", "P2"}));
    EXPECT_FALSE (presetFile().exists());
    EXPECT_TRUE (failures.isEmpty());
}

TEST_F (PresetCommands, SaveAppendsTheCurrentSettingsSelectsThemAndRewritesTheFile)
{
    openWithPrograms (2);
    panel->presets.saveDialogFinished (1, "Preset ?");
    finishWrites();

    EXPECT_EQ (listNames(), names ({"P1", "P2", "Preset ?"}));
    EXPECT_EQ (boxNames(), listNames());
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 3);
    EXPECT_EQ (vel0(), 77);
    EXPECT_EQ (fileNames(), listNames());
    EXPECT_EQ (processor->getProgramLibrary().all().back().valueOf (StemIndex::vel, 0), 77);
    EXPECT_TRUE (failures.isEmpty());
}

TEST_F (PresetCommands, SaveAcceptsEmptyAndDuplicateNames)
{
    openWithPrograms (0);
    panel->presets.saveDialogFinished (1, "Same");
    finishWrites();
    panel->presets.saveDialogFinished (1, "Same");
    finishWrites();
    panel->presets.saveDialogFinished (1, "");
    finishWrites();

    EXPECT_EQ (listNames(), names ({"Same", "Same", ""}));
    EXPECT_EQ (boxNames(), names ({"Same", "Same", "(no name)"}));
    EXPECT_EQ (fileNames(), listNames());
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 3);
}

TEST_F (PresetCommands, SaveWithOneProgramKeepsTheBoxAndDeleteWorking)
{
    openWithPrograms (1);
    panel->presets.saveDialogFinished (1, "Second");
    finishWrites();
    EXPECT_EQ (boxNames(), names ({"P1", "Second"}));

    panel->presets.presetBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (vel0(), 10);
    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (listNames(), names ({"Second"}));
    EXPECT_EQ (fileNames(), names ({"Second"}));
}

struct DeleteCase
{
    int programs;
    int current;
    int result;
    const char* remaining; // names joined by |
    int newCurrent;
    int appliedVel0; // 77: nothing applied
    bool fileWritten;
};

class PresetDelete : public PresetCommands, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P (PresetDelete, RemovesTheCurrentProgramAndAppliesItsSuccessor)
{
    const auto c = GetParam();
    openWithPrograms (c.programs);
    processor->setCurrentProgram (c.current);
    setVel0 (77);
    frame();

    panel->presets.deleteDialogFinished (c.result);
    finishWrites();

    EXPECT_EQ (listNames(), split (c.remaining));
    EXPECT_EQ (boxNames(), listNames());
    EXPECT_EQ (processor->getCurrentProgram(), c.newCurrent);
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), c.newCurrent);
    EXPECT_EQ (vel0(), c.appliedVel0);
    EXPECT_EQ (presetFile().exists(), c.fileWritten);
    if (c.fileWritten)
    {
        EXPECT_EQ (fileNames(), listNames());
    }
}

// Deleting changes the list only: nothing is applied, the settings stay (no longer any stored
// program's, so the box shows none and the host is told "Init"), the last program goes too.
INSTANTIATE_TEST_SUITE_P (Cases, PresetDelete,
                          ::testing::Values (DeleteCase{5, 2, 1, "P1|P3|P4|P5", 0, 77, true},
                                             DeleteCase{5, 5, 1, "P1|P2|P3|P4", 0, 77, true},
                                             DeleteCase{5, 1, 1, "P2|P3|P4|P5", 0, 77, true},
                                             DeleteCase{2, 2, 1, "P1", 0, 77, true},
                                             DeleteCase{1, 1, 1, "", 0, 77, true},
                                             DeleteCase{5, 3, 0, "P1|P2|P3|P4|P5", 3, 77, false}));

TEST_F (PresetCommands, DeleteRemovesTheProgramTheHostChose)
{
    openWithPrograms (4);
    panel->presets.presetBox.setSelectedId (1, juce::sendNotificationSync);

    processor->setCurrentProgram (3); // from the host's program list
    frame();
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 3);
    EXPECT_EQ (panel->presets.presetBox.getText(), "P3");

    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (listNames(), names ({"P1", "P2", "P4"}));
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 0);
    EXPECT_FALSE (panel->presets.deleteButton.isEnabled());
}

// Save "One", then Delete it: the grids keep the pattern, the box names no other preset, and
// the editor's history has nothing to undo, as nothing in the pattern changed.
TEST_F (PresetCommands, DeleteKeepsThePatternAndLeavesNothingToUndo)
{
    openWithPrograms (2);
    EditHistory history (*processor);
    setVel0 (55);
    panel->presets.saveDialogFinished (1, "One");
    finishWrites();
    ASSERT_EQ (panel->presets.presetBox.getText(), "One");
    history.clear();

    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (listNames(), names ({"P1", "P2"}));
    EXPECT_EQ (fileNames(), names ({"P1", "P2"}));
    EXPECT_EQ (vel0(), 55) << "another preset was loaded over the pattern";
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 0);
    EXPECT_EQ (panel->presets.presetBox.getText(), "");
    EXPECT_EQ (history.getNumUndoSteps(), 0);
    frame();
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 0) << "the next frame names none either";
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (PresetCommands, DeleteWithNoProgramOrACurrentNumberPastTheListKeepsTheList)
{
    openWithPrograms (0);
    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (panel->presets.presetBox.getNumItems(), 0);
    EXPECT_FALSE (presetFile().exists());
}

TEST_F (PresetCommands, AFailedWriteIsReportedWithThePathAndTheChangeIsKept)
{
    // A regular file where the preset folder should be: nothing can be written below it.
    const juce::File blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    makeProcessor (blocker.getChildFile ("LarkspurPresets.json"));
    openWithPrograms (2);

    panel->presets.saveDialogFinished (1, "Kept");
    finishWrites();
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].contains (presetFile().getFullPathName())) << failures[0];
    EXPECT_EQ (boxNames(), names ({"P1", "P2", "Kept"}));
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 3);

    panel->presets.deleteDialogFinished (1);
    finishWrites();
    EXPECT_EQ (failures.size(), 2);
    EXPECT_EQ (boxNames(), names ({"P1", "P2"}));
}
// The preset file's lock may be held for seconds by another program: Save hands the write to a
// background thread and returns to the message loop at once, and the panel shows the outcome
// once the lock is free and the file written.
TEST_F (PresetCommands, SaveReturnsAtOnceWhileAnotherProcessHoldsTheFileAndShowsTheOutcomeLater)
{
    openWithPrograms (1);
    panel->presets.saveDialogFinished (1, "Before");
    finishWrites();
    ASSERT_EQ (fileNames(), names ({"P1", "Before"}));

    LockHeldByAnotherProcess other (presetFile());
    ASSERT_TRUE (other.isHolding());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    panel->presets.saveDialogFinished (1, "While busy");
    const auto blockedMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (blockedMs, 100.0) << "the message thread waited for the file";

    // The editor goes on meanwhile; nothing is reported, nothing is written yet.
    pump (500);
    EXPECT_TRUE (processor->getProgramLibrary().isWriting());
    EXPECT_EQ (fileNames(), names ({"P1", "Before"}));
    EXPECT_EQ (boxNames(), names ({"P1", "Before"}));

    other.release();
    finishWrites();
    EXPECT_EQ (fileNames(), names ({"P1", "Before", "While busy"}));
    EXPECT_EQ (boxNames(), fileNames());
    EXPECT_EQ (panel->presets.presetBox.getSelectedId(), 3);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// A save that waited for a busy file does not take back what the user changed meanwhile: the
// file holds the settings as they were at "Save", the instance keeps the newer ones.
TEST_F (PresetCommands, EditsMadeWhileASaveWaitsForTheFileAreKept)
{
    openWithPrograms (1);
    LockHeldByAnotherProcess other (presetFile());
    ASSERT_TRUE (other.isHolding());

    panel->presets.saveDialogFinished (1, "At 77");
    pump (100);
    setVel0 (33);
    other.release();
    finishWrites();

    EXPECT_EQ (fileNames(), names ({"P1", "At 77"}));
    EXPECT_EQ (processor->getProgramLibrary().all().back().valueOf (StemIndex::vel, 0), 77);
    EXPECT_EQ (vel0(), 33) << "the edit made while the file was busy was undone";
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// What the reader could not take as it was is told where the user looks, once the editor opens:
// a value read otherwise names its preset, a file not read at all says so.
TEST_F (PresetCommands, TheEditorTellsWhatThePresetFileReaderCouldNotTake)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* report; // the start of what the panel reports
        const char* names;  // listed, joined by |
    };
    const auto valid = PresetFile::toJsonText ({processor->getProgramLibrary().capture ("Mine"),
                                                processor->getProgramLibrary().capture ("Yours")});
    const auto vel0 = valid.lastIndexOf ("\"Vel0\": ");
    const Case cases[] = {
        {"one bad value",
         valid.substring (0, vel0) + "\"Vel0\": 1234567890123456789012" +
             valid.substring (valid.indexOfChar (vel0, ',')),
         "Preset file read in part: ", "Mine|Yours"},
        {"not a preset file", "{\"Presets\": [", "Preset file not read: ", ""},
    };
    for (const auto& c : cases)
    {
        failures.clear();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("LarkspurPresets.json").replaceWithText (c.text));
        makeProcessor (folder.getChildFile ("LarkspurPresets.json"));
        openPanel();
        pump (50);
        EXPECT_EQ (listNames(), split (c.names)) << c.name;
        ASSERT_EQ (failures.size(), 1) << c.name;
        EXPECT_TRUE (failures[0].startsWith (c.report)) << failures[0];
        if (juce::String (c.names).isNotEmpty())
        {
            EXPECT_TRUE (failures[0].contains ("Preset 2 \"Yours\", \"Vel0\"")) << failures[0];
        }
        folder.deleteRecursively();
    }
}

// Closing an instance never waits for the preset file: the saves still queued belong to the
// process's writer, which writes them once the other process lets the file go.
TEST_F (PresetCommands, ClosingWhileTheFileIsBusyReturnsAtOnceAndTheSavesReachTheFileLater)
{
    openWithPrograms (1);
    panel->presets.saveDialogFinished (1, "Before");
    finishWrites();

    LockHeldByAnotherProcess other (presetFile());
    ASSERT_TRUE (other.isHolding());
    for (const char* name : {"Closing 1", "Closing 2", "Closing 3"})
        panel->presets.saveDialogFinished (1, name);
    const auto file = presetFile();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    panel.reset();
    processor.reset();
    const auto closingMs = juce::Time::getMillisecondCounterHiRes() - start;
    // The lock is still held: a close that returned waited for no lock. The bound only
    // catches one that waited for a lock timeout (seconds).
    EXPECT_LT (closingMs, 1000.0);
    EXPECT_EQ (PresetFile::readFile (file)->size(), 2u) << "written while the lock was held";

    other.release();
    ASSERT_TRUE (PresetSaver::shared().waitUntilIdle (20000));
    const auto programs = PresetFile::readFile (file);
    ASSERT_TRUE (programs.has_value());
    Names onDisk;
    for (const auto& p : *programs)
        onDisk.push_back (p.name.toStdString());
    EXPECT_EQ (onDisk, names ({"P1", "Before", "Closing 1", "Closing 2", "Closing 3"}));
}

// A lock held longer than a write waits: the saves are left beside the file, and the next
// instance lists them and writes them.
TEST_F (PresetCommands, SavesTheFileNeverTookAreFoundByTheNextInstance)
{
    ProgramBank::setLockTimeoutMs (200);
    openWithPrograms (1);
    panel->presets.saveDialogFinished (1, "Before");
    finishWrites();
    const auto file = presetFile();
    {
        LockHeldByAnotherProcess other (file);
        ASSERT_TRUE (other.isHolding());
        panel->presets.saveDialogFinished (1, "Late 1");
        panel->presets.saveDialogFinished (1, "Late 2");
        panel.reset();
        processor.reset();
        ASSERT_TRUE (PresetSaver::shared().waitUntilIdle (20000));
    }
    ProgramBank::setLockTimeoutMs (5000);

    makeProcessor (file);
    EXPECT_EQ (listNames(), names ({"P1", "Before", "Late 1", "Late 2"}));
    openPanel();
    panel->presets.saveDialogFinished (1, "Next");
    finishWrites();
    EXPECT_EQ (fileNames(), names ({"P1", "Before", "Late 1", "Late 2", "Next"}));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.unsaved-*"), 0);
}

// An instance of an earlier build, running beside this one, locks the file in its old
// place: while it writes, a save here waits for it too.
TEST_F (PresetCommands, AnOlderInstanceWritingTheFileIsWaitedFor)
{
    openWithPrograms (1);
    panel->presets.saveDialogFinished (1, "Before");
    finishWrites();
    const auto legacy = PresetFileLock::legacyLockFileFor (presetFile());
    ASSERT_TRUE (legacy.create());

    ProgramBank::setLockTimeoutMs (200);
    {
        LockHeldByAnotherProcess older (presetFile(),
                                        LockHeldByAnotherProcess::Version::earlierBuild);
        ASSERT_TRUE (older.isHolding());
        panel->presets.saveDialogFinished (1, "While the old one writes");
        finishWrites();
        ASSERT_EQ (failures.size(), 1);
        EXPECT_TRUE (failures[0].contains ("busy")) << failures[0];
        EXPECT_EQ (fileNames(), names ({"P1", "Before"}));
    }
    ProgramBank::setLockTimeoutMs (5000);
    panel->presets.saveDialogFinished (1, "After");
    finishWrites();
    EXPECT_EQ (fileNames(), names ({"P1", "Before", "While the old one writes", "After"}));
    legacy.deleteFile();
}
} // namespace
