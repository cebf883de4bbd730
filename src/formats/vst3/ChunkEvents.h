#pragma once

#include "formats/vst3/BlockEvents.h"

namespace Larkspur::Vst3
{
/** An event list as one part of a block sees it: for the input, the part's events of the
    block's order, at offsets from the part's start; for the output, the host's list, to which
    the events the plug-in adds go at the host's offsets.

    Lives for the calls of one block only (the host owns the lists), so it counts no references. */
class ChunkEvents final : public Steinberg::Vst::IEventList
{
public:
    /** The input of the part that starts at `start`: the range [first, end) of the order. */
    void showPart (const BlockEvents& blockEvents, Steinberg::int32 first, Steinberg::int32 end,
                   Steinberg::int32 start);
    /** The output of the part that starts at `start`. */
    void forwardTo (Steinberg::Vst::IEventList* hostList, Steinberg::int32 start);

    Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index,
                                            Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requestedIid,
                                                  void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const BlockEvents* input = nullptr;
    Steinberg::Vst::IEventList* host = nullptr;
    Steinberg::int32 offset = 0, firstEvent = 0, count = 0;
};
} // namespace Larkspur::Vst3
