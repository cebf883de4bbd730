#include "formats/lv2/Lv2PresetMirror.h"

using namespace Larkspur;

namespace
{
/** What a preset's chunk is made of besides the rest of the state: the program's parameter
    values and then, for each lane value off its default, where it is and what it is. A program
    without lanes (most of a library) is keyed by its values alone, as cheap to compare as ever. */
std::vector<int> contentOf (const LarkspurProgram& program)
{
    std::vector<int> content (program.values.begin(), program.values.end());
    if (program.lanes.isDefault())
        return content;
    int place = 0;
    for (int lane = 0; lane < Lane::count; ++lane)
        for (int grid = 0; grid < numGrids; ++grid)
            for (int step = 0; step < numSteps; ++step, ++place)
                if (const int value = program.lanes.get ((Lane::Id)lane, grid, step);
                    value != Lane::ranges[(size_t)lane].defaultValue)
                {
                    content.push_back (place);
                    content.push_back (value);
                }
    return content;
}
} // namespace

Lv2PresetMirror::Lv2PresetMirror (juce::File bundleFolder)
    : folder (std::move (bundleFolder))
{
}

bool Lv2PresetMirror::write (const std::vector<LarkspurProgram>& programs, juce::ValueTree state,
                             float editorScale)
{
    const juce::ScopedLock sl (lock);
    return Lv2PresetBundle::write (folder, entriesFor (programs, state, editorScale));
}

std::vector<Lv2PresetBundle::Entry>
Lv2PresetMirror::entriesFor (const std::vector<LarkspurProgram>& programs, juce::ValueTree& state,
                             float editorScale)
{
    // Presets that carry everything, so that hosts restoring them need no program number. The
    // parameters' nodes are found once, so that a library of hundreds of presets costs hundreds
    // of writes of the values, not as many searches of the whole tree.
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
    rest << "editorScale=" << editorScale << "\n";
    for (int i = 0; i < state.getNumProperties(); ++i)
        rest << state.getPropertyName (i).toString() << "="
             << state[state.getPropertyName (i)].toString() << "\n";
    if (rest != chunkTemplate)
        chunks.clear();
    chunkTemplate = rest;

    std::map<std::vector<int>, Lv2PresetBundle::Entry> madeNow;
    std::vector<Lv2PresetBundle::Entry> entries;
    entries.reserve (programs.size());
    for (const auto& p : programs)
    {
        auto values = contentOf (p);
        if (const auto known = chunks.find (values); known != chunks.end())
        {
            entries.push_back (known->second);
            entries.back().name = p.name;
            madeNow.emplace (std::move (values), known->second);
            continue;
        }

        forEachParameter (
            [&] (const ParameterRef& ref)
            {
                if (auto& node = nodeOf[(size_t)ref.index]; node.isValid())
                    node.setProperty (valueKey, (double)p[ref], nullptr);
            });
        auto& entry = entries.emplace_back();
        entry.name = p.name;
        // A preset for LV2 hosts is not a program of the host's list: it carries no number.
        // Its lanes are written as a state writes them: a program without lanes gives the
        // bytes a preset had before lanes existed.
        if (const auto xml = state.createXml())
            StateCodec::encodeXml (*xml, editorScale, 0, entry.state, p.lanes);
        entry.encodedState = Lv2PresetBundle::encodeState (entry.state);
        entry.state.reset(); // the encoding is what the bundle writes; kept, it is cheap to copy
        madeNow.emplace (std::move (values), entry);
    }
    chunks = std::move (madeNow);
    return entries;
}
