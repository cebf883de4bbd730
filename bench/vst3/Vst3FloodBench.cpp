#include "DirectVst3Host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// The built VST3 driven through its own interfaces while a host floods it with events: the time
// of one process call against the number of events it carries. LARKSPUR_BENCH_VST3 names
// another bundle to time (an older build, say).
namespace
{
using namespace DirectVst3;

std::string bundle()
{
    const char* other = std::getenv ("LARKSPUR_BENCH_VST3");
    return other != nullptr ? std::string (other) : std::string (LARKSPUR_VST3_PATH);
}

/** Presses and releases keys, `count` events spread evenly over a block. */
EventList flood (int count, int32 blockSize)
{
    EventList events ((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const auto offset = (int32)((juce::int64)i * blockSize / count);
        if (i % 2 == 0)
            events.noteOn (offset, (int16)(i / 2 % 128));
        else
            events.noteOff (offset, (int16)(i / 2 % 128));
    }
    return events;
}

std::unique_ptr<Plugin> playingPlugin (int32 announced)
{
    auto plugin = std::make_unique<Plugin> (bundle());
    if (!plugin->loaded())
        return nullptr;
    plugin->setup (announced);
    plugin->start();
    plugin->recording = false;
    ParameterChanges steps;
    for (const auto* id : {"block00", "block04", "block12", "block21", "block36", "block48"})
        steps.set (id, 0.5);
    plugin->play();
    plugin->process (Block{announced, nullptr, &steps});
    return plugin;
}

void run (benchmark::State& state, int32 announced, int32 blockSize, int events)
{
    auto plugin = playingPlugin (announced);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 cannot be loaded");
        return;
    }
    auto input = flood (events, blockSize);
    for (auto _ : state)
        plugin->process (Block{blockSize, &input});
    state.counters["events"] = events;
}

/** range(0) events in one block of 512, the size the host announced. */
void floodInAnnouncedBlock (benchmark::State& state)
{
    run (state, 512, 512, (int)state.range (0));
}
BENCHMARK (floodInAnnouncedBlock)
    ->Arg (1000)
    ->Arg (5000)
    ->Arg (10000)
    ->Arg (16000)
    ->Unit (benchmark::kMillisecond);

/** A host that announced blocks of 1 sample sends one of 8192 with an event on every sample. */
void floodInBlockOfOneSampleParts (benchmark::State& state)
{
    run (state, 1, 8192, 8192);
}
BENCHMARK (floodInBlockOfOneSampleParts)->Unit (benchmark::kMillisecond);
} // namespace
