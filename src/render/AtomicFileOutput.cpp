/*
 * Builds the new content in a dot-named sibling of the target with POSIX calls and renames it into
 * place at the end. The constructor checks the target and opens the temporary, createStream wraps
 * the same descriptor, and commit syncs, closes, checks the target again and renames. The object
 * and its streams share one error string: the first failure fills it, and later writes, seeks, the
 * sync and the rename are then skipped.
 */
#include "render/AtomicFileOutput.h"

#include "render/FileKind.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<int>& simulatedSyncError()
{
    static std::atomic<int> error{0};
    return error;
}

/** fsync, or the failure a test asked for. */
int syncToDisk (int descriptor)
{
    if (const int simulated = simulatedSyncError().load())
    {
        // Set as a real fsync would, because commit() reads the reason from errno.
        errno = simulated;
        return -1;
    }
    return ::fsync (descriptor);
}

juce::String reasonOf (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

} // namespace

/** Unbuffered, so that every failing write is seen at once and recorded with its reason. */
class AtomicFileOutput::Stream final : public juce::OutputStream
{
public:
    explicit Stream (AtomicFileOutput& o)
        : owner (o)
    {
    }

    // Nothing is held back here; the sync to disk waits for commit().
    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (!owner.error.isEmpty())
            return false;
        if (::lseek (owner.descriptor, (off_t)newPosition, SEEK_SET) < 0)
        {
            owner.failWithErrno ("cannot write", errno);
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            if (!owner.error.isEmpty())
                return false;
            const auto written = ::write (owner.descriptor, bytes, numBytes);
            // A signal interrupted the call before any byte was written, so the same bytes are
            // offered again.
            if (written < 0 && errno == EINTR)
                continue;
            // A result of zero sets no errno, so ENOSPC is given as the reason.
            if (written <= 0)
            {
                // A short write is followed by a failing one, which says why.
                owner.failWithErrno ("cannot write", written < 0 ? errno : ENOSPC);
                return false;
            }
            // A partial write is normal: if 600 of 1000 bytes went out, the next pass offers the
            // other 400.
            bytes += written;
            numBytes -= (size_t)written;
            position += written;
        }
        return true;
    }

private:
    // Borrowed: the stream uses the owner's descriptor and error, so it must not outlive the
    // owner, and destroying it closes nothing.
    AtomicFileOutput& owner;
    juce::int64 position = 0;
};

AtomicFileOutput::AtomicFileOutput (const juce::File& targetFile)
    : target (targetFile)
{
    error = checkTarget (target);
    if (error.isEmpty())
        openTemporary();
}

AtomicFileOutput::~AtomicFileOutput()
{
    closeDescriptor();
    if (!committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

juce::String AtomicFileOutput::checkTarget (const juce::File& file)
{
    struct stat info;
    // lstat looks at a symbolic link itself; stat would follow it and report the file behind it.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode))
        return {}; // absent, or a path the write itself will fail on with the system's reason
    return file.getFullPathName() + " is " + describeFileKind (info.st_mode) +
           ", not a regular file: refusing to replace it";
}

void AtomicFileOutput::openTemporary()
{
    // Beside the target, so that the rename stays on one file system and is atomic.
    const auto folder = target.getParentDirectory();
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = folder.getChildFile ("." + target.getFileName() + ".tmp" +
                                                    juce::String::toHexString (random.nextInt()));
        // 0666 lets the umask decide, as for any new file.
        descriptor = ::open (candidate.getFullPathName().toRawUTF8(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            // Set only once O_EXCL has proved the file new, so the destructor never unlinks a file
            // that was there before.
            temporary = candidate;
            break;
        }
        // Only a name already taken is worth another random one; other errors would repeat.
        if (errno != EEXIST)
        {
            failWithErrno ("cannot write", errno);
            return;
        }
    }
    if (descriptor < 0)
    {
        failWithErrno ("cannot write", EEXIST);
        return;
    }

    // A replaced file keeps its permissions.
    struct stat info;
    // The mask drops the file type bits: 0100640 becomes 0640. With no target, stat fails and the
    // umask's mode stays.
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        ::fchmod (descriptor, info.st_mode & 07777);
}

std::unique_ptr<juce::OutputStream> AtomicFileOutput::createStream()
{
    if (descriptor < 0 || !error.isEmpty())
        return nullptr;
    return std::make_unique<Stream> (*this);
}

void AtomicFileOutput::fail (const juce::String& reason)
{
    if (error.isEmpty())
        error = "cannot write " + target.getFullPathName() + ": " + reason;
}

void AtomicFileOutput::failWithErrno (const juce::String& what, int errorNumber)
{
    // The first reason is kept, since later failures are often just its consequences.
    if (error.isEmpty())
        error = what + " " + target.getFullPathName() + ": " + reasonOf (errorNumber);
}

void AtomicFileOutput::closeDescriptor()
{
    if (descriptor >= 0 && ::close (descriptor) != 0)
        failWithErrno ("cannot write", errno);
    // Reset even when close fails, so that the destructor's call does not close the number twice.
    descriptor = -1;
}

bool AtomicFileOutput::commit()
{
    // Synced before the rename, so that content the disk refused never takes the target's name.
    if (error.isEmpty() && descriptor >= 0 && syncToDisk (descriptor) != 0)
        failWithErrno ("cannot write", errno);
    closeDescriptor();

    // Something may have taken the target's place while the file was written.
    if (error.isEmpty())
        error = checkTarget (target);
    if (error.isEmpty() && ::rename (temporary.getFullPathName().toRawUTF8(),
                                     target.getFullPathName().toRawUTF8()) != 0)
        failWithErrno ("cannot replace", errno);

    // Stays false after a failed rename, which leaves the temporary for the destructor to remove.
    committed = error.isEmpty();
    return committed;
}

juce::Result AtomicFileOutput::write (const juce::File& target,
                                      const std::function<bool (juce::OutputStream&)>& write)
{
    AtomicFileOutput output (target);
    // Without a stream the callback never runs, and commit() returns false with the error already
    // stored. The stream is gone before commit().
    if (auto stream = output.createStream())
    {
        // If a write failed first, its system reason stays and this one is dropped.
        if (!write (*stream))
            output.fail ("the data could not be encoded");
    }
    return output.commit() ? juce::Result::ok() : juce::Result::fail (output.getError());
}

juce::Result AtomicFileOutput::writeData (const juce::File& target, const void* data, size_t size)
{
    return write (target, [&] (juce::OutputStream& out) { return out.write (data, size); });
}

void AtomicFileOutput::failSyncForTesting (int errorNumber)
{
    simulatedSyncError() = errorNumber;
}
