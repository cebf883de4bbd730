#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <map>

// The most MIDI a block can carry: every grid at its shortest step with ratchets of 8 and a
// controller on every step, at the tempo limit, while keys that went through before the start
// are released. It must fit what the formats preallocate, and what does not fit is never a
// note-off.
namespace OutputBoundTests
{
using namespace Larkspur;

namespace
{
juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)100);
}

void loudestPattern (EngineHarness& h)
{
    for (int g = 0; g < numGrids; ++g)
    {
        h.set (StemIndex::speed, (float)(numUnits - 1), g); // 128nt
        h.set (StemIndex::dur, 0.0f, g);                    // the longest note: cut by the next
        h.set (StemIndex::gridNum, (float)numSteps, g);
        for (int s = 0; s < numSteps; ++s)
        {
            h.set (StemIndex::block, 1.0f, g, s);
            h.setLane (Lane::ratchet, g, s, 8);
            h.setLane (Lane::cc, g, s, (s * 4 + g) % 128);
            h.setLane (Lane::pitch, g, s, s % 12);
        }
    }
}

struct Row
{
    double rate;
    int block;
    bool fits; // every step sends its controller and all its notes
};

void PrintTo (const Row& r, std::ostream* os)
{
    *os << r.rate << " Hz, blocks of " << r.block;
}

class LoudestBlock : public ::testing::TestWithParam<Row>
{
};

TEST_P (LoudestBlock, FitsTheBoundAndNeverDropsANoteOff)
{
    const auto row = GetParam();
    EngineHarness host (row.rate);
    host.playHead.bpm = 1000.0;
    loudestPattern (host);
    // Keys pressed while stopped go through; released while playing, so do their releases.
    for (int note : {70, 72})
        host.addInput (0, on (note));
    host.run (1, 1);
    for (int note : {48, 52, 55, 59, 62})
        host.addInput (host.position, on (note));
    host.play();
    const auto start = host.position;
    for (auto [at, note] : {std::pair{3, 70}, std::pair{9, 72}})
        host.addInput (start + at * row.block + row.block / 2,
                       juce::MidiMessage::noteOff (1, note));

    host.keepAllOutput = true;
    int largest = 0;
    for (int i = 0; i < 12; ++i)
    {
        host.processOneBlock (row.block);
        largest = juce::jmax (largest, host.midi.data.size());
        ASSERT_LE (host.midi.data.size(), SequencerEngine::maxOutputBytes) << "block " << i;
    }
    host.stop();
    host.run (row.block * 2, row.block);

    // Every note that went out ended, and the releases that were due went through.
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& e : host.output)
        sounding[{e.channel, e.note}] += e.velocity > 0 ? 1 : -1;
    for (const auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "channel " << key.first << " note " << key.second;
    EXPECT_EQ (sounding.count ({1, 70}) + sounding.count ({1, 72}), 2u);

    std::array<int, numGrids> controllers{}, noteOnsOf{};
    for (const auto& [sample, m] : host.allOutput)
    {
        const int g = m.getChannel() - 10;
        if (g < 0 || g >= numGrids)
            continue;
        controllers[(size_t)g] += m.isController() ? 1 : 0;
        noteOnsOf[(size_t)g] += m.isNoteOn() ? 1 : 0;
    }
    for (int g = 0; g < numGrids; ++g)
    {
        ASSERT_GT (controllers[(size_t)g], 12) << "grid " << g;
        // The last step may have been cut short by the stop.
        if (row.fits)
            EXPECT_NEAR (noteOnsOf[(size_t)g], 8 * controllers[(size_t)g], 8) << "grid " << g;
    }
    if (!row.fits)
        EXPECT_GT (largest, SequencerEngine::maxOutputBytes - 9 * 150)
            << "the row was meant to reach the bound";
}

// In blocks of 1024 everything fits at 44.1 kHz and above; longer blocks at the tempo limit
// reach the bound, and so does a low rate, where a step is shortest in samples.
INSTANTIATE_TEST_SUITE_P (Rates, LoudestBlock,
                          ::testing::Values (Row{44100.0, 1024, true}, Row{48000.0, 1024, true},
                                             Row{96000.0, 1024, true}, Row{48000.0, 4096, false},
                                             Row{44100.0, 8192, false}, Row{22050.0, 1024, false}));
} // namespace
} // namespace OutputBoundTests
