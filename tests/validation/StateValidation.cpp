#include "ValidationHost.h"

// The project state and the programs as a host uses them.
namespace Validation
{
namespace
{
using State = EachFormat;

// The values are normalised, and the tolerance allows for float rounding. The ASSERT leaves only
// this helper: the calling test goes on after a mismatch.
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
        // Lets the new values reach the plug-in's processor before they are read back and saved;
        // the snapshot and the saved state then describe the same moment.
        settle (*first);
        const auto values = ownValues (*first);
        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        // Two empty states would also be equal byte for byte, so the comparison at the end needs a
        // state with content.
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

// One instance takes all the chunks in turn and is compared with the same first snapshot each
// time, so a chunk that was applied even in part shows up.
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
        // Gives 1 to 4096 bytes; the empty chunk is a case of its own below.
        juce::MemoryBlock noise ((size_t)(1 + random.nextInt (4096)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        chunks.emplace_back ("random bytes " + juce::String (i), noise);
    }
    // The size is rounded down: a state of 1001 bytes would give 250, 500 and 900 bytes.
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
    // A member of the fixture, so the environment is switched before the test body loads the
    // plug-in and restored after the body has destroyed it.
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
        // With 0 programs the loops below make no pass, and the count is all that this case
        // checks.
        EXPECT_EQ (programs, withPresets ? 4 : 0) << "Init and the user's presets";
    }
    else
    {
        ASSERT_GE (programs, 1);
    }

    // The second round also covers the step from the last program back to the first.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < programs; ++i)
        {
            EXPECT_TRUE (plugin->getProgramName (i).trim().isNotEmpty()) << "program " << i;
            plugin->setCurrentProgram (i);
            settle (*plugin);
            const int current = plugin->getCurrentProgram();
            // Only the range is checked: the current program need not be the one just selected.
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

// The programs' lanes as a host meets them through the built VST3: a program picked in its
// list brings its lanes into the state the host saves, and a project's own lanes stay when the
// host sets the saved program number around the restore, as Ardour does.
namespace
{
/** The plug-in's own chunk inside the state a VST3 host saves (its component's state, which the
    wrapper may follow with data of its own): where it starts and how long it is. */
struct ComponentState
{
    std::unique_ptr<juce::XmlElement> wrapper;
    juce::MemoryBlock bytes;
    size_t chunkStart = 0, chunkSize = 0;
};

ComponentState componentStateIn (const juce::MemoryBlock& hostState)
{
    ComponentState found;
    found.wrapper =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    const auto* component =
        found.wrapper != nullptr ? found.wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || !found.bytes.fromBase64Encoding (component->getAllSubText()))
        return found;
    const juce::uint8 magic[]{0x56, 0x43, 0x32, 0x21};
    const auto* data = static_cast<const juce::uint8*> (found.bytes.getData());
    for (size_t i = 0; i + 8 < found.bytes.getSize(); ++i)
        if (std::memcmp (data + i, magic, sizeof (magic)) == 0)
        {
            const auto textLength = juce::ByteOrder::littleEndianInt (data + i + 4);
            found.chunkStart = i;
            found.chunkSize = juce::jmin ((size_t)textLength + 9, found.bytes.getSize() - i);
            break;
        }
    return found;
}

std::unique_ptr<juce::XmlElement> pluginXmlIn (const juce::MemoryBlock& hostState)
{
    const auto found = componentStateIn (hostState);
    if (found.chunkSize == 0)
        return {};
    return juce::AudioProcessor::getXmlFromBinary (
        static_cast<const char*> (found.bytes.getData()) + found.chunkStart, (int)found.chunkSize);
}

/** The host's state with the plug-in's own chunk made of xml, the rest as it was. */
juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostState, const juce::XmlElement& xml)
{
    auto found = componentStateIn (hostState);
    EXPECT_GT (found.chunkSize, 0u);
    if (found.chunkSize == 0)
        return {};
    juce::MemoryBlock chunk, component;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    const auto* data = static_cast<const char*> (found.bytes.getData());
    component.append (data, found.chunkStart);
    component.append (chunk.getData(), chunk.getSize());
    const auto end = found.chunkStart + found.chunkSize;
    component.append (data + end, found.bytes.getSize() - end);
    auto* text = found.wrapper->getChildByName ("IComponent");
    text->deleteAllChildElements();
    text->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*found.wrapper, result);
    return result;
}

/** The lanes a saved state carries, by identifier; empty without a "lanes" child. */
std::map<juce::String, juce::String> lanesIn (const juce::MemoryBlock& state)
{
    std::map<juce::String, juce::String> lanes;
    const auto xml = pluginXmlIn (state);
    EXPECT_NE (xml, nullptr);
    if (xml != nullptr)
        if (const auto* child = xml->getChildByName ("lanes"))
            for (int i = 0; i < child->getNumAttributes(); ++i)
                lanes[child->getAttributeName (i)] = child->getAttributeValue (i);
    return lanes;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}
} // namespace

