#include "core/SequencerCore.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>

// The core as a format drives it, with no processor around it: what its switches send where,
// and what happens without a transport.

using namespace Larkspur;

namespace
{
constexpr double preparedRate = 44100.0;
constexpr int samplesPerBlock = 512;

/** The external port as the core sees it: what it was sent, block by block. */
class RecordingSink final : public ExternalMidiSink
{
public:
    void sendBlock (const juce::MidiBuffer& buffer, double sampleRate) override
    {
        ++blocks;
        for (const auto m : buffer)
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;
        lastRate = sampleRate;
    }
    void endSoundingNotes() override { ++notesEnded; }

    int blocks = 0;
    int notesEnded = 0;
    int noteOns = 0;
    double lastRate = 0.0;
};

struct CoreCase
{
    const char* name;
    bool transport; // a transport that stands still for the key, then rolls; else none at all
    bool freeRun;
    float portSwitch; // a switch is on unless exactly off
    bool synth;
    // What the block of the key and 40 after it gave:
    int hostNoteOns; // in the host's MIDI (a key that passes through counts)
    bool portSent;   // the port was sent any block
    bool audible;    // the synth sounded
};

void PrintTo (const CoreCase& c, std::ostream* os)
{
    *os << c.name;
}

struct Outcome
{
    int hostNoteOns = 0;
    float loudest = 0.0f;
};

class SequencerCoreTest : public ::testing::TestWithParam<CoreCase>
{
protected:
    SequencerCoreTest()
    {
        forEachParameter (
            [this] (const ParameterRef& p)
            {
                const auto i = (size_t)p.index;
                values[i] = (float)p.defaultValue();
                pointers[i] = &values[i];
            });
    }

    void set (int stem, float value, int grid = -1, int step = -1)
    {
        values[(size_t)parameterIndex (stem, grid, step)] = value;
    }

    static SequencerCore::HostPosition positionAt (juce::int64 sample, bool playing)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        info.setTimeInSamples (sample);
        info.setPpqPosition ((double)sample * 2.0 / preparedRate);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
        return info;
    }

    Outcome run (const CoreCase& c)
    {
        set (StemIndex::block, 1.0f, 0, 0); // grid 0 plays its first step
        set (StemIndex::freeRun, c.freeRun ? 1.0f : 0.0f);
        set (StemIndex::channon, c.portSwitch);
        set (StemIndex::inBuiltSynth, c.synth ? 1.0f : 0.0f);

        SequencerCore core (pointers, soloGrid, &sink);
        const auto standing = positionAt (0, false);
        core.prepare (preparedRate, c.transport ? &standing : nullptr);

        Outcome outcome;
        juce::AudioBuffer<float> audio (2, samplesPerBlock);
        juce::MidiBuffer midi;
        juce::int64 sample = 0;
        for (int b = 0; b <= 40; ++b)
        {
            audio.clear();
            audio.setSample (0, 7, 1.0f); // what the host left in the buffer
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);

            const auto position = positionAt (sample, b > 0);
            core.process (c.transport ? &position : nullptr, audio, midi);
            if (b > 0)
                sample += samplesPerBlock;
            outcome.loudest = juce::jmax (outcome.loudest, audio.getMagnitude (0, samplesPerBlock));
            for (const auto m : midi)
                outcome.hostNoteOns += m.getMessage().isNoteOn() ? 1 : 0;
        }
        return outcome;
    }

    std::array<std::atomic<float>, numParameters> values{};
    SequencerEngine::LiveValues pointers{};
    std::atomic<int> soloGrid{-1};
    RecordingSink sink;
};

TEST_P (SequencerCoreTest, SendsWhereItsSwitchesSay)
{
    const auto& c = GetParam();
    const auto outcome = run (c);

    EXPECT_EQ (outcome.hostNoteOns, c.hostNoteOns);
    EXPECT_EQ (sink.blocks > 0, c.portSent);
    if (c.portSent)
    {
        // The port plays what the host is given, at the rate the core was prepared at.
        EXPECT_EQ (sink.noteOns, c.hostNoteOns);
        EXPECT_EQ (sink.lastRate, preparedRate);
    }
    // The buffer comes cleared of what the host left in it.
    EXPECT_EQ (outcome.loudest > 0.0f, c.audible);
}

// 40 blocks of 512 at 120 BPM are 0.46 of a bar: grid 0's first step plays once. The standing
// transport passes the key through; without a transport nor free running the MIDI is left as it
// came and the block silent.
INSTANTIATE_TEST_SUITE_P (
    Switches, SequencerCoreTest,
    ::testing::Values (CoreCase{"RollingPortAndSynth", true, false, 1.0f, true, 2, true, true},
                       CoreCase{"RollingPortOff", true, false, 0.0f, true, 2, false, true},
                       CoreCase{"RollingPortSwitchNotExactlyOn", true, false, 0.5f, true, 2, true,
                                true},
                       CoreCase{"RollingSynthOff", true, false, 1.0f, false, 2, true, false},
                       CoreCase{"NoTransport", false, false, 1.0f, true, 1, false, false},
                       CoreCase{"NoTransportFreeRunning", false, true, 1.0f, true, 1, true, true}),
    [] (const auto& row) { return std::string (row.param.name); });

// The port gets no note-offs once its switch is off, so the notes it still sounds must end
// there and then: once per turn off, never while the switch stays as it is.
TEST_F (SequencerCoreTest, TurningThePortOffEndsItsNotesOncePerTurn)
{
    SequencerCore core (pointers, soloGrid, &sink);
    core.prepare (preparedRate, nullptr);
    juce::AudioBuffer<float> audio (2, samplesPerBlock);
    juce::MidiBuffer midi;

    const auto blocksWithPort = [&] (float portSwitch, int count)
    {
        set (StemIndex::channon, portSwitch);
        for (int b = 0; b < count; ++b)
            core.process (nullptr, audio, midi);
        return sink.notesEnded;
    };

    EXPECT_EQ (blocksWithPort (0.0f, 3), 0); // never on: nothing to end
    EXPECT_EQ (blocksWithPort (1.0f, 3), 0);
    EXPECT_EQ (blocksWithPort (0.0f, 3), 1);
    EXPECT_EQ (blocksWithPort (1.0f, 1), 1);
    EXPECT_EQ (blocksWithPort (0.0f, 1), 2);
}
} // namespace
