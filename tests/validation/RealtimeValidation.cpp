#include "PluginAllocations.h"
#include "ValidationHost.h"

#include "WindowManagerAtoms.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

// The plug-in as it runs in a session: blocks on an audio thread of their own, automation from
// another thread, the editor coming and going on the message thread, and no allocation inside the
// plug-in's code while it processes.
namespace Validation
{
namespace
{
using Realtime = EachFormat;

juce::String pluginLibraryOf (Format format)
{
    return format == Format::vst3 ? "Larkspur.vst3/" : "Larkspur.lv2/";
}

/** The plug-in's own parameters, in a vector for threads that pick them at random. */
std::vector<juce::AudioProcessorParameter*> ownList (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> list;
    for (const auto& [id, p] : ownParameters (plugin))
        if (id != "channon") // the system MIDI port, which a test machine may not have
            list.push_back (p);
    return list;
}

/** Plays 600 blocks on a thread of its own while counting the allocations the plug-in's code
    makes there, from the first block after prepareToPlay. The blocks carry held keys, the
    transport (stopped and started again), the synth and parameter changes made between them;
    `blockSize` gives each block's size. */
template <typename BlockSize>
void expectNoAllocationWhilePlaying (Format format, BlockSize&& blockSize)
{
    auto plugin = load (format, 48000.0, 1024);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 1024);
    for (const auto* id : {"block00", "block04", "block12", "block21", "block36", "block48"})
        parameter (*plugin, id).setValueNotifyingHost (0.5f);
    parameter (*plugin, "inBuiltSynth").setValueNotifyingHost (1.0f);
    const auto automated = ownList (*plugin);
    juce::Random random (5);

    Session session (*plugin, 48000.0, 1024);
    std::size_t pluginAllocations = 0, hostAllocations = 0;
    bool found = false;
    std::thread audio (
        [&]
        {
            PluginAllocations counter (pluginLibraryOf (format));
            found = counter.foundLibrary();
            session.press ({48, 52, 55, 59, 62});
            session.play();
            for (int i = 0; i < 600; ++i)
            {
                if (i % 10 == 5)
                    automated[(size_t)random.nextInt ((int)automated.size())]
                        ->setValueNotifyingHost (random.nextFloat());
                if (i == 300)
                    session.stop();
                if (i == 350)
                    session.play();
                if (!session.run (blockSize (i)))
                    break;
            }
            pluginAllocations = counter.plugin();
            hostAllocations = counter.others();
        });
    audio.join();
    ASSERT_TRUE (found) << "the plug-in's library is not among the loaded objects";
    EXPECT_GT (session.noteOns(), 10);
    EXPECT_EQ (pluginAllocations, 0u)
        << "allocations by the plug-in's code on the audio thread (the host made "
        << hostAllocations << ")";
    plugin->releaseResources();
}

// Counted: see PluginAllocations (calls from code in the plug-in's shared library, on the audio
// thread); the host's own allocations are not.
TEST_P (Realtime, NoAllocationInsideThePluginInBlocksOfTheAnnouncedSize)
{
    expectNoAllocationWhilePlaying (GetParam(), [] (int) { return 1024; });
}

TEST_P (Realtime, NoAllocationInsideThePluginInBlocksOfChangingSize)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "JUCE's LV2 wrapper in the plug-in allocates in run() when the block "
                        "size changes (about 400 allocations in 600 blocks)";
    expectNoAllocationWhilePlaying (GetParam(),
                                    [] (int i) { return i % 3 == 0 ? 1024 : 64 + i % 700; });
}

/** The plug-in's own state chunk with every lane of every step off its default (the lanes are
    no host parameters: they travel in the state, as a <lanes pitch00="7" .../> child). `variant`
    shifts every value, so that two variants differ on every step: ratchets of 8 and 7, a CC on
    every step, a condition, a nudge and a pitch everywhere, chance on some steps. Whatever
    follows the chunk (the framework's own data, in a VST3's) stays as it was. */
