#include "engine/SceneMailbox.h"

void SceneMailbox::post (const Larkspur::SceneBank& bank)
{
    const std::lock_guard<std::mutex> turn (writers);
    copies[(size_t)writerIndex] = bank;
    // Release: the copy is complete before the reader can see its index.
    writerIndex = middle.exchange (writerIndex | newFlag, std::memory_order_acq_rel) & ~newFlag;
}

bool SceneMailbox::take()
{
    if ((middle.load (std::memory_order_relaxed) & newFlag) == 0)
        return false;
    readerIndex = middle.exchange (readerIndex, std::memory_order_acq_rel) & ~newFlag;
    return true;
}
