/*
 * Keeps the list of programs in memory and merges saves and deletes into the preset file. load
 * fills the list; save and erase wrap their program in a Change for rewriteFile, which locks and
 * reads the file, replays the change on its programs, makes the result the list and writes it. A
 * change whose write failed waits in unsaved, which the next rewrite replays and
 * keepUnsavedForNextInstance can put in a file of its own. Locks are taken in one order:
 * in-process, file, list.
 */
#include "presets/ProgramBank.h"

#include "model/ParameterSchema.h"
#include "presets/PresetFile.h"
#include "presets/PresetFileLock.h"
#include "presets/PresetSaver.h"

#include <atomic>
#include <sys/stat.h>

namespace
{
// Instances in one process share file locks (POSIX locks belong to the process), so they are
// kept apart by this lock as well as by the one between processes.
juce::CriticalSection& presetFileLockInThisProcess()
{
    static juce::CriticalSection lock;
    return lock;
}

std::atomic<int>& fileLockTimeoutMs()
{
    static std::atomic<int> timeout{5000};
    return timeout;
}

const juce::String keptUntilClosed ("The change is kept until the plug-in is closed.");
} // namespace

void ProgramBank::setLockTimeoutMs (int milliseconds)
{
    // Shared by every bank of the process; it applies from the next write on.
    fileLockTimeoutMs() = milliseconds;
}

// ownLeftovers is built from the member userFile, which must stay declared before it. The random
// part of its name keeps two banks on one preset file from writing to the same leftovers file.
ProgramBank::ProgramBank (juce::File user, juce::File bundled)
    : userFile (std::move (user))
    , bundledFile (std::move (bundled))
    , ownLeftovers (userFile.getSiblingFile (userFile.getFileName() + ".unsaved-" +
                                             juce::Uuid().toString().substring (0, 12)))
{
    // Made before the process's writer (PresetSaver), so that they outlive the writes it
    // still runs when the process ends: the lock, and the reader's and writer's tables.
    presetFileLockInThisProcess();
    PresetFile::parseJsonText (PresetFile::toJsonText ({initProgram()}));
}

void ProgramBank::load()
{
    juce::StringArray notes;
    auto contents = readUserFile (&notes);
    // Only a missing file brings in the bundled presets; an unreadable one does not. They become
    // part of the list, so with 20 of them the first save writes a user file of 21 programs.
    if (contents.state == FileState::missing)
    {
        // A user who has never saved still gets the presets shipped beside the plug-in.
        if (auto shipped = PresetFile::readFile (bundledFile))
            contents.programs = std::move (*shipped);
    }

    // Presets another instance saved but could not write before it closed.
    const auto leftovers = leftByOthers();
    juce::Array<juce::File> listed;
    for (const auto& file : leftovers)
        if (auto kept = PresetFile::readFile (file))
        {
            contents.programs.insert (contents.programs.end(), kept->begin(), kept->end());
            listed.add (file);
        }

    const juce::ScopedLock sl (lock);
    // The list now holds these programs, so the next successful write also stores them and may
    // delete their files.
    knownLeftovers = listed;
    if (contents.state == FileState::unreadable)
    {
        loadProblemHeading = "Preset file not read";
        loadProblem = "The preset file " + userFile.getFullPathName() +
                      " could not be read, so its presets are not listed. It is left as it is; "
                      "the next Save keeps it under a new name beside it.";
    }
    else if (!notes.isEmpty())
    {
        loadProblemHeading = "Preset file read in part";
        loadProblem = "Some values in " + userFile.getFullPathName() +
                      " could not be read as they are:\n" + notes.joinIntoString ("\n") +
                      "\nEvery preset is listed; the file is rewritten as shown at the next Save.";
    }
    // Appends to the list, so a second load would list everything twice.
    programs.insert (programs.end(), contents.programs.begin(), contents.programs.end());
}

