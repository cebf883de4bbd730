/*
 * Checks the values each step carries beside the host parameters, and the texts and codes that
 * stand for them. A value is addressed by lane, grid and step, and set limits it to the range that
 * Lane::ranges gives its lane. Conditions are stored as one integer code, which decode splits into
 * a kind with its numbers and which text and fromText turn into words and back. The round trips
 * run over whole ranges, so a lane or condition added to the tables is covered too.
 */
#include "model/Settings.h"

#include <gtest/gtest.h>

using namespace Larkspur;

TEST (StepLanes, EveryStepStartsAtTheDefaultsThatPlayAsBefore)
{
    const StepLanes lanes;
    EXPECT_TRUE (lanes.isDefault());
    const auto& step = lanes.at (4, 31);
    EXPECT_EQ (step.pitch, 0);
    EXPECT_EQ (step.ratchet, 1);
    EXPECT_EQ (step.chance, 0); // the grid's chance
    EXPECT_EQ (step.condition, Condition::always);
    EXPECT_EQ (step.nudge, 0);
    EXPECT_EQ (step.cc, -1); // none
    for (int lane = 0; lane < Lane::count; ++lane)
        EXPECT_EQ (step.get ((Lane::Id)lane), Lane::ranges[(size_t)lane].defaultValue);
}

TEST (StepLanes, SetLimitsEachLaneToItsRangeAndTouchesOnlyThatStep)
{
    struct Row
    {
        Lane::Id lane;
        int value, expected;
    };
    // Values beyond a limit come back as that limit: pitch 30 gives 24. The last row holds cc 0
    // apart from -1, which means none: 0 is a value of its own and must survive.
    for (const auto& row : std::vector<Row>{{Lane::pitch, 30, 24},
                                            {Lane::pitch, -25, -24},
                                            {Lane::ratchet, 0, 1},
                                            {Lane::ratchet, 9, 8},
                                            {Lane::chance, 101, 100},
                                            {Lane::condition, 47, 46},
                                            {Lane::nudge, -51, -50},
                                            {Lane::cc, -2, -1},
                                            {Lane::cc, 128, 127},
                                            {Lane::cc, 0, 0}})
    {
        StepLanes lanes;
        lanes.set (row.lane, 2, 7, row.value);
        EXPECT_EQ (lanes.get (row.lane, 2, 7), row.expected) << Lane::ranges[row.lane].identifier;
        // Puts the one written step back to its defaults; had set touched any other step,
        // isDefault would still be false.
        lanes.at (2, 7) = {};
        EXPECT_TRUE (lanes.isDefault()) << "only step 7 of grid 2 changed";
    }
}

TEST (StepLanes, LanesAreKnownByTheirIdentifiers)
{
    for (int lane = 0; lane < Lane::count; ++lane)
        EXPECT_EQ (Lane::named (Lane::ranges[(size_t)lane].identifier), (Lane::Id)lane);
    EXPECT_EQ (Lane::named ("velocity"), std::nullopt);
    EXPECT_EQ (juce::String (Lane::ranges[Lane::condition].identifier), "condition");
}

TEST (StepLanes, EachValueHasOneIdentifierOfLaneGridAndStep)
{
    // Every address spells itself and reads back as itself.
    for (int lane = 0; lane < Lane::count; ++lane)
        for (int grid = 0; grid < numGrids; ++grid)
            for (int step = 0; step < numSteps; ++step)
            {
                const Lane::Address address{(Lane::Id)lane, grid, step};
                const auto parsed = Lane::Address::parse (address.identifier());
                // An assertion, not an expectation, because the lines below dereference the
                // optional.
                ASSERT_TRUE (parsed.has_value()) << address.identifier();
                EXPECT_EQ (parsed->lane, address.lane);
                EXPECT_EQ (parsed->grid, grid);
                EXPECT_EQ (parsed->step, step);
            }
    // One digit for the grid, then the step without padding, both counted from 0: grid 1 and step
    // 31 give 131.
    EXPECT_EQ ((Lane::Address{Lane::condition, 1, 31}.identifier()), "condition131");

    // Anything else names none: no step, a grid or step beyond the last, another spelling.
    for (const char* text : {"pitch5", "pitch50", "pitch032", "pitch007", "pitch00 ", "Pitch00",
                             "pitch", "00", "velocity00", "pitch-10", "pitch0x", "pitch1000", ""})
        EXPECT_EQ (Lane::Address::parse (text).has_value(), false) << text;
}

TEST (StepLanes, EveryConditionCodeHasItsOwnTextAndBack)
{
    struct Row
    {
        int code;
        const char* text;
    };
    // The pairs A:B with B from 2 to 8 number 2 + 3 + ... + 8 = 35 and fill codes 1 to 35, so 8:8
    // is the last of them. Codes 36 to 41 put each condition next to its opposite.
    for (const auto& row : std::vector<Row>{{0, "always"},
                                            {1, "1:2"},
                                            {2, "2:2"},
                                            {3, "1:3"},
                                            {Condition::cycleCode (1, 4), "1:4"},
                                            {35, "8:8"},
                                            {36, "first"},
                                            {37, "not first"},
                                            {38, "previous"},
                                            {39, "not previous"},
                                            {40, "fill"},
                                            {41, "not fill"},
                                            {42, ">=2"},
                                            {45, ">=5"},
                                            {46, "new chord"}})
    {
        EXPECT_EQ (Condition::text (row.code), row.text) << row.code;
        EXPECT_EQ (Condition::fromText (row.text), row.code) << row.text;
    }

    // Every code decodes to a distinct text; A:B always has 1 <= A <= B <= 8.
    juce::StringArray texts;
    for (int code = 0; code <= Lane::ranges[Lane::condition].maximum; ++code)
    {
        const auto decoded = Condition::decode (code);
        // Only a cycle has an A and B to check; the other kinds go straight to the comparison of
        // texts.
        if (decoded.kind == Condition::cycle)
        {
            EXPECT_TRUE (decoded.a >= 1 && decoded.a <= decoded.b && decoded.b <= 8) << code;
            // cycleCode must undo decode, or a pair would change its code on the way through.
            EXPECT_EQ (Condition::cycleCode (decoded.a, decoded.b), code);
        }
        texts.addIfNotAlreadyThere (Condition::text (code));
    }
    // Duplicates were dropped above, so two codes sharing a text would leave fewer than the 47
    // entries that codes 0 to 46 need.
    EXPECT_EQ (texts.size(), Lane::ranges[Lane::condition].maximum + 1);

    // Codes outside the range decode as always instead of going to the nearest code, unlike set,
    // which turns 47 into 46.
    EXPECT_EQ (Condition::decode (99).kind, Condition::always);
    EXPECT_EQ (Condition::decode (-1).kind, Condition::always);
    // A pair with A above B has no code of its own and gives that of always.
    EXPECT_EQ (Condition::cycleCode (3, 2), Condition::always);
    // Unknown text gives no value at all, so a caller can tell it from a real "always".
    EXPECT_EQ (Condition::fromText ("9:9"), std::nullopt);
}

TEST (StepLanes, SettingsCompareTheirLanes)
{
    Settings a, b;
    EXPECT_EQ (a, b);
    b.lanes.set (Lane::cc, 0, 0, 64);
    EXPECT_NE (a, b);
    // An empty edit list therefore does not mean equal settings: applying it would leave the lanes
    // different.
    EXPECT_TRUE (a.editsTo (b).empty()) << "lanes are not host parameters";
}
