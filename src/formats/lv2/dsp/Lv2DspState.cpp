#include "formats/lv2/dsp/Lv2DspState.h"

#include <unordered_map>

namespace
{
/** Every parameter's layout index by identifier, made once. */
const std::unordered_map<juce::String, int>& indexByIdentifier()
{
    static const auto table = []
    {
        std::unordered_map<juce::String, int> ids;
        Larkspur::forEachParameter ([&ids] (const Larkspur::ParameterRef& p)
                                    { ids.emplace (p.id(), p.index); });
        return ids;
    }();
    return table;
}
} // namespace

Lv2DspState::Lv2DspState()
    : tree (StateCodec::xmlOf (Larkspur::Settings{}))
{
}

juce::MemoryBlock Lv2DspState::save (const Larkspur::LiveSettings& live) const
{
    // The tree as the framework's parameters hold it: an entry whose value changed takes the
    // parameter's, a whole number written as the framework writes a float ("13.0"); one that
    // did not keeps its text, as the framework leaves it.
    juce::XmlElement now (*tree);
    const auto& ids = indexByIdentifier();
    for (auto* entry : now.getChildWithTagNameIterator ("PARAM"))
        if (const auto found = ids.find (entry->getStringAttribute ("id")); found != ids.end())
            if (const int value = live.load (found->second);
                !Larkspur::exactlyEqual (entry->getDoubleAttribute ("value"), (double)value))
                entry->setAttribute ("value", juce::String (value) + ".0");

    juce::MemoryBlock chunk;
    StateCodec::encodeXml (now, editorScale, currentProgram, chunk, lanes);
    return chunk;
}

std::optional<Larkspur::Settings> Lv2DspState::restore (const void* data, int sizeInBytes)
{
    auto decoded = StateCodec::decode (data, sizeInBytes);
    if (!decoded.has_value())
        return std::nullopt;
    tree = decoded->xml;
    lanes = decoded->settings.lanes;
    editorScale = decoded->settings.editorScale;
    currentProgram = decoded->currentProgram;
    return decoded->settings;
}

juce::String Lv2DspState::toText (const juce::MemoryBlock& chunk)
{
    return chunk.toBase64Encoding();
}

std::optional<juce::MemoryBlock> Lv2DspState::fromText (const char* text, size_t size)
{
    // The property's size counts the text's terminating zero.
    while (size > 0 && text[size - 1] == '\0')
        --size;
    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding (juce::String::fromUTF8 (text, (int)size)))
        return std::nullopt;
    return chunk;
}
