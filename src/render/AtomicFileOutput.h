#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Writes a file whole or not at all, and only ever over a regular file.

    The bytes go to a temporary file beside the target, which replaces the target by a rename
    once every write, the flush to disk and the close succeeded. A failure leaves the target as
    it was and removes the temporary file, so a full disk never leaves a truncated file behind.
    A device, a folder, a FIFO or a symbolic link at the target's path is refused: replacing it
    would destroy something the user never meant to overwrite. Errors carry the system's reason,
    e.g. "cannot write /tmp/x.mid: No space left on device". */
class AtomicFileOutput
{
public:
    explicit AtomicFileOutput (const juce::File& target);
    ~AtomicFileOutput();

    AtomicFileOutput (const AtomicFileOutput&) = delete;
    AtomicFileOutput& operator= (const AtomicFileOutput&) = delete;

    /** A stream into the temporary file, or nullptr when there is none (see getError). It may be
        handed to a writer that takes ownership, as long as the writer is gone before commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Records a failure that the system did not report, e.g. an encoder that gave up. */
    void fail (const juce::String& reason);

    /** Flushes to disk, closes and renames over the target. False when anything failed, any
        write of a stream included; the target is then untouched. */
    bool commit();

    juce::String getError() const { return error; }

    /** Why the target may not be written, or empty when it is absent or a regular file. */
    static juce::String checkTarget (const juce::File& target);

    /** Writes what `write` puts into the stream, then commits. */
    static juce::Result write (const juce::File& target,
                               const std::function<bool (juce::OutputStream&)>& write);
    static juce::Result writeData (const juce::File& target, const void* data, size_t size);

    /** For tests: while errorNumber is not 0, the flush to disk in commit() fails with it (no
        test can make a real disk refuse fsync). */
    static void failSyncForTesting (int errorNumber);

private:
    class Stream;

    void failWithErrno (const juce::String& what, int errorNumber);
    void openTemporary();
    void closeDescriptor();

    const juce::File target;
    juce::File temporary;
    int descriptor = -1;
    juce::String error;
    bool committed = false;
};
