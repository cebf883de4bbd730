#include "AllocationCounter.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Every three-byte channel message of the output, at its sample from the start. */
struct Sent
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

/** A host that collects every output message, controllers too. */
class PassThroughHost
{
public:
    PassThroughHost()
        : processor (isolatedOptions())
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 256);
        audio.setSize (2, 256);
    }
    ~PassThroughHost() { processor.setPlayHead (nullptr); }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    /** One block of 256 samples with these input messages at offset 10. */
    void block (std::initializer_list<juce::MidiMessage> input = {})
    {
        midi.clear();
        for (const auto& m : input)
            midi.addEvent (m, 10);
        playHead.ppq = (double)rolled * playHead.bpm / 60.0 / 48000.0;
        playHead.timeInSamples = rolled;
        processor.processBlock (audio, midi);
        for (const auto m : midi)
            sent.push_back ({sample + m.samplePosition, m.getMessage()});
        sample += 256;
        if (playHead.playing)
            rolled += 256;
    }

    /** A block of no samples, as LV2 and VST3 hosts send to deliver events between periods. */
    void emptyBlock (std::initializer_list<juce::MidiMessage> input)
    {
        midi.clear();
        for (const auto& m : input)
            midi.addEvent (m, 0);
        juce::AudioBuffer<float> none (audio.getArrayOfWritePointers(), 2, 0);
        processor.processBlock (none, midi);
        for (const auto m : midi)
            sent.push_back ({sample + m.samplePosition, m.getMessage()});
    }

    /** Note-ons minus note-offs per channel and note over everything sent, as an instrument
        downstream would count them. */
    std::map<std::pair<int, int>, int> openNotes() const
    {
        std::map<std::pair<int, int>, int> open;
        for (const auto& s : sent)
        {
            const auto& m = s.message;
            if (m.isNoteOn())
                ++open[{m.getChannel(), m.getNoteNumber()}];
            else if (m.isNoteOff())
                --open[{m.getChannel(), m.getNoteNumber()}];
            else if (m.isAllNotesOff() || m.isAllSoundOff()) // ends the channel's notes
                for (auto& [note, count] : open)
                    count = note.first == m.getChannel() ? 0 : count;
        }
        for (auto it = open.begin(); it != open.end();)
            it = it->second == 0 ? open.erase (it) : std::next (it);
        return open;
    }

    std::map<int, bool> pedalsDown() const
    {
        std::map<int, bool> down;
        for (const auto& s : sent)
            if (s.message.isSustainPedalOn() || s.message.isSustainPedalOff())
                down[s.message.getChannel()] = s.message.isSustainPedalOn();
        for (auto it = down.begin(); it != down.end();)
            it = it->second ? std::next (it) : down.erase (it);
        return down;
    }

    bool wasSent (const juce::MidiMessage& m) const
    {
        for (const auto& s : sent)
            if (s.message.getRawDataSize() == m.getRawDataSize() &&
                std::memcmp (s.message.getRawData(), m.getRawData(), (size_t)m.getRawDataSize()) ==
                    0)
                return true;
        return false;
    }

    LarkspurAudioProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<Sent> sent;
    juce::int64 sample = 0, rolled = 0;
};

juce::MidiMessage key (int note = 60)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)100);
}
juce::MidiMessage keyUp (int note = 60)
{
    return juce::MidiMessage::noteOff (1, note);
}
juce::MidiMessage pedal (bool down)
{
    return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0);
}

struct PassThroughCase
{
    const char* name;
    juce::MidiMessage pressedWhileStopped;
    juce::MidiMessage releasedWhilePlaying;
};

class PassThroughReleaseTest : public ::testing::TestWithParam<PassThroughCase>
{
};

// A key or pedal that went through while stopped and is let go while playing: the release goes
// through too, and nothing is left on after the stop.
TEST_P (PassThroughReleaseTest, ReleaseArrivingWhilePlayingGoesThrough)
{
    PassThroughHost host;
    host.block ({GetParam().pressedWhileStopped});
    EXPECT_TRUE (host.wasSent (GetParam().pressedWhileStopped)) << "echoed while stopped";

    host.playHead.playing = true;
    host.block();
    host.block ({GetParam().releasedWhilePlaying});
    host.block();
    EXPECT_TRUE (host.wasSent (GetParam().releasedWhilePlaying));

    host.playHead.playing = false;
    host.block();
    EXPECT_TRUE (host.openNotes().empty());
    EXPECT_TRUE (host.pedalsDown().empty());
}

