#pragma once

#include "engine/ExactlyEqual.h"
#include "engine/ParameterSchema.h"
#include "engine/SequencerEngine.h"
#include "engine/SharedTables.h"
#include "plugin/HostState.h"
#include "plugin/InternalTransport.h"
#include "plugin/ProgramLibrary.h"
#include "plugin/UserEdit.h"
#include "port/MidiProcessor.h"
#include "synth/BuiltInSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

/** The sequencer: five step grids that play the keys held on the MIDI input, in samples from
    the host's transport start, to the host's MIDI output, a built-in sine synth and an
    optional external MIDI port. */
class LarkspurAudioProcessor final : public juce::AudioProcessor,
                                     private juce::AudioProcessorValueTreeState::Listener,
                                     private juce::AudioProcessorParameter::Listener,
                                     private juce::AsyncUpdater
{
public:
    /** What a host never passes but a test or tool may: the MIDI devices and the preset files. */
    struct Options
    {
        std::shared_ptr<MidiOutputDevices> midiDevices; // null: the system's devices
        juce::File presetFile;                          // empty: the user's preset file
        juce::File bundledPresetFile;                   // empty: the file beside the binary
        juce::File lv2PresetFolder; // empty: ~/.lv2's for the user's file, else beside the file
    };

    LarkspurAudioProcessor();
    explicit LarkspurAudioProcessor (Options options);
    ~LarkspurAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override; // defined with the editor
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Larkspur"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** As setStateInformation, and tells whether the data was a state of this plug-in (anything
        else leaves the current state as it was). */
    bool restoreState (const void* data, int sizeInBytes);

    //==============================================================================
    /** The user's programs, the preset file and its LV2 mirror (the editor's preset
        commands). */
    ProgramLibrary& getProgramLibrary() { return *programLibrary; }

    //==============================================================================
    /** The note number grid would play now, or -1 (message thread). */
    int getMidi (int grid) const { return engine->getMidi (grid); }

    /** Updates the held keys from the events of buffer, in their order. While playing only the
        events at sampleNum are taken; while stopped all of them. */
    void midiHandling (juce::MidiBuffer& buffer, int sampleNum, bool play)
    {
        engine->midiHandling (buffer, sampleNum, play);
    }

    /** Brings the step and note tables up to date (SequencerEngine::initPrepareValue). */
    void initPrepareValue() { engine->initPrepareValue(); }
    /** Restarts every grid at the beginning of its cycle. */
    void initForVariables() { engine->initForVariables(); }

    //==============================================================================
    /** Run-time state for the editor, published once per block. */
    const EngineSnapshot& getSnapshot() const { return engine->getSnapshot(); }

    /** This instance's own notices, for its editor alone: every grid row must refresh its
        controls and layout (a program, a bulk write, a reset); a port was chosen. */
    juce::ChangeBroadcaster gridLayoutChanged, midiPortChanged;

    /** The grid allowed to play, or -1 for all. Written by the editor. */
    std::atomic<int> soloGrid{-1};

    /** The chosen external port's name, as shown on the port button. */
    juce::String getMidiPortName() const { return hostState.getMidiPortName(); }
    /** Stores the name in the state's "midiPort" child and in midiPortName, then opens the
        port of that exact name (the port dialog's "OK"). */
    void chooseMidiPort (const juce::String& name);

    MidiProcessor& getMidiProcessor() { return *midiProcessor; }

    /** The standalone app's own transport; null in a plug-in, which follows its host. */
    InternalTransport* getInternalTransport() { return internalTransport.get(); }

    juce::AudioProcessorValueTreeState& getParameters() { return parameters; }

    /** The editor's size, 1.0 (1212 x 276) to 2.0, saved with the state. */
    float getEditorScale() const { return hostState.getEditorScale(); }
    void setEditorScale (float scale) { hostState.setEditorScale (scale); }
    static constexpr float minEditorScale = HostState::minEditorScale;
    static constexpr float maxEditorScale = HostState::maxEditorScale;
    static constexpr const char* editorScaleAttribute = HostState::editorScaleAttribute;
    /** The display scale the host last gave an editor (not saved): an editor opened again at
        the same one keeps the size the user chose since. */
    float getHostScaleFactor() const { return hostScaleFactor; }
    void setHostScaleFactor (float factor) { hostScaleFactor = factor; }

    /** The port button's text while no port is chosen. */
    static constexpr const char* noMidiPortText = HostState::noMidiPortText;

private:
    using LiveValue = std::atomic<float>*;

    void bindLiveValues();
    static float read (LiveValue v) { return v->load (std::memory_order_relaxed); }

    juce::AudioPlayHead* activePlayHead() const;
    void followEngine (const SequencerEngine::BlockOutcome& block, juce::AudioBuffer<float>& buffer,
                       const juce::MidiBuffer& midiMessages);
    void sendToExternalPort (const juce::MidiBuffer& buffer);
    /** The first block after a restore: in the VST3, puts back the values the restore set
        where the host delivered others over them since (a program it set before the restore);
        in every format, reports every parameter's value to the host's listeners. */
    void announceEveryValue();
    void keepRestoredValues();
    /** Keeps a change made on the message thread after a restore as part of the restored
        values (the first block after the restore must not undo it). */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void listenToTableInputs();
    void parameterChanged (const juce::String& id, float) override;
    static int gridOfTableInput (const juce::String& id);
    /** Tells the host which program is current now (its preset menu shows it). */
    void handleAsyncUpdate() override;
    static std::vector<juce::String> tableInputIds();
    static ProgramLibrary::Files programFiles (const Options& options);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Every parameter's current value, in layout order.
    std::array<LiveValue, Larkspur::numParameters> liveValues{};
    float value (int stem, int grid = -1, int step = -1) const
    {
        return read (liveValues[(size_t)Larkspur::parameterIndex (stem, grid, step)]);
    }
    /** A switch's setting: anything but exactly off is on. */
    bool switchedOn (int stem) const { return !Larkspur::exactlyEqual (value (stem), 0.0f); }

    std::unique_ptr<SequencerEngine> engine; // the clock, the keys and the notes

    HostState hostState; // the project's chunk, the port's name and the editor's size
    float hostScaleFactor = 1.0f; // message thread only
    std::unique_ptr<ProgramLibrary> programLibrary;

    BuiltInSynth synth;

    std::unique_ptr<InternalTransport> internalTransport;
    std::unique_ptr<MidiProcessor> midiProcessor;

    std::atomic<bool> restoredValuesToAnnounce{false}; // set by a restore, taken by a block
    // The normalised values the last restore set, in the order of getParameters(): written
    // by a restore before it sets restoredValuesToAnnounce, read by the block that takes it.
    std::vector<std::atomic<float>> restoredValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspurAudioProcessor)
};
