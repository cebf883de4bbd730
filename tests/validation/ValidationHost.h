#pragma once

#include "DocumentedParameters.h"
#include "OfflineTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// What every validation test needs: the built plug-in of either format loaded as a DAW loads
// it, a private HOME for its preset files, its own parameters by identifier, and blocks run
// against a fake play head with the MIDI output collected at transport samples.
namespace Validation
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format format);

/** The built plug-in, or nullptr when it cannot be found or instantiated. */
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate = 44100.0,
                                                 int block = 512);

/** A HOME and XDG_CONFIG_HOME of its own for as long as it lives, optionally holding a user
    preset file, so that no test reads or writes the user's presets. */
class PrivateHome
{
public:
    explicit PrivateHome (bool withUserPresets = false);
    ~PrivateHome();

private:
    juce::File folder;
    juce::String oldHome, oldConfig;
    JUCE_DECLARE_NON_COPYABLE (PrivateHome)
};

/** The fixture of the format-parameterised checks: a private HOME around each test. */
class EachFormat : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 44100.0,
                                                           int block = 512) const
    {
        return load (GetParam(), rate, block);
    }

private:
    PrivateHome home;
};

/** The plug-in's own parameters by identifier (wrappers add bypass and controller ports). */
std::map<juce::String, juce::AudioProcessorParameter*>
ownParameters (juce::AudioPluginInstance& plugin);

/** One of the plug-in's own parameters; fails the test when it is missing. */
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin,
                                          const juce::String& id);

/** Normalised values of the plug-in's own parameters. */
std::map<juce::String, float> ownValues (juce::AudioPluginInstance& plugin);

/** Sets every one of the plug-in's own parameters but the scene to a random value of its range. */
void scramble (juce::AudioPluginInstance& plugin, juce::Random& random);

/** Runs two small blocks: some formats hand parameter changes to the plug-in with a block. */
void settle (juce::AudioPluginInstance& plugin);

/** A MIDI event of the output at its transport sample, as text ("4410 ch10 on 60 100"). Note-offs
    read the same whether a format carries them as note-offs or as note-ons of velocity 0. */
juce::String describe (juce::int64 sample, const juce::MidiMessage& message);

/** Fails on NaN, infinity or a denormal sample. */
::testing::AssertionResult audioIsClean (const juce::AudioBuffer<float>& audio);

/** Runs a plug-in block by block against a fake play head, holding keys, and collects the MIDI
    output with the transport sample of each event. */
class Session
{
public:
    Session (juce::AudioPluginInstance& plugin, double rate, int maxBlock);
    ~Session();

    /** The channel keys are pressed on, which no grid sends on by default. */
    static constexpr int keyChannel = 1;

    /** Presses keys at the start of the next block, on keyChannel. */
    void press (std::initializer_list<int> notes, juce::uint8 velocity = 100);
    /** Releases keys at the start of the next block. */
    void release (std::initializer_list<int> notes);
    /** The host's tempo from the next block on. */
    void setTempo (double bpm) { transport.bpm = bpm; }
    /** Runs one block; the transport advances while it plays. */
    ::testing::AssertionResult run (int samples);
    void play() { transport.playing = true; }
    void stop() { transport.playing = false; }

    const std::vector<juce::String>& events() const { return output; }
    /** Note-ons of the output not followed by their note-off, as "ch10 note 60". */
    std::vector<juce::String> soundingNotes() const;
    /** Note-ons the grids played: a key passed straight through does not count, so a plug-in
        that hands its input back untouched does not look as if it played. */
    int noteOns() const { return noteOnCount; }

private:
    juce::AudioPluginInstance& plugin;
    OfflineTransport transport;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<juce::String> output;
    std::map<std::pair<int, int>, int> sounding;
    int noteOnCount = 0;
};
} // namespace Validation
