#include "DirectVst3Host.h"
#include "PluginAllocations.h"
#include "ValidationHost.h"

#include <functional>
#include <memory>

// The built VST3 driven through its own interfaces, with the calls a careless host makes: no
// setupProcessing or a maximum block of 0 or less, blocks longer than announced, sample sizes
// that contradict the setup, calls of 0 samples that carry keys, floods of events, keys on the
// edges of the parts a long block is processed in. Whatever comes, the plug-in must neither crash
// nor leave a key held, and a block it can process must give the MIDI of the same block sent at
// a size the host announced.
namespace Validation
{
namespace
{
using namespace DirectVst3;
using Steinberg::int32;

constexpr int keyChannel = 0; // channel 1, which no grid sends on by default
constexpr int gridChannel = 10;

/** The grids' steps that the validation sessions switch on, sent with a host's first block. */
void switchStepsOn (ParameterChanges& changes)
{
    for (const auto* id : {"block00", "block04", "block12", "block21", "block36", "block48"})
        changes.set (id, 0.5);
}

std::unique_ptr<Plugin> startedPlugin (std::optional<int32> announced,
                                       int32 sampleSize = Steinberg::Vst::kSample32,
                                       double rate = 48000.0)
{
    auto plugin = std::make_unique<Plugin> (LARKSPUR_VST3_PATH);
    if (!plugin->loaded())
        return nullptr;
    plugin->setup (announced, sampleSize, rate);
    plugin->start();
    return plugin;
}

/** One call of a scripted session: its length, the keys it carries and what it claims. */
struct Call
{
    int32 numSamples = 512;
    std::vector<std::pair<int32, int16_t>> presses, releases; // (offset, key)
    bool withOutputs = true;
    std::optional<int32> claimedSampleSize;
    bool doubleBuffers = false;
    enum class Transport
    {
        keep,
        play,
        stop
    } transport = Transport::keep;
};

struct Outcome
{
    std::vector<std::string> events, sounding;
    int gridNotes = 0;
    bool allRefusedSilent = true;
};

/** Runs the calls on a new plug-in (the steps switched on with the first call) and collects its
    MIDI output at transport samples. */
Outcome runSession (std::optional<int32> announced, const std::vector<Call>& calls,
                    int32 sampleSize = Steinberg::Vst::kSample32, double rate = 48000.0)
{
    auto plugin = startedPlugin (announced, sampleSize, rate);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return {};
    Outcome outcome;
    ParameterChanges steps;
    switchStepsOn (steps);
    bool first = true;
    for (const auto& call : calls)
    {
        if (call.transport == Call::Transport::play)
            plugin->play();
        if (call.transport == Call::Transport::stop)
            plugin->stop();
        EventList input;
        for (const auto& [offset, key] : call.presses)
            input.noteOn (offset, key, 0.8f, keyChannel);
        for (const auto& [offset, key] : call.releases)
            input.noteOff (offset, key, keyChannel);
        std::stable_sort (input.events.begin(), input.events.end(),
                          [] (const auto& a, const auto& b)
                          { return a.sampleOffset < b.sampleOffset; });
        Block block;
        block.numSamples = call.numSamples;
        block.input = &input;
        block.parameters = first ? &steps : nullptr;
        block.withOutputs = call.withOutputs;
        block.claimedSampleSize = call.claimedSampleSize;
        block.doubleBuffers = call.doubleBuffers;
        plugin->process (block);
        if (call.claimedSampleSize && *call.claimedSampleSize != plugin->setUpSampleSize() &&
            !call.doubleBuffers)
            outcome.allRefusedSilent = outcome.allRefusedSilent && plugin->lastOutputIsSilent();
        first = false;
    }
    outcome.events = plugin->events;
    outcome.sounding = plugin->soundingNotes();
    outcome.gridNotes = plugin->noteOnsOn (gridChannel);
    return outcome;
}

std::vector<Call> repeated (int count, int32 numSamples)
{
    return std::vector<Call> ((size_t)count, Call{numSamples});
}

std::vector<Call> operator+ (std::vector<Call> a, const std::vector<Call>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::string describeAnnounced (std::optional<int32> announced)
{
    return announced ? std::to_string (*announced) : std::string ("none");
}

/** A key held while the transport plays, then released, then a stop. */
std::vector<Call> heldKeySession (int32 blockSize, int blocksHeld)
{
    Call press{blockSize};
    press.presses = {{0, 60}};
    press.transport = Call::Transport::play;
    Call release{blockSize};
    release.releases = {{blockSize / 2, 60}};
    Call stop{blockSize};
    stop.transport = Call::Transport::stop;
    return std::vector<Call>{press} + repeated (blocksHeld, blockSize) +
           std::vector<Call>{release} + repeated (blocksHeld / 2, blockSize) +
           std::vector<Call>{stop, Call{blockSize}};
}

class DirectHost : public ::testing::Test
{
    PrivateHome home;
};

// No setupProcessing, or a maximum block of 0 or less: the framework's buffers are of its own
// default size then, and no block may be handed to it longer than that.
TEST_F (DirectHost, BlocksOfAnySizeWhateverTheHostAnnounced)
{
    for (const std::optional<int32> announced :
         {std::optional<int32>{}, std::optional<int32>{0}, std::optional<int32>{-1}})
        for (const int32 blockSize : {512, 4096})
        {
            SCOPED_TRACE ("announced " + describeAnnounced (announced) + ", blocks of " +
                          std::to_string (blockSize));
            // Without a setup the framework runs at its default rate, which the host's clock
            // then has too.
            const double rate = announced ? 48000.0 : 44100.0;
            const auto session = heldKeySession (blockSize, 4 * 48000 / blockSize);
            const auto outcome = runSession (announced, session, Steinberg::Vst::kSample32, rate);
            const auto reference = runSession (blockSize, session, Steinberg::Vst::kSample32, rate);
            EXPECT_GT (reference.gridNotes, 2);
            EXPECT_EQ (outcome.events, reference.events);
            EXPECT_EQ (outcome.sounding, std::vector<std::string>{});
        }
}

// A block that claims another sample size than the processing was set up with: its buffers
// cannot be trusted, so it is refused with silence, and its keys still count.
TEST_F (DirectHost, BlocksThatContradictTheSetUpSampleSizeAreRefusedInSilence)
{
    using namespace Steinberg::Vst;
    struct Row
    {
        int32 requested, claimed; // the sample size of the setup asked for, and of the blocks
        bool doubleBuffers;       // what the blocks' buffers really are
        int32 blockSize;
    };
    Plugin probe (LARKSPUR_VST3_PATH);
    ASSERT_TRUE (probe.loaded());
    const bool takes64 = probe.canProcess64();

    for (const auto& row :
         {Row{kSample32, kSample64, false, 1024}, Row{kSample32, kSample64, false, 256},
          Row{kSample32, kSample64, true, 1024}, Row{kSample64, kSample32, false, 1024},
          Row{kSample64, kSample64, true, 1024}})
    {
        // A setup of 64 bits that the plug-in refuses leaves it at 32.
        const auto setUp = row.requested == kSample64 && takes64 ? kSample64 : kSample32;
        SCOPED_TRACE ("set up " + std::to_string (setUp) + " (asked " +
                      std::to_string (row.requested) + "), claimed " +
                      std::to_string (row.claimed) +
                      (row.doubleBuffers ? " over doubles" : " over floats") + ", blocks of " +
                      std::to_string (row.blockSize));
        Call normal{256};
        normal.doubleBuffers = setUp == kSample64;
        Call press = normal;
        press.presses = {{0, 60}};
        press.transport = Call::Transport::play;
        Call contradicting{row.blockSize};
        contradicting.claimedSampleSize = row.claimed;
        contradicting.doubleBuffers = row.doubleBuffers;
        auto released = contradicting;
        released.releases = {{0, 60}};
        Call stop = normal;
        stop.transport = Call::Transport::stop;

        const std::vector<Call> session =
            std::vector<Call>{press} + std::vector<Call> (40, normal) +
            std::vector<Call> (8, contradicting) + std::vector<Call>{released} +
            std::vector<Call> (120, normal) + std::vector<Call>{stop, normal};
        const auto outcome = runSession (256, session, row.requested);
        EXPECT_GT (outcome.gridNotes, 0);
        if (row.claimed != setUp && !row.doubleBuffers)
            EXPECT_TRUE (outcome.allRefusedSilent);
        if (row.claimed == setUp)
            continue; // no contradiction: an ordinary session
        // Released in a refused block: the grids stop long before the transport does.
        auto lastGridNote = std::find_if (outcome.events.rbegin(), outcome.events.rend(),
                                          [] (const std::string& e)
                                          { return e.find (" on ch10 ") != std::string::npos; });
        ASSERT_NE (lastGridNote, outcome.events.rend());
        const auto releasedAt = (1 + 40) * 256 + 9 * row.blockSize;
        EXPECT_LT (std::stoll (*lastGridNote), releasedAt)
            << "the key released in a refused block kept the grids playing";
    }
}

// The keys of a call of 0 samples take effect as if they came at the next block's first sample,
// with or without outputs, with the transport stopped or playing; nothing is echoed raw.
TEST_F (DirectHost, KeysOfACallOfNoSamplesCountFromTheNextBlock)
{
    struct Row
    {
        bool withOutputs, playing, pressInEmptyCall;
    };
    std::vector<Row> rows;
    for (bool withOutputs : {true, false})
        for (bool playing : {true, false})
            for (bool press : {true, false})
                rows.push_back ({withOutputs, playing, press});

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.withOutputs ? "with outputs" : "a flush") +
                      (row.playing ? ", playing" : ", stopped") +
                      (row.pressInEmptyCall ? ", key pressed" : ", key released"));
        const auto build = [&] (bool inEmptyCall)
        {
            Call first{512};
            first.transport = row.playing ? Call::Transport::play : Call::Transport::stop;
            Call empty{0};
            empty.withOutputs = row.withOutputs;
            Call next{512};
            const std::pair<int32, int16_t> key{0, 60};
            if (row.pressInEmptyCall)
                (inEmptyCall ? empty : next).presses = {key};
            else
            {
                first.presses = {key};
                (inEmptyCall ? empty : next).releases = {key};
            }
            Call start{512};
            start.transport = Call::Transport::play;
            Call release{512};
            if (row.pressInEmptyCall)
                release.releases = {{100, 60}};
            Call stop{512};
            stop.transport = Call::Transport::stop;
            // Stopped rows start the transport afterwards: a key that slipped past the engine
            // would play then.
            return std::vector<Call>{first} + repeated (20, 512) + std::vector<Call>{empty, next} +
                   repeated (60, 512) + std::vector<Call>{start} + repeated (60, 512) +
                   std::vector<Call>{release} + repeated (20, 512) +
                   std::vector<Call>{stop, Call{512}};
        };
        const auto outcome = runSession (512, build (true));
        const auto reference = runSession (512, build (false));
        if (row.playing || row.pressInEmptyCall) // else the key is gone before the grids start
            EXPECT_GT (reference.gridNotes, 0);
        EXPECT_EQ (outcome.events, reference.events);
        EXPECT_EQ (outcome.sounding, std::vector<std::string>{});
    }
}

