#pragma once

#include "model/StepLanes.h"

#include <array>
#include <atomic>
#include <mutex>

/** Hands step lanes from the thread that edits them to the audio thread without a lock on the
    audio side: three copies, one the reader holds, one the writer fills, one in between. A write
    swaps its finished copy into the middle; the reader takes the middle only when it is newer
    than its own. The reader never waits and never sees a half-written copy; a reader that is
    slower than the writer skips to the newest. */
class LanesMailbox
{
public:
    /** Publishes a new value (any thread but the audio thread; writers take turns). */
    void post (const Larkspur::StepLanes& lanes);

    /** Takes the newest value posted, if one came since the last call, and says whether one did
        (the audio thread only). What current() returns stays as it is until the next call. */
    bool take();

    /** The value the last take() returned (the audio thread only). */
    const Larkspur::StepLanes& current() const { return copies[(size_t)readerIndex]; }

private:
    static constexpr int newFlag = 4; // set in `middle` while its copy has not been taken

    std::array<Larkspur::StepLanes, 3> copies{};
    std::atomic<int> middle{1};
    int readerIndex = 0;
    int writerIndex = 2;
    std::mutex writers; // never taken by the audio thread
};
