/*
 * Remembers, per MIDI channel, which notes and sustain pedals are still down in the output, so
 * that a later release can be matched to them. passed() updates this record from a message sent
 * on, and takeRelease() claims a matching release once and then forgets it. The helpers read the
 * raw bytes without a length check, so shorter messages must be kept out.
 */
#include "engine/PassThroughReleases.h"

namespace
{
constexpr int noteOff = 0x80, noteOn = 0x90, controller = 0xB0;
constexpr int sustainPedal = 64, allSoundOff = 120, allNotesOff = 123;

int kindOf (const juce::uint8* data)
{
    return data[0] & 0xF0;
}
size_t channelOf (const juce::uint8* data)
{
    return (size_t)(data[0] & 0x0F);
}
bool isNoteOn (const juce::uint8* data)
{
    return kindOf (data) == noteOn && data[2] != 0;
}
bool isNoteOff (const juce::uint8* data)
{
    // A note-on with velocity 0 counts as a release, so 0x90 60 0 ends note 60 just as 0x80 does.
    return kindOf (data) == noteOff || (kindOf (data) == noteOn && data[2] == 0);
}
bool isController (const juce::uint8* data, int number)
{
    return kindOf (data) == controller && data[1] == number;
}
bool isPedalDown (const juce::uint8* data)
{
    return isController (data, sustainPedal) && data[2] >= 64;
}
bool isPedalUp (const juce::uint8* data)
{
    return isController (data, sustainPedal) && data[2] < 64;
}
} // namespace

void PassThroughReleases::passed (const juce::uint8* data)
{
    const auto channel = channelOf (data);
    // The mask keeps the index below 128; beyond that the bitset calls would throw.
    const auto note = (size_t)(data[1] & 0x7F);
    if (isNoteOn (data))
        notes[channel].set (note);
    else if (isNoteOff (data))
        notes[channel].reset (note);
    else if (isPedalDown (data))
        pedals.set (channel);
    else if (isPedalUp (data))
        pedals.reset (channel);
    else if (isPanic (data))
        notes[channel].reset();
}

bool PassThroughReleases::takeRelease (const juce::uint8* data)
{
    const auto channel = channelOf (data);
    const auto note = (size_t)(data[1] & 0x7F);
    if (isNoteOff (data) && notes[channel].test (note))
    {
        notes[channel].reset (note);
        return true;
    }
    if (isPedalUp (data) && pedals.test (channel))
    {
        pedals.reset (channel);
        return true;
    }
    // Unmatched releases and panic controllers end here, with the record unchanged.
    return false;
}

bool PassThroughReleases::isPanic (const juce::uint8* data)
{
    return isController (data, allSoundOff) || isController (data, allNotesOff);
}

void PassThroughReleases::clear()
{
    for (auto& channel : notes)
        channel.reset();
    pedals.reset();
}
