// Files written by version 2.3.0, kept as they were written: a host's saved state (the bundled
// example's settings, a chosen port and a 150 % editor) and a preset file with two programs. Every
// later version must read them to the same settings, with the parameters added since at their
// defaults (all off), and write them back byte for byte but for those parameters.

#include "AddedParameters.h"
#include "FakeMidiDevices.h"
#include "TestHost.h"
#include "model/ParameterSchema.h"
#include "model/StateCodec.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace
{
using namespace Larkspur;

juce::File savedFixture (const char* name)
{
    return juce::File (LARKSPUR_TEST_DATA_DIR).getChildFile ("fixtures").getChildFile (name);
}

// The bundled example (examples/example.args): every other parameter is at its default.
const std::map<juce::String, int> exampleSettings{{"GlobalRestncBar", 4},
                                                  {"inBuiltSynth", 1},
                                                  {"block00", 1},
                                                  {"block04", 1},
                                                  {"block08", 1},
                                                  {"block012", 1},
                                                  {"block12", 1},
                                                  {"block16", 1},
                                                  {"block110", 1},
                                                  {"block114", 1},
                                                  {"Octave1", 1},
                                                  {"griddelay1", 20},
                                                  {"Speed2", 11},
                                                  {"GridNum2", 12},
                                                  {"block20", 1},
                                                  {"block21", 2},
                                                  {"block23", 1},
                                                  {"block25", 2},
                                                  {"block26", 1},
                                                  {"block29", 1},
                                                  {"Event2", 60},
                                                  {"GridNum3", 7},
                                                  {"block30", 1},
                                                  {"block33", 1},
                                                  {"block35", 1},
                                                  {"gridshuffle3", 30},
                                                  {"velGridButton33", 70},
                                                  {"Speed4", 7},
                                                  {"Dur4", 4},
                                                  {"GridNum4", 4},
                                                  {"block40", 1},
                                                  {"block42", 1},
                                                  {"Octave4", -2},
                                                  {"Vel4", 70}};

using AddedParameters::isAddedSince230;
using AddedParameters::withoutAddedParameters;

int exampleValue (const ParameterRef& ref)
{
    const auto found = exampleSettings.find (ref.id());
    return found != exampleSettings.end() ? found->second : ref.defaultValue();
}

TEST (SavedFormats, AStateOfVersion230RestoresEverySettingAndSavesTheSameStateWithItsVersion)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedFixture ("state-2.3.0.bin").loadFileAsData (chunk));

    auto devices = std::make_shared<FakeMidiDevices>();
    devices->devices.push_back ({"Port A", "port-a"});
    auto options = isolatedOptions();
    options.midiDevices = devices;
    LarkspurAudioProcessor processor (options);
    ASSERT_TRUE (processor.restoreState (chunk.getData(), (int)chunk.getSize()));

    int checked = 0;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            EXPECT_EQ (plain (processor, ref.id()), (float)exampleValue (ref)) << ref.id();
            ++checked;
        });
    EXPECT_EQ (checked, numParameters);
    EXPECT_EQ (processor.getMidiPortName(), "Port A");
    EXPECT_EQ (devices->openRequests, std::vector<juce::String>{"port-a"});
    EXPECT_EQ (processor.getEditorScale(), 1.5f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Saved again, it is the same state, now with the parameters added since and the format
    // version on its root.
    const auto savedXml =
        juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getIntAttribute ("stateVersion"), 2);
    EXPECT_EQ (withoutAddedParameters (saved), chunk);
}

TEST (SavedFormats, AStateOfVersion230DecodesToItsSettingsWithoutAProcessor)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedFixture ("state-2.3.0.bin").loadFileAsData (chunk));
    const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
    ASSERT_TRUE (decoded.has_value());

    Settings expected;
    forEachParameter ([&] (const ParameterRef& ref) { expected[ref] = exampleValue (ref); });
    expected.midiPortName = "Port A";
    expected.editorScale = 1.5f;
    EXPECT_EQ (decoded->settings, expected);
    EXPECT_EQ (decoded->currentProgram, 0);

    // The tree it decodes to is the one a processor restoring it saves.
    LarkspurAudioProcessor processor (isolatedOptions());
    ASSERT_TRUE (processor.restoreState (chunk.getData(), (int)chunk.getSize()));
    juce::MemoryBlock saved, encoded;
    processor.getStateInformation (saved);
    StateCodec::encodeXml (*decoded->xml, decoded->settings.editorScale, 0, encoded);
    EXPECT_EQ (encoded, saved);
}

