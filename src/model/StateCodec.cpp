#include "model/StateCodec.h"

#include "model/ExactlyEqual.h"
#include "model/StateChunk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace StateCodec
{
namespace
{
using Larkspur::ParameterRef;

const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value"),
    portType (midiPortType), lanesTag (lanesType), scenesTag (scenesType), sceneTag (sceneType);

/** Every parameter's identifier by index, made once: a state names each one several times. */
const juce::String& identifierOf (const ParameterRef& p)
{
    static const auto identifiers = []
    {
        std::vector<juce::String> ids;
        ids.reserve ((size_t)Larkspur::numParameters);
        Larkspur::forEachParameter ([&ids] (const ParameterRef& ref) { ids.push_back (ref.id()); });
        return ids;
    }();
    return identifiers[(size_t)p.index];
}

/** A whole number as the framework writes a parameter's value into the tree ("13.0", "-75.0",
    "0.0"), without formatting it as a double: every value written here is whole and small. */
juce::String valueText (int value)
{
    return juce::String (value) + ".0";
}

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

float editorScaleOf (const juce::XmlElement& xml)
{
    // Absent: 100 %, as every state saved at that size. A value no editor could have had
    // (outside the range, not a number) means 100 % too, not the nearest end of the range.
    const auto scale = finiteNumber (xml.getStringAttribute (editorScaleAttribute));
    if (!scale.has_value() || *scale < minEditorScale || *scale > maxEditorScale)
        return Larkspur::Settings::defaultEditorScale;
    return (float)*scale;
}

void keepWithinRange (juce::XmlElement& entry, const ParameterRef& p)
{
    const auto start = (double)p.row.minimum, end = (double)p.row.maximum;
    if (const auto number = finiteNumber (entry.getStringAttribute (valueKey)); !number.has_value())
        entry.setAttribute (valueKey, valueText (p.defaultValue()));
    else if (*number < start)
        entry.setAttribute (valueKey, valueText (p.row.minimum));
    else if (*number > end)
        entry.setAttribute (valueKey, valueText (p.row.maximum));
}

/** Adds the children after the last one. Appending them one by one would walk the whole list
    for each: they go in first, from the last, after the ones present are taken out. */
void appendAll (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    if (children.empty())
        return;
    std::vector<std::unique_ptr<juce::XmlElement>> all;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        all.emplace_back (first);
    }
    for (auto& child : children)
        all.push_back (std::move (child));
    for (auto child = all.rbegin(); child != all.rend(); ++child)
        parent.insertChildElement (child->release(), 0);
}

void makeEveryParameterValid (juce::XmlElement& state)
{
    // A state without a parameter (an older or hand-made one) means that parameter's default,
    // not whatever the instance happened to hold before.
    // The framework reads a value that is no number ("abc", "nan", empty) as 0 and leaves the
    // text in the tree, so every later save would write it back: such a value means the
    // default too. A number outside the range is brought within it here, so that what the tree
    // holds never depends on the framework writing the clamped value back.
    // The children are gathered by identifier once: looking each parameter up among them would
    // cost 371 x 371 string comparisons on every project load.
    std::unordered_multimap<juce::String, juce::XmlElement*> present;
    for (auto* child : state.getChildIterator())
        if (child->hasAttribute (idKey))
            present.emplace (child->getStringAttribute (idKey), child);

    std::vector<std::unique_ptr<juce::XmlElement>> missing;
    Larkspur::forEachParameter (
        [&] (const ParameterRef& p)
        {
            const auto [first, last] = present.equal_range (identifierOf (p));
            if (first == last)
            {
                auto& entry = missing.emplace_back (std::make_unique<juce::XmlElement> (paramType));
                entry->setAttribute (idKey, identifierOf (p));
                entry->setAttribute (valueKey, valueText (p.defaultValue()));
            }
            for (auto found = first; found != last; ++found)
                if (found->second->hasAttribute (valueKey))
                    keepWithinRange (*found->second, p);
        });
    appendAll (state, std::move (missing));
}

/** The whole number a parameter holds after the framework has taken `value` (within its
    range): a step or a unit's index rounded to the nearest, a switch on from one half up. */
int plainValueOf (const Larkspur::ParameterStem& row, float value)
{
    if (row.kind == Larkspur::Kind::toggle)
        return Larkspur::switchedOn (value) ? 1 : 0;
    const auto start = (float)row.minimum, end = (float)row.maximum;
    const auto proportion = juce::jlimit (0.0f, 1.0f, (value - start) / (end - start));
    return juce::roundToInt (juce::jlimit (start, end, proportion * (end - start) + start));
}

/** A lane's value as a state writes it. */
void readLaneValue (Larkspur::StepLanes& lanes, const juce::String& name, const juce::String& text)
{
    const auto address = Larkspur::Lane::Address::parse (name);
    if (!address.has_value())
        return;
    lanes.set (address->lane, address->grid, address->step,
               Larkspur::Lane::valueFrom (address->lane, finiteNumber (text)));
}

/** The lanes of the state's "lanes" children, every one taken out of the tree: the tree is the
    parameters' and keeps no copy that a later edit of the lanes would leave behind. Of two
    values for one step's lane, the later is taken, as for parameters. */
Larkspur::StepLanes takeLanes (juce::XmlElement& state)
{
    Larkspur::StepLanes lanes;
    while (auto* child = state.getChildByName (lanesTag))
    {
        for (int i = 0; i < child->getNumAttributes(); ++i)
            readLaneValue (lanes, child->getAttributeName (i), child->getAttributeValue (i));
        state.removeChildElement (child, true);
    }
    return lanes;
}

std::unique_ptr<juce::XmlElement> lanesXml (const Larkspur::StepLanes& lanes);

/** The scene parameters by identifier, made once. */
const std::unordered_map<juce::String, ParameterRef>& sceneParametersById()
{
    static const auto table = []
    {
        std::unordered_map<juce::String, ParameterRef> byId;
        Larkspur::forEachParameter (
            [&byId] (const ParameterRef& ref)
            {
                if (ref.row.inScene())
                    byId.emplace (ref.id(), ref);
            });
        return byId;
    }();
    return table;
}

/** One scene's values, read like a state's: a parameter's no number means its default, a
    number outside its range the nearest end; a lane's the same; what is neither is dropped. */
Larkspur::Scene sceneOf (const juce::XmlElement& element)
{
    Larkspur::Scene scene;
    const auto& parameters = sceneParametersById();
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto text = element.getAttributeValue (i);
        if (const auto found = parameters.find (name); found != parameters.end())
        {
            const auto& p = found->second;
            const auto number = finiteNumber (text);
            scene.values[(size_t)p.index] =
                number.has_value()
                    ? plainValueOf (p.row, (float)juce::jlimit ((double)p.row.minimum,
                                                                (double)p.row.maximum, *number))
                    : p.defaultValue();
        }
        else if (name != sceneNameAttribute)
        {
            readLaneValue (scene.lanes, name, text);
        }
    }
    return scene;
}

