#include "plugin/HostState.h"

#include "model/ExactlyEqual.h"
#include "model/StateChunk.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

namespace
{
const juce::Identifier midiPortType ("midiPort");
const juce::Identifier nameOfMidiPort ("nameOfMidiPort");

/** The number a state's text holds when the whole text is one, finite; nothing for "nan",
    "inf", "abc", an empty text or "1.5x". */
std::optional<double> finiteNumber (const juce::String& text)
{
    const auto digits = text.trim().toStdString();
    if (digits.empty() || digits.find_first_not_of ("0123456789.-+eE") != std::string::npos)
        return std::nullopt;
    const auto* first = digits.data() + (digits[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite (value))
        return std::nullopt;
    return value;
}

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

void HostState::save (juce::MemoryBlock& destData, int currentProgram) const
{
    const juce::ScopedLock locked (lock);
    writeChunk (parameters.copyState(), getEditorScale(), currentProgram, destData);
}

void HostState::saveTree (const juce::ValueTree& state, juce::MemoryBlock& destData) const
{
    saveTree (state, getEditorScale(), destData);
}

void HostState::saveTree (const juce::ValueTree& state, float scale, juce::MemoryBlock& destData)
{
    // A preset for LV2 hosts is not a program of the host's list: it carries no number.
    writeChunk (state, scale, 0, destData);
}

void HostState::writeChunk (const juce::ValueTree& state, float scale, int currentProgram,
                            juce::MemoryBlock& destData)
{
    if (const auto xml = state.createXml())
    {
        // Hosts save the program they saw as current beside the chunk and set it again after
        // restoring it; the restored instance must report that same number, or the host's
        // setting would apply the program over the restored values. Program 0 is not written,
        // so that older states and a fresh instance's keep their exact bytes.
        if (currentProgram != 0)
            xml->setAttribute (currentProgramAttribute, currentProgram);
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
        //  - 2: the same layout, with its version and, when a program other than 0 was current,
        //    its number ("currentProgram"; older versions keep it as an unused property).
        // A later version that changes the layout adds its branch here, and keeps reading every
        // earlier one. A state from a newer version than this one is read as far as this
        // version understands it: parameters by identifier, the rest ignored (older versions,
        // which know no version at all, do the same). A version that is no whole number above
        // 0 ("abc", "0", "-1", empty) was edited or damaged outside any Larkspur: it is read as
        // the oldest layout, which every state shares, rather than losing the whole project's
        // state without a word inside a host.
        if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        {
            setEditorScale (restoredEditorScale (*xml));
            xml->removeAttribute (editorScaleAttribute); // not a parameter
            xml->removeAttribute (stateVersionAttribute);
            restored.currentProgram = xml->getIntAttribute (currentProgramAttribute, 0);
            xml->removeAttribute (currentProgramAttribute); // not a parameter
            parameters.replaceState (withEveryParameterValid (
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

juce::ValueTree HostState::withEveryParameterValid (const juce::ValueTree& tree) const
{
    // A state without a parameter (an older or hand-made one) means that parameter's default,
    // not whatever this instance happened to hold before.
    // The framework reads a value that is no number ("abc", "nan", empty) as 0 and leaves the
    // text in the tree, so every later save would write it back: such a value means the
    // default too. A number outside the range is brought within it here, so that what the tree
    // holds never depends on the framework writing the clamped value back.
    // The children are gathered by identifier once: looking each parameter up among them would
    // cost 371 x 371 string comparisons on every project load.
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");
    std::unordered_multimap<juce::String, juce::ValueTree> present;
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (idKey))
            present.emplace (id->toString(), child);

    auto complete = tree;
    for (auto* p : parameters.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto defaultValue = param->convertFrom0to1 (param->getDefaultValue());
        const auto [first, last] = present.equal_range (param->getParameterID());
        if (first == last)
        {
            juce::ValueTree child (paramType);
            child.setProperty (idKey, param->getParameterID(), nullptr);
            child.setProperty (valueKey, defaultValue, nullptr);
            complete.appendChild (child, nullptr);
        }
        for (auto found = first; found != last; ++found)
            if (const auto* value = found->second.getPropertyPointer (valueKey))
                keepWithinRange (found->second, *value, *param, defaultValue);
    }
    return complete;
}

void HostState::keepWithinRange (juce::ValueTree& child, const juce::var& value,
                                 const juce::RangedAudioParameter& param, float defaultValue)
{
    static const juce::Identifier valueKey ("value");
    const auto& range = param.getNormalisableRange();
    if (const auto number = finiteNumber (value.toString()); !number.has_value())
        child.setProperty (valueKey, defaultValue, nullptr);
    else if (*number < range.start || *number > range.end)
        child.setProperty (valueKey, juce::jlimit (range.start, range.end, (float)*number),
                           nullptr);
}

float HostState::restoredEditorScale (const juce::XmlElement& xml)
{
    // Absent: 100 %, as every state saved at that size. A value no editor could have had
    // (outside the range, not a number) means 100 % too, not the nearest end of the range.
    const auto scale = finiteNumber (xml.getStringAttribute (editorScaleAttribute));
    if (!scale.has_value() || *scale < minEditorScale || *scale > maxEditorScale)
        return defaultEditorScale;
    return (float)*scale;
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
    // jlimit passes a NaN through, and it would be saved with every later state.
    editorScale = std::isfinite (scale) ? juce::jlimit (minEditorScale, maxEditorScale, scale)
                                        : defaultEditorScale;
}