TEST (SavedFormats, APresetFileOfVersion230ReadsEveryValueAndWritesBackTheSameBytes)
{
    const auto file = savedFixture ("LarkspurPresets-2.3.0.json");
    const auto programs = PresetFile::readFile (file);
    ASSERT_TRUE (programs.has_value());
    ASSERT_EQ (programs->size(), 2u);

    const auto& example = (*programs)[0];
    const auto& extremes = (*programs)[1];
    EXPECT_EQ (example.name, "Example");
    EXPECT_EQ (extremes.name,
               juce::String (juce::CharPointer_UTF8 ("Extremes \xe2\x99\xaa \"quoted\"")));

    // The second program alternates between each parameter's lowest and highest value, in the
    // file's order (which is the layout's), so that a key read into the wrong place shows.
    int index = 0;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const auto value = example.valueOf (ref.row.stem, ref.grid, ref.step);
            EXPECT_EQ (value, exampleValue (ref)) << ref.id();
            // A file without an added key means off, forward, and controller 74 for the CC
            // lane (never 0, bank select, for a preset that later gains CC values); program
            // changes switch scenes, as in every instance.
            const int missing = ref.row.stem == StemIndex::ccNumber              ? 74
                                : ref.row.stem == StemIndex::programChangeScenes ? 1
                                                                                 : 0;
            const int extreme = isAddedSince230 (ref) ? missing
                                : index++ % 2 == 1    ? ref.row.minimum
                                                      : ref.row.maximum;
            EXPECT_EQ (extremes.valueOf (ref.row.stem, ref.grid, ref.step), extreme) << ref.id();
        });

    juce::MemoryBlock original, written;
    ASSERT_TRUE (file.loadFileAsData (original));
    const juce::TemporaryFile copy (".json");
    ASSERT_TRUE (PresetFile::writeFile (copy.getFile(), *programs));
    ASSERT_TRUE (copy.getFile().loadFileAsData (written));
    EXPECT_NE (written, original); // the added parameters are written too
    EXPECT_EQ (AddedParameters::withoutAddedKeys (written.getData(), written.getSize()),
               std::string (static_cast<const char*> (original.getData()), original.getSize()));
}
// A state saved while each grid's direction was a number from 0 to 3 (grid 1 reverse, grid 2
// pendulum, grid 4 random): it restores the same orders and saves the same bytes again.
TEST (SavedFormats, AStateWithTheDirectionAsANumberRestoresTheSameOrders)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedFixture ("state-direction-numbers.bin").loadFileAsData (chunk));
    LarkspurAudioProcessor processor (isolatedOptions());
    ASSERT_TRUE (processor.restoreState (chunk.getData(), (int)chunk.getSize()));

    const std::array<const char*, numGrids> orders{"reverse", "pendulum", "forward", "random",
                                                   "forward"};
    const std::array<int, numGrids> values{1, 2, 0, 3, 0};
    for (int g = 0; g < numGrids; ++g)
    {
        const auto id = gridParamId (StemIndex::direction, g);
        EXPECT_EQ (plain (processor, id), (float)values[(size_t)g]) << id;
        auto* choice =
            dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters().getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        EXPECT_EQ (choice->getIndex(), values[(size_t)g]) << id;
        EXPECT_EQ (choice->getCurrentChoiceName(), orders[(size_t)g]) << id;
    }

    // Saved again, it is the same state with the parameters added since (389 then).
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (AddedParameters::withoutParametersAddedAfter (389, saved), chunk);
}

// A state of the build before the per-step lanes' parameters (fill, direction, CC number): 378
// parameters, format version 2, with the bundled example's settings and latch, a mute, free
// running, the global shuffle and a step velocity set. The MIDI it plays was checked against
// that build's render when the fixture was made.
TEST (SavedFormats, AStateOf378ParametersRestoresEveryValueAndSavesTheSameStateWithTheAddedOnes)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedFixture ("state-v2-378-parameters.bin").loadFileAsData (chunk));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
    ASSERT_NE (xml, nullptr);

    LarkspurAudioProcessor processor (isolatedOptions());
    ASSERT_TRUE (processor.restoreState (chunk.getData(), (int)chunk.getSize()));

    constexpr int parametersThen = 378;
    int fromTheFile = 0;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const auto* saved = xml->getChildByAttribute ("id", ref.id());
            if (ref.index < parametersThen)
            {
                ASSERT_NE (saved, nullptr) << ref.id();
                EXPECT_EQ (plain (processor, ref.id()), (float)saved->getDoubleAttribute ("value"))
                    << ref.id();
                ++fromTheFile;
            }
            else
            {
                EXPECT_EQ (saved, nullptr) << ref.id();
                EXPECT_EQ (plain (processor, ref.id()), (float)ref.defaultValue()) << ref.id();
            }
        });
    EXPECT_EQ (fromTheFile, parametersThen);
    for (const char* id : {"latch", "mute3", "freeRun"})
        EXPECT_EQ (plain (processor, id), 1.0f) << id;

    // Saved again, it is the same state with the parameters added since.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (ref.index >= parametersThen)
                if (auto* child = savedXml->getChildByAttribute ("id", ref.id()))
                    savedXml->removeChildElement (child, true);
        });
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*savedXml, stripped);
    EXPECT_EQ (stripped, chunk);
}

