#pragma once

#include "engine/ParameterSchema.h"
#include "engine/SequencerEngine.h"
#include "engine/SharedTables.h"
#include "plugin/HostState.h"
#include "plugin/InternalTransport.h"
#include "plugin/UserEdit.h"
#include "port/MidiProcessor.h"
#include "presets/LarkspurProgram.h"
#include "presets/Lv2PresetBundle.h"
#include "presets/ProgramBank.h"
#include "synth/BuiltInSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

/** The sequencer: five step grids that play the keys held on the MIDI input, in samples from
    the host's transport start, to the host's MIDI output, a built-in sine synth and an
    optional external MIDI port. */
class LarkspurAudioProcessor final : public juce::AudioProcessor,
                                     private juce::AudioProcessorValueTreeState::Listener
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
    /** Sets the per-grid parameter stem + g to value in all five grids, as one user edit
        (inside a change gesture, unless the caller holds one open with beginAllValueGesture). */
    void setAllValue (juce::String stem, int value, bool insideOpenGesture = false);
    /** A gesture on stem + g of all five grids, for a control dragged through many values. */
    Larkspur::GestureScope beginAllValueGesture (const juce::String& stem);

    /** Every parameter back to its default, as one edit for the host, but the built-in synth,
        which a reset should neither silence nor wake. */
    void resetToDefaults();

    /** The current parameter values as a program record. */
    LarkspurProgram captureProgram (const juce::String& name) const;

    /** Appends a record and makes it the current program; returns its number. */
    int addProgram (const LarkspurProgram& program);
    /** Removes the record of program p (1..N); false when p names no record. */
    bool removeProgram (int programNumber);
    std::vector<LarkspurProgram> getPrograms() const;

    /** "Save": adds the program to the preset file as it is now (other instances may have
        written since) and to the list, and makes it current. */
    ProgramBank::Outcome saveProgram (const LarkspurProgram& program);
    /** "Delete": removes program p from the preset file as it is now and from the list. */
    ProgramBank::Outcome deleteProgram (int programNumber);
    /** A problem met while reading the preset file at start-up, once (for the editor). */
    juce::String takePresetLoadProblem() { return programBank.takeLoadProblem(); }

    /** Writes the program list to the preset file; false when the file could not be written. */
    bool writePresetToFileJSON();
    juce::File getPresetFile() const { return programBank.getFile(); }

    //==============================================================================
    /** The note number grid would play now, or -1 (message thread). */
    int getMidi (int grid) const;

    /** Updates the held keys from the events of buffer, in their order. While playing only the
        events at sampleNum are taken; while stopped all of them. */
    void midiHandling (juce::MidiBuffer& buffer, int sampleNum, bool play);

    /** Brings the step and note tables up to date (SequencerEngine::initPrepareValue). */
    void initPrepareValue();
    /** Restarts every grid at the beginning of its cycle. */
    void initForVariables();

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

    /** Whether a program was applied in this instance since it was made or its state restored
        (only then do the settings belong to a named program). */
    bool hasAppliedProgram() const { return programApplied.load(); }

    /** The port button's text while no port is chosen. */
    static constexpr const char* noMidiPortText = HostState::noMidiPortText;

private:
    using LiveValue = std::atomic<float>*;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void bindLiveValues();
    static float read (LiveValue v) { return v->load (std::memory_order_relaxed); }

    juce::AudioPlayHead* activePlayHead() const;
    void followEngine (const SequencerEngine::BlockOutcome& block, juce::AudioBuffer<float>& buffer,
                       const juce::MidiBuffer& midiMessages);
    void sendToExternalPort (const juce::MidiBuffer& buffer);
    void listenToTableInputs();
    void parameterChanged (const juce::String&, float) override;
    static std::vector<juce::String> tableInputIds();
    void setParameterValue (const juce::String& id, const juce::var& value);
    void applyProgram (const LarkspurProgram& p);
    void forEachProgramValue (const LarkspurProgram& p,
                              const std::function<void (const juce::String&, int)>& use) const;
    std::vector<Lv2PresetBundle::Entry>
    presetsForLv2Hosts (const std::vector<LarkspurProgram>& programs);
    void writePresetsForLv2Hosts (ProgramBank::Outcome& outcome);
    std::vector<juce::RangedAudioParameter*> gridParameters (const juce::String& stem);
    std::vector<juce::RangedAudioParameter*> allParameters();

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Every parameter's current value, in layout order.
    std::array<LiveValue, Larkspur::numParameters> liveValues{};
    float value (int stem, int grid = -1, int step = -1) const
    {
        return read (liveValues[(size_t)Larkspur::parameterIndex (stem, grid, step)]);
    }

    std::unique_ptr<SequencerEngine> engine; // the clock, the keys and the notes

    ProgramBank programBank;
    juce::File lv2PresetFolder; // where LV2 hosts find the user's programs as presets
    // The LV2 presets' state chunks by program values, and the rest of the state they were
    // made with (message thread, with the preset commands).
    std::map<std::vector<int>, Lv2PresetBundle::Entry> lv2Chunks;
    juce::String lv2ChunkTemplate;
    std::atomic<bool> programApplied{false};
    // Held while a program is applied, so that two program changes at once (the host's and
    // the editor's) cannot interleave into a mix of both.
    juce::CriticalSection programApplyLock;

    HostState hostState; // the project's chunk, the port's name and the editor's size

    BuiltInSynth synth;

    std::unique_ptr<InternalTransport> internalTransport;
    std::unique_ptr<MidiProcessor> midiProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspurAudioProcessor)
};
