#include "HostGestureLog.h"
#include "TestHost.h"
#include "editor/EditHistory.h"
#include "model/SceneBank.h"
#include "model/StateCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

// Named, as the tests are built in batches: no helper meets another file's.
namespace SceneHandOffTests
{
using namespace Larkspur;

namespace
{
constexpr int bar = 88200; // at 120 BPM and 44.1 kHz
constexpr int sceneA = 0, sceneB = 1, sceneC = 2;

int indexOf (int stem, int grid = -1, int step = -1)
{
    return parameterIndex (stem, grid, step);
}

/** Scene B: grid 0's first step on, an octave up, 8 steps, its first step's pitch +3. */
Scene sceneWithItsOwnPattern()
{
    Scene s;
    s.values[(size_t)indexOf (StemIndex::block, 0, 0)] = 1;
    s.values[(size_t)indexOf (StemIndex::octave, 0)] = 1;
    s.values[(size_t)indexOf (StemIndex::gridNum, 0)] = 8;
    s.lanes.set (Lane::pitch, 0, 0, 3);
    return s;
}

/** A processor playing scene A (grid 0's first step, key 60), with B in its bank. */
struct Playing
{
    Playing()
    {
        setPlain (processor, "block00", 1);
        setPlain (processor, "Speed0", 8);
        setPlain (processor, "gridMidiRoute0", 3); // kept by scenes
        processor.getScenes().clearScene (sceneB); // nothing: B is at the defaults already
        auto bank = processor.getScenes().bank();
        bank.scenes[sceneB] = sceneWithItsOwnPattern();
        processor.getScenes().adopt (bank, sceneA);
        host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
        host.run (1, 1);
        host.play();
        host.run (256, 256);
        processor.getScenes().handOffIfSwitched(); // the adoption's report
    }

    LarkspurAudioProcessor processor{isolatedOptions()};
    TestHost host{processor};
};
} // namespace

TEST (SceneHandOff, TheHostParametersFollowAProgramChangeAsOneGestureWithoutAnUndoStep)
{
    Playing p;
    EditHistory history (p.processor);
    HostGestureLog log (p.processor);

    p.host.addInput (p.host.position + 100, juce::MidiMessage::programChange (1, sceneB));
    p.host.run (2 * bar, 512); // switches at the next resync (every bar)
    EXPECT_EQ (p.processor.getSnapshot().playingScene.load(), sceneB);
    EXPECT_TRUE (log.order.empty()) << "the audio thread wrote no parameter";

    p.processor.getScenes().handOffIfSwitched();
    EXPECT_EQ (plain (p.processor, "scene"), (float)sceneB);
    EXPECT_EQ (plain (p.processor, "Octave0"), 1.0f);
    EXPECT_EQ (plain (p.processor, "GridNum0"), 8.0f);
    EXPECT_EQ (plain (p.processor, "Speed0"), 13.0f);        // B's own, the default
    EXPECT_EQ (plain (p.processor, "gridMidiRoute0"), 3.0f); // the routing stays
    EXPECT_EQ (p.processor.getLanes().get (Lane::pitch, 0, 0), 3);
    EXPECT_EQ (p.processor.getScenes().playingScene(), sceneB);

    // One gesture around every value it set, and no undo step for the editor.
    const auto sequence = log.sequence(); // one string: iterators of two copies never meet
    EXPECT_TRUE (std::regex_match (sequence, std::regex ("B+C+E+"))) << sequence;
    EXPECT_EQ (std::count (sequence.begin(), sequence.end(), 'B'),
               std::count (sequence.begin(), sequence.end(), 'E'));
    EXPECT_EQ (log.of (indexOf (StemIndex::octave, 0)), "BCE");
    EXPECT_EQ (history.getNumUndoSteps(), 0);

    // Nothing more to do until the next switch.
    const auto before = log.order.size();
    p.processor.getScenes().handOffIfSwitched();
    EXPECT_EQ (log.order.size(), before);

    // The notes of B come on the routing that stayed: channel 3, note 60 + 12 + 3.
    p.host.output.clear();
    p.host.run (bar, 512);
    const auto ons = noteOns (p.host.output);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.front().note, 75);
    EXPECT_EQ (ons.front().channel, 3);
}

