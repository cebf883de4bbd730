/*
 * Shows one stretch of the host's event list as a list of its own. select records which host
 * indices fall in the part; getEvent reads through that table and shifts offsets back, and
 * addEvent shifts them forward. select must run first for each part, since the others rely on the
 * host, offset and count it sets.
 */
#include "vst3/ChunkEvents.h"

namespace Larkspur::Vst3
{
using namespace Steinberg;

void ChunkEvents::select (Vst::IEventList* hostList, int32 start, int32 length, bool isFirst,
                          bool isLast)
{
    host = hostList;
    offset = start;
    count = 0;
    if (host == nullptr)
        return;

    const auto total = host->getEventCount();
    for (int32 i = 0; i < total && count < capacity; ++i)
    {
        Vst::Event e{};
        if (host->getEvent (i, e) != kResultOk)
            continue;
        const bool afterStart = isFirst || e.sampleOffset >= start;
        // The end is exclusive: with start 512 and length 512, offset 1023 belongs here and 1024
        // to the next part.
        const bool beforeEnd = isLast || e.sampleOffset < start + length;
        if (afterStart && beforeEnd)
            indices[(size_t)count++] = i;
    }
}

tresult PLUGIN_API ChunkEvents::getEvent (int32 index, Vst::Event& e)
{
    if (host == nullptr || index < 0 || index >= count)
        return kInvalidArgument;
    const auto result = host->getEvent (indices[(size_t)index], e);
    // The first part admits negative offsets, which become 0.
    e.sampleOffset = juce::jmax (0, e.sampleOffset - offset);
    return result;
}

tresult PLUGIN_API ChunkEvents::addEvent (Vst::Event& e)
{
    if (host == nullptr)
        return kResultFalse;
    auto moved = e;
    moved.sampleOffset += offset;
    return host->addEvent (moved);
}

tresult PLUGIN_API ChunkEvents::queryInterface (const TUID requestedIid, void** obj)
{
    if (sameIid (requestedIid, Vst::IEventList_iid) || sameIid (requestedIid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IEventList*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace Larkspur::Vst3
