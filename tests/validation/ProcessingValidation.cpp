/*
 * Plays the built plug-in, as VST3 and as LV2, through a small host and checks the MIDI and audio
 * that come back. A test loads an instance, prepares it, sets parameters by id and then drives it
 * through a Session, which holds the transport, the audio buffer and the recorded events. The
 * Session's destructor still uses the instance, so the Session is declared after it and dies
 * first. The partition test plays one pattern several times, each time in a fresh instance, and
 * compares the recorded events one by one.
 */
#include "ValidationHost.h"

// Lifecycle, sample rates and block sizes, and the MIDI the plug-in plays: the same events at the
// same samples however the host cuts the audio into blocks.
namespace Validation
{
namespace
{
using Processing = EachFormat;

/** Switches on a pattern that plays on three grids, with a chance step and a shuffle. */
void programAPattern (juce::AudioPluginInstance& plugin)
{
    for (const auto* id : {"block00", "block04", "block09", "block013", "block10", "block16",
                           "block20", "block23", "block27"})
        parameter (plugin, id).setValueNotifyingHost (0.5f);    // on
    parameter (plugin, "block02").setValueNotifyingHost (1.0f); // a chance step
    parameter (plugin, "gridshuffle1").setValueNotifyingHost (0.7f);
    parameter (plugin, "inBuiltSynth").setValueNotifyingHost (1.0f);
}

/** Holds three keys and plays `seconds` of the pattern in blocks of the sizes `nextBlock` gives;
    returns the MIDI output. */
template <typename NextBlock>
std::vector<juce::String> playPattern (Format format, double rate, double seconds,
                                       NextBlock&& nextBlock)
{
    // Loaded and prepared for 8192 samples whatever sizes follow, so that two calls at one rate
    // differ only in how the time is cut.
    auto plugin = load (format, rate, 8192);
    if (plugin == nullptr)
    {
        // ASSERT_NE returns void and cannot be used in a function with a result. The empty list
        // returned here then fails the size check in the calling test.
        ADD_FAILURE() << "could not load the plug-in";
        return {};
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, 8192);
    programAPattern (*plugin);
    // These two blocks run before the Session attaches its transport, so the parameter changes are
    // delivered before the timeline starts.
    settle (*plugin);

    Session session (*plugin, rate, 8192);
    session.press ({48, 55, 64});
    session.play();
    const auto total = (juce::int64) (seconds * rate);
    for (juce::int64 done = 0; done < total;)
    {
        // The last block is cut to what is left, so that each partition covers the same time: 4.5
        // s at 44100 Hz is 198450 samples, which blocks of 512 fill with 387 whole blocks and a
        // last one of 306.
        const int block = (int)juce::jmin ((juce::int64)nextBlock(), total - done);
        EXPECT_TRUE (session.run (block));
        done += block;
    }
    plugin->releaseResources();
    return session.events();
}

TEST_P (Processing, CreatesAndDestroysTenTimes)
{
    for (int i = 0; i < 10; ++i)
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr) << "instance " << i;
        plugin->prepareToPlay (44100.0, 512);
        Session session (*plugin, 44100.0, 512);
        session.press ({60});
        session.play();
        ASSERT_TRUE (session.run (512));
        plugin->releaseResources();
    }
}

TEST_P (Processing, PlaysAgainAfterEveryPrepareReleaseAndReset)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Set once, before the first prepareToPlay, so the later cycles also show that the value
    // outlives release, reset and a change of rate.
    parameter (*plugin, "block00").setValueNotifyingHost (0.5f);
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        const double rate = cycle % 2 == 0 ? 44100.0 : 96000.0;
        plugin->prepareToPlay (rate, 1024);
        {
            // The inner scope ends this Session, which takes its play head off the plug-in, before
            // reset() is called. The second Session then brings its own transport and its own
            // count of notes.
            Session session (*plugin, rate, 1024);
            session.press ({60});
            session.play();
            ASSERT_TRUE (session.run (1024));
            EXPECT_EQ (session.noteOns(), 1) << "after prepareToPlay, cycle " << cycle;
        }
        plugin->reset();
        {
            Session session (*plugin, rate, 1024);
            session.press ({62});
            session.play();
            ASSERT_TRUE (session.run (1024));
            EXPECT_EQ (session.noteOns(), 1) << "after reset, cycle " << cycle;
        }
        plugin->releaseResources();
    }
}

