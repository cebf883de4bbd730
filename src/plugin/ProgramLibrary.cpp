#include "plugin/ProgramLibrary.h"

#include "plugin/UserEdit.h"

using namespace Larkspur;

ProgramLibrary::ProgramLibrary (juce::AudioProcessorValueTreeState& params,
                                const HostState& hostState, juce::ChangeBroadcaster& changed,
                                Files files)
    : parameters (params)
    , layoutChanged (changed)
    , bank (std::move (files.presetFile), std::move (files.bundledPresetFile))
    , lv2Mirror (std::move (files.lv2PresetFolder), hostState)
{
    forEachParameter ([this] (const ParameterRef& ref)
                      { liveValues.push_back (parameters.getRawParameterValue (ref.id())); });
    bank.load();
}

ProgramLibrary::~ProgramLibrary()
{
    waitForBackgroundWrites();
}

void ProgramLibrary::waitForBackgroundWrites()
{
    // Each write gives up on a busy file after the bank's lock timeout, so this ends.
    while (writer.getNumJobs() > 0)
        juce::Thread::sleep (2);
}

//==============================================================================
bool ProgramLibrary::select (int programNumber)
{
    const juce::ScopedLock applying (applyLock);
    if (const auto p = bank.select (programNumber))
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
    bank.select (juce::jlimit (0, bank.size(), programNumber));
    programApplied = false;
}

void ProgramLibrary::apply (const LarkspurProgram& program)
{
    // One edit for the host: a program change is recorded as a single gesture on every
    // parameter it sets.
    const GestureScope gesture (parametersAProgramSets());
    forEachParameter (
        [this, &program] (const ParameterRef& ref)
        {
            if (ref.row.keptByProgram())
                return;
            if (auto* param = parameters.getParameter (ref.id()))
                param->setValueNotifyingHost (param->convertTo0to1 ((float)program[ref]));
        });
    layoutChanged.sendChangeMessage();
}

std::vector<juce::RangedAudioParameter*> ProgramLibrary::parametersAProgramSets() const
{
    std::vector<juce::RangedAudioParameter*> found;
    forEachParameter (
        [this, &found] (const ParameterRef& ref)
        {
            if (!ref.row.keptByProgram())
                if (auto* param = parameters.getParameter (ref.id()))
                    found.push_back (param);
        });
    return found;
}

LarkspurProgram ProgramLibrary::capture (const juce::String& name) const
{
    LarkspurProgram p;
    p.name = name;
    forEachParameter (
        [this, &p] (const ParameterRef& ref)
        { p[ref] = (int)liveValues[(size_t)ref.index]->load (std::memory_order_relaxed); });
    return p;
}

//==============================================================================
ProgramLibrary::Outcome ProgramLibrary::changeFile (const std::function<Outcome()>& change,
                                                    juce::ValueTree state)
{
    auto outcome = change();
    if (!outcome.written) // the LV2 presets mirror the file, never a list it does not hold
        return outcome;

    if (!lv2Mirror.write (bank.all(), std::move (state)))
    {
        outcome.lv2Written = false;
        if (outcome.problem.isNotEmpty())
            outcome.problem << "\n";
        outcome.problem << "The presets for LV2 hosts could not be written to "
                        << lv2Mirror.getFolder().getFullPathName() << ".";
    }
    return outcome;
}

ProgramLibrary::Outcome ProgramLibrary::save (const LarkspurProgram& program)
{
    return changeFile ([this, &program] { return bank.save (program); }, parameters.copyState());
}

ProgramLibrary::Outcome ProgramLibrary::erase (int programNumber)
{
    return changeFile ([this, programNumber] { return bank.erase (programNumber); },
                       parameters.copyState());
}

void ProgramLibrary::saveInBackground (const LarkspurProgram& program, Reply reply)
{
    inBackground ([this, program] { return bank.save (program); }, std::move (reply));
}

void ProgramLibrary::eraseInBackground (int programNumber, Reply reply)
{
    // The program shown now, by content: the list may change before the write runs.
    if (const auto target = bank.get (programNumber))
        inBackground ([this, record = *target, programNumber]
                      { return bank.erase (record, programNumber); },
                      std::move (reply));
    else
        inBackground ([this, programNumber] { return bank.erase (programNumber); },
                      std::move (reply));
}

void ProgramLibrary::inBackground (std::function<Outcome()> change, Reply reply)
{
    // The state tree belongs to the message thread: its copy for the mirror is taken here.
    auto state = parameters.copyState();
    ++unanswered;
    writer.addJob (
        [this, change = std::move (change), reply = std::move (reply), state,
         self = juce::WeakReference<ProgramLibrary> (this)]
        {
            auto outcome = changeFile (change, state);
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
