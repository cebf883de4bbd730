// Hosts Larkspur's built LV2 and two peer LV2 plug-ins that turn a clock into MIDI, in the same
// harness and settings (48 kHz, blocks of 512, 120 BPM, transport playing, a held five-note
// chord, every step active), and reports CPU time per second of audio and Larkspur's ratio to
// each peer, measured in one run. With --benchmark_repetitions=N (and
// --benchmark_enable_random_interleaving=true, so that a busy moment of the machine does not
// fall on one plug-in only) the summary gives medians.

#include "render/OfflineTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri)
{
    static juce::LV2PluginFormat format; // one LV2 world for the whole run
    static bool scanned = false;
    if (!scanned)
    {
        juce::FileSearchPath paths (LARKSPUR_LV2_FOLDER);
        paths.add (juce::File ("/usr/lib/lv2"));
        format.searchPathsForPlugins (paths, true, false);
        scanned = true;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

void setByName (juce::AudioPluginInstance& plugin,
                const std::function<float (const juce::String&)>& valueFor)
{
    for (auto* p : plugin.getParameters())
    {
        const float v = valueFor (p->getName (100));
        if (v >= 0.0f)
            p->setValueNotifyingHost (v);
    }
}

/** The same musical work for every plug-in: every step on, a held chord. */
void configure (const juce::String& uri, juce::AudioPluginInstance& plugin)
{
    if (uri.contains ("larkspur"))
    {
        setByName (plugin,
                   [] (const juce::String& name)
                   {
                       if (name.startsWith ("block"))
                           return 0.5f; // state 1 of 0..2: always plays
                       if (name == "inBuiltSynth")
                           return 0.0f; // MIDI only, like the peers
                       return -1.0f;
                   });
    }
    else if (uri.contains ("stepseq"))
    {
        // Every cell of the 8 x 8 grid on.
        setByName (plugin,
                   [] (const juce::String& name)
                   {
                       if (name.containsIgnoreCase ("grid") ||
                           name.matchesWildcard ("*[0-9]*/*[0-9]*", true))
                           return 1.0f;
                       return -1.0f;
                   });
    }
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1.0e-9;
}

// Every repetition's figure, by plug-in URI.
std::map<std::string, std::vector<double>> cpuPerAudioSecond;

void hostedPlugin (benchmark::State& state, const char* uri)
{
    auto plugin = loadLv2 (uri);
    if (plugin == nullptr)
    {
        state.SkipWithError ((std::string ("not installed: ") + uri).c_str());
        return;
    }

    OfflineTransport transport;
    transport.rate = sampleRate;
    transport.playing = true;
    plugin->setPlayHead (&transport);
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    configure (uri, *plugin);

    juce::AudioBuffer<float> audio (juce::jmax (2, plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);
    for (int note : {48, 55, 60, 64, 67})
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
    plugin->processBlock (audio, midi);

    juce::int64 samples = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        midi.clear();
        audio.clear();
        transport.sample += blockSize;
        plugin->processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
        samples += blockSize;
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const double audioSeconds = (double)samples / sampleRate;
    state.counters["cpu_us_per_audio_s"] = cpu / audioSeconds * 1.0e6;
    cpuPerAudioSecond[uri].push_back (cpu / audioSeconds);
    plugin->releaseResources();
}

const char* const larkspurUri = LARKSPUR_LV2_URI;
const char* const arpUri = "https://git.code.sf.net/p/qmidiarp/arp";
const char* const stepseqUri = "http://gareus.org/oss/lv2/stepseq#s8n8";

BENCHMARK_CAPTURE (hostedPlugin, larkspur, larkspurUri)->MinTime (2.0);
BENCHMARK_CAPTURE (hostedPlugin, qmidiarp_arp, arpUri)->MinTime (2.0);
BENCHMARK_CAPTURE (hostedPlugin, x42_stepseq, stepseqUri)->MinTime (2.0);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const auto n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };

    const auto own = cpuPerAudioSecond.find (larkspurUri);
    if (own != cpuPerAudioSecond.end())
    {
        std::cout << "\nCPU time per second of audio (48 kHz, blocks of 512), median of "
                  << own->second.size() << " run(s):\n";
        for (const auto& [uri, figures] : cpuPerAudioSecond)
            std::cout << "  " << uri << ": " << median (figures) * 1.0e6 << " us\n";
        for (const char* peer : {arpUri, stepseqUri})
            if (auto it = cpuPerAudioSecond.find (peer);
                it != cpuPerAudioSecond.end() && median (it->second) > 0.0)
                std::cout << "  Larkspur / " << peer << " = "
                          << median (own->second) / median (it->second) << "\n";
    }
    return 0;
}