TEST (SceneHandOff, ASwitchBackBeforeTheHandOffPlaysTheEditsTheTimerPublished)
{
    Playing p;
    setPlain (p.processor, "Octave0", -1); // an edit of A, published as the timer does
    p.processor.getScenes().publishPlayingScene();
    setPlain (p.processor, "sceneChange", 2);
    p.host.addInput (p.host.position + 10, juce::MidiMessage::programChange (1, sceneB));
    p.host.addInput (p.host.position + 20, juce::MidiMessage::programChange (1, sceneA));
    p.host.output.clear();
    p.host.run (2 * bar, 512); // no hand-off meanwhile
    const auto ons = noteOns (p.host.output);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.back().note, 48);
}

TEST (SceneHandOff, TheSceneLeftKeepsItsEditsAndTheHostsAutomation)
{
    Playing p;
    // Edits of A while it plays, then B, then A again.
    setPlain (p.processor, "Vel0", 33);
    p.processor.setLaneValue (Lane::ratchet, 0, 0, 4);
    for (const int scene : {sceneB, sceneA})
    {
        p.processor.getScenes().requestScene (scene);
        p.host.run (2 * bar, 512);
        p.processor.getScenes().handOffIfSwitched();
        ASSERT_EQ (p.processor.getScenes().playingScene(), scene);
    }
    EXPECT_EQ (plain (p.processor, "Vel0"), 33.0f);
    EXPECT_EQ (plain (p.processor, "Speed0"), 8.0f);
    EXPECT_EQ (p.processor.getLanes().get (Lane::ratchet, 0, 0), 4);
    EXPECT_EQ (p.processor.getScenes().scene (sceneB), sceneWithItsOwnPattern());
}

TEST (SceneHandOff, CopyAndClearReachThePlayingSceneAndTheEngine)
{
    Playing p;
    auto& scenes = p.processor.getScenes();
    scenes.copyScene (sceneB, sceneC);
    EXPECT_EQ (scenes.scene (sceneC), sceneWithItsOwnPattern());
    scenes.copyScene (sceneB, sceneA); // into the one playing: its parameters take it
    EXPECT_EQ (plain (p.processor, "Octave0"), 1.0f);
    EXPECT_EQ (p.processor.getLanes().get (Lane::pitch, 0, 0), 3);
    scenes.clearScene (sceneA);
    EXPECT_EQ (plain (p.processor, "Octave0"), 0.0f);
    EXPECT_EQ (plain (p.processor, "block00"), 0.0f);
    EXPECT_EQ (plain (p.processor, "gridMidiRoute0"), 3.0f); // not part of a scene
    EXPECT_EQ (scenes.scene (sceneA), Scene{});

    // C, a copy of B, plays B's notes.
    scenes.requestScene (sceneC);
    p.host.output.clear();
    p.host.run (2 * bar, 512);
    const auto ons = noteOns (p.host.output);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons.back().note, 75);
}

TEST (SceneHandOff, AProgramAppliesToTheSceneThatPlaysAndLeavesTheOthers)
{
    Playing p;
    auto& scenes = p.processor.getScenes();
    scenes.requestScene (sceneB);
    p.host.run (2 * bar, 512);
    scenes.handOffIfSwitched();
    ASSERT_EQ (scenes.playingScene(), sceneB);

    // "Init": every setting at its default, the pattern in B only; the scene stays.
    p.processor.setCurrentProgram (0);
    EXPECT_EQ (plain (p.processor, "scene"), (float)sceneB);
    EXPECT_EQ (plain (p.processor, "Octave0"), 0.0f);
    p.host.run (bar, 512);
    EXPECT_EQ (p.processor.getSnapshot().playingScene.load(), sceneB);

    scenes.requestScene (sceneA);
    p.host.run (2 * bar, 512);
    scenes.handOffIfSwitched();
    EXPECT_EQ (plain (p.processor, "block00"), 1.0f);
    EXPECT_EQ (plain (p.processor, "Speed0"), 8.0f);
}

