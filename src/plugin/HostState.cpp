#include "plugin/HostState.h"

#include "engine/ExactlyEqual.h"
#include "plugin/StateChunk.h"

#include <unordered_set>

namespace
{
const juce::Identifier midiPortType ("midiPort");
const juce::Identifier nameOfMidiPort ("nameOfMidiPort");

// A root spelled with other letter case is accepted but stored under our own type, so that
// the next save writes "midiSeq" again.
juce::ValueTree withStateType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.getType() == type)
        return tree;
    juce::ValueTree renamed (type);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    return renamed;
}
} // namespace

HostState::HostState (juce::AudioProcessorValueTreeState& params)
    : parameters (params)
{
    // Present from the start, so that a state saved by a fresh instance restores to the same
    // bytes (a restore always leaves this child in the tree).
    parameters.state.getOrCreateChildWithName (midiPortType, nullptr);
}

void HostState::save (juce::MemoryBlock& destData) const
{
    const juce::ScopedLock locked (lock);
    saveTree (parameters.copyState(), destData);
}

void HostState::saveTree (const juce::ValueTree& state, juce::MemoryBlock& destData) const
{
    saveTree (state, getEditorScale(), destData);
}

void HostState::saveTree (const juce::ValueTree& state, float scale, juce::MemoryBlock& destData)
{
    if (const auto xml = state.createXml())
    {
        // Only a scale other than 100 % is written, so that older states and a fresh
        // instance's keep their exact bytes; older versions ignore the attribute.
        if (!Larkspur::exactlyEqual (scale, 1.0f))
            xml->setAttribute (editorScaleAttribute, (double)scale);
        xml->setAttribute (stateVersionAttribute, stateFormatVersion);
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }
}

HostState::Restored HostState::restore (const void* data, int sizeInBytes)
{
    Restored restored;
    const juce::ScopedLock locked (lock);

    // Chunks come from project files of any age and origin: the XML is unwrapped with size,
    // nesting and encoding checks before it reaches the parser.
    if (const auto xml = StateChunk::unwrapXml (data, sizeInBytes))
    {
        // The rule for the layouts, by the root's "stateVersion":
        //  - none (version 1): every state saved up to 2.3.0: a "midiSeq" root with one PARAM
        //    child (id, value) per parameter, a "midiPort" child with the port's name, and an
        //    "editorScale" attribute when the editor was not at 100 %;
        //  - 2: the same layout, with its version.
        // A later version that changes the layout adds its branch here, and keeps reading every
        // earlier one. A state from a newer version than this one is read as far as this
        // version understands it: parameters by identifier, the rest ignored (older versions,
        // which know no version at all, do the same).
        const auto version = xml->getIntAttribute (stateVersionAttribute, 1);
        if (version >= 1 &&
            xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        {
            setEditorScale ((float)xml->getDoubleAttribute (editorScaleAttribute, 1.0));
            xml->removeAttribute (editorScaleAttribute); // not a parameter
            xml->removeAttribute (stateVersionAttribute);
            parameters.replaceState (withMissingParametersAtDefaults (
                withStateType (juce::ValueTree::fromXml (*xml), parameters.state.getType())));
            snapSwitchesToTheirStates();
            restored.accepted = true;
        }
    }

    auto child = parameters.state.getOrCreateChildWithName (midiPortType, nullptr);
    restored.portName = child.getProperty (nameOfMidiPort).toString();
    // A state saved before any port was chosen holds no name, and leaves the port as it is:
    // the button keeps showing it, or its prompt.
    if (restored.portName.isNotEmpty())
        midiPortName = restored.portName;
    return restored;
}

juce::ValueTree HostState::withMissingParametersAtDefaults (const juce::ValueTree& tree) const
{
    // A state without a parameter (an older or hand-made one) means that parameter's default,
    // not whatever this instance happened to hold before.
    // The identifiers present are gathered once: looking each parameter up among the children
    // would cost 371 x 371 string comparisons on every project load.
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");
    std::unordered_set<juce::String> present;
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (idKey))
            present.insert (id->toString());

    auto complete = tree;
    for (auto* p : parameters.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || present.count (param->getParameterID()) != 0)
            continue;
        juce::ValueTree child (paramType);
        child.setProperty (idKey, param->getParameterID(), nullptr);
        child.setProperty (valueKey, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        complete.appendChild (child, nullptr);
    }
    return complete;
}

void HostState::snapSwitchesToTheirStates()
{
    // A switch keeps the raw value a host set (0.19 reads as off), and a restore that finds it
    // already off leaves it there, so the host would go on showing 0.19 on its lane.
    for (auto* p : parameters.processor.getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            if (const float v = p->getValue();
                !Larkspur::exactlyEqual (v, 0.0f) && !Larkspur::exactlyEqual (v, 1.0f))
                toggle->setValueNotifyingHost (toggle->get() ? 1.0f : 0.0f);
}

juce::String HostState::getMidiPortName() const
{
    const juce::ScopedLock locked (lock);
    return midiPortName;
}

void HostState::setMidiPortName (const juce::String& name)
{
    const juce::ScopedLock locked (lock);
    parameters.state.getOrCreateChildWithName (midiPortType, nullptr)
        .setProperty (nameOfMidiPort, name, nullptr);
    midiPortName = name;
}

void HostState::setEditorScale (float scale)
{
    editorScale = juce::jlimit (minEditorScale, maxEditorScale, scale);
}
