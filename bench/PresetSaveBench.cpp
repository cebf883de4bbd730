#include "plugin/PluginProcessor.h"
#include "presets/PresetFileLock.h"
#include "presets/PresetSaver.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A user's library of `count` presets in a folder of its own, with the LV2 mirror beside it. */
struct Library
{
    explicit Library (int count)
    {
        folder.createDirectory();
        LarkspurAudioProcessor::Options options;
        options.midiDevices = MidiOutputDevices::createNoDevices();
        options.presetFile = folder.getChildFile ("LarkspurPresets.json");
        options.bundledPresetFile = folder.getChildFile ("none.json");
        options.lv2PresetFolder = folder.getChildFile ("Larkspur-presets.lv2");
        processor = std::make_unique<LarkspurAudioProcessor> (options);
        for (int i = 0; i < count; ++i)
            processor->getProgramLibrary().add (
                processor->getProgramLibrary().capture ("Preset " + juce::String (i)));
        processor->getProgramLibrary().writeAll();
    }
    ~Library() { folder.getParentDirectory().deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("larkspur-bench").getChildFile ("presets");
    std::unique_ptr<LarkspurAudioProcessor> processor;
};

/** Save with a library of range(0) presets, waited for: the preset file read again under its
    lock, merged, written, and the LV2 presets mirrored. The delete that undoes it is not timed. */
void savePresetBench (benchmark::State& state)
{
    Library library ((int)state.range (0));
    auto& processor = *library.processor;
    for (auto _ : state)
    {
        const auto outcome =
            processor.getProgramLibrary().save (processor.getProgramLibrary().capture ("Saved"));
        bool written = outcome.written;
        benchmark::DoNotOptimize (written);
        state.PauseTiming();
        processor.getProgramLibrary().erase (outcome.programNumber);
        state.ResumeTiming();
    }
}
BENCHMARK (savePresetBench)->Arg (10)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

namespace
{
/** The preset file alone: read again under its lock, merged and written, without the LV2 mirror. */
void writePresetFileBench (benchmark::State& state)
{
    Library library ((int)state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (library.processor->getProgramLibrary().writeAll());
}
BENCHMARK (writePresetFileBench)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

namespace
{
/** What the editor's Save costs the message thread, with a library of range(0) presets, while
    another process holds the preset file's lock (range(1) = 1) or not (0): the program captured
    and the write handed to the background thread. The write itself is waited for untimed. */
void saveInBackgroundCallBench (benchmark::State& state)
{
    Library library ((int)state.range (0));
    auto& programs = library.processor->getProgramLibrary();
    const bool lockHeldElsewhere = state.range (1) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        int release[2] = {-1, -1};
        pid_t holder = -1;
        if (lockHeldElsewhere && pipe (release) == 0)
        {
            const auto file = programs.getFile();
            holder = fork();
            if (holder == 0)
            {
                close (release[1]);
                PresetFileLock lock (file);
                lock.enter (0);
                char ignored;
                [[maybe_unused]] const auto read = ::read (release[0], &ignored, 1);
                _exit (0);
            }
            close (release[0]);
            juce::Thread::sleep (50); // time for the other process to take the lock
        }
        state.ResumeTiming();

        programs.saveInBackground (programs.capture ("Saved"), nullptr);

        state.PauseTiming();
        if (holder > 0)
        {
            close (release[1]);
            waitpid (holder, nullptr, 0);
        }
        while (programs.isWriting())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        programs.erase (programs.size());
        state.ResumeTiming();
    }
}
BENCHMARK (saveInBackgroundCallBench)
    ->Args ({500, 0})
    ->Args ({500, 1})
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
} // namespace

namespace
{
/** Closing an instance (destroying the processor) with range(1) saves still queued, with a
    library of range(0) presets and no other process holding the file: the message thread's
    cost. The queued writes, done by the process's writer afterwards, are waited for untimed. */
void closeWithSavesQueuedBench (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto library = std::make_unique<Library> ((int)state.range (0));
        auto& programs = library->processor->getProgramLibrary();
        for (int i = 0; i < (int)state.range (1); ++i)
            programs.saveInBackground (programs.capture ("Queued " + juce::String (i)), nullptr);
        state.ResumeTiming();

        library->processor.reset();

        state.PauseTiming();
        PresetSaver::shared().waitUntilIdle (120000);
        library.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (closeWithSavesQueuedBench)
    ->Args ({3000, 5})
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5)
    ->Repetitions (3)
    ->ReportAggregatesOnly (false);
} // namespace
