#include "FakeMidiDevices.h"

#include "port/MidiProcessor.h"
#include "port/QueuedMidiOutputPort.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

// The system port's queue and thread, over a device that records what it is sent, and the
// hand-off of a port between the thread that chooses it and the audio thread.

namespace
{
/** What reached the device, in order; written on the port's thread. */
struct DeviceLog
{
    void add (const juce::MidiMessage& m)
    {
        const std::scoped_lock lock (mutex);
        messages.push_back (m);
    }

    std::vector<juce::MidiMessage> copy()
    {
        const std::scoped_lock lock (mutex);
        return messages;
    }

    /** Waits until the device holds count messages, or a few seconds passed. */
    std::vector<juce::MidiMessage> waitFor (size_t count)
    {
        for (int i = 0; i < 500 && copy().size() < count; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return copy();
    }

    std::mutex mutex;
    std::vector<juce::MidiMessage> messages;
};

std::unique_ptr<QueuedMidiOutputPort> portTo (DeviceLog& log)
{
    auto port = std::make_unique<QueuedMidiOutputPort> ([&log] (const juce::MidiMessage& m)
                                                        { log.add (m); });
    port->startBackgroundThread();
    return port;
}

struct SoundingCase
{
    const char* name;
    std::vector<juce::MidiMessage> sent;
    std::vector<std::pair<int, int>> endedAfter; // channel, note: the note-offs the port adds
};

void PrintTo (const SoundingCase& c, std::ostream* os)
{
    *os << c.name;
}

using juce::MidiMessage;

class EndedNotes : public ::testing::TestWithParam<SoundingCase>
{
protected:
    /** Sends the case's messages, then ends the notes with how; the device's messages after
        the case's own. */
    std::vector<MidiMessage> endedBy (bool stoppingThePort)
    {
        const auto& c = GetParam();
        DeviceLog log;
        auto port = portTo (log);
        juce::MidiBuffer block;
        for (const auto& m : c.sent)
            block.addEvent (m, 0);
        port->sendBlockOfMessages (block, MidiOutputDevices::systemClockMs(), 44100.0);
        log.waitFor (c.sent.size());

        if (stoppingThePort)
            port->stopBackgroundThread();
        else
            port->endSoundingNotes();

        auto all = log.waitFor (c.sent.size() + c.endedAfter.size());
        if (!stoppingThePort)
            std::this_thread::sleep_for (std::chrono::milliseconds (20)); // nothing more comes
        all = log.copy();
        return {all.begin() + (std::ptrdiff_t)juce::jmin (c.sent.size(), all.size()), all.end()};
    }

    static void expectNoteOffs (const std::vector<MidiMessage>& added,
                                const std::vector<std::pair<int, int>>& expected)
    {
        ASSERT_EQ (added.size(), expected.size());
        for (size_t i = 0; i < added.size(); ++i)
        {
            EXPECT_TRUE (added[i].isNoteOff());
            EXPECT_EQ (added[i].getChannel(), expected[i].first);
            EXPECT_EQ (added[i].getNoteNumber(), expected[i].second);
        }
    }
};

// A port closed (another chosen, the instance gone) or told to end its notes (its switch
// turned off) releases exactly the notes it sent and did not release, on their channels.
TEST_P (EndedNotes, WhenThePortStops)
{
    expectNoteOffs (endedBy (true), GetParam().endedAfter);
}

TEST_P (EndedNotes, WhenTheSequencerStopsSendingToIt)
{
    expectNoteOffs (endedBy (false), GetParam().endedAfter);
}

INSTANTIATE_TEST_SUITE_P (
    QueuedPort, EndedNotes,
    ::testing::Values (
        SoundingCase{"NothingSent", {}, {}},
        SoundingCase{"OneNoteSounding", {MidiMessage::noteOn (3, 60, (juce::uint8)100)}, {{3, 60}}},
        SoundingCase{"ReleasedNotesStayReleased",
                     {MidiMessage::noteOn (1, 60, (juce::uint8)100), MidiMessage::noteOff (1, 60),
                      MidiMessage::noteOn (1, 61, (juce::uint8)100),
                      MidiMessage::noteOn (1, 61, (juce::uint8)0)},
                     {}},
        SoundingCase{"SameNoteOnTwoChannels",
                     {MidiMessage::noteOn (16, 127, (juce::uint8)1),
                      MidiMessage::noteOn (10, 127, (juce::uint8)90),
                      MidiMessage::controllerEvent (10, 74, 64)},
                     {{10, 127}, {16, 127}}}),
    [] (const auto& row) { return std::string (row.param.name); });

// The note-offs come after what was queued before the request, not before it: a note queued
// for a moment later still ends.
TEST (QueuedPort, NotesEndAfterWhatWasAlreadyQueued)
{
    DeviceLog log;
    auto port = portTo (log);
    juce::MidiBuffer block;
    block.addEvent (MidiMessage::noteOn (2, 50, (juce::uint8)100), 2205); // 50 ms later
    port->sendBlockOfMessages (block, MidiOutputDevices::systemClockMs(), 44100.0);
    port->endSoundingNotes();

    const auto sent = log.waitFor (2);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].isNoteOn());
    EXPECT_TRUE (sent[1].isNoteOff());
    EXPECT_EQ (sent[1].getNoteNumber(), 50);
}

// The audio thread keeps sending while another thread chooses ports again and again: no block
// may reach a port once it has been stopped, and none may be lost on the way to a live one.
TEST (PortSwap, NoBlockReachesAPortAfterItWasStopped)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->devices = {{"Synth", "id"}};
    devices->sendSpins = 2000;
    MidiProcessor midiProcessor (devices);
    midiProcessor.setMidiPort ("Synth");

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::MidiBuffer block;
            block.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
            while (!done)
            {
                midiProcessor.sendBlock (block, 44100.0);
                ++blocks;
            }
        });

    while (blocks == 0)
        std::this_thread::yield();
    int swaps = 0;
    for (; swaps < 200 || blocks < 20000; ++swaps)
        midiProcessor.setMidiPort ("Synth");
    done = true;
    audio.join();

    EXPECT_EQ (devices->closedPorts, swaps);
    EXPECT_EQ (devices->blocksSentToStoppedPorts.load(), 0);
    EXPECT_GT (blocks.load(), 0);
}
} // namespace
