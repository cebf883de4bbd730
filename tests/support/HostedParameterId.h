#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <map>

/** Our identifier of a hosted instance's parameter. Hosts list parameters by their readable
    names; a test finds ours by identifier, which each format passes on in its own way: an LV2
    host knows a parameter by its URI (the plug-in's, ":" and the identifier), a VST3 host by
    the number the framework's wrapper makes of the identifier (its hash, kept positive). */
namespace HostedParameterId
{
/** Every identifier made of the stems: step stems + grid + step, grid stems + grid, global
    stems bare (5 grids of 32 steps). */
inline juce::StringArray identifiersOf (std::initializer_list<const char*> stepStems,
                                        std::initializer_list<const char*> gridStems,
                                        std::initializer_list<const char*> globalStems)
{
    juce::StringArray ids;
    for (int g = 0; g < 5; ++g)
    {
        for (const auto* stem : stepStems)
            for (int s = 0; s < 32; ++s)
                ids.add (stem + juce::String (g) + juce::String (s));
        for (const auto* stem : gridStems)
            ids.add (stem + juce::String (g));
    }
    for (const auto* stem : globalStems)
        ids.add (stem);
    return ids;
}

/** The identifier among `candidates` that the hosted parameter stands for; empty for a control
    the wrapper adds (bypass, MIDI controllers). */
inline juce::String of (const juce::AudioProcessorParameter& p, const juce::StringArray& candidates)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&p);
    if (hosted == nullptr)
        return {};
    const auto hostId = hosted->getParameterID();
    if (hostId.containsChar (':'))
    {
        const auto id = hostId.fromLastOccurrenceOf (":", false, false);
        return candidates.contains (id) ? id : juce::String();
    }
    std::map<juce::String, juce::String> byNumber;
    for (const auto& id : candidates)
        byNumber[juce::String ((juce::uint32)id.hashCode() & 0x7fffffffu)] = id;
    const auto found = byNumber.find (hostId);
    return found != byNumber.end() ? found->second : juce::String();
}
} // namespace HostedParameterId