// An audio thread plays and switches scenes (program changes at once, the chain at every bar)
// while the message thread hands off, copies and clears scenes: when both stop, the host
// parameters show the scene the engine plays, with that scene's pattern.
TEST (SceneHandOffThreads, TheParametersEndAtTheSceneTheEnginePlays)
{
    Playing p;
    auto& scenes = p.processor.getScenes();
    SceneChain chain;
    ASSERT_TRUE (SceneChain::parse ("BACB", chain));
    scenes.setChain (chain);
    setPlain (p.processor, "sceneChain", 1);
    setPlain (p.processor, "sceneChange", 2);
    scenes.copyScene (sceneB, sceneC);

    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                if (i % 13 == 0)
                    p.host.addInput (p.host.position, juce::MidiMessage::programChange (1, i % 3));
                p.host.run (64 + (i * 37) % 448, 512);
            }
            done = true;
        });
    for (int i = 0; !done; ++i)
    {
        scenes.handOffIfSwitched();
        if (i % 5 == 3)
            scenes.copyScene (sceneB, sceneC); // C is B's copy already: no change of what plays
        std::this_thread::yield();
    }
    audio.join();
    p.host.run (64, 64); // the last messages reach the engine
    scenes.handOffIfSwitched();
    p.host.run (64, 64);

    const int playing = p.processor.getSnapshot().playingScene.load();
    EXPECT_EQ (scenes.playingScene(), playing);
    EXPECT_EQ (plain (p.processor, "scene"), (float)playing);
    const auto expected = playing == sceneA ? 0.0f : 1.0f; // B and C (a copy of B) an octave up
    EXPECT_EQ (plain (p.processor, "Octave0"), expected);
    EXPECT_EQ (scenes.scene (sceneC), sceneWithItsOwnPattern());
}

TEST (SceneState, ScenesAndTheChainSurviveASaveAndARestore)
{
    Playing p;
    auto& scenes = p.processor.getScenes();
    SceneChain chain;
    ASSERT_TRUE (SceneChain::parse ("AABC", chain));
    scenes.setChain (chain);
    scenes.requestScene (sceneB);
    p.host.run (2 * bar, 512);
    scenes.handOffIfSwitched();
    ASSERT_EQ (scenes.playingScene(), sceneB);
    setPlain (p.processor, "Event0", 77); // B as it plays now

    juce::MemoryBlock state;
    p.processor.getStateInformation (state);
    const auto expected = scenes.bank();

    LarkspurAudioProcessor restored (isolatedOptions());
    ASSERT_TRUE (restored.restoreState (state.getData(), (int)state.getSize()));
    EXPECT_EQ (restored.getScenes().playingScene(), sceneB);
    EXPECT_EQ (restored.getScenes().bank(), expected);
    EXPECT_EQ (restored.getScenes().bank().chain.text(), "AABC");
    EXPECT_EQ (plain (restored, "Event0"), 77.0f);
    EXPECT_EQ (plain (restored, "Octave0"), 1.0f);

    // Saved again, the same bytes.
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST (SceneState, AStateWithoutScenesPlaysSceneAAndWritesNone)
{
    // What a state of an older build, or one where no scene was used, holds: no scenes child.
    LarkspurAudioProcessor p (isolatedOptions());
    setPlain (p, "block00", 1);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName (StateCodec::scenesType), nullptr);

    LarkspurAudioProcessor restored (isolatedOptions());
    ASSERT_TRUE (restored.restoreState (state.getData(), (int)state.getSize()));
    EXPECT_EQ (restored.getScenes().playingScene(), sceneA);
    for (int s = sceneB; s < numScenes; ++s)
        EXPECT_EQ (restored.getScenes().scene (s), Scene{}) << s;
    EXPECT_EQ (restored.getScenes().scene (sceneA).values[(size_t)indexOf (StemIndex::block, 0, 0)],
               1);
}

