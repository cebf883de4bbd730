#include "render/PatternExport.h"

#include "model/StateCodec.h"
#include "plugin/PluginProcessor.h"
#include "render/AtomicFileOutput.h"
#include "render/EnginePlayer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace PatternExport
{
namespace
{
/** Every parameter's value and every step's lanes in the request's state, as the plug-in
    restores them, with free running and Fill off: a clip is the pattern against a rolling
    transport, the keys held before its start must not set the grids running on their own
    first, and Fill is a performer's moment, not part of the pattern. A chunk that is no state
    of the plug-in plays every default. */
Larkspur::Settings settingsOf (const Request& request)
{
    auto settings = Larkspur::Settings();
    if (auto decoded = StateCodec::decode (request.state.getData(), (int)request.state.getSize()))
        settings = decoded->settings;
    settings.valueOf (StemIndex::freeRun) = 0;
    settings.valueOf (StemIndex::fill) = 0;
    return settings;
}

/** Whether a step a grid plays (of its steps in use) is nudged earlier. */
bool nudgesAStepEarlier (const Larkspur::Settings& settings)
{
    for (int g = 0; g < Larkspur::numGrids; ++g)
        for (int s = 0;
             s < juce::jmin (Larkspur::numSteps, settings.valueOf (StemIndex::gridNum, g)); ++s)
            if (settings.lanes.get (Larkspur::Lane::nudge, g, s) < 0)
                return true;
    return false;
}

/** The events of [from, from + length) moved to the clip's start, with the note-offs that end
    it (the session's stop at its end) and without the note-offs of notes begun before it. */
std::vector<RenderedEvent> window (const std::vector<RenderedEvent>& events, juce::int64 from,
                                   juce::int64 length)
{
    std::map<std::pair<int, int>, int> sounding; // by channel and note
    std::vector<RenderedEvent> kept;
    for (const auto& e : events)
    {
        if (e.sample < from || e.sample > from + length)
            continue;
        const auto key = std::pair (e.message.getChannel(), e.message.getNoteNumber());
        if (e.message.isNoteOn())
        {
            if (e.sample == from + length)
                continue;
            ++sounding[key];
        }
        else if (e.message.isNoteOff())
        {
            if (sounding[key] == 0)
                continue;
            --sounding[key];
        }
        else if (e.sample == from + length)
        {
            continue;
        }
        kept.push_back ({e.sample - from, e.message});
    }
    return kept;
}

std::vector<RenderedEvent> play (const Request& request, const Larkspur::Settings& settings,
                                 const std::vector<int>& keys, int soloGrid)
{
    // A step nudged earlier plays before its slot, so a step 0 nudged earlier plays at the end
    // of the period before; the first period after a start plays it on time instead, having no
    // period before it. A clip of that first period would play step 0 twice where it loops, so
    // the clip is the second period, whose end holds the step 0 of the next time round.
    const bool fromSecondPeriod = nudgesAStepEarlier (settings);
    const auto length = lengthInSamples (request);

    EnginePlayer player (settings, soloGrid);
    OfflineSessionSpec session;
    session.tempo = request.tempo;
    session.sampleRate = sampleRate;
    session.blockSize = blockSize;
    session.numSamples = fromSecondPeriod ? 2 * length : length;
    session.keepAudio = false; // a clip is MIDI only
    session.heldKeys = keys;
    auto events = OfflineSession::run (player, session).midi;
    return fromSecondPeriod ? window (events, length, length) : events;
}
} // namespace

juce::int64 lengthInSamples (const Request& request)
{
    return (juce::int64)std::llround (request.bars * 4.0 * 60.0 / request.tempo * sampleRate);
}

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
    if (auto* transport = processor.getOwnTransport())
        if (const auto position = transport->getPosition())
            return position->getBpm().orFallback (120.0);

    // The host's last usable tempo, as the engine saw it.
    const double tempo = processor.getSnapshot().tempo.load (std::memory_order_relaxed);
    return tempo > 0.0 && std::isfinite (tempo) ? juce::jlimit (20.0, 400.0, tempo) : 120.0;
}

// Every resync starts every grid's cycle count again (the A:B conditions, "first",
// "previous"), so one resync period holds every cycle a condition can pick and repeats as it
// is: a longer clip would only repeat it. A resync every bar makes a period too short to see a
// pattern, so then the clip is four bars, which a one-bar period fills whole.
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
    const auto settings = settingsOf (request);
    if (!request.keys.empty())
        return play (request, settings, request.keys, request.soloGrid);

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
        const auto take = play (request, settings, keys, g);
        merged.insert (merged.end(), take.begin(), take.end());
    }
    std::stable_sort (merged.begin(), merged.end(),
                      [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return merged;
}

juce::Result writeMidiFile (const std::vector<RenderedEvent>& events, double tempo, double rate,
                            juce::int64 lengthInSamples, const juce::File& file)
{
    constexpr int ticksPerQuarter = 960;
    const double ticksPerSample = ticksPerQuarter * tempo / 60.0 / rate;

    std::map<int, juce::MidiMessageSequence> tracks;
    double lastTick = 0.0;
    for (const auto& e : events)
    {
        auto m = e.message;
        m.setTimeStamp (std::round ((double)e.sample * ticksPerSample));
        lastTick = juce::jmax (lastTick, m.getTimeStamp());
        tracks[m.getChannel()].addEvent (m);
    }
    // Every track ends at the clip's length, not at its last note, so that the clip loops in
    // a host. An event past the length (none is expected) must still come before the end.
    const double endTick =
        juce::jmax (lastTick, std::round ((double)lengthInSamples * ticksPerSample));

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent ((int)std::llround (60000000.0 / tempo)));
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    conductor.addEvent (juce::MidiMessage::endOfTrack(), endTick);
    midiFile.addTrack (conductor);

    for (auto& [channel, sequence] : tracks)
    {
        sequence.addEvent (
            juce::MidiMessage::textMetaEvent (3, "Channel " + juce::String (channel)), 0);
        sequence.sort();
        sequence.updateMatchedPairs();
        sequence.addEvent (juce::MidiMessage::endOfTrack(), endTick);
        midiFile.addTrack (sequence);
    }

    return AtomicFileOutput::write (file, [&] (juce::OutputStream& out)
                                    { return midiFile.writeTo (out); });
}

juce::File exportFolder (const juce::File& preferred, const juce::File& fallback)
{
    // A fresh home has no music folder yet, and a chooser opened in a missing folder leads to
    // a write that fails.
    if (preferred != juce::File() && preferred.createDirectory().wasOk() && preferred.isDirectory())
        return preferred;
    return fallback;
}

juce::Result exportToFile (const Request& request, const juce::File& file)
{
    return writeMidiFile (render (request), request.tempo, sampleRate, lengthInSamples (request),
                          file);
}
} // namespace PatternExport
