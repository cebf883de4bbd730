#pragma once

#include "core/OwnTransport.h"
#include "core/SequencerCore.h"
#include "engine/SharedTables.h"
#include "model/ExactlyEqual.h"
#include "model/ParameterSchema.h"
#include "plugin/HostState.h"
#include "plugin/ProgramLibrary.h"
#include "plugin/SceneHandOff.h"
#include "plugin/UserEdit.h"
#include "plugin/UserEditNotices.h"
#include "port/MidiProcessor.h"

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
    int getMidi (int grid) const { return core->getEngine().getMidi (grid); }

    //==============================================================================
    /** Run-time state for the editor, published once per block. */
    const EngineSnapshot& getSnapshot() const { return core->getEngine().getSnapshot(); }

    /** This instance's own notices, for its editor alone: every grid row must refresh its
        controls and layout (a program, a bulk write, a reset); a port was chosen. */
    juce::ChangeBroadcaster gridLayoutChanged, midiPortChanged;
    /** Raised by the editor around a user's edit of the lanes, which its history keeps as an
        undo step like a parameter gesture (message thread). */
    Larkspur::UserEditNotices userEdits;

    /** The grid allowed to play, or -1 for all. Written by the editor. */
    std::atomic<int> soloGrid{-1};

    /** The chosen external port's name, as shown on the port button. */
    juce::String getMidiPortName() const { return hostState.getMidiPortName(); }
    /** Stores the name in the state's "midiPort" child and in midiPortName, then opens the
        port of that exact name (the port dialog's "OK"). */
    void chooseMidiPort (const juce::String& name);

    MidiProcessor& getMidiProcessor() { return *midiProcessor; }

    /** Makes the grids follow a transport of this instance's own instead of the host's play
        head: the standalone app's, given once, before it starts the audio again (message
        thread). The processor keeps it for as long as it may run a block. */
    void adoptOwnTransport (std::unique_ptr<OwnTransport> transport);
    /** The transport adopted; null in a plug-in, which follows its host. */
    OwnTransport* getOwnTransport() const { return ownTransport.load (std::memory_order_acquire); }

    juce::AudioProcessorValueTreeState& getParameters() { return parameters; }

    /** The steps' lanes: not host parameters, saved with the state. Each change reaches the
        engine whole, by the next block (not the audio thread). */
    Larkspur::StepLanes getLanes() const { return hostState.getLanes(); }
    void setLanes (const Larkspur::StepLanes& lanes) { hostState.setLanes (lanes); }
    /** How many times the lanes changed (an edit, a program, a restore, on any thread): the
        editor compares it once a frame rather than being told, since a restore may come on a
        host's thread and nothing is posted from there. */
    unsigned getLanesChangeCount() const { return lanesChanges.load (std::memory_order_acquire); }
    /** One step's value of one lane, limited to the lane's range; a grid or step out of range
        is taken as the nearest one. */
    void setLaneValue (Larkspur::Lane::Id lane, int grid, int step, int value)
    {
        hostState.setLaneValue (lane, grid, step, value);
    }

    /** The eight scenes and the chain: the host parameters show the scene that plays, and
        follow the engine when it switches (see SceneHandOff). Message thread. */
    SceneHandOff& getScenes() { return *sceneHandOff; }
    const SceneHandOff& getScenes() const { return *sceneHandOff; }

    /** The editor's size, 1.0 (1212 x 276) to 2.0, saved with the state. */
    float getEditorScale() const { return hostState.getEditorScale(); }
    void setEditorScale (float scale) { hostState.setEditorScale (scale); }
    static constexpr float minEditorScale = HostState::minEditorScale;
    static constexpr float maxEditorScale = HostState::maxEditorScale;
    static constexpr const char* editorScaleAttribute = StateCodec::editorScaleAttribute;
    /** The display scale the host last gave an editor (not saved): an editor opened again at
        the same one keeps the size the user chose since. */
    float getHostScaleFactor() const { return hostScaleFactor; }
    void setHostScaleFactor (float factor) { hostScaleFactor = factor; }

    /** What the editor's step cells showed last (its lane selector's choice, 0 the steps'
        states), so that an editor opened again shows the same (not saved; message thread). */
    int getEditorLaneView() const { return editorLaneView; }
    void setEditorLaneView (int view) { editorLaneView = view; }

    /** The port button's text while no port is chosen. */
    static constexpr const char* noMidiPortText = HostState::noMidiPortText;

private:
    using LiveValue = std::atomic<float>*;

    void bindLiveValues();

    juce::AudioPlayHead* activePlayHead() const;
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

    std::unique_ptr<MidiProcessor> midiProcessor; // the external port, which the core feeds
    std::unique_ptr<SequencerCore> core;          // the engine, the synth and the port's feed

    std::atomic<unsigned> lanesChanges{0}; // before hostState, whose listener counts them
    HostState hostState; // the project's chunk, the port's name and the editor's size
    std::unique_ptr<SceneHandOff> sceneHandOff; // after the core and the state it hands to
    float hostScaleFactor = 1.0f; // message thread only
    int editorLaneView = 0;       // message thread only
    std::unique_ptr<ProgramLibrary> programLibrary;

    std::unique_ptr<OwnTransport> ownedTransport;     // message thread: keeps it alive
    std::atomic<OwnTransport*> ownTransport{nullptr}; // what a block reads

    std::atomic<bool> restoredValuesToAnnounce{false}; // set by a restore, taken by a block
    // The normalised values the last restore set, in the order of getParameters(): written
    // by a restore before it sets restoredValuesToAnnounce, read by the block that takes it.
    std::vector<std::atomic<float>> restoredValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspurAudioProcessor)
};
