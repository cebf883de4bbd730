#include "AllocationCounter.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct HostileTransport
{
    const char* name;
    double bpm;
    double ppq;
    double expectedTempo; // what the sequencer plays at
};

class HostileTransportTest : public ::testing::TestWithParam<HostileTransport>
{
};

/** Two seconds at 48 kHz in blocks of 512, every block reporting the case's tempo and position,
    with grid 1's first step on and a key held; the note-ons and the allocations in the blocks. */
struct Outcome
{
    int noteOns = 0;
    std::size_t allocations = 0;
    double tempo = 0.0;
};

Outcome playTwoSeconds (const HostileTransport& transport)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    FakePlayHead playHead;
    playHead.bpm = transport.bpm;
    playHead.ppq = transport.ppq;
    // A sane position would be a relocation at every block here: the sample position counts.
    playHead.reportsPpq = !std::isfinite (transport.ppq) || std::abs (transport.ppq) > 1.0e6;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    auto* step = processor.getParameters().getParameter ("block00");
    step->setValueNotifyingHost (step->convertTo0to1 (1.0f));

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    processor.processBlock (audio, midi); // the key, while stopped

    Outcome outcome;
    playHead.playing = true;
    for (int block = 0; block < 2 * 48000 / 512; ++block)
    {
        midi.clear();
        playHead.timeInSamples = block * 512;
        {
            ScopedAllocationCounter counter;
            processor.processBlock (audio, midi);
            outcome.allocations += ScopedAllocationCounter::count();
        }
        for (const auto m : midi)
            outcome.noteOns += m.getMessage().isNoteOn() ? 1 : 0;
    }
    outcome.tempo = processor.getSnapshot().tempo.load();
    processor.setPlayHead (nullptr);
    return outcome;
}

// A position no song reaches reads as no musical position (the sample position then counts),
// and tempi beyond music are played at the nearest end of 1...1000 BPM: no bar line on every
// sample, no overflow, no allocation.
TEST_P (HostileTransportTest, PlaysAsAMusicalTransport)
{
    const auto outcome = playTwoSeconds (GetParam());
    EXPECT_EQ (outcome.tempo, GetParam().expectedTempo);
    EXPECT_LE (outcome.noteOns, 40) << "one note per bar at most, 1000 BPM being the fastest";
    EXPECT_EQ (outcome.allocations, 0u);
}

constexpr auto inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Transport, HostileTransportTest,
    ::testing::Values (HostileTransport{"PositionPlusInfinity", 120.0, inf, 120.0},
                       HostileTransport{"PositionMinusInfinity", 120.0, -inf, 120.0},
                       HostileTransport{"PositionNaN", 120.0,
                                        std::numeric_limits<double>::quiet_NaN(), 120.0},
                       HostileTransport{"PositionHuge", 120.0, 1.0e300, 120.0},
                       HostileTransport{"PositionHugeNegative", 120.0, -1.0e300, 120.0},
                       HostileTransport{"TempoTiny", 1.0e-6, 0.0, 1.0},
                       HostileTransport{"TempoHuge", 1.0e6, 0.0, 1000.0},
                       HostileTransport{"TempoJustBelowRange", 0.5, 0.0, 1.0}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (HostileTransport, AHugePositionStillCountsBarsFromTheSamplePosition)
{
    // The sample position goes on counting: a grid restarts each bar as with a sane position.
    const auto sane = playTwoSeconds ({"", 120.0, 0.0, 120.0});
    const auto huge = playTwoSeconds ({"", 120.0, 1.0e300, 120.0});
    EXPECT_EQ (huge.noteOns, sane.noteOns);
}
} // namespace
