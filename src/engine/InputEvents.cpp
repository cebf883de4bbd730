#include "engine/InputEvents.h"

namespace
{
bool isChannelMessageWeTake (const juce::MidiMessageMetadata& metadata)
{
    const auto kind = metadata.data[0] & 0xF0;
    if (metadata.numBytes == 2)
        return kind == 0xC0; // a program change may pick a scene
    if (metadata.numBytes != 3)
        return false;
    return kind == 0x80 || kind == 0x90 || kind == 0xB0;
}
} // namespace

bool InputEvents::isRelease (const juce::uint8* data)
{
    const auto kind = data[0] & 0xF0;
    if (kind == 0x80 || (kind == 0x90 && data[2] == 0))
        return true;
    if (kind != 0xB0)
        return false;
    constexpr int sustainPedal = 64, allSoundOff = 120, allNotesOff = 123;
    return (data[1] == sustainPedal && data[2] < 64) || data[1] == allSoundOff ||
           data[1] == allNotesOff;
}

void InputEvents::take (const juce::MidiBuffer& input)
{
    count = 0;
    releaseCount = 0;
    for (const auto metadata : input)
    {
        if (!isChannelMessageWeTake (metadata))
            continue;
        if (count == capacity)
        {
            takeKeepingEveryRelease (input);
            return;
        }
        add (metadata);
    }
}

void InputEvents::takeKeepingEveryRelease (const juce::MidiBuffer& input)
{
    // More events than the pool holds: a lost press costs a note, a lost release a note that
    // never ends. So every release is kept (up to the whole pool), and the other events fill
    // what room is left, the first ones first. Two passes over the block, in its order.
    int releases = 0;
    for (const auto metadata : input)
        if (isChannelMessageWeTake (metadata) && isRelease (metadata.data))
            ++releases;

    const int releaseRoom = juce::jmin (releases, capacity);
    int othersRoom = capacity - releaseRoom;
    int releasesLeft = releaseRoom;
    count = 0;
    releaseCount = 0;
    for (const auto metadata : input)
    {
        if (!isChannelMessageWeTake (metadata))
            continue;
        auto& room = isRelease (metadata.data) ? releasesLeft : othersRoom;
        if (room == 0)
            continue;
        --room;
        add (metadata);
    }
}

void InputEvents::add (const juce::MidiMessageMetadata& metadata)
{
    auto& event = events[(size_t)count++];
    event.sample = metadata.samplePosition;
    event.data = {metadata.data[0], metadata.data[1],
                  metadata.numBytes > 2 ? metadata.data[2] : (juce::uint8)0};
    releaseCount += isRelease (event.data.data()) ? 1 : 0;
}
