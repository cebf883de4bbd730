#pragma once

#include "model/ParameterSchema.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>
#include <string>

// The parameters added after version 2.3.0 (latch, the mutes, free running): files written by
// 2.3.0 must come back byte for byte once they are taken out again.
namespace AddedParameters
{
inline bool isAddedSince230 (const Larkspur::ParameterRef& ref)
{
    return Larkspur::parameterIndex (ref.row.stem, ref.grid, ref.step) >=
           Larkspur::numFirstParameters;
}

/** A preset file's bytes without the keys that 2.3.0 did not write: each goes with the comma
    and line break before it, so that the key before them ends its program again. */
inline std::string withoutAddedKeys (const void* data, size_t size)
{
    std::string text (static_cast<const char*> (data), size);
    std::string keys;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            if (isAddedSince230 (ref))
                keys += (keys.empty() ? "" : "|") + ref.id().toStdString();
        });
    return std::regex_replace (text, std::regex (",\\r?\\n *\"(" + keys + ")\": -?[0-9]+"), "");
}

/** A saved state without what 2.3.0 did not write: the parameters added since, and the format
    version on the root. */
inline juce::MemoryBlock withoutAddedParameters (const juce::MemoryBlock& state)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    if (xml == nullptr)
        return {};
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            if (isAddedSince230 (ref))
                if (auto* child = xml->getChildByAttribute ("id", ref.id()))
                    xml->removeChildElement (child, true);
        });
    xml->removeAttribute ("stateVersion");
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped;
}

/** The parameters at layout index firstAdded and after: added since a fixture was saved by a
    build that had firstAdded parameters. */
inline bool isAddedAfter (int firstAdded, const Larkspur::ParameterRef& ref)
{
    return ref.index >= firstAdded;
}

/** A preset file's bytes without the keys of the parameters added after firstAdded ones. */
inline std::string withoutKeysAddedAfter (int firstAdded, const juce::MemoryBlock& file)
{
    std::string text (static_cast<const char*> (file.getData()), file.getSize());
    std::string keys;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            if (isAddedAfter (firstAdded, ref))
                keys += (keys.empty() ? "" : "|") + ref.id().toStdString();
        });
    return std::regex_replace (text, std::regex (",\\r?\\n *\"(" + keys + ")\": -?[0-9]+"), "");
}

/** A saved state without the parameters added after firstAdded ones (its format version
    stays: such a fixture was saved with it). */
inline juce::MemoryBlock withoutParametersAddedAfter (int firstAdded,
                                                      const juce::MemoryBlock& state)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    if (xml == nullptr)
        return {};
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& ref)
        {
            if (isAddedAfter (firstAdded, ref))
                if (auto* child = xml->getChildByAttribute ("id", ref.id()))
                    xml->removeChildElement (child, true);
        });
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped;
}
} // namespace AddedParameters
