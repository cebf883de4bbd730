#include "plugin/PluginProcessor.h"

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
            const auto lockName = ProgramBank::interProcessLockName (programs.getFile());
            holder = fork();
            if (holder == 0)
            {
                close (release[1]);
                juce::InterProcessLock lock (lockName);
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
