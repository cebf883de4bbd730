#pragma once

#include "model/SceneBank.h"
#include "model/Settings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The state a host saves with its project, as bytes: the parameters' tree "midiSeq" as XML in
    the framework's binary wrapper (see StateChunk), one PARAM child (id, value) per parameter,
    the chosen port's name in a "midiPort" child, the steps' lanes that are off their defaults in
    a "lanes" child, the scenes that do not play and say something in a "scenes" child, and the
    editor's size, the program that was current and the layout's
    version as attributes of the root. Needs no processor: what the
    plug-in restores and saves, a clip export and the tools read and write alike. */
namespace StateCodec
{
/** A state of this plug-in, read. */
struct DecodedState
{
    Larkspur::Settings settings; // the values the parameters take from it
    int currentProgram = 0;      // the program number saved with it (0 when it has none)
    // The state as the parameters' tree takes it: every parameter's entry present and valid,
    // a "midiPort" child, and whatever else the state carried (children and attributes of
    // other versions), which stays in the tree and is saved again. The lanes are not in it:
    // they are in settings.lanes, and encodeXml() writes them again. Nor are the scenes. Never
    // null.
    std::shared_ptr<const juce::XmlElement> xml;
    // Every scene and the chain; the one that plays is the settings' pattern. A state without
    // scenes plays scene A, has every other scene at the defaults and no chain.
    Larkspur::SceneBank scenes;
    int playingScene = 0;
};

/** The state in a chunk, or nothing for anything that is not a state of this plug-in (see
    StateChunk::unwrapXml, and a root other than "midiSeq" in any letter case). A parameter
    the state lacks, or whose value is no number, takes its default; a number outside the
    parameter's range the nearest end of it; an editor scale outside its range or no number
    the default. A lane value is read like a parameter's: no number means the lane's default,
    a number outside its range the nearest end of it; a value of a lane, grid or step this
    version does not know is dropped. */
std::optional<DecodedState> decode (const void* data, int sizeInBytes);

/** The chunk of these settings, byte for byte what a plug-in holding them saves. */
juce::MemoryBlock encode (const Larkspur::Settings& settings, int currentProgram = 0);

/** The chunk of a parameters' tree, as XML, as it is (with its entries in their order, and
    anything else it holds), with the editor's scale, the current program's number and the
    lanes (a "lanes" child after the tree's own, only when one is off its default). */
void encodeXml (const juce::XmlElement& tree, float editorScale, int currentProgram,
                juce::MemoryBlock& destData, const Larkspur::StepLanes& lanes = {},
                const Larkspur::SceneBank* scenes = nullptr, int playingScene = 0);

/** The parameters' tree of these settings, as XML, as a fresh instance holding them has it. */
std::unique_ptr<juce::XmlElement> xmlOf (const Larkspur::Settings& settings);

static constexpr const char* stateType = "midiSeq";
static constexpr const char* editorScaleAttribute = "editorScale";
/** The layout of the saved state, an attribute of its root (see decode() for the rule). */
static constexpr int stateFormatVersion = 2;
static constexpr const char* stateVersionAttribute = "stateVersion";
/** The current program's number, on the root; written only when it is not 0. */
static constexpr const char* currentProgramAttribute = "currentProgram";
static constexpr const char* midiPortType = "midiPort";
static constexpr const char* midiPortNameAttribute = "nameOfMidiPort";
/** The lanes' child: one attribute per value off its lane's default, named by its address
    (Lane::Address: "pitch00", "condition131"), a whole number: <lanes pitch00="7" cc05="64"/>. */
static constexpr const char* lanesType = "lanes";
/** The scenes' child, after the lanes', only when a scene other than A plays, a scene that
    does not play is off the defaults or a chain is set:
    <scenes playing="B" chain="AABC"><scene name="A" GridNum0="8" pitch00="7"/></scenes>.
    A scene holds its parameters that are off their defaults by identifier and its lanes by
    address, whole numbers; the scene that plays is not written (its pattern is the parameters
    and the lanes). Absent, scene A plays (the "scene" parameter is then a request, as it is
    while a switch waits for its bar). */
static constexpr const char* scenesType = "scenes";
static constexpr const char* sceneType = "scene";
static constexpr const char* sceneNameAttribute = "name";
static constexpr const char* playingAttribute = "playing";
static constexpr const char* chainAttribute = "chain";

static constexpr float minEditorScale = 1.0f, maxEditorScale = 2.0f;
} // namespace StateCodec
