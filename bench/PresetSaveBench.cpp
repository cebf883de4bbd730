#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** A user's library of `count` presets in a folder of its own, with the LV2 mirror beside it. */
struct Library
{
    explicit Library (int count)
    {
        folder.createDirectory();
        LarkspurAudioProcessor::Options options;
        options.midiDevices = MidiOutputDevices::createNoDevices();
        options.presetFile = folder.getChildFile ("LarkspurPresets.json");
        options.bundledPresetFile = folder.getChildFile ("none.json");
        options.lv2PresetFolder = folder.getChildFile ("Larkspur-presets.lv2");
        processor = std::make_unique<LarkspurAudioProcessor> (options);
        for (int i = 0; i < count; ++i)
            processor->addProgram (processor->captureProgram ("Preset " + juce::String (i)));
        processor->writePresetToFileJSON();
    }
    ~Library() { folder.getParentDirectory().deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("larkspur-bench").getChildFile ("presets");
    std::unique_ptr<LarkspurAudioProcessor> processor;
};

/** The editor's Save with a library of range(0) presets: the preset file read again under its
    lock, merged, written, and the LV2 presets mirrored. The delete that undoes it is not timed. */
void savePresetBench (benchmark::State& state)
{
    Library library ((int)state.range (0));
    auto& processor = *library.processor;
    for (auto _ : state)
    {
        const auto outcome = processor.saveProgram (processor.captureProgram ("Saved"));
        benchmark::DoNotOptimize (outcome.written);
        state.PauseTiming();
        processor.deleteProgram (outcome.programNumber);
        state.ResumeTiming();
    }
}
BENCHMARK (savePresetBench)->Arg (10)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

namespace
{
/** The preset file alone: read again under its lock, merged and written, without the LV2 mirror. */
void writePresetFileBench (benchmark::State& state)
{
    Library library ((int)state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (library.processor->writePresetToFileJSON());
}
BENCHMARK (writePresetFileBench)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
