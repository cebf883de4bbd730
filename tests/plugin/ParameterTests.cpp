/*
 * Pins down what a host sees of the plugin: the order, identifiers, names, ranges and defaults of
 * its parameters, its MIDI and bus abilities, and the stem names that identifiers start with. The
 * parameter list is checked in two ways: by sample rows that give full figures, and by index
 * arithmetic that walks the identifiers of all five grids. The last group runs the engine through
 * TestHost, changes one setting and compares the tables published for each grid before and after.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

namespace
{
// One expected row of the parameter list. The limits and the default are in the parameter's own
// units, not normalised to 0..1.
struct ParameterCase
{
    int index;
    // Grid and step count from 0 here but from 1 in the name: "block431" is grid 4, step 31,
    // listed as "Grid 5 Step 32".
    const char* id;
    float min, max, def;
    const char* name; // what hosts list it by
};

class ParameterList : public ::testing::TestWithParam<ParameterCase>
{
};

TEST_P (ParameterList, HasIdentifierRangeAndDefaultAtItsIndex)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    // The processor's own getParameters() returns the value tree state, so the flat list in host
    // order is reached through that state's reference to its AudioProcessor.
    const auto& params = processor.getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), 393);

    const auto c = GetParam();
    // The cast yields null if the entry is not a ranged parameter; the assertion after it ends the
    // test before the pointer is used.
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[c.index]);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getParameterID(), juce::String (c.id));
    EXPECT_EQ (p->getName (100), juce::String (c.name));
    EXPECT_FLOAT_EQ (p->getNormalisableRange().start, c.min);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().end, c.max);
    // getDefaultValue() is normalised, so it is converted back to the parameter's units before it
    // is compared with the row.
    EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.def);
}

// A grid takes 73 places: 32 steps of two parameters each, then nine settings. Five grids fill 0
// to 364, the globals follow from 365, and the later additions run from 371 to 392. Grid 4's
// channel, for example, is at 73 * 4 + 72 = 364.
INSTANTIATE_TEST_SUITE_P (
    FixedOrder, ParameterList,
    ::testing::Values (ParameterCase{0, "block00", 0, 2, 0, "Grid 1 Step 1"},
                       ParameterCase{1, "velGridButton00", 0, 127, 100, "Grid 1 Step 1 Velocity"},
                       ParameterCase{63, "velGridButton031", 0, 127, 100,
                                     "Grid 1 Step 32 Velocity"},
                       ParameterCase{64, "Speed0", 0, 23, 13, "Grid 1 Speed"},
                       ParameterCase{65, "Dur0", 0, 23, 13, "Grid 1 Duration"},
                       ParameterCase{66, "GridNum0", 2, 32, 16, "Grid 1 Steps"},
                       ParameterCase{67, "Octave0", -2, 2, 0, "Grid 1 Octave"},
                       ParameterCase{68, "Vel0", 0, 127, 90, "Grid 1 Velocity"},
                       ParameterCase{69, "Event0", 1, 100, 50, "Grid 1 Event"},
                       ParameterCase{70, "gridshuffle0", -75, 75, 0, "Grid 1 Shuffle"},
                       ParameterCase{71, "griddelay0", -99, 99, 0, "Grid 1 Delay"},
                       ParameterCase{72, "gridMidiRoute0", 1, 16, 10, "Grid 1 Channel"},
                       ParameterCase{73, "block10", 0, 2, 0, "Grid 2 Step 1"},
                       ParameterCase{145, "gridMidiRoute1", 1, 16, 11, "Grid 2 Channel"},
                       ParameterCase{218, "gridMidiRoute2", 1, 16, 12, "Grid 3 Channel"},
                       ParameterCase{291, "gridMidiRoute3", 1, 16, 13, "Grid 4 Channel"},
                       ParameterCase{364, "gridMidiRoute4", 1, 16, 14, "Grid 5 Channel"},
                       ParameterCase{354, "block431", 0, 2, 0, "Grid 5 Step 32"},
                       ParameterCase{365, "GlobalRestncBar", 1, 32, 1, "Resync Bar"},
                       ParameterCase{366, "GlobalInOrFixedVel", 0, 1, 0, "Velocity Mode"},
                       ParameterCase{367, "inBuiltSynth", 0, 1, 0, "Built-in Synth"},
                       ParameterCase{368, "sortedOrFirstEmptySelect", 0, 1, 0, "Key Order"},
                       ParameterCase{369, "Shuffle", -75, 75, 0, "Shuffle"},
                       ParameterCase{370, "channon", 0, 1, 0, "Port Output"},
                       // Added after the first release, behind every earlier parameter: all off.
                       ParameterCase{371, "latch", 0, 1, 0, "Latch"},
                       ParameterCase{372, "mute0", 0, 1, 0, "Grid 1 Mute"},
                       ParameterCase{376, "mute4", 0, 1, 0, "Grid 5 Mute"},
                       ParameterCase{377, "freeRun", 0, 1, 0, "Free Running"},
                       ParameterCase{389, "scene", 0, 7, 0, "Scene"},
                       ParameterCase{390, "sceneChange", 0, 2, 0, "Scene change"},
                       ParameterCase{391, "programChangeScenes", 0, 1, 1,
                                     "Program change switches scenes"},
                       ParameterCase{392, "sceneChain", 0, 1, 0, "Chain"}));

// Each grid's direction is a choice, so that hosts list its orders by name; its index, range,
// default and normalised values are those it had as a number from 0 to 3.
TEST (ParameterList, DirectionIsAChoiceOfItsFourOrdersAtItsOwnIndex)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    const auto& params = processor.getParameters().processor.getParameters();
    const juce::StringArray orders{"forward", "reverse", "pendulum", "random"};

    for (int g = 0; g < 5; ++g)
    {
        // The directions start at 379, after latch (371), five mutes (372 to 376), freeRun (377)
        // and fill (378). A plain numeric parameter at this place would make the cast null.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (params[379 + g]);
        ASSERT_NE (choice, nullptr) << "grid " << g;
        EXPECT_EQ (choice->getParameterID(), "direction" + juce::String (g));
        EXPECT_EQ (choice->getName (100), "Grid " + juce::String (g + 1) + " Direction");
        EXPECT_EQ (choice->choices, orders);
        // As hosts see it.
        const juce::RangedAudioParameter& hosted = *choice;
        // These calls go through the base class because AudioParameterChoice declares its
        // overrides of them private.
        EXPECT_EQ (hosted.getNumSteps(), 4);
        EXPECT_FLOAT_EQ (hosted.getDefaultValue(), 0.0f);
        for (int i = 0; i < orders.size(); ++i)
        {
            // Four choices spread evenly over 0..1 lie a third apart: "pendulum", index 2, is 2/3,
            // and converting 2/3 back must give 2.
            const float normalised = (float)i / 3.0f;
            EXPECT_EQ (hosted.getText (normalised, 100), orders[i]);
            EXPECT_FLOAT_EQ (hosted.getValueForText (orders[i]), normalised);
            EXPECT_FLOAT_EQ (hosted.convertFrom0to1 (normalised), (float)i);
        }
    }
}

TEST (ParameterList, EveryIdentifierFollowsTheStemGridStepScheme)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    const auto& params = processor.getParameters().processor.getParameters();
    const char* gridStems[] = {"Speed", "Dur",         "GridNum",   "Octave",       "Vel",
                               "Event", "gridshuffle", "griddelay", "gridMidiRoute"};

    for (int g = 0; g < 5; ++g)
    {
        // A step's on/off state and its velocity sit side by side, so step s starts at offset 2 *
        // s. Grid 2, step 5 gives 146 + 10 = 156 for "block25" and 157 for "velGridButton25".
        for (int s = 0; s < 32; ++s)
        {
            EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[73 * g + 2 * s])
                           ->getParameterID(),
                       "block" + juce::String (g) + juce::String (s));
            EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[73 * g + 2 * s + 1])
                           ->getParameterID(),
                       "velGridButton" + juce::String (g) + juce::String (s));
        }
        // The nine settings follow the 64 step entries, in the order of gridStems; a name moved
        // within that array would be expected at another index.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[73 * g + 64 + k])
                           ->getParameterID(),
                       juce::String (gridStems[k]) + juce::String (g));
    }
}

TEST (ParameterList, UnitChoicesReportTheirNames)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto* speed = processor.getParameters().getParameter ("Speed2");
    // Nothing has been set yet, so this is the text of the default value.
    EXPECT_EQ (speed->getCurrentValueAsText(), "16n");
    EXPECT_EQ (myNotetUnitSA[21], "128nd");
    EXPECT_EQ (myNotetUnitSA[23], "128nt");
    EXPECT_EQ (myNotetUnitSA[0], "1nd");
    // The size matches the range 0 to 23 of Speed and Dur, whose values pick a unit; index 23
    // above is therefore the last one.
    EXPECT_EQ ((int)myNotetUnit.size(), 24);
}

TEST (ParameterList, StateTreeIsMidiSeq)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    // A ValueTree's type becomes the root tag when the tree is written as XML, so another type
    // would change the form of state saved that way.
    EXPECT_EQ (processor.getParameters().state.getType().toString(), "midiSeq");
}

TEST (Processor, IdentityAndBuses)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    EXPECT_EQ (processor.getName(), "Larkspur");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    // It takes and produces MIDI, yet does not report itself as a pure MIDI effect; it also has a
    // stereo output.
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    // The layout has one output bus and no input bus. The same bus is then overwritten in place,
    // so the three checks differ only in its channel set: stereo and mono are accepted, 5.1 is
    // refused.
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
}

TEST (SharedTables, StemNamesKeepTheirIndices)
{
    // StemIndex constants serve as subscripts into this table, so a name inserted or moved without
    // its constant makes the lookups below return the wrong stem.
    EXPECT_EQ (valueTreeNames.size(), 27);
    EXPECT_EQ (valueTreeNames[14], "velGridButton");
    EXPECT_EQ (valueTreeNames[StemIndex::latch], "latch");
    EXPECT_EQ (valueTreeNames[StemIndex::mute], "mute");
    EXPECT_EQ (valueTreeNames[StemIndex::freeRun], "freeRun");
    EXPECT_EQ (valueTreeNames[StemIndex::fill], "fill");
    EXPECT_EQ (valueTreeNames[StemIndex::direction], "direction");
    EXPECT_EQ (valueTreeNames[StemIndex::ccNumber], "ccNumber");
    EXPECT_EQ (valueTreeNames[StemIndex::scene], "scene");
    EXPECT_EQ (valueTreeNames[StemIndex::sceneChange], "sceneChange");
    EXPECT_EQ (valueTreeNames[StemIndex::programChangeScenes], "programChangeScenes");
    EXPECT_EQ (valueTreeNames[StemIndex::sceneChain], "sceneChain");
}
} // namespace

namespace
{
struct TableInputCase
{
    const char* id;
    float value;
    // Counted from 0 and in ascending order, because the test collects the changed grids in that
    // order and compares the vectors element by element.
    std::vector<int> gridsThatChange;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableInputCase. A case is then printed as, say, "Dur0=4" instead of as raw bytes.
void PrintTo (const TableInputCase& c, std::ostream* os)
{
    *os << c.id << "=" << c.value;
}

/** What the editor shows of a grid's tables. */
std::vector<int> publishedTables (const EngineSnapshot& snap, int grid)
{
    const auto g = (size_t)grid;
    // Four figures for the whole grid come first, then two for each of 32 steps, 68 in all. One
    // flat vector lets a single comparison notice a change in any of them.
    std::vector<int> figures{
        EngineSnapshot::get (snap.stepSamples[g]), EngineSnapshot::get (snap.noteSamples[g]),
        EngineSnapshot::get (snap.cycleSamples[g]), EngineSnapshot::get (snap.reachableSteps[g])};
    for (size_t s = 0; s < 32; ++s)
    {
        figures.push_back (EngineSnapshot::get (snap.stepLength[g][s]));
        figures.push_back (EngineSnapshot::get (snap.noteLength[g][s]));
    }
    return figures;
}