TEST_P (Processing, PlaysWhileNonRealtime)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Comes before prepareToPlay, so that the plug-in is already offline when it is prepared.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (44100.0, 512);
    parameter (*plugin, "block00").setValueNotifyingHost (0.5f);
    settle (*plugin);
    Session session (*plugin, 44100.0, 512);
    session.press ({60});
    session.play();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (session.run (512));
    EXPECT_EQ (session.noteOns(), 1);
    plugin->releaseResources();
}

TEST_P (Processing, EveryRateAndBlockSizeGivesCleanAudio)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        auto plugin = loadPlugin (rate, 8192);
        ASSERT_NE (plugin, nullptr);
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, 8192);
        programAPattern (*plugin);
        Session session (*plugin, rate, 8192);
        session.press ({48, 60});
        session.play();
        // Sizes that do not divide 8192 run past it instead of being trimmed: 7 gives 1171 blocks,
        // or 8197 samples. One session goes through all the sizes, so the block size also changes
        // while the pattern plays.
        for (int block : {1, 2, 7, 64, 512, 1024, 4096, 8192})
            for (int done = 0; done < 8192; done += block)
                ASSERT_TRUE (session.run (block)) << rate << " Hz, blocks of " << block;
        // The fixed seed repeats the same sizes in every run. Adding 1 gives 1 to 8192, so no
        // block is empty and none exceeds the session's buffer.
        juce::Random random (7);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE (session.run (1 + random.nextInt (8192))) << rate << " Hz, random blocks";
        EXPECT_GT (session.noteOns(), 0) << rate << " Hz";
        plugin->releaseResources();
    }
}

// Hosts of either format may send a block larger than the one they announced.
TEST_P (Processing, PlaysABlockLargerThanAnnounced)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 256);
    programAPattern (*plugin);
    // 4096 is the size of the session's own buffer, which must hold the largest block run below;
    // the plug-in has been told 256.
    Session session (*plugin, 48000.0, 4096);
    session.press ({60});
    session.play();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (session.run (i % 2 == 0 ? 1024 : 4096));
    EXPECT_GT (session.noteOns(), 0);
    plugin->releaseResources();
}

// The pattern is sample-accurate: how the host cuts the time into blocks changes nothing.
TEST_P (Processing, SameMidiForEveryPartitionIntoBlocks)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        const double seconds = 4.5;
        const auto reference = playPattern (GetParam(), rate, seconds, [] { return 512; });
        // Two empty lists would compare equal, so the reference must hold a fair number of events
        // before a match means anything.
        ASSERT_GT (reference.size(), 20u) << rate << " Hz";

        std::vector<std::pair<juce::String, std::function<int()>>> partitions{
            {"blocks of 7", [] { return 7; }},
            {"blocks of 4096", [] { return 4096; }},
            {"random blocks",
             [random = juce::Random (rate)]() mutable { return 1 + random.nextInt (8192); }}};
        // One-sample blocks take 198450 processBlock calls at this rate; at 192000 Hz they would
        // take 864000.
        if (rate == 44100.0)
            partitions.emplace_back ("blocks of 1", [] { return 1; });

        for (auto& [name, next] : partitions)
        {
            const auto events = playPattern (GetParam(), rate, seconds, next);
            // Must stay ahead of the loop, which indexes the reference by the length of the other
            // list.
            ASSERT_EQ (events.size(), reference.size()) << rate << " Hz, " << name;
            for (size_t i = 0; i < events.size(); ++i)
                ASSERT_EQ (events[i], reference[i]) << rate << " Hz, " << name << ", event " << i;
        }
    }
}

// A stop ends every note the plug-in started, long ones included.
TEST_P (Processing, EveryNoteEndsWhenTheTransportStops)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    programAPattern (*plugin);
    parameter (*plugin, "Dur0").setValueNotifyingHost (0.0f); // the longest notes
    settle (*plugin);

    Session session (*plugin, 48000.0, 512);
    session.press ({48, 55, 64});
    session.play();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (session.run (512));
    ASSERT_GT (session.noteOns(), 0);
    // Without a note still held at this point, the check after the stop would pass with nothing to
    // end.
    ASSERT_FALSE (session.soundingNotes().empty()) << "the stop should find notes sounding";
    session.stop();
    // The note-offs can only come out of a processed block, so the stopped plug-in gets four more,
    // 2048 samples or about 43 ms.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (session.run (512));
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // notes left on.
    EXPECT_EQ (session.soundingNotes(), std::vector<juce::String>{});
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, Processing, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
} // namespace
} // namespace Validation