// More keys in calls of 0 samples than are kept for the next block: the releases push presses
// out, so that every key ends.
TEST_F (DirectHost, ReleasesOfCallsOfNoSamplesOutlastAFullStore)
{
    auto plugin = startedPlugin (512);
    ASSERT_NE (plugin, nullptr);
    ParameterChanges steps;
    switchStepsOn (steps);
    plugin->play();
    plugin->process (Block{512, nullptr, &steps});

    EventList presses, releases;
    for (int i = 0; i < 3000; ++i)
        presses.noteOn (0, (int16_t)(i % 128), 0.8f, keyChannel);
    for (int key = 0; key < 128; ++key)
        releases.noteOff (0, (int16_t)key, keyChannel);
    plugin->process (Block{0, &presses});
    plugin->process (Block{0, &releases, nullptr, false});
    for (int i = 0; i < 400; ++i)
        plugin->process (Block{512});
    const auto lastBlocks = plugin->position - 200 * 512;
    for (const auto& e : plugin->events)
        if (e.find (" on ch10 ") != std::string::npos)
            EXPECT_LT (std::stoll (e), lastBlocks) << "a key is still held: " << e;
}

// A long block is processed in parts of the announced size; a key on the edge between two parts
// belongs to exactly one of them, at the same sample as in the unsplit block.
TEST_F (DirectHost, KeysOnTheEdgesOfPartsActOnce)
{
    struct Row
    {
        int32 press, release; // offsets in blocks of 256, processed in parts of 64
    };
    for (const auto& row : {Row{0, 64}, Row{64, 100}, Row{128, 192}, Row{192, 0}, Row{64, 128},
                            Row{63, 65}, Row{65, 255}, Row{255, 64}})
    {
        SCOPED_TRACE ("press at " + std::to_string (row.press) + ", release at " +
                      std::to_string (row.release));
        Call press{256};
        press.presses = {{row.press, 60}};
        press.transport = Call::Transport::play;
        Call release{256};
        release.releases = {{row.release, 60}};
        Call stop{256};
        stop.transport = Call::Transport::stop;
        const auto session = std::vector<Call>{press} + repeated (600, 256) +
                             std::vector<Call>{release} + repeated (200, 256) +
                             std::vector<Call>{stop, Call{256}};
        const auto split = runSession (64, session);
        const auto whole = runSession (256, session);
        EXPECT_GT (whole.gridNotes, 2);
        EXPECT_EQ (split.events, whole.events);
        EXPECT_EQ (split.sounding, std::vector<std::string>{});
    }
}

