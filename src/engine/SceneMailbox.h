#pragma once

#include "model/SceneBank.h"

#include <array>
#include <atomic>
#include <mutex>

/** Hands the scene bank from the message thread to the audio thread without a lock on the
    audio side, the way LanesMailbox hands the lanes: three copies, one the reader holds, one
    the writer fills, one in between. The reader never waits and never sees a half-written
    bank; a reader slower than the writer skips to the newest. */
class SceneMailbox
{
public:
    /** Publishes a new bank (any thread but the audio thread; writers take turns). */
    void post (const Larkspur::SceneBank& bank);

    /** Takes the newest bank posted, if one came since the last call, and says whether one
        did (the audio thread only). */
    bool take();

    /** The bank the last take() returned (the audio thread only). */
    const Larkspur::SceneBank& current() const { return copies[(size_t)readerIndex]; }

private:
    static constexpr int newFlag = 4; // set in `middle` while its copy has not been taken

    std::array<Larkspur::SceneBank, 3> copies{};
    std::atomic<int> middle{1};
    int readerIndex = 0;
    int writerIndex = 2;
    std::mutex writers; // never taken by the audio thread
};