/** The scenes of the state's "scenes" children, every one taken out of the tree (as the lanes
    are); of two for one scene, the later. */
Larkspur::SceneBank takeScenes (juce::XmlElement& state, int& playing)
{
    Larkspur::SceneBank bank;
    playing = 0;
    while (auto* child = state.getChildByName (scenesTag))
    {
        playing =
            juce::jmax (0, Larkspur::sceneOfLetter (child->getStringAttribute (playingAttribute)));
        Larkspur::SceneChain::parse (child->getStringAttribute (chainAttribute), bank.chain);
        for (const auto* element : child->getChildWithTagNameIterator (sceneType))
            if (const int index =
                    Larkspur::sceneOfLetter (element->getStringAttribute (sceneNameAttribute));
                index >= 0)
                bank.scenes[(size_t)index] = sceneOf (*element);
        state.removeChildElement (child, true);
    }
    return bank;
}

/** The scenes' child, or null when there is nothing to say. */
std::unique_ptr<juce::XmlElement> scenesXml (const Larkspur::SceneBank& bank, int playing)
{
    auto xml = std::make_unique<juce::XmlElement> (scenesTag);
    if (playing != 0)
        xml->setAttribute (playingAttribute,
                           juce::String::charToString (Larkspur::sceneLetter (playing)));
    if (bank.chain.length > 0)
        xml->setAttribute (chainAttribute, bank.chain.text());
    const Larkspur::Scene defaults;
    for (int index = 0; index < Larkspur::numScenes; ++index)
    {
        const auto& scene = bank.scenes[(size_t)index];
        if (index == playing || scene == defaults)
            continue;
        auto* element = xml->createNewChildElement (sceneType);
        element->setAttribute (sceneNameAttribute,
                               juce::String::charToString (Larkspur::sceneLetter (index)));
        Larkspur::forEachParameter (
            [&] (const ParameterRef& p)
            {
                if (p.row.inScene() && scene.values[(size_t)p.index] != p.defaultValue())
                    element->setAttribute (identifierOf (p), scene.values[(size_t)p.index]);
            });
        const auto lanes = lanesXml (scene.lanes);
        for (int i = 0; i < lanes->getNumAttributes(); ++i)
            element->setAttribute (lanes->getAttributeName (i), lanes->getAttributeValue (i));
    }
    if (xml->getNumChildElements() == 0 && bank.chain.length == 0 && playing == 0)
        return nullptr;
    return xml;
}

