/*
 * Keeps one plug-in instance's programs in memory and merges its changes into the preset file it
 * shares with other instances. load fills the list; save, erase and writeAll go through
 * rewriteFile, which takes the file locks, reads the file again, applies the change, adopts the
 * result and writes it out. append, remove and select touch memory only. The member lock guards
 * the list, the selection and the load problem, and is not held during disk work. Program numbers
 * start at 1; 0 is the built-in Init.
 */
#include "presets/ProgramBank.h"

#include "engine/ParameterSchema.h"
#include "presets/PresetFile.h"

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

constexpr int fileLockTimeoutMs = 5000;
} // namespace

juce::String ProgramBank::interProcessLockName (const juce::File& file)
{
    // Derived from the path, so that processes working on the same file ask for the same lock.
    return "LarkspurPresets-" + juce::String::toHexString (file.getFullPathName().hashCode64());
}

ProgramBank::ProgramBank (juce::File user, juce::File bundled)
    : userFile (std::move (user))
    , bundledFile (std::move (bundled))
{
}

void ProgramBank::load()
{
    auto contents = readUserFile();
    if (contents.state == FileState::missing)
    {
        // A user who has never saved still gets the presets shipped beside the plug-in.
        if (auto shipped = PresetFile::readFile (bundledFile))
            contents.programs = std::move (*shipped);
    }

    // Taken only after the reads, so that other threads asking for a program do not wait for the
    // disk.
    const juce::ScopedLock sl (lock);
    if (contents.state == FileState::unreadable)
        loadProblem = "The preset file " + userFile.getFullPathName() +
                      " could not be read, so its presets are not listed. It is left as it is; "
                      "the next Save keeps it under a new name beside it.";
    // Added behind whatever the list already holds, so a second call would list the file's
    // programs twice.
    programs.insert (programs.end(), contents.programs.begin(), contents.programs.end());
}

