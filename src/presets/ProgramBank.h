#pragma once

#include "presets/LarkspurProgram.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The stored programs and the preset file they come from.

    Several instances, in one host or in several, share the user's preset file. Each write
    therefore reads the file again under a lock and merges: a save adds its program to what the
    file holds now, a delete removes its program (by name and content) from it. A file that
    cannot be read is never overwritten: it is moved aside under a name that says so, and the
    user is told. Program p >= 1 is record p - 1; program 0 is the built-in "Init".

    A change that could not be written (a read-only file or folder, a full disk, a busy lock)
    stays in the list, and every later write of this bank brings it along, until one succeeds.
    What is still unwritten when the instance closes is left beside the file, in
    "<file>.unsaved-<id>" (the preset file's own format), for the next bank that writes the
    file to merge; banks list such programs from the start. */
class ProgramBank
{
public:
    ProgramBank (juce::File userFile, juce::File bundledFile);

    /** What a save or delete did, for the editor to report. */
    struct Outcome
    {
        int programNumber = 0;  // the saved program, or the one now in the deleted one's place
        bool written = false;   // the file holds the new list
        bool lv2Written = true; // the presets LV2 hosts read were written too
        juce::String problem;   // for the user; empty when all went well

        /** The heading of the problem's report. */
        juce::String problemTitle() const
        {
            if (!written)
                return "Preset file not written";
            return lv2Written ? "Preset file replaced" : "LV2 presets not written";
        }
    };

    /** Reads the user's file (or, while the user has none, the bundled one). */
    void load();

    Outcome save (const LarkspurProgram& program);
    Outcome erase (int programNumber);
    /** Removes target, program programNumber when it was read, from what the file holds now:
        found by name and content, as another instance may have reordered the file since. */
    Outcome erase (const LarkspurProgram& target, int programNumber);

    /** Writes the list in memory, as it is, over the user's file (never over one that could not
        be read, which is moved aside first). */
    bool writeAll();

    int size() const;
    std::vector<LarkspurProgram> all() const;
    std::optional<LarkspurProgram> get (int programNumber) const;
    juce::String nameOf (int programNumber) const;

    /** The current program number, always within 0 ... size(). */
    int current() const;
    /** Makes programNumber current and returns its record (for 0, "Init": every parameter's
        default, the settings of a new instance); nothing for a number outside the list. */
    std::optional<LarkspurProgram> select (int programNumber);

    /** The built-in program 0. */
    static LarkspurProgram initProgram();

    /** In memory only: appends and makes the record current; returns its number. */
    int append (const LarkspurProgram& program);
    /** In memory only: false when programNumber names no record. */
    bool remove (int programNumber);

    /** A problem found while loading, once; empty when there was none. */
    juce::String takeLoadProblem();
    /** The heading for the problem takeLoadProblem() gives. */
    juce::String loadProblemTitle() const;

    /** Leaves the programs saved here that no write took beside the file, where the next
        bank to write it merges them (and removes what an earlier call left once all is
        written). False when they could not be written there either. */
    bool keepUnsavedForNextInstance();

    const juce::File& getFile() const { return userFile; }

    /** How long a write waits for another process to release the file (5 s; shorter in
        tests). */
    static void setLockTimeoutMs (int milliseconds);

private:
    enum class FileState
    {
        loaded,
        missing,
        unreadable
    };
    struct FileContents
    {
        FileState state = FileState::missing;
        std::vector<LarkspurProgram> programs;
    };

    FileContents readUserFile (juce::StringArray* notes = nullptr) const;

    /** A save (adds) or a delete of program, as it is replayed on what the file holds. */
    struct Change
    {
        bool adds = true;
        LarkspurProgram program;
    };
    /** Applies change to list; returns the program number it leaves current. */
    static int applyChange (std::vector<LarkspurProgram>& list, const Change& change,
                            int programNumber);

    /** Which file is on disk: a writer replaces it by another (a new inode), an editor changes
        its size or time. */
    struct FileStamp
    {
        juce::int64 device = -1, inode = -1, size = -1, modifiedNs = -1, changedNs = -1;
        bool operator== (const FileStamp& other) const;
    };
    FileStamp stampOfUserFile() const;
    /** Under the file lock: the file's current programs, with the changes not written yet
        and then change, written back. Without a change: the list in memory, as it is. */
    Outcome rewriteFile (const std::optional<Change>& change, int programNumber);
    juce::String moveAsideUnreadableFile (juce::String& problem) const;
    /** The unsaved-changes files other banks left beside the preset file. */
    juce::Array<juce::File> leftByOthers() const;
    void removeFilesOfWrittenChanges (juce::Array<juce::File> merged);

    const juce::File userFile;
    // The programs of the file as this bank last read or wrote it, and which file that was:
    // under the file lock, an unchanged file need not be read again (thousands of presets
    // take a noticeable time to parse).
    mutable FileStamp knownStamp;
    mutable std::vector<LarkspurProgram> knownPrograms;
    const juce::File bundledFile;

    mutable juce::CriticalSection lock; // the list and the current number: host and editor
    std::vector<LarkspurProgram> programs;
    // A new instance holds the defaults, which are "Init": reporting any stored program
    // instead would make a host skip the pick of that program as already current.
    int currentProgram = 0;
    juce::String loadProblem, loadProblemHeading;
    // Saves and deletes the file does not hold yet, in the order they were made.
    std::vector<Change> unsaved;
    // Files of unsaved changes that the list holds (read at load, or merged since).
    juce::Array<juce::File> knownLeftovers;
    const juce::File ownLeftovers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramBank)
};