std::unique_ptr<juce::XmlElement> lanesXml (const Larkspur::StepLanes& lanes)
{
    auto xml = std::make_unique<juce::XmlElement> (lanesTag);
    for (int lane = 0; lane < Larkspur::Lane::count; ++lane)
        for (int grid = 0; grid < Larkspur::numGrids; ++grid)
            for (int step = 0; step < Larkspur::numSteps; ++step)
                if (const Larkspur::Lane::Address address{(Larkspur::Lane::Id)lane, grid, step};
                    lanes.get (address.lane, grid, step) !=
                    Larkspur::Lane::ranges[(size_t)lane].defaultValue)
                    xml->setAttribute (address.identifier(), lanes.get (address.lane, grid, step));
    return xml;
}

Larkspur::Settings settingsOf (const juce::XmlElement& state, float editorScale)
{
    // Of two entries with one identifier, the parameter takes the later one, as the framework
    // connects it.
    std::unordered_map<juce::String, const juce::XmlElement*> entries;
    for (const auto* child : state.getChildIterator())
        if (child->hasTagName (paramType))
            entries[child->getStringAttribute (idKey)] = child;

    Larkspur::Settings settings;
    Larkspur::forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (const auto found = entries.find (identifierOf (p)); found != entries.end())
                settings[p] = plainValueOf (
                    p.row, (float)found->second->getStringAttribute (valueKey).getDoubleValue());
        });
    if (const auto* port = state.getChildByName (portType))
        settings.midiPortName = port->getStringAttribute (midiPortNameAttribute);
    settings.editorScale = editorScale;
    return settings;
}
} // namespace

std::optional<DecodedState> decode (const void* data, int sizeInBytes)
{
    // Chunks come from project files of any age and origin: the XML is unwrapped with size,
    // nesting and encoding checks before it reaches the parser.
    auto xml = StateChunk::unwrapXml (data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (stateType))
        return std::nullopt;

    // The rule for the layouts, by the root's "stateVersion":
    //  - none (version 1): every state saved up to 2.3.0: a "midiSeq" root with one PARAM
    //    child (id, value) per parameter, a "midiPort" child with the port's name, and an
    //    "editorScale" attribute when the editor was not at 100 %;
    //  - 2: the same layout, with its version and, when a program other than 0 was current,
    //    its number ("currentProgram"; older versions keep it as an unused property).
    // A later version that changes the layout adds its branch here, and keeps reading every
    // earlier one. A child or attribute that a version adds and that older versions may ignore
    // (they keep it in the tree and save it again) is added within the version, absent meaning
    // what the older versions did, and written only when it says something else, so that
    // every state without it keeps its exact bytes:
    //  - "lanes" (within 2): the steps' lane values off their defaults, one attribute each by
    //    its address ("pitch00"="7"); absent, every step's lanes are at their defaults. It is
    //    read into the settings, not kept in the tree: a value of a lane, grid or step this
    //    version does not know is dropped.
    //  - "scenes" (within 2): the scene that plays when it is not A, the chain, and each scene
    //    that does not play and is off the defaults (see scenesType); absent, scene A plays
    //    and the others are at their defaults. Read out of the tree like the lanes, by the
    //    same rules as a parameter's and a lane's values; a scene name, parameter or lane this
    //    version does not know is dropped, and so is a chain that is not all scene letters.
    // A new version is for a change that older versions would misread. A state from a newer
    // version than this one is read as far as this version understands it: parameters by
    // identifier, the rest kept as it is (older versions, which know no version at all, do the
    // same). A version that is no whole number
    // above 0 ("abc", "0", "-1", empty) was edited or damaged outside any Larkspur: it is read
    // as the oldest layout, which every state shares, rather than losing the whole project's
    // state without a word inside a host.
    DecodedState decoded;
    const auto editorScale = editorScaleOf (*xml);
    xml->removeAttribute (editorScaleAttribute); // not a parameter
    xml->removeAttribute (stateVersionAttribute);
    decoded.currentProgram = xml->getIntAttribute (currentProgramAttribute, 0);
    xml->removeAttribute (currentProgramAttribute); // not a parameter
    // A root spelled with other letter case is accepted but stored under our own type, so that
    // the next save writes "midiSeq" again.
    xml->setTagName (stateType);
    auto lanes = takeLanes (*xml);
    int playing = 0;
    auto scenes = takeScenes (*xml, playing);
    makeEveryParameterValid (*xml);
    // Present after every restore, so that the state saved next has it where a fresh
    // instance's has it.
    if (xml->getChildByName (portType) == nullptr)
        xml->createNewChildElement (portType);
    decoded.settings = settingsOf (*xml, editorScale);
    decoded.settings.lanes = lanes;
    // The scene that plays is what the parameters and the lanes hold, whatever the child said.
    decoded.scenes = scenes;
    decoded.playingScene = playing;
    decoded.scenes.scenes[(size_t)playing] = Larkspur::Scene::of (decoded.settings);
    decoded.xml = std::move (xml);
    return decoded;
}

