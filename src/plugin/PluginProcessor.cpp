#include "plugin/PluginProcessor.h"

#include "engine/ParameterSchema.h"
#include "presets/Lv2PresetBundle.h"
#include "presets/PresetFile.h"

#include <map>

using namespace Larkspur;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout LarkspurAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    forEachParameter (
        [&layout] (const ParameterRef& p)
        {
            const auto id = p.id();
            const juce::ParameterID versioned{id, 1};
            switch (p.row.kind)
            {
            case Kind::unit:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    versioned, id, myNotetUnitSA, p.defaultValue()));
                break;
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (versioned, id,
                                                                        p.defaultValue() != 0));
                break;
            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    versioned, id, p.row.minimum, p.row.maximum, p.defaultValue()));
                break;
            }
        });
    return layout;
}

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
    , programBank (options.presetFile != juce::File() ? options.presetFile : PresetFile::userFile(),
                   options.bundledPresetFile != juce::File() ? options.bundledPresetFile
                                                             : PresetFile::bundledFile())
    , lv2PresetFolder (options.lv2PresetFolder != juce::File() ? options.lv2PresetFolder
                       : options.presetFile == juce::File()
                           ? Lv2PresetBundle::defaultFolder()
                           : options.presetFile.getSiblingFile ("Larkspur-presets.lv2"))
    , hostState (parameters)
{
    bindLiveValues();
    programBank.load();

    engine = std::make_unique<SequencerEngine> (liveValues, soloGrid);
    listenToTableInputs();

    if (wrapperType == wrapperType_Standalone)
        internalTransport = std::make_unique<InternalTransport>();

    midiProcessor = std::make_unique<MidiProcessor> (
        options.midiDevices != nullptr ? options.midiDevices
                                       : MidiOutputDevices::createSystemDevices());
}

LarkspurAudioProcessor::~LarkspurAudioProcessor()
{
    for (const auto& id : tableInputIds())
        parameters.removeParameterListener (id, this);
}

