// The engine alone, without a processor or a host around it, for callgrind: five grids of 16ths
// playing five held keys at 48 kHz in blocks of 128 samples. Only engineBlock() is meant to be
// counted (run-engine-callgrind.sh collects it alone), so the figures are instructions per block
// of SequencerEngine::process and what it calls.
//
//   LarkspurEngineCallgrindBench rest|grid-shuffle|global-shuffle|lanes [blocks]
//
// "lanes" plays the pattern of "rest" with every step lane in use (pitch, a ratchet of two,
// chance, conditions, CC, nudges either way) and the grids in their four directions.
// "grid-shuffle" automates grid 2's shuffle every block, "global-shuffle" the global shuffle, as a
// host's automation lane does: the value changes, then the listener tells the engine.

#include "engine/SequencerEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Larkspur;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

struct Bench
{
    std::array<std::atomic<float>, numParameters> values{};
    SequencerEngine::LiveValues pointers{};
    std::atomic<int> solo{-1};
    std::unique_ptr<SequencerEngine> engine;
    juce::AudioPlayHead::PositionInfo position;
    juce::MidiBuffer midi;

    Bench()
    {
        forEachParameter (
            [this] (const ParameterRef& p)
            {
                const auto index = (size_t)parameterIndex (p.row.stem, p.grid, p.step);
                values[index] = (float)p.defaultValue();
                pointers[index] = &values[index];
            });
        for (int g = 0; g < numGrids; ++g)
            for (int s = 0; s < 16; ++s)
                set (StemIndex::block, 1.0f, g, s);
        engine = std::make_unique<SequencerEngine> (pointers, solo);
        midi.ensureSize (4096);

        position.setIsPlaying (true);
        position.setBpm (120.0);
        position.setTimeInSamples (0);
        position.setPpqPosition (0.0);
        const juce::Optional<juce::AudioPlayHead::PositionInfo> start (position);
        engine->prepare (rate, &start);
    }

    void set (int stem, float value, int grid = -1, int step = -1)
    {
        values[(size_t)parameterIndex (stem, grid, step)].store (value);
    }

    // Set, then told, as the processor's parameter listeners tell the engine.
    void automate (int stem, float value, int grid)
    {
        set (stem, value, grid);
        notifyTableInput (grid);
    }

    void useEveryLane()
    {
        constexpr std::array<int, 4> conditions{Condition::cycleCode (1, 2),
                                                Condition::previousCode, Condition::newChordCode,
                                                Condition::firstKeysCode};
        StepLanes lanes;
        for (int g = 0; g < numGrids; ++g)
        {
            set (StemIndex::direction, (float)(g % 4), g);
            for (int s = 0; s < 16; ++s)
            {
                lanes.set (Lane::pitch, g, s, s % 5 - 2);
                lanes.set (Lane::ratchet, g, s, 2);
                lanes.set (Lane::chance, g, s, 80);
                lanes.set (Lane::condition, g, s, conditions[(size_t)s % conditions.size()]);
                lanes.set (Lane::cc, g, s, s * 8);
                lanes.set (Lane::nudge, g, s, (s % 3 - 1) * 20);
            }
        }
        engine->setLanes (lanes);
    }

    void notifyTableInput (int grid) { engine->settingsChanged (grid); }

    void advance (juce::int64 sample)
    {
        position.setTimeInSamples (sample);
        position.setPpqPosition ((double)sample * 2.0 / rate);
    }
};

// Kept out of line so that callgrind can collect this function alone.
__attribute__ ((noinline)) void engineBlock (Bench& bench)
{
    const juce::Optional<juce::AudioPlayHead::PositionInfo> position (bench.position);
    bench.engine->process (position, blockSize, bench.midi);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s rest|grid-shuffle|global-shuffle|lanes [blocks]\n",
                      argv[0]);
        return 2;
    }
    const bool gridShuffle = std::strcmp (argv[1], "grid-shuffle") == 0;
    const bool globalShuffle = std::strcmp (argv[1], "global-shuffle") == 0;
    const bool lanes = std::strcmp (argv[1], "lanes") == 0;
    if (!gridShuffle && !globalShuffle && !lanes && std::strcmp (argv[1], "rest") != 0)
    {
        std::fprintf (stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    const int blocks = argc > 2 ? std::atoi (argv[2]) : 4000;

    Bench bench;
    if (lanes)
        bench.useEveryLane();
    juce::int64 sample = 0;
    // The keys, then a bar to settle, outside the counted blocks' cases.
    for (int g = 0; g < numGrids; ++g)
        bench.midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 4 * g, (juce::uint8)100), 0);
    for (int b = 0; b < 750; ++b, sample += blockSize)
    {
        bench.advance (sample);
        engineBlock (bench);
        bench.midi.clear();
    }

    long notes = 0;
    for (int b = 0; b < blocks; ++b, sample += blockSize)
    {
        // A value that moves every block, as an automation ramp does.
        const float shuffle = (float)(b % 100) - 50.0f;
        if (gridShuffle)
            bench.automate (StemIndex::gridShuffle, shuffle, 2);
        else if (globalShuffle)
            bench.automate (StemIndex::shuffle, shuffle, -1);
        bench.advance (sample);
        engineBlock (bench);
        notes += bench.midi.getNumEvents();
        bench.midi.clear();
    }
    std::printf ("%s: %d blocks, %ld events\n", argv[1], blocks, notes);
    return 0;
}
