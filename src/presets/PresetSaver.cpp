/*
 * Runs queued jobs on one thread, which the first add starts. One mutex guards the queue and both
 * flags, but is released while a job runs, so callers can add meanwhile. The destructor lets the
 * thread empty the queue before joining it.
 */
#include "presets/PresetSaver.h"

#include <atomic>

namespace
{
std::atomic<bool>& stopping()
{
    static std::atomic<bool> flag{false};
    return flag;
}
} // namespace

PresetSaver& PresetSaver::shared()
{
    stopping(); // made first, so that it outlives the saver
    static PresetSaver saver;
    return saver;
}

bool PresetSaver::isStopping()
{
    return stopping().load();
}

void PresetSaver::add (std::function<void()> job)
{
    const std::lock_guard<std::mutex> held (mutex);
    jobs.push_back (std::move (job));
    if (!thread.joinable())
        thread = std::thread ([this] { run(); });
    wake.notify_one();
}

bool PresetSaver::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> held (mutex);
    // The queue is already empty while the last job runs, hence the check of running. A job that
    // waited here itself would get false after the full timeout.
    return idle.wait_for (held, std::chrono::milliseconds (timeoutMs),
                          [this] { return jobs.empty() && !running; });
}

void PresetSaver::run()
{
    std::unique_lock<std::mutex> held (mutex);
    for (;;)
    {
        wake.wait (held, [this] { return stop || !jobs.empty(); });
        if (jobs.empty())
            return; // stopping, and nothing left
        auto job = std::move (jobs.front());
        jobs.pop_front();
        running = true;
        held.unlock();
        job();
        job = nullptr; // what the job holds goes on this thread, outside the lock
        held.lock();
        running = false;
        if (jobs.empty())
            idle.notify_all();
    }
}

PresetSaver::~PresetSaver()
{
    // Set before the mutex is taken, so that a job now waiting for a file lock sees it at its next
    // try.
    stopping() = true;
    {
        const std::lock_guard<std::mutex> held (mutex);
        stop = true;
        wake.notify_one();
    }
    if (thread.joinable())
        thread.join();
}
