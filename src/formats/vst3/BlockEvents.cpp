#include "formats/vst3/BlockEvents.h"

#include <algorithm>

namespace Larkspur::Vst3
{
using namespace Steinberg;

void BlockEvents::clear()
{
    keptCount = 0;
    lastPressKept = -1;
    host = nullptr;
    count = cursor = 0;
}

bool BlockEvents::isRelease (const Vst::Event& e)
{
    // A note-on of velocity 0 reaches the plug-in as a release (the framework rounds to MIDI).
    return e.type == Vst::Event::kNoteOffEvent ||
           (e.type == Vst::Event::kNoteOnEvent && e.noteOn.velocity * 127.0f < 0.5f);
}

bool BlockEvents::canOutliveTheCall (const Vst::Event& e)
{
    switch (e.type)
    {
    case Vst::Event::kNoteOnEvent:
    case Vst::Event::kNoteOffEvent:
    case Vst::Event::kPolyPressureEvent:
    case Vst::Event::kLegacyMIDICCOutEvent:
    case Vst::Event::kNoteExpressionValueEvent:
        return true;
    default:
        return false;
    }
}

int32 BlockEvents::bytesInFrameworkBuffer (const Vst::Event& e)
{
    // A time stamp and a size before the message; system exclusive data may gain its framing.
    constexpr int32 header = (int32)(sizeof (int32) + sizeof (uint16));
    if (e.type == Vst::Event::kDataEvent)
        return header + (int32)juce::jmin (e.data.size, (uint32)partBudgetBytes) + 2;
    return header + 3;
}

void BlockEvents::keepEvent (const Vst::Event& e)
{
    if (!canOutliveTheCall (e))
        return;
    if (keptCount < keptCapacity)
    {
        kept[(size_t)keptCount] = e;
        lastPressKept = keptCount++;
        return;
    }
    if (!isRelease (e))
        return;
    // Full: the release takes the place of the latest press. It still follows every press it
    // may end, and a press that loses its place cannot be left held by it.
    while (lastPressKept >= 0 && isRelease (kept[(size_t)lastPressKept]))
        --lastPressKept;
    if (lastPressKept < 0)
        return;
    kept[(size_t)lastPressKept--] = e;
}

void BlockEvents::keep (Vst::IEventList* list)
{
    if (list == nullptr)
        return;
    const auto total = list->getEventCount();
    for (int32 i = 0; i < total; ++i)
    {
        Vst::Event e{};
        if (list->getEvent (i, e) == kResultOk)
            keepEvent (e);
    }
}

bool BlockEvents::fitInOnePart (Vst::IEventList* list) const
{
    if (keptCount > 0)
        return false;
    if (list == nullptr)
        return true;
    const auto total = list->getEventCount();
    if (total > partBudgetBytes / bytesInFrameworkBuffer (Vst::Event{}))
        return false;
    int32 bytes = 0;
    for (int32 i = 0; i < total; ++i)
    {
        Vst::Event e{};
        if (list->getEvent (i, e) == kResultOk)
            bytes += bytesInFrameworkBuffer (e);
    }
    return bytes <= partBudgetBytes || total <= 1;
}

void BlockEvents::beginBlock (Vst::IEventList* list, int32 numSamples)
{
    host = list;
    count = cursor = 0;
    const auto lastSample = juce::jmax (0, numSamples - 1);

    for (int32 k = 0; k < keptCount; ++k)
        order[(size_t)count++] = {0, k, bytesInFrameworkBuffer (kept[(size_t)k])};

    bool inOrder = true;
    const auto total = host != nullptr ? juce::jmin (host->getEventCount(), (int32)capacity) : 0;
    for (int32 i = 0; i < total; ++i)
    {
        Vst::Event e{};
        if (host->getEvent (i, e) != kResultOk)
            continue;
        // Events before the block or past its end belong to its first or last sample.
        const Entry entry{juce::jlimit (0, lastSample, e.sampleOffset), keptCount + i,
                          bytesInFrameworkBuffer (e)};
        inOrder = inOrder && (count == 0 || order[(size_t)count - 1].offset <= entry.offset);
        order[(size_t)count++] = entry;
    }

    // Hosts are asked to send events in time order; for one that does not, the framework's
    // buffer would order them by time, keeping the list's order within a sample.
    if (!inOrder)
        std::sort (order.begin(), order.begin() + count,
                   [] (const Entry& a, const Entry& b)
                   { return a.offset != b.offset ? a.offset < b.offset : a.source < b.source; });
}

int32 BlockEvents::nextPart (int32 start, int32 maxLength, int32& first, int32& end)
{
    const auto limit = start + maxLength;
    int32 i = cursor, bytes = 0;
    while (i < count && order[(size_t)i].offset < limit)
    {
        const auto cost = order[(size_t)i].bytes;
        if (i > cursor && bytes + cost > partBudgetBytes)
            break;
        bytes += cost;
        ++i;
    }

    int32 length = maxLength;
    if (i < count && order[(size_t)i].offset < limit)
    {
        const auto next = juce::jmax (order[(size_t)i].offset, start);
        if (next > start)
        {
            // The part ends before the first sample whose events it cannot all take.
            while (i > cursor && order[(size_t)i - 1].offset >= next)
                --i;
            length = next - start;
        }
        else
        {
            length = 1; // the rest of this sample's events follow a sample later
        }
    }
    first = cursor;
    end = cursor = i;
    return length;
}

void BlockEvents::endBlock()
{
    // The kept events come first in the order, so those left move only towards the front.
    const auto oldKept = keptCount;
    keptCount = 0;
    lastPressKept = -1;
    for (int32 p = cursor; p < count; ++p)
    {
        Vst::Event e{};
        const auto source = order[(size_t)p].source;
        if (source < oldKept)
            e = kept[(size_t)source];
        else if (host == nullptr || host->getEvent (source - oldKept, e) != kResultOk)
            continue;
        keepEvent (e);
    }
    host = nullptr;
    count = cursor = 0;
}

tresult BlockEvents::getEvent (int32 position, Vst::Event& e) const
{
    if (position < 0 || position >= count)
        return kInvalidArgument;
    const auto& entry = order[(size_t)position];
    if (entry.source < keptCount)
        e = kept[(size_t)entry.source];
    else if (host == nullptr || host->getEvent (entry.source - keptCount, e) != kResultOk)
        return kResultFalse;
    e.sampleOffset = entry.offset;
    return kResultOk;
}
} // namespace Larkspur::Vst3
