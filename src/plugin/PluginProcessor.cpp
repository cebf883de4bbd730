#include "plugin/PluginProcessor.h"

#include "formats/lv2/Lv2PresetBundle.h"
#include "model/ParameterSchema.h"
#include "plugin/ParameterLayout.h"
#include "presets/PresetFile.h"

using namespace Larkspur;

LarkspurAudioProcessor::LarkspurAudioProcessor()
    : LarkspurAudioProcessor (Options{})
{
}

LarkspurAudioProcessor::LarkspurAudioProcessor (Options options)
    : AudioProcessor (
          BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    // No undo manager: without transactions of its own, every automated value would pile up
    // in one undo transaction for as long as the host plays.
    , parameters (*this, nullptr, "midiSeq", createParameterLayout())
    , hostState (parameters)
    , restoredValues (static_cast<size_t> (AudioProcessor::getParameters().size()))
{
    bindLiveValues();
    programLibrary = std::make_unique<ProgramLibrary> (parameters, hostState, gridLayoutChanged,
                                                       programFiles (options));

    midiProcessor = std::make_unique<MidiProcessor> (
        options.midiDevices != nullptr ? options.midiDevices
                                       : MidiOutputDevices::createSystemDevices());
    core = std::make_unique<SequencerCore> (liveValues, soloGrid, midiProcessor.get());
    // Every change of the lanes (an edit, a restore) goes to the engine in the order it was
    // made, while the state holds it; the count tells an open editor to show them again.
    hostState.setLanesListener (
        [this] (const StepLanes& lanes)
        {
            core->setLanes (lanes);
            lanesChanges.fetch_add (1, std::memory_order_release);
        });
    sceneHandOff = std::make_unique<SceneHandOff> (*this, liveValues, hostState, core->getEngine());
    listenToTableInputs();
    for (auto* param : AudioProcessor::getParameters())
        param->addListener (this);
}

LarkspurAudioProcessor::~LarkspurAudioProcessor()
{
    cancelPendingUpdate();
    sceneHandOff.reset();
    hostState.setLanesListener ({});
    for (auto* param : AudioProcessor::getParameters())
        param->removeListener (this);
    for (const auto& id : tableInputIds())
        parameters.removeParameterListener (id, this);
}

ProgramLibrary::Files LarkspurAudioProcessor::programFiles (const Options& options)
{
    const auto given = [] (const juce::File& file, const juce::File& otherwise)
    { return file != juce::File() ? file : otherwise; };
    // A preset file of the caller's own keeps its LV2 presets beside it, out of the user's.
    const auto lv2Folder = options.presetFile == juce::File()
                               ? Lv2PresetBundle::defaultFolder()
                               : options.presetFile.getSiblingFile ("Larkspur-presets.lv2");
    return {given (options.presetFile, PresetFile::userFile()),
            given (options.bundledPresetFile, PresetFile::bundledFile()),
            given (options.lv2PresetFolder, lv2Folder)};
}

std::vector<juce::String> LarkspurAudioProcessor::tableInputIds()
{
    // Every setting the step tables and delays are computed from.
    std::vector<juce::String> ids;
    forEachParameter (
        [&ids] (const ParameterRef& p)
        {
            if (p.row.shapesStepTables())
            {
                ids.push_back (p.id());
                jassert (gridOfTableInput (ids.back()) == p.grid);
            }
        });
    return ids;
}

void LarkspurAudioProcessor::listenToTableInputs()
{
    // The value-tree state calls these listeners after it has stored the new value, so a
    // generation the audio thread sees always comes with values at least as new. (A listener
    // on the parameter itself may run before the stored value changes, and a block read in that
    // window would keep the old tables under the new generation.)
    for (const auto& id : tableInputIds())
        parameters.addParameterListener (id, this);

    // JUCE 8's listener lists grow a vector the first time they call their listeners; that first
    // call happens here, on the message thread, and not in the first block that automates one.
    for (const auto& id : tableInputIds())
        if (auto* param = parameters.getParameter (id))
            param->sendValueChangedMessageToListeners (param->getValue());
}

int LarkspurAudioProcessor::gridOfTableInput (const juce::String& id)
{
    // A table input's identifier is its stem (no digits) and then, for a grid's setting, the
    // grid's single digit first; a global one has none. Read in place: automation calls this
    // on the audio thread.
    for (auto c = id.getCharPointer(); !c.isEmpty(); ++c)
        if (juce::CharacterFunctions::isDigit (*c))
            return (int)(*c - '0');
    return -1;
}

void LarkspurAudioProcessor::parameterChanged (const juce::String& id, float)
{
    // Only that grid's tables are read again, or every grid's for a global setting.
    core->getEngine().settingsChanged (gridOfTableInput (id));
}

void LarkspurAudioProcessor::bindLiveValues()
{
    forEachParameter (
        [this] (const ParameterRef& p)
        {
            auto* value = parameters.getRawParameterValue (p.id());
            jassert (value != nullptr);
            liveValues[(size_t)p.index] = value;
        });
}

bool LarkspurAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void LarkspurAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    juce::ignoreUnused (samplesPerBlock);
    if (auto* head = activePlayHead())
    {
        const auto position = head->getPosition();
        core->prepare (newSampleRate, &position);
    }
    else
    {
        core->prepare (newSampleRate, nullptr);
    }
}

