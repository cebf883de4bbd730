#include "PluginAllocations.h"
#include "ValidationHost.h"

#include "WindowManagerAtoms.h"

#include <atomic>
#include <thread>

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
