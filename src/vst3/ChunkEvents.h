#pragma once

#include "vst3/Vst3Interfaces.h"

#include <array>

namespace Larkspur::Vst3
{
/** A host's event list as one part of its block sees it: the events that fall in the part, at
    offsets from the part's start, and events the plug-in adds moved to the host's offsets.

    Lives for the calls of one block only (the host owns the list), so it counts no references.
    A fixed index table: no allocation on the audio thread. */
class ChunkEvents final : public Steinberg::Vst::IEventList
{
public:
    static constexpr int capacity = 16384;

    /** The part [start, start + length) of the host's list; the first part also takes events
        before the block, the last those past its end. */
    void select (Steinberg::Vst::IEventList* hostList, Steinberg::int32 start,
                 Steinberg::int32 length, bool isFirst, bool isLast);

    Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index,
                                            Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requestedIid,
                                                  void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IEventList* host = nullptr;
    Steinberg::int32 offset = 0;
    std::array<Steinberg::int32, capacity> indices{};
    Steinberg::int32 count = 0;
};
} // namespace Larkspur::Vst3
