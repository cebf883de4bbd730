#pragma once

#include "model/Settings.h"
#include "plugin/PluginProcessor.h"
#include "render/OfflineSession.h"

#include <functional>
#include <map>
#include <vector>

/** Everything an offline render needs: a simulated host transport and what to feed it. */
struct RenderSettings
{
    double tempo = 120.0;
    double sampleRate = 44100.0;
    int blockSize = 512;
    double bars = 4.0;
    std::vector<int> heldKeys; // pressed before the transport starts
    std::vector<std::pair<juce::int64, juce::MidiMessage>> input; // at sample times while playing
    std::vector<std::pair<juce::String, float>> parameters;       // plain values by identifier
    // Lane values by step (Lane::Address), after the parameters; each within its lane's range.
    std::vector<std::pair<Larkspur::Lane::Address, int>> lanes;
    // Bars during which the Fill switch is held (from 1, first and last included), each from
    // its first sample; bars of four quarter notes at the tempo, as `bars` counts them.
    std::vector<std::pair<int, int>> fillBars;
    juce::File midiInFile; // a standard MIDI file played in while the transport runs (optional)
    juce::File stateFile;  // a saved host state to restore first (optional)
    juce::File presetFile; // a preset file to read programs from (optional)
    int program = 0;       // program to apply from presetFile (0: none)

    // Scenes asked for as a bar begins (bar from 1, scene 0..7), in the order given.
    std::vector<std::pair<int, int>> sceneChanges;

    // A scripted host transport (see OfflineSessionSpec::transport): when set, the transport
    // starts stopped and the input's times are the host's clock.
    std::vector<TransportChange> transport;
    juce::int64 lengthInSamples = 0; // when above 0, the session's length instead of bars

    // The audio is held in memory until written, so it is kept only when it is wanted (--wav).
    bool keepAudio = false;
};

struct RenderResult
{
    std::vector<RenderedEvent> midi; // every output event, sample-exact
    juce::AudioBuffer<float> audio;  // the stereo output, when settings.keepAudio
    juce::int64 numSamples = 0;
    std::array<int, Larkspur::numGrids> notesPerGrid{};
    std::array<int, Larkspur::numGrids> channelOfGrid{}; // each grid's output channel
    juce::String error;                 // non-empty when the settings could not be applied
    juce::StringArray warnings;         // settings that play differently than they may seem to

    // What was played, for replaying the same render elsewhere (see RenderRecord).
    OfflineSessionSpec session;
    Larkspur::Settings settings; // every parameter once the settings were applied
    juce::MemoryBlock state; // the host state once the settings were applied
};

/** Runs the real processor offline, block by block, the way a host would. */
class OfflineRender
{
public:
    using Progress = std::function<void (double fraction)>;

    static RenderResult run (const RenderSettings& settings, const Progress& progress = {});

    /** How many samples a render of these settings lasts. */
    static juce::int64 lengthInSamples (const RenderSettings& settings);

    /** The most samples whose audio can be held: what a buffer can index, in at most half the
        memory of the machine. */
    static juce::int64 maxSamplesOfAudio();

    /** One track per output channel, 960 ticks per quarter note at the render tempo, ending at
        the rendered length. Each file is written whole or not at all (see AtomicFileOutput). */
    static juce::Result writeMidiFile (const RenderResult& result, const RenderSettings& settings,
                                       const juce::File& file);
    static juce::Result writeWavFile (const RenderResult& result, const RenderSettings& settings,
                                      const juce::File& file);

    /** Sets parameters by identifier to plain values, in order; an error text for an unknown
        identifier or a value outside the parameter's range (nothing after it is set). */
    static juce::String
    applyParameters (LarkspurAudioProcessor& processor,
                     const std::vector<std::pair<juce::String, float>>& plainValues);

    /** The first sample of bar (from 1) at the render's tempo: where the sequencer's bar line
        falls while the transport rolls from 0. */
    static juce::int64 barStart (const RenderSettings& settings, int bar);

    /** The Fill switch held during settings.fillBars: on at each held stretch's first sample, off
        at the first sample after it. An error text when a bar begins past the render's end. */
    static juce::String fillChanges (const RenderSettings& settings, juce::int64 numSamples,
                                     std::vector<ParameterChange>& changes);

    /** Every parameter's value in 0..1 over its range, by identifier, as the host parameters
        report them (RenderRecord's parameters). */
    static std::map<juce::String, float> normalisedValues (const Larkspur::Settings& settings);

    /** The lane values off their defaults, by address ("pitch00"), as RenderRecord keeps them. */
    static std::map<juce::String, int> laneValues (const Larkspur::StepLanes& lanes);
    /** The program changes that ask for the scenes of settings.sceneChanges on the keys'
        input, at the samples that make each play as its bar begins by the Scene change rule
        (mode: 0 resync, 1 bar, 2 now), on a channel no grid sends on; bar 1's scene is set as
        the "Scene" parameter before the start instead (the returned startScene, or -1). An
        error text when they cannot reach the engine. */
    static juce::String
    sceneRequests (const RenderSettings& settings, const Larkspur::Settings& applied,
                   std::vector<std::pair<juce::int64, juce::MidiMessage>>& input, int& startScene);

    /** Note events of a standard MIDI file at sample times of the given rate. */
    static bool readMidiFile (const juce::File& file, double sampleRate,
                              std::vector<std::pair<juce::int64, juce::MidiMessage>>& events,
                              juce::String& error);
};