bool ProgramBank::FileStamp::operator== (const FileStamp& other) const
{
    // A file moved over the old one brings its own inode, and the change time moves even when a
    // tool sets the modification time back, so equal size and modification time are not enough.
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

ProgramBank::FileStamp ProgramBank::stampOfUserFile() const
{
    struct stat info;
    if (::stat (userFile.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    constexpr juce::int64 nsPerSecond = 1000000000;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    return {(juce::int64)info.st_dev, (juce::int64)info.st_ino, (juce::int64)info.st_size,
            (juce::int64)info.st_mtim.tv_sec * nsPerSecond + info.st_mtim.tv_nsec,
            (juce::int64)info.st_ctim.tv_sec * nsPerSecond + info.st_ctim.tv_nsec};
}

ProgramBank::FileContents ProgramBank::readUserFile() const
{
    FileContents contents;
    if (!userFile.exists())
        return contents;

    // Stamped before the read: if the file changes in between, the remembered stamp is the older
    // one, and the next call reads again instead of trusting stale programs.
    const auto stamp = stampOfUserFile();
    if (stamp.inode >= 0 && stamp == knownStamp)
    {
        contents.state = FileState::loaded;
        contents.programs = knownPrograms;
        return contents;
    }

    if (auto read = PresetFile::readFile (userFile))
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

// Returns the new path, or an empty string when nothing was moved and the caller must not write.
// The problem text is set in every case, success included.
juce::String ProgramBank::moveAsideUnreadableFile (juce::String& problem) const
{
    if (!userFile.existsAsFile())
    {
        // Something other than a file (a folder, say) is in the way: not ours to move.
        problem = "The presets could not be written to " + userFile.getFullPathName() +
                  ".\nThe change is kept until the plug-in is closed.";
        return {};
    }

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    // Two moves within the same second would get the same name; the second then takes a free
    // sibling name.
    const auto aside = userFile.getSiblingFile (userFile.getFileName() + ".unreadable-" + stamp)
                           .getNonexistentSibling (false);
    if (!userFile.moveFileTo (aside))
    {
        problem = "The preset file " + userFile.getFullPathName() +
                  " could not be read, nor moved aside, so it was not overwritten. The change "
                  "is kept until the plug-in is closed.";
        return {};
    }
    problem = "The preset file could not be read. It was kept as " + aside.getFullPathName() +
              ", and a new " + userFile.getFileName() + " was written.";
    return aside.getFullPathName();
}

// Runs merge on the newest list and stores what it leaves there. merge gets the list by reference,
// returns the program number to select, and runs under the member lock. The change stays in memory
// even when the file cannot be written.
template <typename Merge>
ProgramBank::Outcome ProgramBank::rewriteFile (Merge&& merge)
{
    Outcome outcome;
    const juce::ScopedLock inProcess (presetFileLockInThisProcess());
    juce::InterProcessLock betweenProcesses (interProcessLockName (userFile));
    const bool haveFileLock = betweenProcesses.enter (fileLockTimeoutMs);

    // Without the file lock the file is not read at all; the unreadable state makes the merge
    // start from this instance's own list.
    auto contents = haveFileLock ? readUserFile() : FileContents{FileState::unreadable, {}};
    bool mayWrite = haveFileLock;
    if (!haveFileLock)
        outcome.problem = "The preset file " + userFile.getFullPathName() +
                          " is busy in another program. The change is kept until the "
                          "plug-in is closed.";
    else if (contents.state == FileState::unreadable)
        mayWrite = moveAsideUnreadableFile (outcome.problem).isNotEmpty();

    {
        const juce::ScopedLock sl (lock);
        // What the file holds now is the base; without a readable file, what this instance
        // holds is.
        auto base = contents.state == FileState::loaded ? std::move (contents.programs) : programs;
        outcome.programNumber = merge (base);
        programs = std::move (base);
        // merge may return a number outside the list; 0 selects Init.
        currentProgram = juce::jlimit (0, (int)programs.size(), outcome.programNumber);
    }

    if (mayWrite)
    {
        auto list = all();
        const auto written = PresetFile::writeFile (userFile, list);
        outcome.written = written.wasOk();
        if (outcome.written)
        {
            // Stamped while the file lock is still held, so that the stamp belongs to the list
            // just written and the next read can be answered from memory.
            knownStamp = stampOfUserFile();
            knownPrograms = std::move (list);
        }
        // Replaces the text from moving an unreadable file aside, which says that a new file was
        // written.
        if (!outcome.written)
            outcome.problem = "The presets could not be written to " + userFile.getFullPathName() +
                              ": " + written.getErrorMessage() +
                              "\nThe change is kept until the plug-in is closed.";
    }
    if (haveFileLock)
        betweenProcesses.exit();
    return outcome;
}

ProgramBank::Outcome ProgramBank::save (const LarkspurProgram& program)
{
    return rewriteFile (
        [&program] (std::vector<LarkspurProgram>& list)
        {
            list.push_back (program);
            return (int)list.size();
        });
}

ProgramBank::Outcome ProgramBank::erase (int programNumber)
{
    // A copy, because rewriteFile replaces the list while the target is still being compared.
    const auto target = get (programNumber);
    if (!target.has_value())
        return {current(), false, true, {}};
    return erase (*target, programNumber);
}

ProgramBank::Outcome ProgramBank::erase (const LarkspurProgram& target, int programNumber)
{
    return rewriteFile (
        [&target, programNumber] (std::vector<LarkspurProgram>& list)
        {
            // By name and content: another instance may have reordered the file since.
            auto found = std::find (list.begin(), list.end(), target);
            int position = found != list.end() ? (int)(found - list.begin()) + 1 : programNumber;
            if (found != list.end())
                list.erase (found);
            // The next program moves into the erased place: erasing 2 of 5 selects 2, the former
            // 3. Erasing 5 of 5 gives min(5, 4) = 4, and erasing the only program gives 0, Init.
            return juce::jmin (position, (int)list.size());
        });
}

bool ProgramBank::writeAll()
{
    return rewriteFile (
               [this] (std::vector<LarkspurProgram>& list)
               {
                   // Discards the base read from the file, so programs that other instances saved
                   // there meanwhile are overwritten. This is how changes made by append and
                   // remove reach the file.
                   list = programs; // under lock: the caller's list, as it is
                   return currentProgram;
               })
        .written;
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
    // remove leaves the selection number alone, so it can point past the end: with 5 of 5 selected
    // and one removed, this gives 4.
    return juce::jlimit (0, (int)programs.size(), currentProgram);
}

std::optional<LarkspurProgram> ProgramBank::select (int programNumber)
{
    const juce::ScopedLock sl (lock);
    // A refused number leaves the selection unchanged.
    if (programNumber < 0 || programNumber > (int)programs.size())
        return {};
    currentProgram = programNumber;
    return programNumber == 0 ? initProgram() : programs[(size_t)programNumber - 1];
}

LarkspurProgram ProgramBank::initProgram()
{
    LarkspurProgram init;
    init.name = "Init";
    Larkspur::forEachParameter ([&init] (const Larkspur::ParameterRef& ref)
                                { init[ref] = ref.defaultValue(); });
    return init;
}

int ProgramBank::append (const LarkspurProgram& program)
{
    const juce::ScopedLock sl (lock);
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
    // Hands the message over and clears it, so it is reported once.
    return std::exchange (loadProblem, {});
}
