/*
 * Checks how a MIDI port chosen by name is opened, replaced and fed, with fake devices in place of
 * real ones. The fixture shares one device list with the processor: tests choose a port through
 * setMidiPort, play through the host, then read what the fakes recorded. Ports are looked up by
 * identifier, since names can repeat. The last test drives its own MidiProcessor from two threads
 * instead.
 */
#include "FakeMidiDevices.h"
#include "TestHost.h"

#include <gtest/gtest.h>

namespace
{
struct PortFixture : ::testing::Test
{
    PortFixture()
    {
        // One name has two identifiers, two names differ only in case, and the false flag makes
        // the last device fail to open.
        devices->devices = {{"Synth A", "id-a1"},
                            {"Synth B", "id-b"},
                            {"Synth A", "id-a2"},
                            {"synth b", "id-b-lower"},
                            {"Broken", "id-broken", false}};
        auto options = isolatedOptions();
        options.midiDevices = devices;
        processor = std::make_unique<LarkspurAudioProcessor> (options);
        host = std::make_unique<TestHost> (*processor);
    }

    ~PortFixture() override
    {
        // The host was built on a reference to the processor, so it goes first.
        host.reset();
        processor.reset();
    }

    /** Plays one step of grid 0 with channon on. */
    void playOneNote()
    {
        host->setParam ("channon", 1);
        host->setParam ("block00", 1);
        host->addInput (host->position, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
        // The key goes in before playback starts, so it is passed through and already held when
        // the grid begins to play.
        host->run (1, 1);
        host->play();
        host->run (6000, 500);
        host->stop();
        host->run (10, 10);
    }

    std::shared_ptr<FakeMidiDevices> devices = std::make_shared<FakeMidiDevices>();
    std::unique_ptr<LarkspurAudioProcessor> processor;
    std::unique_ptr<TestHost> host;
};

TEST_F (PortFixture, NewInstanceSendsNothingUntilAPortIsChosen)
{
    playOneNote();
    EXPECT_TRUE (devices->openRequests.empty());
    EXPECT_FALSE (processor->getMidiProcessor().hasOpenOutput());
}

TEST_F (PortFixture, ChosenPortReceivesTheGeneratedNotesWhileChannonIsOn)
{
    processor->getMidiProcessor().setMidiPort ("Synth B");
    auto* port = devices->live ("id-b");
    ASSERT_NE (port, nullptr);
    EXPECT_TRUE (port->isBackgroundThreadRunning());

    playOneNote();
    EXPECT_GE (port->eventsSent.load(), 3); // the held key's pass-through, note-on and note-off
    EXPECT_EQ (port->lastRate, 44100.0);

    // With channon off, neither the new key 62 nor a grid note may raise this count, hence the
    // exact comparison below.
    const int before = port->eventsSent;
    host->setParam ("channon", 0);
    host->addInput (host->position, juce::MidiMessage::noteOn (1, 62, (juce::uint8)100));
    host->play();
    host->run (6000, 500);
    EXPECT_EQ (port->eventsSent.load(), before);
}

// Blocks are stamped with the clock the port sends by. Past 2^32 ms (49.7 days of uptime) a
// 32-bit millisecond counter has wrapped, and a port comparing against the full clock would
// send every event at once.
TEST_F (PortFixture, BlocksAreStampedWithThePortsOwnClockEvenPastA32BitWrap)
{
    devices->clockMs = 5.0e9;
    processor->getMidiProcessor().setMidiPort ("Synth B");
    playOneNote();
    auto* port = devices->live ("id-b");
    ASSERT_NE (port, nullptr);
    ASSERT_GT (port->blocksSent.load(), 0);
    // A wrapped 32-bit counter would give 5,000,000,000 - 4,294,967,296 = 705,032,704 here.
    EXPECT_EQ (port->lastStartMs.load(), 5.0e9);
}

TEST_F (PortFixture, SameNameTwiceOpensTheFirstInSystemOrder)
{
    processor->getMidiProcessor().setMidiPort ("Synth A");
    EXPECT_EQ (devices->openRequests, std::vector<juce::String>{"id-a1"});
}

TEST_F (PortFixture, NameMatchIsExactIncludingCase)
{
    processor->getMidiProcessor().setMidiPort ("synth a");
    EXPECT_TRUE (devices->openRequests.empty());
    processor->getMidiProcessor().setMidiPort ("synth b");
    // A search ignoring case would have stopped at Synth B, listed earlier, and asked for id-b.
    EXPECT_EQ (devices->openRequests, std::vector<juce::String>{"id-b-lower"});
}

TEST_F (PortFixture, AbsentNameKeepsTheOpenPortWorking)
{
    processor->getMidiProcessor().setMidiPort ("Synth B");
    processor->getMidiProcessor().setMidiPort ("Not There");
    processor->getMidiProcessor().setMidiPort ("");
    auto* port = devices->live ("id-b");
    ASSERT_NE (port, nullptr);
    playOneNote();
    EXPECT_GT (port->eventsSent.load(), 0);
}

TEST_F (PortFixture, ChoosingTheOpenPortAgainReopensItAndDropsQueuedEvents)
{
    processor->getMidiProcessor().setMidiPort ("Synth B");
    auto* first = devices->live ("id-b");
    processor->getMidiProcessor().setMidiPort ("Synth B");
    EXPECT_EQ (devices->openRequests.size(), 2u);
    EXPECT_EQ (devices->closedPorts, 1);
    auto* second = devices->live ("id-b");
    EXPECT_NE (second, nullptr);
    EXPECT_NE (second, first);
}

TEST_F (PortFixture, DeviceThatFailsToOpenLeavesNoOutput)
{
    processor->getMidiProcessor().setMidiPort ("Synth B");
    processor->getMidiProcessor().setMidiPort ("Broken");
    // Unlike a name that is not listed, a listed device costs the old port even when its own
    // opening fails.
    EXPECT_EQ (devices->closedPorts, 1);
    EXPECT_FALSE (processor->getMidiProcessor().hasOpenOutput());
    playOneNote(); // sending with no output is harmless
}

// Opening a device happens outside the lock the audio thread takes, so a slow open never
// stalls a block: the open below only finishes once the audio thread has sent a block.
TEST_F (PortFixture, AudioThreadIsNotBlockedWhileADeviceOpens)
{
    struct SlowDevices final : MidiOutputDevices
    {
        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
        {
            juce::Array<juce::MidiDeviceInfo> list;
            list.add (juce::MidiDeviceInfo ("Slow", "slow"));
            return list;
        }
        std::unique_ptr<MidiOutputPort> openDevice (const juce::String& id) override
        {
            opening = true;
            // The wait returns false after 5000 ms, so a blocked audio thread fails the test
            // instead of hanging it.
            sentWhileOpening = blockSent.wait (5000);
            return std::make_unique<FakeMidiPort> (id);
        }
        std::atomic<bool> opening{false};
        std::atomic<bool> sentWhileOpening{false};
        juce::WaitableEvent blockSent;
    };

    auto slow = std::make_shared<SlowDevices>();
    MidiProcessor midiProcessor (slow);
    // The event keeps this signal until one wait consumes it: the first open passes at once, the
    // second needs a new signal.
    slow->blockSent.signal();
    midiProcessor.setMidiPort ("Slow"); // a port is open: the audio thread will use the lock
    // The first open left this true; without the reset the loop below could end before the second
    // open had begun.
    slow->opening = false;

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)1), 0);

    std::thread opener ([&] { midiProcessor.setMidiPort ("Slow"); });
    while (!slow->opening)
        std::this_thread::yield();
    // The opener is inside openDevice by now. If setMidiPort held the lock there, this call would
    // wait until the open timed out.
    midiProcessor.sendBlock (block, 44100.0);
    slow->blockSent.signal();
    // Joining first makes the flag read below the second open's result, not the true left by the
    // first.
    opener.join();
    EXPECT_TRUE (slow->sentWhileOpening);
    EXPECT_TRUE (midiProcessor.hasOpenOutput());
}
} // namespace
