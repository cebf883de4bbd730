#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// LV2 and VST3 hosts may call with a block of no samples, only to deliver events (parameter
// changes, MIDI between two periods). Those events take effect at once, as if they came at the
// first sample of the next block: a release must never be lost to such a block, nor a press.

namespace
{
juce::MidiMessage keyDown (int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity);
}
juce::MidiMessage keyUp (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}
juce::MidiMessage sustain (int value)
{
    return juce::MidiMessage::controllerEvent (1, 64, value);
}

struct ZeroSampleCase
{
    const char* name;
    bool playing;                                  // the transport rolls when the events come
    std::vector<juce::MidiMessage> whileStopped{}; // a block before the transport starts
    std::vector<juce::MidiMessage> whilePlaying{}; // at sample 1000 of the rolling transport
    std::vector<juce::MidiMessage> events{};       // the events at the block boundary
    std::vector<juce::MidiMessage> later{};        // 1000 samples after it, the transport rolling
    bool freeRun = false;                          // free running, the host never starts
    int boundary = 8000; // the sample of the rolling transport the events come at
};

void PrintTo (const ZeroSampleCase& c, std::ostream* os)
{
    *os << c.name;
}

/** Every message sent, with its sample from the start, as text that a failure shows. */
std::vector<std::string> describe (const SimulatedHost& host)
{
    std::vector<std::string> lines;
    for (const auto& [sample, m] : host.allOutput)
        lines.push_back (
            std::to_string (sample) + " " +
            juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toStdString());
    return lines;
}

/** A session in which the case's events arrive at a block boundary, either in a block of no
    samples before the next block or at the first sample of that block. */
std::vector<std::string> session (const ZeroSampleCase& c, bool inAZeroSampleBlock)
{
    EngineHarness host;
    host.keepAllOutput = true;
    for (int s = 0; s < 16; ++s)
        host.setParam ("block0" + juce::String (s), 1);
    host.setParam ("Dur0", 0); // long notes: still sounding when a panic comes
    host.setParam ("freeRun", c.freeRun ? 1.0f : 0.0f);

    for (const auto& m : c.whileStopped)
        host.addInput (0, m);
    host.run (256, 256);

    if (c.playing)
    {
        host.play();
        for (const auto& m : c.whilePlaying)
            host.addInput (1000, m);
        host.run (c.boundary, 256);
    }

    for (const auto& m : c.events)
        host.addInput (host.position, m);
    if (inAZeroSampleBlock)
        host.processOneBlock (0);

    host.run (256, 256); // the next block, in the same state

    if (!c.freeRun)
        host.play(); // a stopped session starts here, so that what is held shows
    for (const auto& m : c.later)
        host.addInput (host.position + 1000, m);
    host.run (30000, 256);
    host.stop();
    host.run (256, 256);
    return describe (host);
}

const std::vector<ZeroSampleCase> zeroSampleCases = {
    {"PlayingPress", true, {}, {}, {keyDown (60)}, {}},
    {"PlayingRelease", true, {}, {keyDown (60)}, {keyUp (60)}},
    {"PlayingReleaseAsVelocityZero", true, {}, {keyDown (60)}, {keyDown (60, 0)}},
    {"PlayingReleaseAndPress", true, {}, {keyDown (60)}, {keyUp (60), keyDown (64)}},
    {"PlayingPedalUpAfterStoppedPedal", true, {sustain (127)}, {}, {sustain (0)}},
    {"PlayingReleaseOfAPassedKey", true, {keyDown (62)}, {}, {keyUp (62)}},
    {"PlayingAllNotesOff", true, {keyDown (60)}, {}, {juce::MidiMessage::allNotesOff (1)}},
    {"PlayingAllSoundOff", true, {keyDown (60)}, {}, {juce::MidiMessage::allSoundOff (1)}},
    // A step starts there (its note-on and the last step's note-off), and a bar line.
    {"PlayingReleaseAtAStepStart", true, {}, {keyDown (60)}, {keyUp (60)}, {}, false, 11026},
    {"PlayingReleaseAndPressOnABarLine",
     true,
     {},
     {keyDown (60)},
     {keyUp (60), keyDown (64)},
     {},
     false,
     88200},
    {"StoppedPress", false, {}, {}, {keyDown (60)}},
    {"StoppedRelease", false, {keyDown (60)}, {}, {keyUp (60)}},
    {"StoppedPedal", false, {}, {}, {sustain (127), sustain (0)}},
    {"StoppedPassThroughReleasedWhilePlaying",
     false,
     {},
     {},
     {keyDown (62), sustain (64)},
     {keyUp (62), sustain (0)}},
    {"StoppedAllNotesOff", false, {keyDown (60)}, {}, {juce::MidiMessage::allNotesOff (1)}},
    {"FreeRunPress", false, {}, {}, {keyDown (60)}, {}, true},
    {"FreeRunLastRelease", false, {keyDown (60)}, {}, {keyUp (60)}, {}, true},
    {"FreeRunReleaseAndPress", false, {keyDown (60)}, {}, {keyUp (60), keyDown (64)}, {}, true},
};

class ZeroSampleBlock : public ::testing::TestWithParam<ZeroSampleCase>
{
};

TEST_P (ZeroSampleBlock, PlaysAsTheSameEventsAtTheNextBlocksFirstSample)
{
    const auto reference = session (GetParam(), false);
    ASSERT_FALSE (reference.empty());
    EXPECT_EQ (session (GetParam(), true), reference);
}

INSTANTIATE_TEST_SUITE_P (Events, ZeroSampleBlock, ::testing::ValuesIn (zeroSampleCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
