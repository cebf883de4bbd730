// Programs hold the steps' lanes as well as the parameters: Save takes them, loading a program
// sets them within the program's one gesture, and the preset file keeps them as keys of their
// own that older versions pass over.

#include "ProgramSamples.h"
#include "TestHost.h"
#include "model/StateCodec.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

namespace
{
using namespace Larkspur;

juce::File programFixture (const char* name)
{
    return juce::File (LARKSPUR_TEST_DATA_DIR).getChildFile ("fixtures").getChildFile (name);
}

/** The processor's lanes at the first gesture a host hears begin and at the first it hears
    end. */
class LanesAtGestures final : public juce::AudioProcessorListener
{
public:
    explicit LanesAtGestures (LarkspurAudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~LanesAtGestures() override { processor.removeListener (this); }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        if (!atBegin.has_value())
            atBegin = processor.getLanes();
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        if (!atEnd.has_value())
            atEnd = processor.getLanes();
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::optional<StepLanes> atBegin, atEnd;

private:
    LarkspurAudioProcessor& processor;
};
} // namespace

TEST (ProgramLanes, SaveTakesTheLanesAndLoadingSetsThemWhileTheProgramsGestureIsOpen)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto& library = processor.getProgramLibrary();
    processor.setLanes (sampleLanes (1));
    processor.setLaneValue (Lane::cc, 4, 31, 0);
    auto expected = sampleLanes (1);
    expected.set (Lane::cc, 4, 31, 0);

    const auto saved = library.capture ("With lanes");
    EXPECT_EQ (saved.lanes, expected);
    library.add (saved);

    processor.setLanes (sampleLanes (2));
    LanesAtGestures gestures (processor);
    processor.setCurrentProgram (1);

    EXPECT_EQ (processor.getLanes(), expected);
    // The editor's history notes what changes while a gesture is open: the lanes are set after
    // the gesture opened and before it ends, so that a load is one step with its lanes.
    ASSERT_TRUE (gestures.atBegin.has_value() && gestures.atEnd.has_value());
    EXPECT_EQ (*gestures.atBegin, sampleLanes (2));
    EXPECT_EQ (*gestures.atEnd, expected);
    EXPECT_EQ (library.capture ("With lanes"), saved);
}

// A program saved before lanes existed, and "Init", say nothing of lanes: loading one leaves no
// lane of the program played before.
TEST (ProgramLanes, AProgramWithoutLanesLoadsEveryLaneAtItsDefault)
{
    const auto fromVersion230 =
        PresetFile::readFile (programFixture ("LarkspurPresets-2.3.0.json"));
    ASSERT_TRUE (fromVersion230.has_value());
    ASSERT_FALSE (fromVersion230->empty());

    struct Case
    {
        const char* what;
        int programNumber;
    };
    for (const auto& [what, programNumber] :
         {Case{"a program of version 2.3.0", 1}, Case{"the other program of 2.3.0", 2},
          Case{"Init", 0}})
    {
        SCOPED_TRACE (what);
        LarkspurAudioProcessor processor (isolatedOptions());
        for (const auto& program : *fromVersion230)
        {
            EXPECT_TRUE (program.lanes.isDefault());
            processor.getProgramLibrary().add (program);
        }
        processor.setLanes (sampleLanes (3));

        processor.setCurrentProgram (programNumber);
        EXPECT_TRUE (processor.getLanes().isDefault());
    }
}

//==============================================================================
TEST (PresetFileLanes, LanesSurviveWriteAndReadAndOnlyValuesOffTheirDefaultsAreWritten)
{
    auto withCcZero = sampleProgramWithLanes (3, "Three");
    withCcZero.lanes.set (Lane::cc, 0, 0, 0);
    const std::vector<LarkspurProgram> programs{sampleProgramWithLanes (1, "One"),
                                                sampleProgram (2, "No lanes"), withCcZero};
    const auto text = PresetFile::toJsonText (programs);
    const auto read = PresetFile::parseJsonText (text);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, programs);

    // Each object holds its parameters' keys as ever and then one key per lane value off its
    // default, in the order of lane, grid and step, as a whole number.
    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (text, document).wasOk());
    const auto* objects = document["Presets"].getArray();
    ASSERT_NE (objects, nullptr);
    ASSERT_EQ (objects->size(), 3);
    const auto parameterKeys = programKeysInFileOrder();
    for (size_t i = 0; i < programs.size(); ++i)
    {
        SCOPED_TRACE (programs[i].name);
        std::vector<juce::String> expectedKeys = parameterKeys;
        std::vector<int> expectedValues;
        for (int lane = 0; lane < Lane::count; ++lane)
            for (int grid = 0; grid < numGrids; ++grid)
                for (int step = 0; step < numSteps; ++step)
                    if (const int value = programs[i].lanes.get ((Lane::Id)lane, grid, step);
                        value != Lane::ranges[(size_t)lane].defaultValue)
                    {
                        expectedKeys.push_back (
                            Lane::Address{(Lane::Id)lane, grid, step}.identifier());
                        expectedValues.push_back (value);
                    }

        const auto& properties = (*objects)[(int)i].getDynamicObject()->getProperties();
        std::vector<juce::String> keys;
        std::vector<int> laneValues;
        for (int k = 0; k < properties.size(); ++k)
        {
            keys.push_back (properties.getName (k).toString());
            if (k >= (int)parameterKeys.size())
            {
                EXPECT_TRUE (properties.getValueAt (k).isInt()) << keys.back();
                laneValues.push_back ((int)properties.getValueAt (k));
            }
        }
        EXPECT_EQ (keys, expectedKeys);
        EXPECT_EQ (laneValues, expectedValues);
    }
}

