#pragma once

#include "render/OfflineSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class LarkspurAudioProcessor;

/** The pattern as a MIDI clip: the settings of a state, played offline by the engine alone in
    the session larkspur-render plays a processor in, so the clip holds what the plug-in plays
    with those settings. */
namespace PatternExport
{
/** The key every grid plays when no key was held: C4 in the editor's names (MIDI 48). */
constexpr int fallbackKey = 48;
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** What to play. Keys empty: every grid plays fallbackKey. */
struct Request
{
    juce::MemoryBlock state;
    std::vector<int> keys; // pressed in this order before the transport starts
    double tempo = 120.0;
    double bars = 4.0;
    int soloGrid = -1; // the grid soloed in the editor, or -1
};

/** The keys the grids play now, in grid order (the order in which FirstIn gives them the same
    grids); empty when none is held. Message thread. */
std::vector<int> keysPlayingNow (const LarkspurAudioProcessor& processor);

/** The tempo the pattern plays at: the standalone's transport, else the host's last tempo as
    the engine's step lengths show it (to 0.1 BPM, exact to 240 BPM at the
    default step length), else 120. */
double currentTempo (LarkspurAudioProcessor& processor);

/** One resync period, or 4 bars when the grids resync every bar: a resync counts every grid's
    cycles again, so its period holds every cycle a condition (A:B up to 8:8, "first") picks. */
double barsToExport (LarkspurAudioProcessor& processor);

/** The events played, sample-exact at sampleRate, lanes and all. With no keys, each grid (the
    soloed one only, if any) is played on its own holding keys that give it fallbackKey, and
    the takes are merged. When a step is nudged earlier the clip is the pattern's second
    period, so that a step 0 nudged earlier sits at the clip's end, before it loops. */
std::vector<RenderedEvent> render (const Request& request);

/** The clip's length at sampleRate. */
juce::int64 lengthInSamples (const Request& request);

/** A standard MIDI file: a tempo track, then one track per output channel, 960 ticks per
    quarter note, every track ending at lengthInSamples so that the clip loops. Written whole
    or not at all (see AtomicFileOutput); a failure says why. */
juce::Result writeMidiFile (const std::vector<RenderedEvent>& events, double tempo, double rate,
                            juce::int64 lengthInSamples, const juce::File& file);

/** The folder an export proposes: preferred (the music folder), created when it does not exist
    yet, else fallback (the home folder) when it cannot be. */
juce::File exportFolder (const juce::File& preferred, const juce::File& fallback);

/** Renders the request and writes it to file. */
juce::Result exportToFile (const Request& request, const juce::File& file);
} // namespace PatternExport