TEST (ProgramLanes, AProgramsLanesReachTheSavedStateAndTheProjectsOwnStayWhenTheHostSetsItAgain)
{
    const PrivateHome home;
    // A preset file with lanes: program 1 has them, program 2 has none.
    const auto presets = juce::File (LARKSPUR_VALIDATION_PRESETS)
                             .getParentDirectory()
                             .getSiblingFile ("data")
                             .getChildFile ("fixtures")
                             .getChildFile ("LarkspurPresets-lanes.json");
    const auto userPresets =
        juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
            .getChildFile ("Larkspur")
            .getChildFile ("LarkspurPresets.json");
    ASSERT_TRUE (presets.copyFileTo (userPresets));
    const std::map<juce::String, juce::String> programLanes{
        {"pitch00", "7"},      {"pitch131", "-24"},   {"pitch412", "24"}, {"ratchet04", "8"},
        {"ratchet20", "2"},    {"chance21", "100"},   {"chance25", "1"},  {"condition00", "6"},
        {"condition08", "40"}, {"condition33", "46"}, {"nudge30", "-50"}, {"nudge35", "50"},
        {"nudge42", "-13"},    {"cc00", "0"},         {"cc05", "127"},    {"cc431", "64"}};

    auto first = load (Format::vst3);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (44100.0, 64);
    ASSERT_EQ (first->getNumPrograms(), 3) << "Init and the two presets";
    first->setCurrentProgram (1);
    settleOnTheMessageThread (*first);
    EXPECT_EQ (lanesIn (stateOf (*first)), programLanes);
    first->setCurrentProgram (2);
    settleOnTheMessageThread (*first);
    EXPECT_TRUE (lanesIn (stateOf (*first)).empty());

    // The project's lanes, edited after program 1 was picked: one value other than the
    // program's, one the program does not have.
    first->setCurrentProgram (1);
    settleOnTheMessageThread (*first);
    const auto picked = stateOf (*first);
    auto xml = pluginXmlIn (picked);
    ASSERT_NE (xml, nullptr);
    auto* lanes = xml->getChildByName ("lanes");
    ASSERT_NE (lanes, nullptr);
    lanes->setAttribute ("pitch00", 5);
    lanes->setAttribute ("nudge431", 9);
    const auto edited = withPluginXml (picked, *xml);
    first->setStateInformation (edited.getData(), (int)edited.getSize());
    settleOnTheMessageThread (*first);
    const auto saved = stateOf (*first);
    auto projectLanes = programLanes;
    projectLanes["pitch00"] = "5";
    projectLanes["nudge431"] = "9";
    ASSERT_EQ (lanesIn (saved), projectLanes);
    ASSERT_EQ (first->getCurrentProgram(), 1);

    for (const bool programBeforeState : {false, true})
    {
        SCOPED_TRACE (programBeforeState ? "program set before the state" : "program set after");
        auto second = load (Format::vst3);
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (44100.0, 64);
        if (programBeforeState)
        {
            second->setCurrentProgram (1);
            settleOnTheMessageThread (*second);
        }
        second->setStateInformation (saved.getData(), (int)saved.getSize());
        settleOnTheMessageThread (*second);
        if (!programBeforeState)
            second->setCurrentProgram (1);
        settleOnTheMessageThread (*second);
        const auto again = stateOf (*second);
        EXPECT_EQ (lanesIn (again), projectLanes);
        EXPECT_TRUE (again == saved);
    }
}

INSTANTIATE_TEST_SUITE_P (FormatsAndUsers, Programs,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Bool()),
                          [] (const auto& testInfo)
                          {
                              // Builds names such as VST3WithUserPresets. GoogleTest needs them to
                              // be unique among the four combinations and made of letters, digits
                              // and underscores.
                              return formatName (std::get<0> (testInfo.param)) +
                                     (std::get<1> (testInfo.param) ? "WithUserPresets"
                                                                   : "WithoutUserPresets");
                          });
} // namespace
} // namespace Validation
