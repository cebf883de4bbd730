#pragma once

#include "formats/vst3/Vst3Interfaces.h"

#include <array>

namespace Larkspur::Vst3
{
/** The input events of one block in time order, handed out part by part, and the events of
    calls that processed no samples, kept for the next block.

    The framework's wrapper copies a part's events into a MIDI buffer whose insertion is linear
    in what it holds, and whose storage it reserves once: a part therefore takes no more events
    than fit in half that storage (the plug-in adds its own output to the same buffer). When more
    fall in a part, it ends before the first event it cannot take; when more fall on one sample,
    the rest follow one sample later, and those left at the block's end wait for the next block.
    Every event is read a bounded number of times, so a flood costs time linear in its size.

    Fixed tables: no allocation on the audio thread. */
class BlockEvents final
{
public:
    /** Events of one host list this orders; later ones are not handed over. */
    static constexpr int capacity = 32768;
    /** Events kept for the next block; when full, releases push out presses, so that no key is
        left held. */
    static constexpr int keptCapacity = 1024;
    /** Bytes of the framework's MIDI buffer one part may fill: half the 2048 it reserves. */
    static constexpr int partBudgetBytes = 1024;

    /** Forgets the kept events (the plug-in was reset). */
    void clear();
    bool hasKept() const { return keptCount > 0; }

    /** Keeps the events of a call that processes no samples, for the next block's first sample.
        Events that point into the host's memory (system exclusive data, texts) cannot outlive
        the call and are dropped. */
    void keep (Steinberg::Vst::IEventList* list);

    /** Whether the host's list can go to the framework as it is, in one part. */
    bool fitInOnePart (Steinberg::Vst::IEventList* list) const;

    /** Orders the kept events and then the host's list for a block of `numSamples`. */
    void beginBlock (Steinberg::Vst::IEventList* list, Steinberg::int32 numSamples);
    /** The events of the part that starts at `start`, at most `maxLength` samples long: the
        range [first, end) of the block's order, and the part's length (at least 1). */
    Steinberg::int32 nextPart (Steinberg::int32 start, Steinberg::int32 maxLength,
                               Steinberg::int32& first, Steinberg::int32& end);
    /** Keeps the events no part took for the next block. */
    void endBlock();

    /** The event at `position` of the block's order, its offset within the block. */
    Steinberg::tresult getEvent (Steinberg::int32 position, Steinberg::Vst::Event& e) const;

private:
    struct Entry
    {
        Steinberg::int32 offset = 0; // in the block, within [0, numSamples)
        Steinberg::int32 source = 0; // < keptCount: kept event; else host index + keptCount
        Steinberg::int32 bytes = 0;  // what it takes in the framework's MIDI buffer
    };

    static bool isRelease (const Steinberg::Vst::Event& e);
    static bool canOutliveTheCall (const Steinberg::Vst::Event& e);
    static Steinberg::int32 bytesInFrameworkBuffer (const Steinberg::Vst::Event& e);
    void keepEvent (const Steinberg::Vst::Event& e);

    Steinberg::Vst::IEventList* host = nullptr;
    std::array<Entry, capacity + keptCapacity> order{};
    Steinberg::int32 count = 0, cursor = 0;

    std::array<Steinberg::Vst::Event, keptCapacity> kept{};
    Steinberg::int32 keptCount = 0;
    Steinberg::int32 lastPressKept = -1; // where a release looks for a press to push out
};
} // namespace Larkspur::Vst3
