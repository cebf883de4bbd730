/*
 * Times processBlock at a steady 48 kHz while the transport plays and keys stay held. Each case
 * builds its own processor, sets parameters before prepareToPlay, sends the note-ons in one
 * untimed block, then times blocks that bring no new input. The play head is shared with the
 * processor by pointer, and the loop moves it on before each call. Results are also given per
 * sample, so that block sizes can be compared.
 */
#include "Spread.h"
#include "plugin/PluginProcessor.h"
#include "render/OfflineTransport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

void setParam (LarkspurAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    // The value comes in the parameter's own units, but setValueNotifyingHost takes 0 to 1.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void configureHeavy (LarkspurAudioProcessor& p, bool withSynth)
{
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 32; ++s)
            setParam (p, "block" + juce::String (g) + juce::String (s), 1);
        setParam (p, "GridNum" + juce::String (g), 32);
        setParam (p, "Speed" + juce::String (g), 23); // 128th triplets: the shortest unit
        setParam (p, "Dur" + juce::String (g), 23);
        setParam (p, "gridshuffle" + juce::String (g), 40);
        // Gives the five grids 30, 15, 0, -15 and -30, so delays of both signs are covered.
        setParam (p, "griddelay" + juce::String (g), 30.0f - 15.0f * (float)g);
    }
    setParam (p, "Shuffle", 20);
    setParam (p, "inBuiltSynth", withSynth ? 1.0f : 0.0f);
}

/** Arguments: block size, and the work: defaults with one key (0), the heaviest settings with
    the synth heard (1), the same producing MIDI only (2). */
void processBlockBench (benchmark::State& state)
{
    const int blockSize = (int)state.range (0);
    const bool heavy = state.range (1) != 0;
    const bool withSynth = state.range (1) == 1;

    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("larkspur-bench/none.json");
    options.bundledPresetFile = options.presetFile;
    LarkspurAudioProcessor processor (options);
    if (heavy)
        configureHeavy (processor, withSynth);
    else
        setParam (processor, "block00", 1);

    OfflineTransport head;
    head.rate = 48000.0;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    // Keys are taken while the transport plays, at the first sample.
    const int keys[] = {48, 55, 60, 64, 67};
    for (int k = 0; k < (heavy ? 5 : 1); ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, keys[k], (juce::uint8)100), 0);
    processor.processBlock (audio, midi);

    for (auto _ : state)
    {
        // Drops what the last block left, so it is not fed back as input. No note-off is sent, so
        // the keys stay held.
        midi.clear();
        head.sample += blockSize;
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    const double secondsPerSample = 1.0 / 48000.0;
    // Inverted rate: time / (samples * 1e-9). If 512 samples take 5.12 microseconds, this shows
    // 10.
    state.counters["ns_per_sample"] =
        benchmark::Counter ((double)state.iterations() * blockSize * 1.0e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                            benchmark::Counter::OneK::kIs1000);
    // Seconds of audio per measured second: above 1 is faster than real time.
    state.counters["realtime_factor"] = benchmark::Counter (
        (double)state.iterations() * blockSize * secondsPerSample, benchmark::Counter::kIsRate);
    // The head is declared after the processor and so destroyed first; the processor must not keep
    // its address.
    processor.setPlayHead (nullptr);
}

BENCHMARK (processBlockBench)
    ->ArgNames ({"block", "work"})
    ->ArgsProduct ({{32, 128, 512}, {0, 1, 2}})
    ->Apply (withSpread)
    ->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