namespace
{
struct MalformedLane
{
    const char* key;
    const char* json;  // the key's value in the file
    const char* state; // the same value as a state's attribute, or nullptr where none is alike
    Lane::Id lane;
    int grid, step;
    int expected; // the lane's value read; for a key that names no lane value, the default
};

// A key that names no lane value of this version is dropped, as a state drops it; the value of
// one that does is read as the state reads it.
const MalformedLane malformedLanes[]{
    {"pitch00", "7", "7", Lane::pitch, 0, 0, 7},
    {"pitch00", "\"7\"", "7", Lane::pitch, 0, 0, 7},
    {"pitch00", "\" -3 \"", " -3 ", Lane::pitch, 0, 0, -3},
    {"pitch00", "\"abc\"", "abc", Lane::pitch, 0, 0, 0},
    {"pitch00", "\"\"", "", Lane::pitch, 0, 0, 0},
    {"pitch00", "\"7x\"", "7x", Lane::pitch, 0, 0, 0},
    {"pitch00", "99", "99", Lane::pitch, 0, 0, 24},
    {"pitch00", "-1e300", "-1e300", Lane::pitch, 0, 0, -24},
    {"nudge131", "2.6", "2.6", Lane::nudge, 1, 31, 3},
    {"nudge131", "-2.4", "-2.4", Lane::nudge, 1, 31, -2},
    {"ratchet40", "0", "0", Lane::ratchet, 4, 0, 1},
    {"cc05", "-5", "-5", Lane::cc, 0, 5, -1},
    {"cc05", "0", "0", Lane::cc, 0, 5, 0},
    {"cc05", "1e999", "1e999", Lane::cc, 0, 5, -1},
    {"cc05", "12345678901234567890123", "12345678901234567890123", Lane::cc, 0, 5, 127},
    {"condition20", "true", nullptr, Lane::condition, 2, 0, 0},
    {"chance331", "null", nullptr, Lane::chance, 3, 31, 0},
    {"chance331", "{\"a\": 5}", nullptr, Lane::chance, 3, 31, 0},
    {"chance331", "[5]", nullptr, Lane::chance, 3, 31, 0},
    {"pitch532", "3", "3", Lane::pitch, 4, 31, 0},
    {"pitch032", "3", "3", Lane::pitch, 0, 31, 0},
    {"pitch007", "3", "3", Lane::pitch, 0, 7, 0},
    {"pitch5", "3", "3", Lane::pitch, 0, 5, 0},
    {"Pitch00", "3", "3", Lane::pitch, 0, 0, 0},
    {"tempo00", "3", "3", Lane::pitch, 0, 0, 0},
};

void PrintTo (const MalformedLane& row, std::ostream* out)
{
    *out << row.key << ": " << row.json;
}

class MalformedLaneInAPresetFile : public ::testing::TestWithParam<MalformedLane>
{
};
} // namespace

TEST_P (MalformedLaneInAPresetFile, IsReadAsAStateReadsItAndSparesTheRestOfTheFile)
{
    const auto& row = GetParam();
    const auto document =
        juce::String ("{\"Presets\": [{\"PresetName\": \"Kept\", \"Vel2\": 77, \"") + row.key +
        "\": " + row.json + ", \"cc40\": 64}, {\"PresetName\": \"Next\", \"pitch10\": 5}]}";
    const auto programs = PresetFile::parseJsonText (document);
    ASSERT_TRUE (programs.has_value()) << document;
    ASSERT_EQ (programs->size(), 2u);

    const auto& read = programs->front();
    EXPECT_EQ (read.name, "Kept");
    EXPECT_EQ (read.valueOf (StemIndex::vel, 2), 77);
    StepLanes expected;
    expected.set (Lane::cc, 4, 0, 64);
    expected.set (row.lane, row.grid, row.step, row.expected);
    EXPECT_EQ (read.lanes, expected) << row.key << ": " << row.json;
    EXPECT_EQ (programs->back().name, "Next");
    EXPECT_EQ (programs->back().lanes.get (Lane::pitch, 1, 0), 5);

    // The state reads the same text to the same value.
    if (row.state != nullptr)
    {
        auto xml = StateCodec::xmlOf (Settings{});
        xml->createNewChildElement (StateCodec::lanesType)->setAttribute (row.key, row.state);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
        ASSERT_TRUE (decoded.has_value());
        StepLanes inState;
        inState.set (row.lane, row.grid, row.step, row.expected);
        EXPECT_EQ (decoded->settings.lanes, inState);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, MalformedLaneInAPresetFile, ::testing::ValuesIn (malformedLanes),
                          [] (const ::testing::TestParamInfo<MalformedLane>& row)
                          { return "row" + std::to_string (row.index) + "_" + row.param.key; });

TEST (PresetFileLanes, TwoValuesForOneLaneReadAsTheLaterAsInAState)
{
    const auto programs = PresetFile::parseJsonText (
        "{\"Presets\": [{\"pitch00\": 1, \"nudge00\": 9, \"pitch00\": 2}]}");
    ASSERT_TRUE (programs.has_value() && programs->size() == 1);
    StepLanes expected;
    expected.set (Lane::pitch, 0, 0, 2);
    expected.set (Lane::nudge, 0, 0, 9);
    EXPECT_EQ (programs->front().lanes, expected);
}