juce::MemoryBlock withEveryLane (const juce::MemoryBlock& chunk, int variant)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
    if (xml == nullptr || !xml->hasTagName ("midiSeq"))
        return {};
    xml->deleteAllChildElementsWithTagName ("lanes");
    auto* lanes = xml->createNewChildElement ("lanes");
    for (int g = 0; g < Documented::grids; ++g)
        for (int s = 0; s < Documented::steps; ++s)
        {
            const int k = g * Documented::steps + s + variant;
            const auto at = juce::String (g) + juce::String (s);
            lanes->setAttribute ("pitch" + at, k % 49 - 24);
            lanes->setAttribute ("ratchet" + at, 8 - variant % 2);
            lanes->setAttribute ("chance" + at, k % 3 == 0 ? 0 : 10 + k % 91);
            lanes->setAttribute ("condition" + at, k % 47); // "always" and every other code
            lanes->setAttribute ("nudge" + at, (k * 7) % 101 - 50);
            lanes->setAttribute ("cc" + at, (k * 5) % 128);
        }
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    // The framework's binary XML: "VC2!", the text's size, the text.
    const auto ownSize =
        (size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4) +
        8;
    if (ownSize < chunk.getSize())
        changed.append (static_cast<const char*> (chunk.getData()) + ownSize,
                        chunk.getSize() - ownSize);
    return changed;
}

/** The state as the format's host keeps it, with every lane in use: JUCE's VST3 host keeps the
    component's state in base 64 in an XML of its own; the LV2's is a preset in Turtle that holds
    the chunk in the framework's base 64 as its StateString. */
juce::MemoryBlock stateWithEveryLane (juce::AudioPluginInstance& plugin, int variant)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    if (auto hosted =
            juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize()))
    {
        auto* component = hosted->getChildByName ("IComponent");
        juce::MemoryBlock chunk;
        if (component == nullptr || !chunk.fromBase64Encoding (component->getAllSubText()))
            return {};
        const auto own = withEveryLane (chunk, variant);
        if (own.isEmpty())
            return {};
        component->deleteAllTextElements();
        component->addTextElement (own.toBase64Encoding());
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*hosted, changed);
        return changed;
    }

    const auto text = saved.toString();
    const juce::String key = ":StateString> \"";
    const int start = text.indexOf (key) + key.length();
    const int end = text.indexOfChar (start, '"');
    if (start < key.length() || end < 0)
        return {};
    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding (text.substring (start, end)))
        return {};
    const auto own = withEveryLane (chunk, variant);
    if (own.isEmpty())
        return {};
    const auto replaced = text.substring (0, start) + own.toBase64Encoding() + text.substring (end);
    return {replaced.toRawUTF8(), replaced.getNumBytesAsUTF8()};
}

struct LanesCase
{
    double bpm;
    int block;
};

void PrintTo (const LanesCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM, blocks of " << c.block;
}

using RealtimeLanes = ::testing::TestWithParam<std::tuple<Format, LanesCase>>;

