#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The lock every writer of a preset file holds while it reads and writes it: a POSIX record
    lock on "<file>.lock" beside the file, so that the lock lives and goes with what it guards.

    Earlier builds locked a file of their own in /var/tmp (or /tmp), one per preset path.
    While such a file exists an older instance may be using it, so it is locked too (never
    created): an old and a new instance on one machine still take turns.

    POSIX locks belong to the process: instances in one process must keep apart by a lock of
    their own as well. */
class PresetFileLock
{
public:
    explicit PresetFileLock (const juce::File& presetFile);
    ~PresetFileLock();

    enum class Result
    {
        held,       // this holds the file's lock
        busy,       // another process held it until the time was up, or waiting was given up
        unavailable // there is no lock file and none can be made (a folder that cannot be written)
    };

    /** Waits up to timeoutMs for the lock; giveUp, when given, is asked before every try. */
    Result enter (int timeoutMs, const std::function<bool()>& giveUp = {});
    void exit();

    static juce::File lockFileFor (const juce::File& presetFile);
    /** The lock file the older versions used for presetFile. */
    static juce::File legacyLockFileFor (const juce::File& presetFile);

private:
    bool tryLocking();

    const juce::File lockFile, legacyLockFile;
    int lockDescriptor = -1, legacyDescriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (PresetFileLock)
};