// A state of the build before scenes: 389 parameters, format version 2, with per-step lanes
// (a pitch, a ratchet, a chance, a condition, a nudge and a CC value), a direction, a CC
// number, a mute and a grid's own channel set. It plays as scene A, with every other scene at
// the defaults, and saves back as it was once the parameters added since are taken out: a
// state where no scene is used has no scenes in it.
TEST (SavedFormats, AStateOf389ParametersWithLanesLoadsAsSceneAAndSavesTheSameState)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedFixture ("state-v2-389-parameters-lanes.bin").loadFileAsData (chunk));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
    ASSERT_NE (xml, nullptr);

    LarkspurAudioProcessor processor (isolatedOptions());
    ASSERT_TRUE (processor.restoreState (chunk.getData(), (int)chunk.getSize()));

    constexpr int parametersThen = 389;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const auto* saved = xml->getChildByAttribute ("id", ref.id());
            if (ref.index < parametersThen)
            {
                ASSERT_NE (saved, nullptr) << ref.id();
                EXPECT_EQ (plain (processor, ref.id()), (float)saved->getDoubleAttribute ("value"))
                    << ref.id();
            }
            else
            {
                EXPECT_EQ (saved, nullptr) << ref.id();
                EXPECT_EQ (plain (processor, ref.id()), (float)ref.defaultValue()) << ref.id();
            }
        });
    const auto lanes = processor.getLanes();
    EXPECT_EQ (lanes.get (Lane::pitch, 0, 0), 7);
    EXPECT_EQ (lanes.get (Lane::ratchet, 0, 4), 3);
    EXPECT_EQ (lanes.get (Lane::chance, 0, 4), 30);
    EXPECT_EQ (lanes.get (Lane::condition, 0, 8), Condition::fromText ("1:4"));
    EXPECT_EQ (lanes.get (Lane::nudge, 1, 10), -20);
    EXPECT_EQ (lanes.get (Lane::cc, 0, 0), 64);

    auto& scenes = processor.getScenes();
    EXPECT_EQ (scenes.playingScene(), 0);
    const auto a = scenes.scene (0);
    EXPECT_EQ (a.lanes, lanes);
    EXPECT_EQ (a.values[(size_t)parameterIndex (StemIndex::octave, 0)], 1);
    EXPECT_EQ (a.values[(size_t)parameterIndex (StemIndex::direction, 1)], 2);
    for (int s = 1; s < numScenes; ++s)
        EXPECT_EQ (scenes.scene (s), Scene{}) << s;
    EXPECT_EQ (scenes.bank().chain.length, 0);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getChildByName (StateCodec::scenesType), nullptr);
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (ref.index >= parametersThen)
                if (auto* child = savedXml->getChildByAttribute ("id", ref.id()))
                    savedXml->removeChildElement (child, true);
        });
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*savedXml, stripped);
    EXPECT_EQ (stripped, chunk);
}
} // namespace

namespace
{
// The lane values of the first program of LarkspurPresets-lanes.json: every lane, both ends of
// each range, a CC of 0 (a value, not none), the first and the last grid and step.
const std::map<juce::String, int> fixtureLanes{
    {"pitch00", 7},      {"pitch131", -24},  {"pitch412", 24},     {"ratchet04", 8},
    {"ratchet20", 2},    {"chance21", 100},  {"chance25", 1},      {"condition00", 6},
    {"condition08", 40}, {"condition33", 46}, {"nudge30", -50},    {"nudge35", 50},
    {"nudge42", -13},    {"cc00", 0},         {"cc05", 127},       {"cc431", 64}};
} // namespace

// A preset file written after the lanes came, with two programs: the bundled example's settings
// with the lanes above, and the same settings without lanes. Every later version must read it to
// the same programs and write it back byte for byte. (Version 2.3.0 reads it too, to the same
// parameters: it passes over the keys it does not know.)
TEST (SavedFormats, APresetFileWithLanesReadsEveryLaneAndWritesBackTheSameBytes)
{
    const auto file = savedFixture ("LarkspurPresets-lanes.json");
    LarkspurProgram withLanes;
    withLanes.name = "Example with lanes";
    forEachParameter ([&] (const ParameterRef& ref) { withLanes[ref] = exampleValue (ref); });
    for (const auto& [identifier, value] : fixtureLanes)
    {
        const auto address = Lane::Address::parse (identifier);
        ASSERT_TRUE (address.has_value()) << identifier;
        withLanes.lanes.set (address->lane, address->grid, address->step, value);
    }
    auto withoutLanes = withLanes;
    withoutLanes.name = "Example";
    withoutLanes.lanes = {};
    const auto programs = PresetFile::readFile (file);
    ASSERT_TRUE (programs.has_value());
    ASSERT_EQ (programs->size(), 2u);
    EXPECT_EQ ((*programs)[0], withLanes);
    EXPECT_EQ ((*programs)[1], withoutLanes);

    juce::MemoryBlock original, written;
    ASSERT_TRUE (file.loadFileAsData (original));
    const juce::TemporaryFile copy (".json");
    ASSERT_TRUE (PresetFile::writeFile (copy.getFile(), *programs));
    ASSERT_TRUE (copy.getFile().loadFileAsData (written));
    // Byte for byte, once the keys of the parameters added since (389 then) are taken out.
    EXPECT_EQ (AddedParameters::withoutKeysAddedAfter (389, written),
               std::string (static_cast<const char*> (original.getData()), original.getSize()));
}
