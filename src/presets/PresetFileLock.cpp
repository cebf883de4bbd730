/*
 * Guards a preset file with non-blocking fcntl write locks, tried again every 10 ms until they are
 * held or the time is up. enter opens the descriptors and tryLocking locks them; exit, which the
 * destructor also calls, lets go by closing them. enter begins with exit, so entering again first
 * gives up a lock already held, and a failed enter leaves no descriptor open.
 */
#include "presets/PresetFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** A write lock on the whole file; false when another process holds one. */
bool lockWhole (int descriptor)
{
    // The zeroed start and length mean from the first byte to the end, however long the file is,
    // so an empty lock file works too.
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result;
    do
        result = ::fcntl (descriptor, F_SETLK, &request);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void closeIfOpen (int& descriptor)
{
    // Closing drops the process's locks on the file.
    if (descriptor >= 0)
        ::close (descriptor);
    // Lets exit run twice without closing a number that has since been given to another file.
    descriptor = -1;
}
} // namespace

PresetFileLock::PresetFileLock (const juce::File& presetFile)
    : lockFile (lockFileFor (presetFile))
    , legacyLockFile (legacyLockFileFor (presetFile))
{
}

PresetFileLock::~PresetFileLock()
{
    exit();
}

juce::File PresetFileLock::lockFileFor (const juce::File& presetFile)
{
    return presetFile.getSiblingFile (presetFile.getFileName() + ".lock");
}

juce::File PresetFileLock::legacyLockFileFor (const juce::File& presetFile)
{
    // The name and folder the framework's inter-process lock gave it.
    juce::File folder ("/var/tmp");
    if (!folder.isDirectory())
        folder = juce::File ("/tmp");
    // Must stay the same string for the same path, or older instances would lock a different file.
    return folder.getChildFile (
        "LarkspurPresets-" + juce::String::toHexString (presetFile.getFullPathName().hashCode64()));
}

PresetFileLock::Result PresetFileLock::enter (int timeoutMs, const std::function<bool()>& giveUp)
{
    exit();
    lockFile.getParentDirectory().createDirectory();
    lockDescriptor =
        ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockDescriptor < 0)
        return Result::unavailable;
    // Without O_CREAT a missing file gives -1, which tryLocking takes as nothing more to lock.
    legacyDescriptor = ::open (legacyLockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    // A timeout of 0 or less still allows one try. With 25 the tries come at about 0, 10, 20 and
    // 30 ms, the last one just past the deadline.
    const auto deadline =
        juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);
    for (;;)
    {
        if (giveUp != nullptr && giveUp())
            break;
        if (tryLocking())
            return Result::held;
        if (juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep (10);
    }
    exit();
    return Result::busy;
}

bool PresetFileLock::tryLocking()
{
    if (!lockWhole (lockDescriptor))
        return false;
    if (legacyDescriptor < 0 || lockWhole (legacyDescriptor))
        return true;

    // Not held while waiting for the old one: nobody else waits for both.
    struct flock release = {};
    release.l_type = F_UNLCK;
    release.l_whence = SEEK_SET;
    ::fcntl (lockDescriptor, F_SETLK, &release);
    return false;
}

void PresetFileLock::exit()
{
    closeIfOpen (legacyDescriptor);
    closeIfOpen (lockDescriptor);
}
