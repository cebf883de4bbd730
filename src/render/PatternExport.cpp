#include "render/PatternExport.h"

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace PatternExport
{
namespace
{
// An export never reads or writes the user's preset file.
juce::File unusedPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("larkspur-export-no-presets")
        .getChildFile ("none.json");
}

std::vector<RenderedEvent> play (const Request& request, const std::vector<int>& keys, int soloGrid)
{
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = unusedPresetFile();
    options.bundledPresetFile = unusedPresetFile();
    LarkspurAudioProcessor processor (options);
    processor.restoreState (request.state.getData(), (int)request.state.getSize());
    processor.soloGrid = soloGrid;

    OfflineSessionSpec session;
    session.tempo = request.tempo;
    session.sampleRate = sampleRate;
    session.blockSize = blockSize;
    session.numSamples =
        (juce::int64)std::llround (request.bars * 4.0 * 60.0 / request.tempo * sampleRate);
    session.heldKeys = keys;
    return OfflineSession::run (processor, session).midi;
}
} // namespace

std::vector<int> keysPlayingNow (const LarkspurAudioProcessor& processor)
{
    std::vector<int> keys;
    for (int g = 0; g < Larkspur::numGrids; ++g)
        if (const int note = processor.getMidi (g); note >= 0)
            keys.push_back (note);
    return keys;
}

double currentTempo (LarkspurAudioProcessor& processor)
{
    if (auto* transport = processor.getInternalTransport())
        return transport->getTempo();

    // The host's last usable tempo, as the engine saw it.
    const double tempo = processor.getSnapshot().tempo.load (std::memory_order_relaxed);
    return tempo > 0.0 && std::isfinite (tempo) ? juce::jlimit (20.0, 400.0, tempo) : 120.0;
}

double barsToExport (LarkspurAudioProcessor& processor)
{
    const auto resync =
        processor.getParameters()
            .getRawParameterValue (Larkspur::globalParamId (StemIndex::globalRestncBar))
            ->load();
    return resync <= 1.0f ? 4.0 : (double)resync;
}

std::vector<RenderedEvent> render (const Request& request)
{
    if (!request.keys.empty())
        return play (request, request.keys, request.soloGrid);

    // One key cannot reach every grid, so each grid plays alone, holding the keys below
    // fallbackKey that the grids under it take (in sorted order and in order of arrival).
    std::vector<RenderedEvent> merged;
    for (int g = 0; g < Larkspur::numGrids; ++g)
    {
        if (request.soloGrid >= 0 && g != request.soloGrid)
            continue;
        std::vector<int> keys;
        for (int k = g; k >= 0; --k)
            keys.push_back (fallbackKey - k);
        const auto take = play (request, keys, g);
        merged.insert (merged.end(), take.begin(), take.end());
    }
    std::stable_sort (merged.begin(), merged.end(),
                      [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return merged;
}

bool writeMidiFile (const std::vector<RenderedEvent>& events, double tempo, double rate,
                    const juce::File& file)
{
    constexpr int ticksPerQuarter = 960;
    const double ticksPerSample = ticksPerQuarter * tempo / 60.0 / rate;

    std::map<int, juce::MidiMessageSequence> tracks;
    for (const auto& e : events)
    {
        auto m = e.message;
        m.setTimeStamp (std::round ((double)e.sample * ticksPerSample));
        tracks[m.getChannel()].addEvent (m);
    }

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent ((int)std::llround (60000000.0 / tempo)));
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    midiFile.addTrack (conductor);

    for (auto& [channel, sequence] : tracks)
    {
        sequence.addEvent (
            juce::MidiMessage::textMetaEvent (3, "Channel " + juce::String (channel)), 0);
        sequence.sort();
        sequence.updateMatchedPairs();
        midiFile.addTrack (sequence);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;
    const bool ok = midiFile.writeTo (out);
    out.flush();
    return ok && !out.getStatus().failed();
}

bool exportToFile (const Request& request, const juce::File& file)
{
    return writeMidiFile (render (request), request.tempo, sampleRate, file);
}
} // namespace PatternExport