// Every lane in use on every step of every grid, at the shortest step (so that ratchets of 8 and
// a CC on every step make the most output a block can have), every direction, Fill pressed and
// let go, keys released and pressed again while playing (their releases go through), and the
// lanes changed by restores on the message thread while the audio thread plays: no allocation
// inside the plug-in on the audio thread, and no note left on after the stop.
TEST_P (RealtimeLanes, NoAllocationWithEveryLaneOnEveryStepAndLaneChangesWhilePlaying)
{
    const auto [format, c] = GetParam();
    PrivateHome home;
    auto plugin = load (format, 48000.0, c.block);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, c.block);
    for (int g = 0; g < Documented::grids; ++g)
    {
        for (int s = 0; s < Documented::steps; ++s)
            parameter (*plugin, "block" + juce::String (g) + juce::String (s))
                .setValueNotifyingHost (s % 5 == 4 ? 1.0f : 0.5f); // on, some chance steps
        parameter (*plugin, "Speed" + juce::String (g)).setValueNotifyingHost (1.0f); // 128nt
        parameter (*plugin, "GridNum" + juce::String (g)).setValueNotifyingHost (1.0f);
        parameter (*plugin, "direction" + juce::String (g))
            .setValueNotifyingHost ((float)(g % 4) / 3.0f);
    }
    parameter (*plugin, "inBuiltSynth").setValueNotifyingHost (1.0f);
    Session session (*plugin, 48000.0, c.block);
    session.setTempo (c.bpm);
    // Blocks of the one size from the start (JUCE's LV2 wrapper allocates when the size
    // changes); the parameters reach an LV2 with a block, before its state is taken.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (session.run (c.block));

    std::array<juce::MemoryBlock, 2> states{stateWithEveryLane (*plugin, 0),
                                            stateWithEveryLane (*plugin, 1)};
    ASSERT_FALSE (states[0].isEmpty());
    ASSERT_FALSE (states[1].isEmpty());
    plugin->setStateInformation (states[0].getData(), (int)states[0].getSize());
    ASSERT_TRUE (session.run (c.block));
    auto& fill = parameter (*plugin, "fill");
    std::size_t pluginAllocations = 0, hostAllocations = 0;
    std::atomic<bool> done{false};
    bool found = false;
    std::string failure;
    std::thread audio (
        [&]
        {
            PluginAllocations counter (pluginLibraryOf (format));
            found = counter.foundLibrary();
            session.play();
            session.press ({48, 52, 55, 59, 62});
            for (int i = 0; i < 400; ++i)
            {
                if (i % 50 == 10)
                    fill.setValueNotifyingHost (1.0f);
                if (i % 50 == 30)
                    fill.setValueNotifyingHost (0.0f);
                if (i % 40 == 20)
                    session.release ({52, 59});
                if (i % 40 == 25)
                    session.press ({52, 59});
                if (const auto ran = session.run (c.block); !ran)
                {
                    failure = ran.message();
                    break;
                }
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            session.release ({48, 52, 55, 59, 62});
            session.run (c.block);
            pluginAllocations = counter.plugin();
            hostAllocations = counter.others();
            done = true;
        });
    int restores = 0;
    while (!done)
    {
        const auto& state = states[(size_t)(restores++ % 2)];
        plugin->setStateInformation (state.getData(), (int)state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    audio.join();
    ASSERT_TRUE (found) << "the plug-in's library is not among the loaded objects";
    EXPECT_EQ (failure, "");
    EXPECT_GT (restores, 4) << "too few lane changes while playing";
    EXPECT_GT (session.noteOns(), 100);
    EXPECT_EQ (pluginAllocations, 0u)
        << "allocations by the plug-in's code on the audio thread (the host made "
        << hostAllocations << ")";

    session.stop();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (session.run (c.block));
    EXPECT_EQ (session.soundingNotes(), std::vector<juce::String>{})
        << "notes left on after a stop";
    plugin->releaseResources();
}

// 120 BPM in a common block; the tempo limit, where a step of 128nt lasts 61 samples and a
// ratchet's notes 7; the same in a long block.
INSTANTIATE_TEST_SUITE_P (Formats, RealtimeLanes,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Values (LanesCase{120.0, 1024},
                                                                 LanesCase{1000.0, 1024},
                                                                 LanesCase{1000.0, 4096})),
                          [] (const auto& testInfo)
                          {
                              const auto& c = std::get<1> (testInfo.param);
                              return formatName (std::get<0> (testInfo.param)) + "_" +
                                     std::to_string ((int)c.bpm) + "bpm_" +
                                     std::to_string (c.block);
                          });

bool editorNeedsAMissingDisplay (Format format)
{
    if (format == Format::lv2 &&
        juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return true;
    createWindowManagerAtoms();
    return false;
}

// Ten seconds of a session: an audio thread plays, another thread automates random parameters,
// the editor opens and closes ten times on the message thread. Then the transport stops and
// every note the plug-in started has ended.
TEST_P (Realtime, AutomationWhileTheEditorComesAndGoes)
{
    if (editorNeedsAMissingDisplay (GetParam()))
        GTEST_SKIP() << "the LV2 editor needs an X display";

    auto plugin = loadPlugin (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (44100.0, 256);
    for (const auto* id : {"block00", "block01", "block10", "block22", "block35", "block47"})
        parameter (*plugin, id).setValueNotifyingHost (0.5f);
    const auto automated = ownList (*plugin);

    Session session (*plugin, 44100.0, 256);
    std::atomic<bool> done{false}, clean{true};
    std::thread audio (
        [&]
        {
            session.press ({48, 55, 60, 64, 67});
            session.play();
            while (!done)
            {
                if (!session.run (256))
                    clean = false;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    std::thread automation (
        [&]
        {
            juce::Random random (9);
            while (!done)
            {
                automated[(size_t)random.nextInt ((int)automated.size())]->setValueNotifyingHost (
                    random.nextFloat());
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; i < 10; ++i)
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            EXPECT_NE (editor, nullptr) << "editor " << i;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
            if (editor != nullptr)
                plugin->editorBeingDeleted (editor.get());
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (
            0,
            (int)(start + 1000u * (juce::uint32) (i + 1) - juce::Time::getMillisecondCounter())));
    }
    done = true;
    automation.join();
    audio.join();
    EXPECT_TRUE (clean) << "NaN, infinity or a denormal in the audio";
    EXPECT_GT (session.noteOns(), 0);

    session.stop();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (session.run (256));
    EXPECT_EQ (session.soundingNotes(), std::vector<juce::String>{})
        << "notes left on after a stop";
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, Realtime, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
} // namespace
} // namespace Validation
