#pragma once

#include "model/StateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** The state a host saves with its project (its bytes are StateCodec's) and the processor's
    parameters: the parameters' tree ("midiSeq"), the chosen port's name in its "midiPort" child
    and the editor's size. A chunk from a project file is read whole before anything changes, so
    a foreign or corrupt one leaves the current state as it was.

    Thread safety: hosts save and restore on threads of their own while the port dialog writes
    the same "midiPort" child and the editor the lanes on the message thread; one lock orders
    them, and the lanes have a second one, always taken after it. */
class HostState
{
public:
    explicit HostState (juce::AudioProcessorValueTreeState& parameters);

    /** The chunk for the host: the tree as XML in the framework's binary wrapper, with the
        number of the current program (what the host saw as current, and may set again after
        restoring the chunk). */
    void save (juce::MemoryBlock& destData, int currentProgram = 0,
               const Larkspur::SceneBank* scenes = nullptr, int playingScene = 0) const;

    struct Restored
    {
        bool accepted = false; // the chunk was a state of this plug-in, and is now the state
        juce::String portName; // the port the state names, or empty for none
        int currentProgram = 0; // the program number saved with the state (0 when it has none)
        Larkspur::SceneBank scenes; // every scene (the playing one as the parameters now hold it)
        int playingScene = 0;       // the scene the parameters hold
    };

    /** Called with the whole lanes, under the lock, whenever they change (an edit or an accepted
        restore): in the order of the changes, so that the last one called holds the lanes. */
    using LanesListener = std::function<void (const Larkspur::StepLanes&)>;
    void setLanesListener (LanesListener listener);

    /** Makes a chunk the state: a parameter the chunk lacks, or whose value is no number,
        takes its default, a number outside a parameter's range the nearest end of it, a switch
        snaps to on or off. Anything that is not a state of this plug-in changes nothing. */
    Restored restore (const void* data, int sizeInBytes);

    /** The chosen port's name as the port button shows it (noMidiPortText before any). */
    juce::String getMidiPortName() const;
    /** Stores a chosen port's name in the tree, so that the project remembers it. */
    void setMidiPortName (const juce::String& name);

    /** The steps' lanes, saved with the state (a copy: any thread may change them). */
    Larkspur::StepLanes getLanes() const;
    void setLanes (const Larkspur::StepLanes& newLanes);
    /** One step's value of one lane, limited to the lane's range. */
    void setLaneValue (Larkspur::Lane::Id lane, int grid, int step, int value);

    float getEditorScale() const { return editorScale.load(); }

    /** The editor's size is kept within this range; what is no finite number means the default. */
    void setEditorScale (float scale);

    static constexpr float minEditorScale = StateCodec::minEditorScale,
                           maxEditorScale = StateCodec::maxEditorScale,
                           defaultEditorScale = Larkspur::Settings::defaultEditorScale;
    static constexpr const char* noMidiPortText = "Press To Select Midi Port";

private:
    static void writeChunk (const juce::ValueTree& tree, float editorScale, int currentProgram,
                            const Larkspur::StepLanes& lanes, const Larkspur::SceneBank* scenes,
                            int playingScene, juce::MemoryBlock& destData);
    void snapSwitchesToTheirStates();

    juce::AudioProcessorValueTreeState& parameters;

    void lanesChanged() const;

    mutable juce::CriticalSection lock; // the tree's "midiPort" child and midiPortName
    juce::String midiPortName{noMidiPortText};
    // The lanes have a lock of their own, taken last and never held while calling out but to
    // the lanes' listener: a restore holds `lock` while the parameters tell their listeners,
    // and the editor's history, called inside a parameter's gesture, reads the lanes.
    mutable juce::CriticalSection lanesLock;
    Larkspur::StepLanes lanes;
    LanesListener lanesListener;
    std::atomic<float> editorScale{defaultEditorScale};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostState)
};
