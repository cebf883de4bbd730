/*
 * Opens a file, decides from the open descriptor whether it may be read, and reads it whole into
 * memory within a size limit. openChecked() does the opening and the checks; check() stops there,
 * read() goes on to fetch the bytes, and readText() builds on read() and turns them into a string.
 * Every function that can fail returns an error text, and an empty one means success.
 */
#include "InputFile.h"

#include "render/FileKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InputFile
{
namespace
{
// Rounds down to whole units: 33554432 bytes give "32 MB", 1535 bytes give "1 kB".
juce::String sizeText (juce::int64 bytes)
{
    return bytes >= 1024 * 1024 ? juce::String (bytes / (1024 * 1024)) + " MB"
                                : juce::String (bytes / 1024) + " kB";
}

juce::String tooLarge (const juce::File& file, juce::int64 maxBytes)
{
    return file.getFullPathName() + " is larger than " + sizeText (maxBytes) +
           ", more than a file of its kind holds";
}

/** Closes the descriptor on every way out. */
struct Descriptor
{
    explicit Descriptor (int d)
        : fd (d)
    {
    }
    ~Descriptor()
    {
        // fd is negative when open() failed, and then there is nothing to close.
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    const int fd;
};

juce::String systemError (const juce::File& file, int errorNumber)
{
    if (errorNumber == ENOENT)
        return "no such file: " + file.getFullPathName();
    return "cannot read " + file.getFullPathName() + ": " +
           juce::String (std::strerror (errorNumber));
}

/** Why the open file may not be read; empty for a regular file of at most maxBytes. */
juce::String refusal (const juce::File& file, int fd, juce::int64 maxBytes)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        return systemError (file, errno);
    if (!S_ISREG (info.st_mode))
        return file.getFullPathName() + " is " + describeFileKind (info.st_mode) + ", not a regular file";
    if ((juce::int64)info.st_size > maxBytes)
        return tooLarge (file, maxBytes);
    return {};
}
// The descriptor stays open even when the file is refused, so the caller must close fd whatever
// the returned text says.
juce::String openChecked (const juce::File& file, juce::int64 maxBytes, int& fd)
{
    // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return systemError (file, errno);
    return refusal (file, fd, maxBytes);
}
} // namespace

juce::String check (const juce::File& file, juce::int64 maxBytes)
{
    int fd = -1;
    auto error = openChecked (file, maxBytes, fd);
    const Descriptor closed (fd);
    return error;
}

juce::String read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& content)
{
    content.reset();
    int fd = -1;
    auto error = openChecked (file, maxBytes, fd);
    const Descriptor closed (fd);
    if (error.isNotEmpty())
        return error;

    // The size was checked, but the file may grow while it is read: one byte beyond the limit
    // is enough to know.
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        // A signal can interrupt the call before any byte arrives; that is no error, so the read
        // is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            content.reset();
            return systemError (file, errno);
        }
        if (n == 0)
            break;
        content.append (buffer, (size_t)n);
        // Tested after each append, so content outgrows the limit by one buffer at most before it
        // is dropped.
        if ((juce::int64)content.getSize() > maxBytes)
        {
            content.reset();
            return tooLarge (file, maxBytes);
        }
    }
    return {};
}

juce::String readText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    text = {};
    juce::MemoryBlock content;
    if (auto error = read (file, maxBytes, content); error.isNotEmpty())
        return error;

    // An empty file is valid and gives an empty text. Leaving here also keeps memchr() from a
    // block without data.
    if (content.isEmpty())
        return {};
    const auto* bytes = static_cast<const char*> (content.getData());
    // The reported position counts from 0: a zero right after "ab" is at byte 2.
    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, content.getSize())))
        return file.getFullPathName() + " holds a zero byte (at byte " +
               juce::String ((juce::int64) (zero - bytes)) + "): not a text file";
    // The length is passed as an int, which the limits in the header stay far below.
    text = juce::String::createStringFromData (bytes, (int)content.getSize());
    return {};
}
} // namespace InputFile
