#include "Spread.h"
#include "model/StateCodec.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
LarkspurAudioProcessor::Options benchOptions()
{
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("larkspur-bench/none.json");
    options.bundledPresetFile = options.presetFile;
    return options;
}

/** A host loading a project: restoreState of a state as saved (argument 0), or of an older or
    hand-made one that names only a few parameters, so that the rest take their defaults (1). */
void restoreStateBench (benchmark::State& state)
{
    LarkspurAudioProcessor processor (benchOptions());
    juce::MemoryBlock chunk;
    if (state.range (0) == 0)
    {
        processor.getStateInformation (chunk);
    }
    else
    {
        juce::XmlElement root ("midiSeq");
        for (const char* id : {"block00", "Speed0", "GridNum1", "Shuffle"})
        {
            auto* param = root.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", 1.0);
        }
        juce::AudioProcessor::copyXmlToBinary (root, chunk);
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.restoreState (chunk.getData(), (int)chunk.getSize()));
}

BENCHMARK (restoreStateBench)
    ->ArgName ("sparse")
    ->Arg (0)
    ->Arg (1)
    ->Apply (withSpread)
    ->Unit (benchmark::kMicrosecond);

// What a clip export pays to read the settings of a state: the codec alone (0), against
// building a processor to restore the state into (1), which is what reading it as the plug-in
// does costs.
void readSettingsOfAStateBench (benchmark::State& state)
{
    Larkspur::Settings settings;
    settings.valueOf (StemIndex::block, 0, 0) = 1;
    settings.valueOf (StemIndex::gridNum, 2) = 12;
    const auto chunk = StateCodec::encode (settings);

    for (auto _ : state)
    {
        if (state.range (0) == 0)
        {
            benchmark::DoNotOptimize (StateCodec::decode (chunk.getData(), (int)chunk.getSize()));
        }
        else
        {
            LarkspurAudioProcessor processor (benchOptions());
            benchmark::DoNotOptimize (
                processor.restoreState (chunk.getData(), (int)chunk.getSize()));
        }
    }
}

BENCHMARK (readSettingsOfAStateBench)
    ->ArgName ("processor")
    ->Arg (0)
    ->Arg (1)
    ->Apply (withSpread)
    ->Unit (benchmark::kMicrosecond);
} // namespace