/** Presses and releases `count` keys spread over one block, the transport playing. */
EventList flood (int count, int32 blockSize)
{
    EventList events ((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const auto offset = (int32)((juce::int64)i * blockSize / count);
        if (i % 2 == 0)
            events.noteOn (offset, (int16_t)(i / 2 % 128), 0.8f, keyChannel);
        else
            events.noteOff (offset, (int16_t)(i / 2 % 128), keyChannel);
    }
    return events;
}

// Floods of events in one block: no allocation inside the plug-in (its code and the framework's
// wrapper it ships with), and every key released again.
TEST_F (DirectHost, FloodsOfEventsAllocateNothingInsideThePlugin)
{
    struct Row
    {
        int32 announced, blockSize;
        int events;
    };
    for (const auto& row : {Row{512, 512, 1000}, Row{512, 512, 5000}, Row{512, 512, 10000},
                            Row{512, 512, 16000}, Row{1, 8192, 8192}})
    {
        SCOPED_TRACE (std::to_string (row.events) + " events in a block of " +
                      std::to_string (row.blockSize) + ", announced " +
                      std::to_string (row.announced));
        auto plugin = startedPlugin (row.announced);
        ASSERT_NE (plugin, nullptr);
        ParameterChanges steps;
        switchStepsOn (steps);
        plugin->play();
        Block first{row.blockSize, nullptr, &steps};
        plugin->process (first);

        auto events = flood (row.events, row.blockSize);
        std::size_t inside = 0, others = 0;
        {
            PluginAllocations counter ("Larkspur.vst3/");
            ASSERT_TRUE (counter.foundLibrary());
            for (int i = 0; i < 3; ++i)
                plugin->process (Block{row.blockSize, &events});
            inside = counter.plugin();
            others = counter.others();
        }
        EXPECT_EQ (inside, 0u) << "allocations inside the plug-in (the host made " << others << ")";
        plugin->stop();
        plugin->process (Block{row.blockSize});
        EXPECT_EQ (plugin->soundingNotes(), std::vector<std::string>{});
    }
}
} // namespace
} // namespace Validation
