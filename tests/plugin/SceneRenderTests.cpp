#include "OfflineRender.h"
#include "RenderOptions.h"
#include "TestHost.h"
#include "model/SceneBank.h"
#include "model/StateCodec.h"

#include <gtest/gtest.h>

#include <optional>

// Named, as the tests are built in batches: no helper meets another file's.
namespace SceneRenderTests
{
using namespace Larkspur;

namespace
{
constexpr int bar = 88200; // at 120 BPM and 44.1 kHz
constexpr int sceneB = 1;

/** A state file whose scene A plays grid 0's first step (note 60) and whose scene B plays it
    an octave up (72); both resync every two bars. */
juce::MemoryBlock stateWithTwoScenes()
{
    LarkspurAudioProcessor processor (isolatedOptions());
    setPlain (processor, "block00", 1);
    setPlain (processor, "GlobalRestncBar", 2);
    auto bank = processor.getScenes().bank();
    auto b = bank.scenes[0];
    b.values[(size_t)parameterIndex (StemIndex::octave, 0)] = 1;
    bank.scenes[sceneB] = b;
    processor.getScenes().adopt (bank, 0);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

std::optional<juce::int64> firstOn (const RenderResult& result, int note)
{
    for (const auto& e : result.midi)
        if (e.message.isNoteOn() && e.message.getNoteNumber() == note)
            return e.sample;
    return std::nullopt;
}

struct SceneAtCase
{
    const char* name;
    const char* mode;
    int requestBar;
    juce::int64 firstOfB;
};

// Asked for as bar 2 begins: at once, grid 0 keeps its place and B plays from its next step 0,
// where its second cycle begins (at 88201, where scene A alone plays its second note); at the
// bar, at 88200; at the resync (every two bars), at bar 3.
constexpr int secondCycle = 88201;
const SceneAtCase sceneAtCases[]{
    {"Now", "now", 2, secondCycle},
    {"Bar", "bar", 2, bar},
    {"Resync", "resync", 2, 2 * bar},
    {"FromTheStart", "resync", 1, 0},
};

class SceneAt : public ::testing::TestWithParam<SceneAtCase>
{
};
} // namespace

TEST_P (SceneAt, SwitchesWhereTheRuleSaysForAnyBlockSize)
{
    const auto& c = GetParam();
    const juce::TemporaryFile stateFile;
    const auto state = stateWithTwoScenes();
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));

    RenderOptions options;
    ASSERT_EQ (options.parse ({"--state", stateFile.getFile().getFullPathName(), "--keys", "C5",
                               "--bars", "4", "--set", juce::String ("sceneChange=") + c.mode,
                               "--scene-at", juce::String (c.requestBar) + "=B"}),
               "");
    const auto reference = OfflineRender::run (options.settings);
    ASSERT_EQ (reference.error, "");
    ASSERT_TRUE (firstOn (reference, 72).has_value());
    EXPECT_EQ (*firstOn (reference, 72), c.firstOfB);
    if (c.firstOfB > 0)
    {
        ASSERT_TRUE (firstOn (reference, 60).has_value());
        EXPECT_EQ (*firstOn (reference, 60), 0);
    }
    for (const auto& e : reference.midi)
        if (e.message.isNoteOn() && e.message.getNoteNumber() == 60)
        {
            EXPECT_LT (e.sample, c.firstOfB);
        }

    for (const int block : {1, 64, 4096, 333})
    {
        auto settings = options.settings;
        settings.blockSize = block;
        const auto other = OfflineRender::run (settings);
        ASSERT_EQ (other.midi.size(), reference.midi.size()) << block;
        for (size_t i = 0; i < other.midi.size(); ++i)
        {
            EXPECT_EQ (other.midi[i].sample, reference.midi[i].sample) << block << " event " << i;
            EXPECT_TRUE (other.midi[i].message.getDescription() ==
                         reference.midi[i].message.getDescription())
                << block << " event " << i;
        }
    }