class TableInputOfTheProcessor : public ::testing::TestWithParam<TableInputCase>
{
};

// The processor tells the engine which grid a changed setting belongs to: that grid's tables
// (all of them for a global setting) are published anew at the next block.
TEST_P (TableInputOfTheProcessor, RefreshesTheTablesOfItsGrid)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor);
    host.setParam ("block21", 1.0f); // grid 3's long notes end at its next active step
    host.setParam ("block25", 1.0f);
    // With steps 1 and 5 active, a long note from step 1 lasts until step 5. The "block23" case
    // switches on step 3 between them, so that note now ends two steps after its start instead of
    // four, which shows in grid 2's tables.
    host.setParam ("Dur2", 4.0f);
    host.play();
    host.run (256, 128);
    // The snapshot is held by reference and goes on changing as the engine runs, so the figures
    // before the change have to be copied out now.
    const auto& snap = processor.getSnapshot();
    std::vector<std::vector<int>> before;
    for (int g = 0; g < 5; ++g)
        before.push_back (publishedTables (snap, g));

    host.setParam (GetParam().id, GetParam().value);
    host.run (128, 128);
    // All five grids are compared, so the test fails both when the setting's own grid is not
    // refreshed and when another grid's figures change with it.
    std::vector<int> changed;
    for (int g = 0; g < 5; ++g)
        if (publishedTables (snap, g) != before[(size_t)g])
            changed.push_back (g);
    EXPECT_EQ (changed, GetParam().gridsThatChange);
}

// A case works only if its value alters at least one published figure, so each must differ from
// the value in force: Dur0 goes from 13 to 4, and Shuffle from 0 to -30. Shuffle belongs to no
// single grid, hence all five are expected.
INSTANTIATE_TEST_SUITE_P (Settings, TableInputOfTheProcessor,
                          ::testing::Values (TableInputCase{"gridshuffle3", 40.0f, {3}},
                                             TableInputCase{"Speed4", 7.0f, {4}},
                                             TableInputCase{"Dur0", 4.0f, {0}},
                                             TableInputCase{"GridNum1", 5.0f, {1}},
                                             TableInputCase{"block23", 1.0f, {2}},
                                             TableInputCase{"Shuffle", -30.0f, {0, 1, 2, 3, 4}}));
} // namespace