bool ProgramBank::FileStamp::operator== (const FileStamp& other) const
{
    // The inode alone is not enough: a file system may give a freed number to the next file, and
    // an edit in place keeps it. The change time also shows an edit that put the old modification
    // time back.
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

ProgramBank::FileStamp ProgramBank::stampOfUserFile() const
{
    struct stat info;
    if (::stat (userFile.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    constexpr juce::int64 nsPerSecond = 1000000000;
    // Seconds and nanoseconds become one number: 5 s and 250 ns give 5000000250.
    return {(juce::int64)info.st_dev, (juce::int64)info.st_ino, (juce::int64)info.st_size,
            (juce::int64)info.st_mtim.tv_sec * nsPerSecond + info.st_mtim.tv_nsec,
            (juce::int64)info.st_ctim.tv_sec * nsPerSecond + info.st_ctim.tv_nsec};
}

ProgramBank::FileContents ProgramBank::readUserFile (juce::StringArray* notes) const
{
    FileContents contents;
    // True for a folder of that name as well, which then counts as unreadable, not as missing.
    if (!userFile.exists())
        return contents;

    // Taken before the read: if the file is replaced in between, the older stamp no longer matches
    // and the next call reads again.
    const auto stamp = stampOfUserFile();
    // A failed stat gives the same all -1 stamp that a new bank starts with. Without the inode
    // check that would pass for a known file with no programs.
    if (stamp.inode >= 0 && stamp == knownStamp)
    {
        contents.state = FileState::loaded;
        contents.programs = knownPrograms;
        return contents;
    }

    if (auto read = PresetFile::readFile (userFile, notes))
    {
        contents.state = FileState::loaded;
        contents.programs = std::move (*read);
        knownStamp = stamp;
        knownPrograms = contents.programs;
    }
    else
    {
        contents.state = FileState::unreadable;
    }
    return contents;
}

// Returns the new path, or an empty string when the file is still in place and must not be written
// over. problem is filled in either case, since the user is also told of a successful move.
juce::String ProgramBank::moveAsideUnreadableFile (juce::String& problem) const
{
    if (!userFile.existsAsFile())
    {
        // Something other than a file (a folder, say) is in the way: not ours to move.
        problem = "The presets could not be written to " + userFile.getFullPathName() + ".\n" +
                  keptUntilClosed;
        return {};
    }

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    // A second file moved aside within the same second gets a number added instead of replacing
    // the first.
    const auto aside = userFile.getSiblingFile (userFile.getFileName() + ".unreadable-" + stamp)
                           .getNonexistentSibling (false);
    if (!userFile.moveFileTo (aside))
    {
        problem = "The preset file " + userFile.getFullPathName() +
                  " could not be read, nor moved aside, so it was not overwritten. " +
                  keptUntilClosed;
        return {};
    }
    problem = "The preset file could not be read. It was kept as " + aside.getFullPathName() +
              ", and a new " + userFile.getFileName() + " was written.";
    return aside.getFullPathName();
}

juce::Array<juce::File> ProgramBank::leftByOthers() const
{
    auto found = userFile.getParentDirectory().findChildFiles (
        juce::File::findFiles, false, userFile.getFileName() + ".unsaved-*");
    // This bank's own changes are still in unsaved; reading them from its file too would add them
    // twice.
    found.removeFirstMatchingValue (ownLeftovers);
    found.sort();
    return found;
}

// Call with the list lock held and only after a successful write, as these files may be the only
// other copy of their programs.
void ProgramBank::removeFilesOfWrittenChanges (juce::Array<juce::File> merged)
{
    merged.addArray (knownLeftovers);
    knownLeftovers.clear();
    merged.add (ownLeftovers);
    for (const auto& file : merged)
        if (file.existsAsFile())
            file.deleteFile();
}

int ProgramBank::applyChange (std::vector<LarkspurProgram>& list, const Change& change,
                              int programNumber)
{
    if (change.adds)
    {
        list.push_back (change.program);
        return (int)list.size();
    }
    // By name and content: another instance may have reordered the file since.
    auto found = std::find (list.begin(), list.end(), change.program);
    const int position = found != list.end() ? (int)(found - list.begin()) + 1 : programNumber;
    if (found != list.end())
        list.erase (found);
    // The number stays on the program that moved up, or on the new last one. Of three programs,
    // deleting number 1 gives 1 and deleting number 3 gives 2; deleting the only one gives 0,
    // "Init". A program not found leaves the list as it is.
    return juce::jmin (position, (int)list.size());
}

ProgramBank::Outcome ProgramBank::rewriteFile (const std::optional<Change>& change,
                                               int programNumber)
{
    Outcome outcome;
    // Declared before fileLock so that it is released after it. Closing a lock file drops the
    // locks of the whole process on it, so an instance let in earlier could lose the lock it had
    // just taken.
    const juce::ScopedLock inProcess (presetFileLockInThisProcess());
    PresetFileLock fileLock (userFile);
    // A folder where no lock file can be made is one where the file cannot be written either:
    // the write below then fails with the system's reason.
    const bool busy =
        fileLock.enter (fileLockTimeoutMs().load(), [] { return PresetSaver::isStopping(); }) ==
        PresetFileLock::Result::busy;

    // A busy file is marked unreadable without being read, which makes the list in memory the base
    // below; mayWrite keeps the file from being moved or written.
    auto contents = busy ? FileContents{FileState::unreadable, {}} : readUserFile();
    bool mayWrite = !busy;
    if (busy)
        outcome.problem = "The preset file " + userFile.getFullPathName() +
                          " is busy in another program. " + keptUntilClosed;
    else if (contents.state == FileState::unreadable)
        mayWrite = moveAsideUnreadableFile (outcome.problem).isNotEmpty();

    juce::Array<juce::File> merged;
    {
        const juce::ScopedLock sl (lock);
        // What the file holds now is the base, with what others left unwritten and what this
        // bank could not write yet; without a readable file, what this instance holds is.
        const bool fromFile = change.has_value() && contents.state == FileState::loaded;
        // The list already contains the unsaved changes, so they are replayed only on programs
        // that come from the file.
        auto base = fromFile ? std::move (contents.programs) : programs;
        if (fromFile)
        {
            for (const auto& file : leftByOthers())
                if (auto kept = PresetFile::readFile (file))
                {
                    base.insert (base.end(), kept->begin(), kept->end());
                    merged.add (file);
                }
            // In the order they were made, so that a delete finds the program an earlier save
            // added. The returned number is not used, hence the 0.
            for (const auto& earlier : unsaved)
                applyChange (base, earlier, 0);
        }
        outcome.programNumber =
            change.has_value() ? applyChange (base, *change, programNumber) : currentProgram;
        // Done before the write and whatever its result, so the list shows a change even when the
        // file could not take it.
        programs = std::move (base);
        // After a delete the settings are no stored program's: a host told of the successor
        // would take a pick of it for one already made.
        const bool deletes = change.has_value() && !change->adds;
        currentProgram =
            deletes ? 0 : juce::jlimit (0, (int)programs.size(), outcome.programNumber);
    }

    if (mayWrite)
    {
        // A copy, so that the list lock is not held during the write and the list can be read
        // meanwhile.
        auto list = all();
        const auto written = PresetFile::writeFile (userFile, list);
        outcome.written = written.wasOk();
        if (outcome.written)
        {
            // Still under the file lock. If nobody touches the file, the next rewrite uses these
            // programs without parsing it.
            knownStamp = stampOfUserFile();
            knownPrograms = std::move (list);
        }
        else
            outcome.problem = "The presets could not be written to " + userFile.getFullPathName() +
                              ": " + written.getErrorMessage() + "\n" + keptUntilClosed;
    }

    const juce::ScopedLock sl (lock);
    if (outcome.written)
    {
        // A write without a change clears them as well, since the list it wrote contains them.
        unsaved.clear();
        removeFilesOfWrittenChanges (merged);
    }
    else if (change.has_value())
        unsaved.push_back (*change);
    return outcome;
}

ProgramBank::Outcome ProgramBank::save (const LarkspurProgram& program)
{
    return rewriteFile (Change{true, program}, 0);
}

ProgramBank::Outcome ProgramBank::erase (int programNumber)
{
    // Copied before any waiting for the file lock, so the delete still means this program if the
    // numbers shift meanwhile. A number outside the list gives an outcome with written false and
    // no problem text.
    const auto target = get (programNumber);
    if (!target.has_value())
        return {current(), false, true, {}};
    return erase (*target, programNumber);
}

ProgramBank::Outcome ProgramBank::erase (const LarkspurProgram& target, int programNumber)
{
    return rewriteFile (Change{false, target}, programNumber);
}

bool ProgramBank::writeAll()
{
    return rewriteFile (std::nullopt, 0).written;
}

bool ProgramBank::keepUnsavedForNextInstance()
{
    // Reduces the changes to the programs still to be stored: save A, save B, delete A leaves only
    // B. A delete of a program that was not saved in these changes is skipped.
    std::vector<LarkspurProgram> saved;
    {
        const juce::ScopedLock sl (lock);
        for (const auto& change : unsaved)
            if (change.adds)
                saved.push_back (change.program);
            else if (auto found = std::find (saved.begin(), saved.end(), change.program);
                     found != saved.end())
                saved.erase (found);
    }
    // A delete that was not written only brings a preset back; nothing is lost with it.
    if (saved.empty())
    {
        ownLeftovers.deleteFile();
        return true;
    }
    return PresetFile::writeFile (ownLeftovers, saved).wasOk();
}

int ProgramBank::size() const
{
    const juce::ScopedLock sl (lock);
    return (int)programs.size();
}

std::vector<LarkspurProgram> ProgramBank::all() const
{
    const juce::ScopedLock sl (lock);
    return programs;
}

std::optional<LarkspurProgram> ProgramBank::get (int programNumber) const
{
    const juce::ScopedLock sl (lock);
    if (programNumber < 1 || programNumber > (int)programs.size())
        return {};
    return programs[(size_t)programNumber - 1];
}

juce::String ProgramBank::nameOf (int programNumber) const
{
    if (programNumber == 0)
        return "Init";
    const auto p = get (programNumber);
    return p.has_value() ? p->name : juce::String();
}

int ProgramBank::current() const
{
    const juce::ScopedLock sl (lock);
    // remove leaves currentProgram alone, so it can lie past the end: with 3 programs and number 3
    // current, removing one makes this return 2.
    return juce::jlimit (0, (int)programs.size(), currentProgram);
}

std::optional<LarkspurProgram> ProgramBank::select (int programNumber)
{
    const juce::ScopedLock sl (lock);
    if (programNumber < 0 || programNumber > (int)programs.size())
        return {};
    currentProgram = programNumber;
    return programNumber == 0 ? initProgram() : programs[(size_t)programNumber - 1];
}

LarkspurProgram ProgramBank::initProgram()
{
    LarkspurProgram init; // every parameter at its default
    init.name = "Init";
    return init;
}

int ProgramBank::append (const LarkspurProgram& program)
{
    const juce::ScopedLock sl (lock);
    // Not recorded in unsaved: writeAll stores the program, but a save or delete that reads the
    // file replaces the list and drops it.
    programs.push_back (program);
    currentProgram = (int)programs.size();
    return currentProgram;
}

bool ProgramBank::remove (int programNumber)
{
    const juce::ScopedLock sl (lock);
    if (programNumber < 1 || programNumber > (int)programs.size())
        return false;
    programs.erase (programs.begin() + (programNumber - 1));
    return true;
}

juce::String ProgramBank::takeLoadProblem()
{
    const juce::ScopedLock sl (lock);
    // Only the text is cleared; the heading stays, so it can be asked for after the text was
    // taken.
    return std::exchange (loadProblem, {});
}

juce::String ProgramBank::loadProblemTitle() const
{
    const juce::ScopedLock sl (lock);
    return loadProblemHeading;
}