    // The state it saves holds the scenes it was given.
    const auto decoded =
        StateCodec::decode (reference.state.getData(), (int)reference.state.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->scenes.scenes[(size_t)sceneB]
                   .values[(size_t)parameterIndex (StemIndex::octave, 0)],
               1);
}

INSTANTIATE_TEST_SUITE_P (Scenes, SceneAt, ::testing::ValuesIn (sceneAtCases),
                          [] (const auto& testParam)
                          { return std::string (testParam.param.name); });

TEST (SceneAt, BackToTheFirstScenePlaysItWithTheSettingsGivenAfterTheState)
{
    const juce::TemporaryFile stateFile;
    const auto state = stateWithTwoScenes();
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));
    RenderOptions options;
    ASSERT_EQ (options.parse ({"--state", stateFile.getFile().getFullPathName(), "--keys", "C5",
                               "--bars", "4", "--set", "sceneChange=bar", "--set", "Octave0=-1",
                               "--scene-at", "2=B", "--scene-at", "3=A"}),
               "");
    const auto result = OfflineRender::run (options.settings);
    ASSERT_EQ (result.error, "");
    std::vector<std::pair<juce::int64, int>> ons;
    for (const auto& e : result.midi)
        if (e.message.isNoteOn())
            ons.emplace_back (e.sample, e.message.getNoteNumber());
    const std::vector<std::pair<juce::int64, int>> expected{
        {0, 48}, {bar, 72}, {2 * bar, 48}, {2 * bar + secondCycle, 48}};
    EXPECT_EQ (ons, expected);
}

TEST (SceneAt, BadRequestsGetAClearMessage)
{
    const std::pair<juce::StringArray, const char*> cases[]{
        {{"--scene-at", "2"}, "--scene-at needs BAR=SCENE"},
        {{"--scene-at", "0=B"}, "the bar must be a whole number from 1"},
        {{"--scene-at", "1.5=B"}, "the bar must be a whole number from 1"},
        {{"--scene-at", "3=J"}, "the scene must be a letter from A to H"},
        {{"--scene-at", "3=AB"}, "the scene must be a letter from A to H"},
    };
    for (const auto& [args, message] : cases)
    {
        RenderOptions options;
        EXPECT_TRUE (options.parse (args).contains (message)) << args.joinIntoString (" ");
    }

    RenderOptions off;
    ASSERT_EQ (off.parse ({"--scene-at", "2=B", "--set", "programChangeScenes=0"}), "");
    EXPECT_TRUE (OfflineRender::run (off.settings).error.contains ("programChangeScenes=0"));
}
// The state of the build before scenes, with lanes, rendered by that build to this MIDI file
// (keys C5 E5 G5 B5, 8 bars at 120 BPM): it plays the same notes now.
TEST (SceneAt, AStateSavedBeforeScenesPlaysAsItDid)
{
    const auto fixtures = juce::File (LARKSPUR_TEST_DATA_DIR).getChildFile ("fixtures");
    RenderOptions options;
    ASSERT_EQ (options.parse ({"--state",
                               fixtures.getChildFile ("state-v2-389-parameters-lanes.bin")
                                   .getFullPathName(),
                               "--keys", "C5 E5 G5 B5", "--bars", "8"}),
               "");
    const auto result = OfflineRender::run (options.settings);
    ASSERT_EQ (result.error, "");
    const juce::TemporaryFile midi (".mid");
    ASSERT_TRUE (OfflineRender::writeMidiFile (result, options.settings, midi.getFile()).wasOk());
    juce::MemoryBlock played, before;
    ASSERT_TRUE (midi.getFile().loadFileAsData (played));
    ASSERT_TRUE (fixtures.getChildFile ("state-v2-389-parameters-lanes.mid").loadFileAsData (before));
    EXPECT_EQ (played, before);
}

} // namespace SceneRenderTests
