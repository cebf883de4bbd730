#include "ValidationHost.h"

// The project state and the programs as a host uses them.
namespace Validation
{
namespace
{
using State = EachFormat;

void expectSameValues (const std::map<juce::String, float>& actual,
                       const std::map<juce::String, float>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-5f) << what << ": " << id;
}

TEST_P (State, RestoresIntoANewInstanceAndSavesTheSameBytes)
{
    for (const int seed : {1, 2, 3})
    {
        juce::Random random (seed);
        auto first = loadPlugin();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (44100.0, 64);
        scramble (*first, random);
        settle (*first);
        const auto values = ownValues (*first);
        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 8u);

        auto second = loadPlugin();
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (44100.0, 64);
        second->setStateInformation (saved.getData(), (int)saved.getSize());
        settle (*second);
        expectSameValues (ownValues (*second), values, "new instance");

        juce::MemoryBlock again;
        second->getStateInformation (again);
        EXPECT_TRUE (again == saved)
            << "seed " << seed << ": the restored instance saves other bytes than it was given ("
            << again.getSize() << " and " << saved.getSize() << " bytes)";
    }
}

TEST_P (State, GarbageTruncatedAndEmptyChunksChangeNothing)
{
    juce::Random random (11);
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 64);
    scramble (*plugin, random);
    settle (*plugin);
    const auto values = ownValues (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
    for (int i = 0; i < 5; ++i)
    {
        juce::MemoryBlock noise ((size_t)(1 + random.nextInt (4096)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        chunks.emplace_back ("random bytes " + juce::String (i), noise);
    }
    for (const auto fraction : {0.25, 0.5, 0.9})
        chunks.emplace_back (
            "the first " + juce::String (fraction) + " of a state",
            juce::MemoryBlock (saved.getData(), (size_t)((double)saved.getSize() * fraction)));
    chunks.emplace_back ("an empty chunk", juce::MemoryBlock());

    for (const auto& [name, chunk] : chunks)
    {
        plugin->setStateInformation (chunk.getData(), (int)chunk.getSize());
        settle (*plugin);
        expectSameValues (ownValues (*plugin), values, name.toRawUTF8());
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, State, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });

/** Programs with and without the user's preset file. */
class Programs : public ::testing::TestWithParam<std::tuple<Format, bool>>
{
protected:
    PrivateHome home{std::get<1> (GetParam())};
};

TEST_P (Programs, EveryProgramHasANameAndSelectingOneKeepsTheIndexInRange)
{
    const auto [format, withPresets] = GetParam();
    auto plugin = load (format);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    const int programs = plugin->getNumPrograms();
    // JUCE's VST3 wrapper lists programs only when there are two or more: "Init" alone is none.
    if (format == Format::vst3)
    {
        EXPECT_EQ (programs, withPresets ? 4 : 0) << "Init and the user's presets";
    }
    else
    {
        ASSERT_GE (programs, 1);
    }

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < programs; ++i)
        {
            EXPECT_TRUE (plugin->getProgramName (i).trim().isNotEmpty()) << "program " << i;
            plugin->setCurrentProgram (i);
            settle (*plugin);
            const int current = plugin->getCurrentProgram();
            EXPECT_TRUE (current >= 0 && current < programs)
                << "program " << i << " selected, current is " << current;
            Session session (*plugin, 44100.0, 512);
            session.press ({60});
            session.play();
            ASSERT_TRUE (session.run (512)) << "program " << i;
        }
}

// A host that saves the program number beside the state and sets it again after restoring the
// state (as Ardour does with the VST3's program parameter) must get back the settings it saved,
// whichever program was chosen before the edits.
/** Runs the message loop a while: the plug-in tells the host of a program's values, and the
    host re-reads them, asynchronously. */
void settleOnTheMessageThread (juce::AudioPluginInstance& plugin)
{
    settle (plugin);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    settle (plugin);
}

TEST (ProgramRestore, TheProgramNumberSetAfterTheStateKeepsTheSavedSettings)
{
    struct Case
    {
        const char* what;
        int chosenProgram; // -1: none
        bool programBeforeState;
    };
    const Case cases[] = {
        {"a program chosen in the host, set again after the state", 2, false},
        {"a program chosen in the host, set again before the state", 2, true},
        {"the last program chosen in the host", 3, false},
        {"Init chosen in the host", 0, false},
        {"no program chosen", -1, false},
    };

    const PrivateHome home{true};
    for (const auto& c : cases)
    {
        auto first = load (Format::vst3);
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (44100.0, 64);
        if (c.chosenProgram >= 0)
            first->setCurrentProgram (c.chosenProgram);
        settleOnTheMessageThread (*first);

        // Steps 7 and 8 of grid 1 clicked, grid 5 muted.
        for (const auto* id : {"block06", "block07"})
        {
            auto& step = parameter (*first, id);
            step.setValueNotifyingHost (step.getValue() > 0.25f ? 0.0f : 0.5f);
        }
        auto& mute = parameter (*first, "mute4");
        mute.setValueNotifyingHost (1.0f - mute.getValue());
        settleOnTheMessageThread (*first);
        const int savedProgram = first->getCurrentProgram();
        juce::MemoryBlock saved;
        first->getStateInformation (saved);

        auto second = load (Format::vst3);
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (44100.0, 64);
        if (c.programBeforeState)
        {
            second->setCurrentProgram (savedProgram);
            settleOnTheMessageThread (*second);
        }
        second->setStateInformation (saved.getData(), (int)saved.getSize());
        settleOnTheMessageThread (*second);
        const auto restored = ownValues (*second);
        if (!c.programBeforeState)
            second->setCurrentProgram (savedProgram);
        settleOnTheMessageThread (*second);

        // The plug-in holds exactly the saved state, and the host sees no value change.
        juce::MemoryBlock again;
        second->getStateInformation (again);
        EXPECT_TRUE (again == saved) << c.what;
        expectSameValues (ownValues (*second), restored, c.what);
        EXPECT_NEAR (parameter (*second, "mute4").getValue(), mute.getValue(), 1.0e-6f) << c.what;
        EXPECT_EQ (second->getCurrentProgram(), savedProgram) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsAndUsers, Programs,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Bool()),
                          [] (const auto& testInfo)
                          {
                              return formatName (std::get<0> (testInfo.param)) +
                                     (std::get<1> (testInfo.param) ? "WithUserPresets"
                                                                   : "WithoutUserPresets");
                          });
} // namespace
} // namespace Validation