std::vector<juce::String> LarkspurAudioProcessor::tableInputIds()
{
    // Every setting the step tables and delays are computed from.
    std::vector<juce::String> ids;
    forEachParameter (
        [&ids] (const ParameterRef& p)
        {
            if (p.row.shapesStepTables)
                ids.push_back (p.id());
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

void LarkspurAudioProcessor::parameterChanged (const juce::String&, float)
{
    engine->settingsChanged();
}

void LarkspurAudioProcessor::bindLiveValues()
{
    forEachParameter (
        [this] (const ParameterRef& p)
        {
            auto* value = parameters.getRawParameterValue (p.id());
            jassert (value != nullptr);
            liveValues[(size_t)parameterIndex (p.row.stem, p.grid, p.step)] = value;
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
    synth.prepare (newSampleRate);

    if (auto* hostPlayHead = activePlayHead())
    {
        const auto position = hostPlayHead->getPosition();
        engine->prepare (newSampleRate, &position);
    }
    else
    {
        engine->prepare (newSampleRate, nullptr);
    }
}

juce::AudioPlayHead* LarkspurAudioProcessor::activePlayHead() const
{
    if (internalTransport != nullptr)
        return internalTransport.get();
    return getPlayHead();
}

void LarkspurAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer,
                                           juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    // Without a play head nothing happens, unless free running lets the keys start the grids.
    auto* head = activePlayHead();
    if (head == nullptr && value (StemIndex::freeRun) == 0.0f)
        return;

    const int numSamples = buffer.getNumSamples();
    const auto position = head != nullptr ? head->getPosition() : SequencerEngine::HostPosition{};
    const auto block = engine->process (position, numSamples, midiMessages);
    if (block.ran)
        followEngine (block, buffer, midiMessages);

    if (internalTransport != nullptr)
        internalTransport->advance (numSamples, engine->getSampleRate());
}

void LarkspurAudioProcessor::followEngine (const SequencerEngine::BlockOutcome& block,
                                           juce::AudioBuffer<float>& buffer,
                                           const juce::MidiBuffer& midiMessages)
{
    // A stop ends every sounding note in the synth too (so that no voice is left on for the
    // next start) and on the external port.
    const int numSamples = buffer.getNumSamples();
    const bool toPort = value (StemIndex::channon) == 1.0f;
    const bool synthAudible = value (StemIndex::inBuiltSynth) != 0.0f;
    // While the grids play, the notes a stop ended are among the block's messages.
    if (block.playing)
        synth.render (buffer, midiMessages, numSamples, synthAudible);
    else if (block.stopped)
        synth.render (buffer, engine->flushEvents(), numSamples, synthAudible);

    // Playing: the notes. Stopped: the input passed through, with the note-offs of a stop.
    if (toPort)
        sendToExternalPort (midiMessages);
}

//==============================================================================
void LarkspurAudioProcessor::midiHandling (juce::MidiBuffer& buffer, int sampleNum, bool play)
{
    engine->midiHandling (buffer, sampleNum, play);
}

void LarkspurAudioProcessor::initPrepareValue()
{
    engine->initPrepareValue();
}

void LarkspurAudioProcessor::initForVariables()
{
    engine->initForVariables();
}

int LarkspurAudioProcessor::getMidi (int grid) const
{
    return engine->getMidi (grid);
}

//==============================================================================
void LarkspurAudioProcessor::sendToExternalPort (const juce::MidiBuffer& buffer)
{
    if (midiProcessor != nullptr && !buffer.isEmpty())
        midiProcessor->sendBlock (buffer, engine->getSampleRate());
}

//==============================================================================
// Programs. The host may call these on a thread of its own while the editor runs the preset
// commands: the bank guards the list and the current number. Parameters are written through
// the parameter objects, which, unlike the state tree, are safe to set from any thread.

void LarkspurAudioProcessor::setParameterValue (const juce::String& id, const juce::var& value)
{
    if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
        param->setValueNotifyingHost (param->convertTo0to1 ((float)(double)value));
}

int LarkspurAudioProcessor::getNumPrograms()
{
    // "Init" is program 0, so the host must see one more than the number of records.
    return programBank.size() + 1;
}

int LarkspurAudioProcessor::getCurrentProgram()
{
    return programBank.current();
}

const juce::String LarkspurAudioProcessor::getProgramName (int index)
{
    return programBank.nameOf (index);
}

void LarkspurAudioProcessor::setCurrentProgram (int index)
{
    const juce::ScopedLock applying (programApplyLock);
    if (const auto p = programBank.select (index))
    {
        applyProgram (*p);
        programApplied = true;
    }
}

void LarkspurAudioProcessor::applyProgram (const LarkspurProgram& p)
{
    // One edit for the host: a program change is recorded as a single gesture on every
    // parameter it sets.
    const Larkspur::GestureScope gesture (allParameters());
    forEachProgramValue (p, [this] (const juce::String& id, int value)
                         { setParameterValue (id, value); });
    gridLayoutChanged.sendChangeMessage();
}

void LarkspurAudioProcessor::forEachProgramValue (
    const LarkspurProgram& p, const std::function<void (const juce::String&, int)>& use) const
{
    forEachParameter ([&p, &use] (const ParameterRef& ref)
                      { use (ref.id(), p.valueOf (ref.row.stem, ref.grid, ref.step)); });
}

std::vector<Lv2PresetBundle::Entry>
LarkspurAudioProcessor::presetsForLv2Hosts (const std::vector<LarkspurProgram>& programs)
{
    // The state this instance would save with each program applied: presets that carry
    // everything, so that hosts restoring them need no program number. The parameters' nodes
    // are found once, so that a library of hundreds of presets costs hundreds of writes of the
    // values, not as many searches of the whole tree.
    auto state = parameters.copyState();
    static const juce::Identifier idKey ("id"), valueKey ("value");
    std::map<juce::String, juce::ValueTree> nodes;
    for (auto child : state)
        nodes.emplace (child.getProperty (idKey).toString(), child);

    std::vector<juce::ValueTree> nodeOf;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const auto found = nodes.find (ref.id());
            nodeOf.push_back (found != nodes.end() ? found->second : juce::ValueTree());
        });

    // The chunks of the last call are kept by the program's values: a save changes one program
    // of a library, and only its chunk needs making. They are valid while the rest of the state
    // (the port's name, the editor's size) is as it was.
    juce::String rest;
    rest << "editorScale=" << hostState.getEditorScale() << "\n";
    for (int i = 0; i < state.getNumProperties(); ++i)
        rest << state.getPropertyName (i).toString() << "="
             << state[state.getPropertyName (i)].toString() << "\n";
    if (rest != lv2ChunkTemplate)
        lv2Chunks.clear();
    lv2ChunkTemplate = rest;

    std::map<std::vector<int>, Lv2PresetBundle::Entry> madeNow;
    std::vector<Lv2PresetBundle::Entry> entries;
    entries.reserve (programs.size());
    for (const auto& p : programs)
    {
        std::vector<int> values;
        values.reserve ((size_t)numParameters);
        forEachParameter ([&] (const ParameterRef& ref)
                          { values.push_back (p.valueOf (ref.row.stem, ref.grid, ref.step)); });
        if (const auto known = lv2Chunks.find (values); known != lv2Chunks.end())
        {
            entries.push_back (known->second);
            entries.back().name = p.name;
            madeNow.emplace (std::move (values), known->second);
            continue;
        }

        size_t i = 0;
        forEachParameter (
            [&] (const ParameterRef& ref)
            {
                auto& node = nodeOf[i++];
                if (node.isValid())
                    node.setProperty (
                        valueKey, (double)p.valueOf (ref.row.stem, ref.grid, ref.step), nullptr);
            });
        auto& entry = entries.emplace_back();
        entry.name = p.name;
        hostState.saveTree (state, entry.state);
        entry.encodedState = Lv2PresetBundle::encodeState (entry.state);
        entry.state.reset(); // the encoding is what the bundle writes; kept, it is cheap to copy
        madeNow.emplace (std::move (values), entry);
    }
    lv2Chunks = std::move (madeNow);
    return entries;
}

void LarkspurAudioProcessor::writePresetsForLv2Hosts (ProgramBank::Outcome& outcome)
{
    const auto entries = presetsForLv2Hosts (programBank.all());
    if (Lv2PresetBundle::write (lv2PresetFolder, entries))
        return;

    outcome.lv2Written = false;
    if (outcome.problem.isNotEmpty())
        outcome.problem << "\n";
    outcome.problem << "The presets for LV2 hosts could not be written to "
                    << lv2PresetFolder.getFullPathName() << ".";
}

void LarkspurAudioProcessor::setAllValue (juce::String stem, int value, bool insideOpenGesture)
{
    Larkspur::GestureScope gesture;
    if (!insideOpenGesture)
        gesture = beginAllValueGesture (stem);
    for (int g = 0; g < numGrids; ++g)
        setParameterValue (stem + juce::String (g), value);
    gesture.end();
    gridLayoutChanged.sendChangeMessage();
}

Larkspur::GestureScope LarkspurAudioProcessor::beginAllValueGesture (const juce::String& stem)
{
    return Larkspur::GestureScope (gridParameters (stem));
}

std::vector<juce::RangedAudioParameter*>
LarkspurAudioProcessor::gridParameters (const juce::String& stem)
{
    std::vector<juce::RangedAudioParameter*> found;
    for (int g = 0; g < numGrids; ++g)
        if (auto* param = parameters.getParameter (stem + juce::String (g)))
            found.push_back (param);
    return found;
}

std::vector<juce::RangedAudioParameter*> LarkspurAudioProcessor::allParameters()
{
    std::vector<juce::RangedAudioParameter*> found;
    for (auto* param : AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            found.push_back (ranged);
    return found;
}

void LarkspurAudioProcessor::resetToDefaults()
{
    std::vector<juce::RangedAudioParameter*> toReset;
    forEachParameter (
        [this, &toReset] (const ParameterRef& ref)
        {
            if (!ref.row.keptByReset)
                if (auto* param = parameters.getParameter (ref.id()))
                    toReset.push_back (param);
        });
    {
        const Larkspur::GestureScope gesture (toReset);
        for (auto* param : toReset)
            param->setValueNotifyingHost (param->getDefaultValue());
    }
    gridLayoutChanged.sendChangeMessage();
}

LarkspurProgram LarkspurAudioProcessor::captureProgram (const juce::String& name) const
{
    LarkspurProgram p;
    p.name = name;
    forEachParameter (
        [this, &p] (const ParameterRef& ref) {
            p.valueOf (ref.row.stem, ref.grid, ref.step) =
                (int)value (ref.row.stem, ref.grid, ref.step);
        });
    return p;
}

int LarkspurAudioProcessor::addProgram (const LarkspurProgram& program)
{
    return programBank.append (program);
}

bool LarkspurAudioProcessor::removeProgram (int programNumber)
{
    return programBank.remove (programNumber);
}

std::vector<LarkspurProgram> LarkspurAudioProcessor::getPrograms() const
{
    return programBank.all();
}

ProgramBank::Outcome LarkspurAudioProcessor::saveProgram (const LarkspurProgram& program)
{
    auto outcome = programBank.save (program);
    if (outcome.written) // the LV2 presets mirror the file, never a list it does not hold
        writePresetsForLv2Hosts (outcome);
    return outcome;
}

ProgramBank::Outcome LarkspurAudioProcessor::deleteProgram (int programNumber)
{
    auto outcome = programBank.erase (programNumber);
    if (outcome.written)
        writePresetsForLv2Hosts (outcome);
    return outcome;
}

bool LarkspurAudioProcessor::writePresetToFileJSON()
{
    return programBank.writeAll();
}

//==============================================================================
void LarkspurAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    hostState.save (destData);
}

void LarkspurAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool LarkspurAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto restored = hostState.restore (data, sizeInBytes);
    if (restored.accepted)
        programApplied = false; // the settings are the project's now, not a program's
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
