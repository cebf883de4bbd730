#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** A play head that rolls from 0 at 120 BPM. */
struct RollingPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setTimeInSamples (sample);
        info.setPpqPosition ((double)sample * 2.0 / 48000.0);
        return info;
    }
    juce::int64 sample = 0;
};

/** One block of 512 samples, while playing, that brings range(0) note-ons (a controller or a
    host gone wild): the engine's share of the work must grow linearly with them. */
void inputFloodBench (benchmark::State& state)
{
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("larkspur-bench/none.json");
    options.bundledPresetFile = options.presetFile;
    LarkspurAudioProcessor processor (options);
    RollingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);

    // Built in order, so that making the input costs nothing worth mentioning.
    juce::MidiBuffer flood;
    const auto count = (int)state.range (0);
    for (int i = 0; i < count; ++i)
        flood.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8)100),
                        (int)((juce::int64)i * 512 / count));

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        midi = flood;
        state.ResumeTiming();
        processor.processBlock (audio, midi);
        playHead.sample += 512;
    }
    processor.setPlayHead (nullptr);
}
BENCHMARK (inputFloodBench)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
} // namespace
