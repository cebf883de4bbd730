#include "model/SceneBank.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Named, as the engine tests are built in batches: no helper meets another file's.
namespace SceneBankTests
{
using namespace Larkspur;

// A scene is the pattern; where the notes go and how the performer plays stay when it changes,
// so that a switch never moves notes to another channel or instrument mid-performance. Every
// row is named here on one side or the other: a new row must choose.
TEST (SceneRows, ThePatternIsInASceneTheRoutingAndTheSwitchesAreNot)
{
    const std::set<std::string> inScene{
        "block", "velGridButton", "Speed",     "Dur",  "GridNum",   "Octave",  "Vel",
        "Event", "gridshuffle",   "griddelay", "mute", "direction", "Shuffle", "GlobalRestncBar"};
    const std::set<std::string> keptByScene{"gridMidiRoute",
                                            "channon",
                                            "inBuiltSynth",
                                            "freeRun",
                                            "ccNumber",
                                            "fill",
                                            "latch",
                                            "GlobalInOrFixedVel",
                                            "sortedOrFirstEmptySelect",
                                            "scene",
                                            "sceneChange",
                                            "programChangeScenes",
                                            "sceneChain"};
    for (const auto& row : parameterStems)
    {
        const std::string id = row.identifier;
        EXPECT_EQ (inScene.count (id) + keptByScene.count (id), 1u) << id << " is listed once";
        EXPECT_EQ (row.inScene(), inScene.count (id) == 1) << id;
    }

    int sceneParameters = 0;
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            EXPECT_EQ (isSceneParameter (p.index), p.row.inScene()) << p.id();
            sceneParameters += isSceneParameter (p.index) ? 1 : 0;
        });
    // Per grid 32 steps of state and velocity and 10 settings of its own, and two global ones.
    EXPECT_EQ (sceneParameters, numGrids * (2 * numSteps + 10) + 2);
    EXPECT_FALSE (isSceneParameter (-1));
    EXPECT_FALSE (isSceneParameter (numParameters));
}

TEST (SceneBank, ASceneTakesThePatternAndLeavesTheRouting)
{
    Settings settings;
    settings.valueOf (StemIndex::octave, 2) = -1;
    settings.valueOf (StemIndex::gridMidiRoute, 2) = 3;
    settings.valueOf (StemIndex::freeRun) = 1;
    settings.lanes.set (Lane::pitch, 1, 4, 7);
    const auto scene = Scene::of (settings);
    EXPECT_EQ (scene.values[(size_t)parameterIndex (StemIndex::octave, 2)], -1);
    EXPECT_EQ (scene.lanes.get (Lane::pitch, 1, 4), 7);
    // The routing is not the scene's: it holds the default, which means nothing.
    EXPECT_EQ (scene.values[(size_t)parameterIndex (StemIndex::gridMidiRoute, 2)], 12);

    Settings other;
    other.valueOf (StemIndex::gridMidiRoute, 2) = 9;
    other.valueOf (StemIndex::latch) = 1;
    scene.applyTo (other);
    EXPECT_EQ (other.valueOf (StemIndex::octave, 2), -1);
    EXPECT_EQ (other.lanes.get (Lane::pitch, 1, 4), 7);
    EXPECT_EQ (other.valueOf (StemIndex::gridMidiRoute, 2), 9);
    EXPECT_EQ (other.valueOf (StemIndex::latch), 1);
    EXPECT_EQ (other.valueOf (StemIndex::freeRun), 0);
    EXPECT_TRUE (scene.editsFrom (other).empty());
}

TEST (SceneBank, CopyAndClear)
{
    SceneBank bank;
    bank.scenes[1].values[(size_t)parameterIndex (StemIndex::gridNum, 0)] = 5;
    bank.scenes[1].lanes.set (Lane::cc, 0, 0, 64);
    EXPECT_FALSE (bank.isDefault());
    bank.copy (1, 6);
    EXPECT_EQ (bank.scenes[6], bank.scenes[1]);
    bank.copy (1, 1);
    bank.copy (1, 8);  // no such scene: nothing
    bank.copy (-1, 0); // nor here
    EXPECT_TRUE (bank.scenes[0].isDefault());
    bank.clear (1);
    bank.clear (6);
    bank.clear (9);
    EXPECT_TRUE (bank.isDefault());
}

namespace
{
struct ChainCase
{
    const char* text;
    bool accepted;
    const char* letters; // the chain after parsing (the one before when refused)
};

const ChainCase chainCases[]{
    {"AABC", true, "AABC"},
    {"a b, c", true, "ABC"},
    {"", true, ""},
    {"HGFEDCBAABCDEFGH", true, "HGFEDCBAABCDEFGH"},
    {"HGFEDCBAABCDEFGHA", false, "D"}, // 17 scenes: too long
    {"ABI", false, "D"},
    {"A1", false, "D"},
    {"AB;", false, "D"},
};

class SceneChainText : public ::testing::TestWithParam<ChainCase>
{
};
} // namespace

TEST_P (SceneChainText, ParsesLettersAndRefusesAnythingElse)
{
    const auto& c = GetParam();
    SceneChain chain;
    chain.append (3);
    EXPECT_EQ (SceneChain::parse (c.text, chain), c.accepted) << c.text;
    EXPECT_EQ (chain.text(), juce::String (c.letters)) << c.text;
}

INSTANTIATE_TEST_SUITE_P (Scenes, SceneChainText, ::testing::ValuesIn (chainCases));

TEST (SceneLetters, NameTheEightScenes)
{
    for (int s = 0; s < numScenes; ++s)
    {
        const auto letter = juce::String::charToString ((juce::juce_wchar)sceneLetter (s));
        EXPECT_EQ (sceneOfLetter (letter), s);
        EXPECT_EQ (sceneOfLetter (letter.toLowerCase()), s);
    }
    for (const char* text : {"", "I", "AB", "1", "@"})
        EXPECT_EQ (sceneOfLetter (text), -1) << text;
    EXPECT_EQ (sceneLetter (8), 0);
    EXPECT_EQ (sceneLetter (-1), 0);
}
} // namespace SceneBankTests