INSTANTIATE_TEST_SUITE_P (
    StoppedThenPlaying, PassThroughReleaseTest,
    ::testing::Values (PassThroughCase{"Key", key(), keyUp()},
                       PassThroughCase{"KeyReleasedAsVelocityZero", key(),
                                       juce::MidiMessage::noteOn (1, 60, (juce::uint8)0)},
                       PassThroughCase{"SustainPedal", pedal (true), pedal (false)},
                       // 64 is the lowest value that holds the pedal down
                       PassThroughCase{"SustainPedalAt64",
                                       juce::MidiMessage::controllerEvent (1, 64, 64),
                                       juce::MidiMessage::controllerEvent (1, 64, 63)},
                       PassThroughCase{"AllNotesOff", key(), juce::MidiMessage::allNotesOff (1)}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PassThrough, KeysPlayedWhilePlayingStayConsumed)
{
    // Only what went out gets its release: a key pressed and released while playing is input
    // for the grids, and its note-off must not reach the output either.
    PassThroughHost host;
    host.playHead.playing = true;
    host.block ({key (62)});
    host.block ({keyUp (62), pedal (true)});
    host.block ({pedal (false)});
    for (const auto& s : host.sent)
        EXPECT_FALSE (s.message.getNoteNumber() == 62 && s.message.getChannel() == 1 &&
                      s.message.isNoteOnOrOff())
            << "sent " << s.message.getDescription();
    EXPECT_FALSE (host.wasSent (pedal (false)));
}

TEST (PassThrough, PanicWhilePlayingEndsTheGridsNotesAndGoesOn)
{
    for (const auto& panic :
         {juce::MidiMessage::allNotesOff (3), juce::MidiMessage::allSoundOff (3)})
    {
        PassThroughHost host;
        host.setParam ("block00", 1);
        host.setParam ("Dur0", 0); // a whole dotted note: still sounding when the panic comes
        host.block ({key (48)});
        host.playHead.playing = true;
        host.block();
        ASSERT_EQ (host.openNotes().size(), 2u) << "the key's echo and grid 1's note";

        host.block ({panic});
        EXPECT_TRUE (host.wasSent (panic)) << panic.getDescription();
        const auto open = host.openNotes();
        EXPECT_EQ (open.size(), 1u) << "only the key, still held, is left";
        EXPECT_EQ (open.count ({1, 48}), 1u);
    }
}

TEST (PassThrough, ABlockOfNoSamplesTakesItsEventsAtOnce)
{
    // A key that went through while stopped, let go in a block of no samples while playing:
    // its release goes through and the grid no longer plays it.
    PassThroughHost host;
    host.setParam ("block00", 1);
    host.setParam ("block04", 1);
    host.block ({key (62)});
    host.playHead.playing = true;
    host.block();
    host.emptyBlock ({keyUp (62)});
    EXPECT_TRUE (host.wasSent (keyUp (62)));

    const auto sentBefore = host.sent.size();
    for (int i = 0; i < 400; ++i) // more than a bar
        host.block();
    for (size_t i = sentBefore; i < host.sent.size(); ++i)
        EXPECT_FALSE (host.sent[i].message.isNoteOn()) << host.sent[i].message.getDescription();

    // A key pressed in such a block plays from the next block's first sample.
    host.emptyBlock ({key (65)});
    host.block();
    host.block();
    EXPECT_EQ (host.processor.getSnapshot().sortedNote[0].load(), 65);
    host.playHead.playing = false;
    host.block();
    EXPECT_TRUE (host.openNotes().empty());
}

TEST (PassThrough, FloodOfInputIsTakenWithoutAllocating)
{
    // Ten thousand note-ons in one block, then their note-offs, while playing: the engine's own
    // work does not allocate, and every key is released again.
    PassThroughHost host;
    host.setParam ("block00", 1);
    host.playHead.playing = true;
    host.block();

    juce::MidiBuffer flood;
    flood.ensureSize (256 * 1024);
    for (int i = 0; i < 10000; ++i)
        flood.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8)100), i % 256);
    juce::MidiBuffer releases;
    releases.ensureSize (256 * 1024);
    for (int i = 0; i < 10000; ++i)
        releases.addEvent (juce::MidiMessage::noteOff (1, i % 128), i % 256);

    std::size_t allocations = 0;
    for (auto* input : {&flood, &releases})
    {
        host.midi.swapWith (*input);
        ScopedAllocationCounter counter;
        host.processor.processBlock (host.audio, host.midi);
        allocations += ScopedAllocationCounter::count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (host.processor.getSnapshot().sortedNote[0].load(), -1);
}
} // namespace