juce::AudioPlayHead* LarkspurAudioProcessor::activePlayHead() const
{
    if (auto* own = getOwnTransport())
        return own;
    return getPlayHead();
}

void LarkspurAudioProcessor::adoptOwnTransport (std::unique_ptr<OwnTransport> transport)
{
    // Given once: a block may be reading the one adopted, which must outlive it.
    jassert (ownedTransport == nullptr);
    if (ownedTransport != nullptr || transport == nullptr)
        return;
    ownedTransport = std::move (transport);
    ownTransport.store (ownedTransport.get(), std::memory_order_release);
}

void LarkspurAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                           juce::MidiBuffer& midiMessages)
{
    if (restoredValuesToAnnounce.exchange (false, std::memory_order_acquire))
        announceEveryValue();

    auto* own = getOwnTransport();
    if (own != nullptr)
        own->beginBlock();

    if (auto* head = own != nullptr ? own : getPlayHead())
    {
        const auto position = head->getPosition();
        core->process (&position, buffer, midiMessages);
    }
    else
    {
        core->process (nullptr, buffer, midiMessages);
    }

    if (own != nullptr)
        own->advance (buffer.getNumSamples(), core->getSampleRate());
}

void LarkspurAudioProcessor::announceEveryValue()
{
    // A host may set a program just before it restores the state (Ardour sets the project's
    // last preset first), and the program's values outlive the restore on their way back:
    // - applied off the framework's message thread (Ardour 7), the VST3 wrapper keeps them
    //   and hands them to the host after the next block; a restore does not replace them.
    // - applied on the message thread (Ardour 8), they reach the host at once as edits, which
    //   the host queues for the processor and delivers with the first block after the restore.
    // Either way the host would take the program's values back over the restored ones. This
    // block puts the restored values back (VST3 only: an LV2 host's control ports deliver
    // what it sets after a restore with this block) and reports every value once more, which
    // replaces what the wrapper keeps. The framework reports host automation from here the
    // same way.
    const bool putBack = wrapperType == wrapperType_VST3;
    const auto& params = AudioProcessor::getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* param = params.getUnchecked (i);
        if (putBack)
        {
            const auto restored = restoredValues[(size_t)i].load (std::memory_order_relaxed);
            if (!Larkspur::exactlyEqual (param->getValue(), restored))
                param->setValue (restored);
        }
        param->sendValueChangedMessageToListeners (param->getValue());
    }
}

void LarkspurAudioProcessor::keepRestoredValues()
{
    const auto& params = AudioProcessor::getParameters();
    for (int i = 0; i < params.size(); ++i)
        restoredValues[(size_t)i].store (params.getUnchecked (i)->getValue(),
                                         std::memory_order_relaxed);
}

void LarkspurAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // What the host delivers with a block arrives on the audio thread; what the user or the
    // caller sets after the restore arrives here on the message thread, and stays.
    if (restoredValuesToAnnounce.load (std::memory_order_acquire) &&
        juce::MessageManager::existsAndIsCurrentThread() &&
        juce::isPositiveAndBelow (parameterIndex, (int)restoredValues.size()))
        restoredValues[(size_t)parameterIndex].store (newValue, std::memory_order_relaxed);
}

//==============================================================================
// The host's program list; "Init" is program 0, so the host sees one more than the records.

int LarkspurAudioProcessor::getNumPrograms()
{
    return programLibrary->size() + 1;
}

int LarkspurAudioProcessor::getCurrentProgram()
{
    return programLibrary->current();
}

const juce::String LarkspurAudioProcessor::getProgramName (int index)
{
    return programLibrary->nameOf (index);
}

void LarkspurAudioProcessor::setCurrentProgram (int index)
{
    // The host learns of the change a moment later, once a program change of its own has
    // settled: the framework's VST3 controller sends the number back to the host only when it
    // differs from its program parameter, so a pick in the host's menu is not echoed, while a
    // pick in the editor's preset box reaches the host as a change of that parameter (a host
    // whose menu follows only IUnitHandler's program list notices, as Ardour 7's does, is not
    // told by the framework).
    if (programLibrary->select (index))
        triggerAsyncUpdate();
}

void LarkspurAudioProcessor::handleAsyncUpdate()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void LarkspurAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Taken before the state's lock: the scenes read the lanes, which that lock guards.
    int playing = 0;
    const auto scenes = sceneHandOff->bank (playing);
    hostState.save (destData, programLibrary->current(), &scenes, playing);
}

void LarkspurAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool LarkspurAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto restored = hostState.restore (data, sizeInBytes);
    // Restoring the same chunk twice, or the chunk and then the program number the host saved
    // with it, must leave the same settings: the chunk's.
    if (restored.accepted)
    {
        programLibrary->adoptRestoredProgram (restored.currentProgram);
        sceneHandOff->adopt (restored.scenes, restored.playingScene);
        keepRestoredValues();
        restoredValuesToAnnounce.store (true, std::memory_order_release);
    }
    midiProcessor->setMidiPort (restored.portName);
    return restored.accepted;
}

void LarkspurAudioProcessor::chooseMidiPort (const juce::String& name)
{
    hostState.setMidiPortName (name);
    midiProcessor->setMidiPort (name);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LarkspurAudioProcessor();
}
