/*
 * Works in one direction at a time, set by the last call of showPart or forwardTo: each clears the
 * other's pointer, so an input list refuses additions and an output list reads as empty. Both
 * lists are borrowed and must outlive the part.
 */
#include "formats/vst3/ChunkEvents.h"

namespace Larkspur::Vst3
{
using namespace Steinberg;

void ChunkEvents::showPart (const BlockEvents& blockEvents, int32 first, int32 end, int32 start)
{
    input = &blockEvents;
    host = nullptr;
    offset = start;
    firstEvent = first;
    count = end - first;
}

void ChunkEvents::forwardTo (Vst::IEventList* hostList, int32 start)
{
    input = nullptr;
    host = hostList;
    offset = start;
    firstEvent = count = 0;
}

tresult PLUGIN_API ChunkEvents::getEvent (int32 index, Vst::Event& e)
{
    if (input == nullptr || index < 0 || index >= count)
        return kInvalidArgument;
    // In a part starting at 64, an event at 70 is given as 6.
    const auto result = input->getEvent (firstEvent + index, e);
    // Events the part's start passed over (kept, or moved by a full sample) come at once.
    e.sampleOffset = juce::jmax (0, e.sampleOffset - offset);
    return result;
}

tresult PLUGIN_API ChunkEvents::addEvent (Vst::Event& e)
{
    if (host == nullptr)
        return kResultFalse;
    // Moves a copy, so the caller's event keeps its offset within the part.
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