namespace
{
struct DamagedScenes
{
    const char* name;
    const char* child; // the scenes child as a state would hold it
    int playing;
    int octaveOfB; // scene B's grid 1 octave after the restore
    const char* chain;
};

// The state's own parameters say scene A's octave is 0. Values are read as a parameter's are.
const DamagedScenes damagedScenes[]{
    {"Plain", R"(<scenes><scene name="B" Octave0="2"/></scenes>)", 0, 2, ""},
    {"OutOfRange", R"(<scenes><scene name="B" Octave0="900"/></scenes>)", 0, 2, ""},
    {"NoNumber", R"(<scenes><scene name="B" Octave0="abc"/></scenes>)", 0, 0, ""},
    {"UnknownSceneName", R"(<scenes><scene name="Q" Octave0="2"/></scenes>)", 0, 0, ""},
    {"NotPartOfAScene", R"(<scenes><scene name="B" gridMidiRoute0="3"/></scenes>)", 0, 0, ""},
    {"UnknownPlaying", R"(<scenes playing="Z"><scene name="B" Octave0="1"/></scenes>)", 0, 1, ""},
    {"PlayingB", R"(<scenes playing="B"><scene name="B" Octave0="1"/></scenes>)", 1, 0, ""},
    {"BadChain", R"(<scenes chain="AB9"/>)", 0, 0, ""},
    {"GoodChain", R"(<scenes chain="A B, C"/>)", 0, 0, "ABC"},
    {"TooLongChain", R"(<scenes chain="AAAAAAAAAAAAAAAAA"/>)", 0, 0, ""},
};

class DamagedSceneState : public ::testing::TestWithParam<DamagedScenes>
{
};
} // namespace

TEST_P (DamagedSceneState, IsReadByTheRulesOfAParameterWithoutACrash)
{
    const auto& c = GetParam();
    LarkspurAudioProcessor fresh (isolatedOptions());
    juce::MemoryBlock plainState;
    fresh.getStateInformation (plainState);
    auto xml =
        juce::AudioProcessor::getXmlFromBinary (plainState.getData(), (int)plainState.getSize());
    ASSERT_NE (xml, nullptr);
    xml->addChildElement (juce::parseXML (c.child).release());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    LarkspurAudioProcessor restored (isolatedOptions());
    ASSERT_TRUE (restored.restoreState (state.getData(), (int)state.getSize()));
    EXPECT_EQ (restored.getScenes().playingScene(), c.playing);
    EXPECT_EQ (restored.getScenes().scene (sceneB).values[(size_t)indexOf (StemIndex::octave, 0)],
               c.playing == sceneB ? 0 : c.octaveOfB);
    EXPECT_EQ (restored.getScenes().bank().chain.text(), juce::String (c.chain));
    // Not a setting for the parameters' tree: never saved back as it came.
    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    const auto savedXml =
        juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    EXPECT_LE (savedXml->getNumChildElements(), xml->getNumChildElements());
    int sceneChildren = 0;
    for (const auto* child : savedXml->getChildWithTagNameIterator (StateCodec::scenesType))
        sceneChildren += child != nullptr ? 1 : 0;
    EXPECT_LE (sceneChildren, 1);
}

INSTANTIATE_TEST_SUITE_P (Scenes, DamagedSceneState, ::testing::ValuesIn (damagedScenes),
                          [] (const auto& testParam)
                          { return std::string (testParam.param.name); });
} // namespace SceneHandOffTests
