#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct GridTiming
{
    std::array<int, 5> cycle{};
    std::array<std::array<int, 32>, 5> stepLength{};
};

/** The cycle and the lengths of the steps in use (the entries past them mean nothing). */
GridTiming timingOf (LarkspurAudioProcessor& p)
{
    GridTiming t;
    const auto& snap = p.getSnapshot();
    for (size_t g = 0; g < 5; ++g)
    {
        t.cycle[g] = EngineSnapshot::get (snap.cycleSamples[g]);
        const auto stepsInUse = (size_t)plain (p, "GridNum" + juce::String ((int)g));
        for (size_t s = 0; s < stepsInUse; ++s)
            t.stepLength[g][s] = EngineSnapshot::get (snap.stepLength[g][s]);
    }
    return t;
}

// Settings changed on another thread while blocks run (the editor, a host's UI or automation
// thread) always reach the step tables: once the changes stop, the tables are those of the
// final values, never of values read a moment too early.
TEST (Concurrency, StepTableSettingsChangedFromAnotherThreadAllTakeEffect)
{
    for (int round = 0; round < 20; ++round)
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        TestHost host (processor, 48000.0, 64);
        host.play();

        std::atomic<bool> done{false};
        std::thread writer (
            [&processor, &done, round]
            {
                juce::Random random (round);
                for (int i = 0; i < 3000; ++i)
                {
                    const auto g = juce::String (random.nextInt (5));
                    setPlain (processor, "Speed" + g, (float)random.nextInt (24));
                    setPlain (processor, "GridNum" + g, (float)(2 + random.nextInt (31)));
                }
                done = true;
            });
        while (!done)
            host.run (64, 64);
        writer.join();
        host.run (128, 64);

        LarkspurAudioProcessor reference (isolatedOptions());
        for (int g = 0; g < 5; ++g)
            for (const auto* stem : {"Speed", "GridNum"})
            {
                const auto id = stem + juce::String (g);
                setPlain (reference, id, plain (processor, id));
            }
        TestHost referenceHost (reference, 48000.0, 64);
        referenceHost.play();
        referenceHost.run (64, 64);

        const auto actual = timingOf (processor), expected = timingOf (reference);
        for (size_t g = 0; g < 5; ++g)
        {
            ASSERT_EQ (actual.cycle[g], expected.cycle[g]) << "round " << round << ", grid " << g;
            ASSERT_EQ (actual.stepLength[g], expected.stepLength[g])
                << "round " << round << ", grid " << g;
        }
    }
}

// A host's program change and the editor's at the same moment apply one program or the other
// completely, never a mix of both.
TEST (Concurrency, ProgramChangesFromTwoThreadsNeverInterleave)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto allValues = [&processor]
    {
        std::vector<float> values;
        for (auto* param : processor.getParameters().processor.getParameters())
            values.push_back (param->getValue());
        return values;
    };

    for (int s = 0; s < 32; ++s)
        setPlain (processor, "block0" + juce::String (s), 1.0f);
    setPlain (processor, "Vel3", 20.0f);
    const auto first = allValues();
    processor.getProgramLibrary().add (processor.getProgramLibrary().capture ("first"));
    for (int s = 0; s < 32; ++s)
        setPlain (processor, "block0" + juce::String (s), 2.0f);
    setPlain (processor, "Vel3", 120.0f);
    const auto second = allValues();
    processor.getProgramLibrary().add (processor.getProgramLibrary().capture ("second"));

    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> ready{0};
        auto apply = [&] (int program)
        {
            ++ready;
            while (ready < 2)
            {
            }
            processor.setCurrentProgram (program);
        };
        std::thread host (apply, 1 + round % 2);
        std::thread editor (apply, 2 - round % 2);
        host.join();
        editor.join();

        const auto now = allValues();
        ASSERT_TRUE (now == first || now == second) << "round " << round;
    }
}
} // namespace
