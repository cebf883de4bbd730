#include "TestHost.h"
#include "render/PatternExport.h"

#include <gtest/gtest.h>

#include <algorithm>

// A clip is rendered by bare engines. Each of its takes must be what the whole processor plays
// from the same state in the same session: free running off, the take's keys held before the
// start and its grid soloed.
namespace
{
std::vector<RenderedEvent> playedByAProcessor (const PatternExport::Request& request,
                                               const std::vector<int>& keys, int soloGrid)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    processor.restoreState (request.state.getData(), (int)request.state.getSize());
    processor.soloGrid = soloGrid;
    setPlain (processor, "freeRun", 0.0f);

    OfflineSessionSpec session;
    session.tempo = request.tempo;
    session.sampleRate = PatternExport::sampleRate;
    session.blockSize = PatternExport::blockSize;
    session.numSamples = PatternExport::lengthInSamples (request);
    session.keepAudio = false;
    session.heldKeys = keys;
    return OfflineSession::run (processor, session).midi;
}

/** The takes as the export makes them: the request's keys, else every grid (or the soloed
    one) alone on the keys that give it the fallback key, merged in time order. */
std::vector<RenderedEvent> takesPlayedByProcessors (const PatternExport::Request& request)
{
    if (!request.keys.empty())
        return playedByAProcessor (request, request.keys, request.soloGrid);
    std::vector<RenderedEvent> merged;
    for (int g = 0; g < Larkspur::numGrids; ++g)
    {
        if (request.soloGrid >= 0 && g != request.soloGrid)
            continue;
        std::vector<int> keys;
        for (int k = g; k >= 0; --k)
            keys.push_back (PatternExport::fallbackKey - k);
        const auto take = playedByAProcessor (request, keys, g);
        merged.insert (merged.end(), take.begin(), take.end());
    }
    std::stable_sort (merged.begin(), merged.end(),
                      [] (const auto& a, const auto& b) { return a.sample < b.sample; });
    return merged;
}

std::vector<juce::String> described (const std::vector<RenderedEvent>& events)
{
    std::vector<juce::String> lines;
    for (const auto& e : events)
        lines.push_back (juce::String (e.sample) + " " + e.message.getDescription());
    return lines;
}

TEST (PatternExport, EveryTakeIsWhatTheProcessorPlays)
{
    // Every grid busy, chance steps (the engine's own random sequence), delays both ways, a
    // shuffle, another speed and length, a resync inside the clip, free running and latch on.
    const auto state = stateWith (
        {{"block00", 1},     {"block03", 2},      {"block06", 1},         {"block011", 2},
         {"block12", 1},     {"block15", 2},      {"block20", 1},         {"block27", 1},
         {"block31", 2},     {"block34", 1},      {"block40", 1},         {"block49", 2},
         {"Event0", 60},     {"Event1", 35},      {"Event3", 80},         {"Event4", 50},
         {"griddelay1", 41}, {"griddelay3", -27}, {"gridshuffle2", 30},   {"Speed4", 10},
         {"GridNum2", 11},   {"Dur1", 16},        {"GlobalRestncBar", 3}, {"freeRun", 1},
         {"latch", 1}});
    struct Case
    {
        const char* name;
        std::vector<int> keys;
        int soloGrid;
    };
    const Case cases[] = {
        {"every grid on the fallback keys", {}, -1},
        {"one soloed grid on the fallback keys", {}, 3},
        {"held keys", {48, 55, 60, 64, 67}, -1},
        {"held keys, a grid soloed", {60, 62}, 1},
    };
    // And a state saved by 2.3.0 (the bundled example), read as it was written.
    juce::MemoryBlock savedByAnEarlierVersion;
    ASSERT_TRUE (juce::File (LARKSPUR_TEST_DATA_DIR)
                     .getChildFile ("fixtures/state-2.3.0.bin")
                     .loadFileAsData (savedByAnEarlierVersion));
    for (const auto& played : {state, savedByAnEarlierVersion})
        for (const auto& c : cases)
        {
            PatternExport::Request request;
            request.state = played;
            request.keys = c.keys;
            request.soloGrid = c.soloGrid;
            request.tempo = 131.0;
            request.bars = 6.0;
            const auto expected = described (takesPlayedByProcessors (request));
            EXPECT_GT (expected.size(), 10u) << c.name;
            EXPECT_EQ (described (PatternExport::render (request)), expected) << c.name;
        }
}
} // namespace
