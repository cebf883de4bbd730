#pragma once

#include "formats/lv2/Lv2PresetMirror.h"
#include "plugin/HostState.h"
#include "presets/LarkspurProgram.h"
#include "presets/ProgramBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The user's programs as one instance sees them: the list the host numbers (0 is "Init"),
    capturing the settings as a program and applying one, and the commands that change the
    preset file, which the LV2 preset bundle then mirrors.

    The processor owns it; the host reaches it through the processor's program calls, the
    editor directly. The host may call from a thread of its own while the editor runs the
    preset commands: the bank guards the list and the current number, and parameters are
    written through the parameter objects, which are safe to set from any thread.

    The preset file is shared with other instances and other programs, and a write may wait
    seconds for its lock: the editor's Save and Delete run on the process's preset writer
    (PresetSaver), and report back on the message thread. The writes belong to that writer, not
    to this object: closing an instance never waits for a lock, and a save queued before still
    reaches the file, or is left beside it for the next instance when it cannot. */
class ProgramLibrary
{
public:
    struct Files
    {
        juce::File presetFile, bundledPresetFile, lv2PresetFolder;
    };

    /** Reads the preset file. layoutChanged is sent whenever a program was applied. */
    ProgramLibrary (juce::AudioProcessorValueTreeState& parameters, HostState& hostState,
                    juce::ChangeBroadcaster& layoutChanged, Files files);
    /** Returns at once: the writes still queued run after this is gone, and what they cannot
        write is left for the next instance (ProgramBank::keepUnsavedForNextInstance). */
    ~ProgramLibrary();

    //==============================================================================
    /** The stored programs; the host's list has one more, "Init". */
    int size() const { return bank->size(); }
    int current() const { return bank->current(); }
    juce::String nameOf (int programNumber) const { return bank->nameOf (programNumber); }
    std::vector<LarkspurProgram> all() const { return bank->all(); }

    /** Makes programNumber current and applies it, its parameters and its lanes (0: every
        parameter's and lane's default; a setting with Rule::keptByProgram keeps its value); a
        number outside the list changes nothing. Returns whether a program was applied. */
    bool select (int programNumber);

    /** A restored state's program number becomes current without being applied: the settings
        are the state's, and a host that sets the number it saved must find it current already.
        A number past the list is taken as its last program, where the host's program parameter
        ends too. */
    void adoptRestoredProgram (int programNumber);

    /** Whether a program was applied since the instance was made or its state restored (only
        then do the settings belong to a named program). */
    bool hasAppliedProgram() const { return programApplied.load(); }
    /** The settings are the project's now, not a program's. */
    void forgetAppliedProgram() { programApplied = false; }

    /** The current parameter values and lanes as a program record. */
    LarkspurProgram capture (const juce::String& name) const;

    /** In memory only: appends a record and makes it current; returns its number. */
    int add (const LarkspurProgram& program) { return bank->append (program); }
    /** In memory only: removes program p (1..N); false when p names no record. */
    bool remove (int programNumber) { return bank->remove (programNumber); }

    //==============================================================================
    using Outcome = ProgramBank::Outcome;
    using Reply = std::function<void (const Outcome&)>;

    /** "Save": adds the program to the preset file as it is now (other instances may have
        written since) and to the list, makes it current and mirrors the file for LV2 hosts.
        Runs on the calling thread, lock wait and all. */
    Outcome save (const LarkspurProgram& program);
    /** "Delete": removes program p from the preset file as it is now and from the list. */
    Outcome erase (int programNumber);

    /** save(), on the preset writer's thread; reply is called on the message thread once it
        is done (not at all if this library is gone by then). Returns at once. */
    void saveInBackground (const LarkspurProgram& program, Reply reply);
    /** erase(), on the background thread, of the program p names now. */
    void eraseInBackground (int programNumber, Reply reply);
    /** Whether a background save or delete has not replied yet. */
    bool isWriting() const { return unanswered.load() > 0; }

    /** Writes the list in memory, as it is, to the preset file; false when it was not written. */
    bool writeAll() { return bank->writeAll(); }

    /** A problem met while reading the preset file at start-up, once (for the editor). */
    juce::String takeLoadProblem() { return bank->takeLoadProblem(); }
    /** The heading for it. */
    juce::String loadProblemTitle() const { return bank->loadProblemTitle(); }
    const juce::File& getFile() const { return bank->getFile(); }

private:
    void apply (const LarkspurProgram& program);
    /** Runs a change of the file and, once it is written, the mirror's update. */
    static Outcome changeFile (ProgramBank& bank, Lv2PresetMirror& mirror,
                               const std::function<Outcome()>& change, juce::ValueTree state,
                               float editorScale);
    void inBackground (std::function<Outcome (ProgramBank&)> change, Reply reply);

    juce::AudioProcessorValueTreeState& parameters;
    HostState& hostState; // the lanes a program holds besides the parameters
    juce::ChangeBroadcaster& layoutChanged;
    std::vector<std::atomic<float>*> liveValues; // in layout order

    // Shared with the writes still queued, which may outlive this.
    const std::shared_ptr<ProgramBank> bank;
    const std::shared_ptr<Lv2PresetMirror> lv2Mirror;

    std::atomic<bool> programApplied{false};
    // Held while a program is applied, so that two program changes at once (the host's and
    // the editor's) cannot interleave into a mix of both.
    juce::CriticalSection applyLock;

    std::atomic<int> unanswered{0};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProgramLibrary)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramLibrary)
};