std::unique_ptr<juce::XmlElement> xmlOf (const Larkspur::Settings& settings)
{
    // The framework's parameters' tree lists its entries by identifier, in character order.
    std::vector<std::pair<juce::String, int>> entries;
    entries.reserve ((size_t)Larkspur::numParameters);
    Larkspur::forEachParameter ([&] (const ParameterRef& p)
                                { entries.emplace_back (identifierOf (p), settings[p]); });
    std::sort (entries.begin(), entries.end(),
               [] (const auto& a, const auto& b) { return a.first < b.first; });

    auto state = std::make_unique<juce::XmlElement> (stateType);
    for (const auto& [id, value] : entries)
    {
        auto* entry = state->createNewChildElement (paramType);
        entry->setAttribute (idKey, id);
        entry->setAttribute (valueKey, valueText (value));
    }
    auto* port = state->createNewChildElement (portType);
    if (settings.midiPortName.isNotEmpty())
        port->setAttribute (midiPortNameAttribute, settings.midiPortName);
    return state;
}

juce::MemoryBlock encode (const Larkspur::Settings& settings, int currentProgram)
{
    juce::MemoryBlock chunk;
    encodeXml (*xmlOf (settings), settings.editorScale, currentProgram, chunk, settings.lanes);
    return chunk;
}

void encodeXml (const juce::XmlElement& tree, float editorScale, int currentProgram,
                juce::MemoryBlock& destData, const Larkspur::StepLanes& lanes,
                const Larkspur::SceneBank* scenes, int playingScene)
{
    juce::XmlElement xml (tree);
    // After everything the tree holds, so that a decoded state (which leaves them out of its
    // tree) writes them back in the same place.
    if (!lanes.isDefault())
        xml.addChildElement (lanesXml (lanes).release());
    if (scenes != nullptr && Larkspur::SceneBank::isScene (playingScene))
        if (auto child = scenesXml (*scenes, playingScene))
            xml.addChildElement (child.release());
    // Hosts save the program they saw as current beside the chunk and set it again after
    // restoring it; the restored instance must report that same number, or the host's setting
    // would apply the program over the restored values. Program 0 is not written, so that
    // older states and a fresh instance's keep their exact bytes.
    if (currentProgram != 0)
        xml.setAttribute (currentProgramAttribute, currentProgram);
    // Only a scale other than 100 % is written, so that older states and a fresh instance's
    // keep their exact bytes; older versions ignore the attribute.
    if (!Larkspur::exactlyEqual (editorScale, Larkspur::Settings::defaultEditorScale))
        xml.setAttribute (editorScaleAttribute, (double)editorScale);
    xml.setAttribute (stateVersionAttribute, stateFormatVersion);

    // The framework's binary wrapper (AudioProcessor::copyXmlToBinary): magic number, the
    // text's length, the text on one line and a zero byte.
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int)StateChunk::magicNumber);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32)destData.getSize() - 9);
    destData.copyFrom (&length, 4, sizeof (length));
}
} // namespace StateCodec
