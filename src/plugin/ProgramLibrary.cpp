#include "plugin/ProgramLibrary.h"

#include "plugin/UserEdit.h"
#include "presets/PresetSaver.h"

using namespace Larkspur;

ProgramLibrary::ProgramLibrary (juce::AudioProcessorValueTreeState& params, HostState& savedState,
                                juce::ChangeBroadcaster& changed, Files files)
    : parameters (params)
    , hostState (savedState)
    , layoutChanged (changed)
    , bank (std::make_shared<ProgramBank> (std::move (files.presetFile),
                                           std::move (files.bundledPresetFile)))
    , lv2Mirror (std::make_shared<Lv2PresetMirror> (std::move (files.lv2PresetFolder)))
{
    forEachParameter ([this] (const ParameterRef& ref)
                      { liveValues.push_back (parameters.getRawParameterValue (ref.id())); });
    bank->load();
    PresetSaver::shared(); // after the bank's statics, so that it goes before them
}

ProgramLibrary::~ProgramLibrary()
{
    // After the writes this instance queued: what none of them could write is left beside
    // the file, for the next instance, as nobody is left here to tell.
    PresetSaver::shared().add ([bank = bank] { bank->keepUnsavedForNextInstance(); });
}

//==============================================================================
bool ProgramLibrary::select (int programNumber)
{
    const juce::ScopedLock applying (applyLock);
    if (const auto p = bank->select (programNumber))
    {
        apply (*p);
        programApplied = true;
        return true;
    }
    return false;
}

void ProgramLibrary::adoptRestoredProgram (int programNumber)
{
    const juce::ScopedLock applying (applyLock);
    bank->select (juce::jlimit (0, bank->size(), programNumber));
    programApplied = false;
}

void ProgramLibrary::apply (const LarkspurProgram& program)
{
    // One edit for the host: a program change is recorded as a single gesture on every
    // parameter it sets. Each of them is written, even where it holds the value already, so
    // that the host hears the whole program.
    SettingEdits edits;
    forEachParameter (
        [&edits, &program] (const ParameterRef& ref)
        {
            if (!ref.row.keptByProgram())
                edits.push_back ({ref.index, program[ref]});
        });
    // The lanes are set while that gesture is open, so that the editor's history takes the
    // whole program, lanes and all, as one step. A program without lanes (one saved before they
    // existed, or "Init") sets every lane to its default.
    GestureScope gesture (parametersOf (parameters.processor, edits));
    applyAsOneGesture (parameters.processor, edits, true);
    hostState.setLanes (program.lanes);
    gesture.end();
    layoutChanged.sendChangeMessage();
}

LarkspurProgram ProgramLibrary::capture (const juce::String& name) const
{
    LarkspurProgram p;
    p.name = name;
    for (size_t i = 0; i < liveValues.size(); ++i)
        p.values[i] = (int)liveValues[i]->load (std::memory_order_relaxed);
    p.lanes = hostState.getLanes();
    return p;
}

//==============================================================================
ProgramLibrary::Outcome ProgramLibrary::changeFile (ProgramBank& bank, Lv2PresetMirror& mirror,
                                                    const std::function<Outcome()>& change,
                                                    juce::ValueTree state, float editorScale)
{
    auto outcome = change();
    // The LV2 presets mirror the file, never a list it does not hold: a preset kept only in
    // memory is one an LV2 host would restore from nothing once the plug-in is closed.
    if (!outcome.written)
        return outcome;

    if (!mirror.write (bank.all(), std::move (state), editorScale))
    {
        outcome.lv2Written = false;
        if (outcome.problem.isNotEmpty())
            outcome.problem << "\n";
        outcome.problem << "The presets for LV2 hosts could not be written to "
                        << mirror.getFolder().getFullPathName() << ".";
    }
    return outcome;
}

ProgramLibrary::Outcome ProgramLibrary::save (const LarkspurProgram& program)
{
    return changeFile (
        *bank, *lv2Mirror, [this, &program] { return bank->save (program); },
        parameters.copyState(), hostState.getEditorScale());
}

ProgramLibrary::Outcome ProgramLibrary::erase (int programNumber)
{
    return changeFile (
        *bank, *lv2Mirror, [this, programNumber] { return bank->erase (programNumber); },
        parameters.copyState(), hostState.getEditorScale());
}

void ProgramLibrary::saveInBackground (const LarkspurProgram& program, Reply reply)
{
    inBackground ([program] (ProgramBank& b) { return b.save (program); }, std::move (reply));
}

void ProgramLibrary::eraseInBackground (int programNumber, Reply reply)
{
    // The program shown now, by content: the list may change before the write runs.
    if (const auto target = bank->get (programNumber))
        inBackground ([record = *target, programNumber] (ProgramBank& b)
                      { return b.erase (record, programNumber); },
                      std::move (reply));
    else
        inBackground ([programNumber] (ProgramBank& b) { return b.erase (programNumber); },
                      std::move (reply));
}

void ProgramLibrary::inBackground (std::function<Outcome (ProgramBank&)> change, Reply reply)
{
    // The state tree belongs to the message thread: its copy for the mirror is taken here. The
    // job holds what it uses, as it may run after this library is gone.
    auto state = parameters.copyState();
    ++unanswered;
    PresetSaver::shared().add (
        [bank = bank, mirror = lv2Mirror, change = std::move (change), reply = std::move (reply),
         state, scale = hostState.getEditorScale(),
         self = juce::WeakReference<ProgramLibrary> (this)]
        {
            auto outcome = changeFile (
                *bank, *mirror, [&] { return change (*bank); }, state, scale);
            juce::MessageManager::callAsync (
                [self, reply, outcome]
                {
                    if (auto* library = self.get())
                    {
                        if (reply != nullptr)
                            reply (outcome);
                        --library->unanswered;
                    }
                });
        });
}
