#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** The one thread of the process that writes preset files, shared by every instance.

    A write may wait seconds for the file's lock. It belongs to the process, not to the
    instance that asked for it: closing an instance leaves its queued writes here, so the host
    never waits for a lock while it closes one, and a preset saved just before is still written.
    The jobs run one at a time, in the order they came. When the process ends (the plug-in's
    library is unloaded), the writer stops: from then on no job waits for a lock (see
    isStopping), so the jobs left run at once and the thread is joined. */
class PresetSaver
{
public:
    static PresetSaver& shared();

    /** Runs job on the writer's thread after the jobs added before it. */
    void add (std::function<void()> job);

    /** Waits until every job added so far has run; false when timeoutMs passed first. */
    bool waitUntilIdle (int timeoutMs);

    /** True once the process's writer is stopping: a write then gives up waiting for a lock
        and keeps its change for the next instance instead. */
    static bool isStopping();

    ~PresetSaver();

private:
    PresetSaver() = default;
    void run();

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool running = false, stop = false;
    std::thread thread;
};
