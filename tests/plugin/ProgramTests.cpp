#include "AllocationCounter.h"
#include "FakeMidiDevices.h"
#include "HostGestureLog.h"
#include "ProgramSamples.h"
#include "TestHost.h"
#include "editor/EditorModel.h"
#include "editor/GlobalPanel.h"
#include "formats/lv2/Lv2PresetBundle.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// GoogleTest builds a new fixture for each test, so every test here starts with its own processor
// and an empty program list.
class Programs : public ::testing::Test
{
protected:
    LarkspurAudioProcessor processor{isolatedOptions()};
    // Must stay declared after the processor: it is constructed from the processor's broadcaster,
    // and members are destroyed in reverse order, so the counter goes first.
    ChangeCounter changes{processor.gridLayoutChanged};
};
} // namespace

TEST_F (Programs, NumbersNamesAndTheInitEntry)
{
    EXPECT_EQ (processor.getNumPrograms(), 1) << "only \"Init\"";
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "never a number past the list";
    EXPECT_EQ (processor.getProgramName (0), "Init");

    // Three records plus "Init" make four programs, numbered 0 to 3.
    for (int i = 1; i <= 3; ++i)
        processor.getProgramLibrary().add (sampleProgram (i, "P" + juce::String (i)));

    // The host enumerates 0 .. getNumPrograms() - 1, which must reach the last record.
    EXPECT_EQ (processor.getNumPrograms(), 4);
    const juce::StringArray expected{"Init", "P1", "P2", "P3"};
    for (int p = 0; p < processor.getNumPrograms(); ++p)
        EXPECT_EQ (processor.getProgramName (p), expected[p]) << p;

    // Numbers past the list are ignored, not read.
    EXPECT_EQ (processor.getProgramName (4), juce::String());
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    // With 3 as the last valid number, 4 is the first one past the end and -3 covers the negative
    // side. Neither pick may touch a parameter or send a message.
    changes.reset();
    const auto before = parameterValues (processor);
    processor.setCurrentProgram (4);
    processor.setCurrentProgram (-3);
    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_EQ (changes.deliveredCount(), 0);

    // A rename coming from the host has no effect: the stored name stays "P2".
    processor.changeProgramName (2, "Renamed");
    EXPECT_EQ (processor.getProgramName (2), "P2");
}

TEST_F (Programs, InitBringsBackTheSettingsOfANewInstance)
{
    // "Init" is in the host's list like any program: picking it must do what it says.
    processor.getProgramLibrary().add (sampleProgram (1, "One"));
    processor.getProgramLibrary().add (sampleProgram (2, "Two"));
    processor.setCurrentProgram (2);
    // Moves one parameter away from what program 2 gave, so the pick of "Init" has to undo a
    // manual edit as well as a program.
    setPlain (processor, "Vel3", 11.0f);
    changes.reset();

    processor.setCurrentProgram (0);

    // The defaults are taken from a second instance instead of being listed here, so this check
    // follows along when a default changes.
    LarkspurAudioProcessor fresh (isolatedOptions());
    EXPECT_EQ (parameterValues (processor), parameterValues (fresh));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (changes.deliveredCount(), 1);
}

TEST_F (Programs, ANewInstanceReportsInitSoThatAHostsFirstPickApplies)
{
    // Hosts (the VST3 wrapper among them) skip a pick of the program reported as current.
    // A new instance holds the defaults, which is "Init"; program 1 was never applied.
    processor.getProgramLibrary().add (sampleProgram (1, "One"));
    LarkspurAudioProcessor fresh (isolatedOptions());
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 1) << "an added program is current";
}

TEST_F (Programs, ApplyingAProgramWritesEveryParameterAndSendsOneMessage)
{
    const auto first = sampleProgram (1, "One");
    const auto second = sampleProgram (2, "Two");
    processor.getProgramLibrary().add (first);
    processor.getProgramLibrary().add (second);

    for (const auto& [number, record] : {std::pair{2, second}, std::pair{1, first}})
    {
        changes.reset();
        processor.setCurrentProgram (number);

        EXPECT_EQ (processor.getCurrentProgram(), number);
        EXPECT_EQ (changes.deliveredCount(), 1);
        EXPECT_EQ ((int)plain (processor, "velGridButton131"),
                   record.valueOf (StemIndex::velGridButton, 1, 31));
        EXPECT_EQ ((int)plain (processor, "Octave4"), record.valueOf (StemIndex::octave, 4));
        EXPECT_EQ ((int)plain (processor, "gridMidiRoute2"),
                   record.valueOf (StemIndex::gridMidiRoute, 2));

        // Reading all parameters back gives the record again, field by field, but Free
        // running, which a program leaves as it is.
        auto expected = record;
        expected.valueOf (StemIndex::freeRun) = 0;
        EXPECT_TRUE (processor.getProgramLibrary().capture (record.name) == expected) << number;
    }

    // A record equal to the current values is still written completely.
    changes.reset();
    processor.setCurrentProgram (1);
    EXPECT_EQ (changes.deliveredCount(), 1);
}

// A host recording automation takes a program change as one move: every parameter the program
// sets is inside one gesture that is open on all of them before the first value arrives, and
// a setting the program leaves alone (Free running) sees no gesture at all.
TEST_F (Programs, AProgramIsOneGestureOnEveryParameterItSets)
{
    processor.getProgramLibrary().add (sampleProgram (3, "Three"));
    processor.setCurrentProgram (0);
    setPlain (processor, "freeRun", 1.0f);

    for (const int number : {1, 0})
    {
        HostGestureLog log (processor);
        processor.setCurrentProgram (number);

        Larkspur::forEachParameter (
            [&] (const Larkspur::ParameterRef& ref)
            {
                EXPECT_EQ (log.of (ref.index), ref.row.keptByProgram() ? "" : "BCE")
                    << "program " << number << ", " << ref.id();
            });
        const auto firstOf = [&log] (char kind)
        {
            return std::find_if (log.order.begin(), log.order.end(),
                                 [kind] (const auto& e) { return e.first == kind; });
        };
        const auto lastOf = [&log] (char kind)
        {
            return std::find_if (log.order.rbegin(), log.order.rend(),
                                 [kind] (const auto& e) { return e.first == kind; })
                .base();
        };
        EXPECT_TRUE (lastOf ('B') <= firstOf ('C')) << "every gesture opens before any value";
        EXPECT_TRUE (lastOf ('C') <= firstOf ('E')) << "and closes after the last";
        EXPECT_EQ (plain (processor, "freeRun"), 1.0f);
    }
}

TEST_F (Programs, SetAllValueWritesTheStemInEveryGrid)
{
    struct Case
    {
        const char* stem;
        int value;
    };
    for (const auto& c :
         {Case{"Vel", 64}, Case{"Octave", -2}, Case{"gridMidiRoute", 3}, Case{"Speed", 13}})
    {
        changes.reset();
        Larkspur::EditorModel (processor).apply (
            Larkspur::EditorModel::inEveryGrid (Larkspur::stemNamed (c.stem), c.value));
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ ((int)plain (processor, c.stem + juce::String (g)), c.value) << c.stem << g;
        EXPECT_EQ (changes.deliveredCount(), 1) << c.stem;
    }
    EXPECT_EQ ((int)plain (processor, "Vel0"), 64) << "other stems keep their values";
}

TEST_F (Programs, CaptureReadsEveryParameter)
{
    setPlain (processor, "Octave2", -2.0f);
    setPlain (processor, "channon", 1.0f);
    setPlain (processor, "Speed1", 13.0f);
    // Grid 4, step 31: the digits after the stem split as 4 and 31, matching valueOf (block, 4,
    // 31) below.
    setPlain (processor, "block431", 2.0f);
    setPlain (processor, "gridshuffle3", -75.0f);

    const auto p = processor.getProgramLibrary().capture ("Captured");
    EXPECT_EQ (p.name, "Captured");
    EXPECT_EQ (p.valueOf (StemIndex::octave, 2), -2);
    EXPECT_TRUE (p.valueOf (StemIndex::channon));
    EXPECT_EQ (p.valueOf (StemIndex::speed, 1), 13);
    EXPECT_EQ (p.valueOf (StemIndex::block, 4, 31), 2);
    EXPECT_EQ (p.valueOf (StemIndex::gridShuffle, 3), -75);
    // Defaults elsewhere.
    EXPECT_EQ (p.valueOf (StemIndex::velGridButton, 0, 0), 100);
    // This default is read from grid 4 and is not claimed for the other grids.
    EXPECT_EQ (p.valueOf (StemIndex::gridMidiRoute, 4), 14);
    EXPECT_EQ (p.valueOf (StemIndex::gridNum, 0), 16);
    EXPECT_FALSE (p.valueOf (StemIndex::inBuiltSynth));
}

TEST_F (Programs, AddingMakesTheRecordCurrentAndRemovingChecksTheNumber)
{
    EXPECT_EQ (processor.getProgramLibrary().add (sampleProgram (1, "A")), 1);
    EXPECT_EQ (processor.getProgramLibrary().add (sampleProgram (2, "B")), 2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    // 0 is "Init", which has no record to remove, and 3 is one past the two records. Both calls
    // must report false and leave the list alone.
    EXPECT_FALSE (processor.getProgramLibrary().remove (0));
    EXPECT_FALSE (processor.getProgramLibrary().remove (3));
    EXPECT_TRUE (processor.getProgramLibrary().remove (1));
    // A fatal check, because calling front() on an empty vector is undefined.
    ASSERT_EQ (processor.getProgramLibrary().all().size(), 1u);
    // Removing program 1 moves the later records down, so "B" is now program 1.
    EXPECT_EQ (processor.getProgramLibrary().all().front().name, "B");
}

// Runs host calls on a second thread while this thread adds, captures and removes records. There
// is little to assert on values; the point is that the two can overlap without a crash or a hang.
TEST_F (Programs, HostThreadSelectingProgramsWhileTheListChanges)
{
    for (int i = 0; i < 4; ++i)
        processor.getProgramLibrary().add (sampleProgram (i, "P" + juce::String (i)));

    // Both variables are shared between the two threads, hence atomic: stop ends the host loop and
    // applied counts its finished rounds.
    std::atomic<bool> stop{false};
    std::atomic<int> applied{0};
    std::thread host (
        [&]
        {
            // The fixed seed repeats the same sequence of numbers on each run, though how the
            // threads interleave still varies.
            juce::Random random (7);
            while (!stop)
            {
                // Draws 0 to 7 while the list holds four or five records, so 6 and 7 are past the
                // end and must be ignored in the middle of a change too.
                processor.setCurrentProgram (random.nextInt (8));
                (void)processor.getProgramName (random.nextInt (8));
                (void)processor.getNumPrograms();
                ++applied;
            }
        });

    const auto end = juce::Time::getMillisecondCounter() + 300;
    // Runs for at least 300 ms and until the host thread has finished 20 rounds, so a slow machine
    // still gets real overlap.
    for (int i = 0; juce::Time::getMillisecondCounter() < end || applied < 20; ++i)
    {
        processor.getProgramLibrary().add (
            processor.getProgramLibrary().capture ("Added" + juce::String (i)));
        // The size is read after the add, so the number is valid: with five records and i = 7 it
        // is 1 + 7 % 5 = 3. One add and one removal per round keep the list at four.
        processor.getProgramLibrary().remove (
            1 + i % juce::jmax (1, (int)processor.getProgramLibrary().all().size()));
        // Delivers pending change messages on this thread while the host thread goes on causing
        // new ones.
        processor.gridLayoutChanged.dispatchPendingMessages();
    }

    // Must be set before join(), or the host loop never ends. Avoid fatal assertions between
    // starting the thread and joining it: an early return would destroy a joinable std::thread,
    // which terminates the process.
    stop = true;
    host.join();
    EXPECT_GT (applied.load(), 0);
    EXPECT_GE (processor.getProgramLibrary().all().size(), 1u);
}

//==============================================================================
namespace
{
/** What a host does with the program number it saved beside the state, after restoring the
    state: it sets the number again, as the framework's VST3 controller does, which applies the
    program only when the number differs from the one reported as current (and limits it to the
    list the instance has now). */
void setProgramAsTheHostSavedIt (LarkspurAudioProcessor& p, int savedProgram)
{
    const int program = juce::jlimit (0, p.getNumPrograms() - 1, savedProgram);
    if (program != p.getCurrentProgram())
        p.setCurrentProgram (program);
}

juce::MemoryBlock stateOf (LarkspurAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (ProgramRestore, SettingTheSavedProgramAfterTheStateKeepsTheSavedSettings)
{
    struct Case
    {
        const char* what;
        int chosen;        // the program picked before the edits; -1: none
        int currentBefore; // the restoring instance's current program before the restore
        int programsLater; // the records the restoring instance has
    };
    const Case cases[] = {
        {"a program picked, restored into a new instance", 2, 0, 3},
        {"a program picked, restored where another one is current", 2, 3, 3},
        {"the last program picked", 3, 0, 3},
        {"Init picked", 0, 2, 3},
        {"no program picked", -1, 1, 3},
        {"a program picked, and the list has shrunk since", 3, 0, 1},
    };

    for (const auto& c : cases)
    {
        LarkspurAudioProcessor original (isolatedOptions());
        for (int i = 1; i <= 3; ++i)
            original.getProgramLibrary().add (sampleProgram (i, "P" + juce::String (i)));
        original.getProgramLibrary().adoptRestoredProgram (0); // as a new instance
        if (c.chosen >= 0)
            original.setCurrentProgram (c.chosen);
        // Steps 7 and 8 of grid 1 clicked, grid 5 muted.
        setPlain (original, "block06", plain (original, "block06") > 0.0f ? 0.0f : 1.0f);
        setPlain (original, "block07", plain (original, "block07") > 0.0f ? 0.0f : 1.0f);
        setPlain (original, "mute4", 1.0f - plain (original, "mute4"));
        const auto edited = parameterValues (original);
        const int hostSaved = original.getCurrentProgram();
        const auto state = stateOf (original);

        LarkspurAudioProcessor restored (isolatedOptions());
        for (int i = 1; i <= c.programsLater; ++i)
            restored.getProgramLibrary().add (sampleProgram (i, "P" + juce::String (i)));
        restored.setCurrentProgram (c.currentBefore);

        restored.setStateInformation (state.getData(), (int)state.getSize());
        setProgramAsTheHostSavedIt (restored, hostSaved);
        EXPECT_EQ (parameterValues (restored), edited) << c.what;

        // Restoring the same again changes nothing.
        restored.setStateInformation (state.getData(), (int)state.getSize());
        setProgramAsTheHostSavedIt (restored, hostSaved);
        EXPECT_EQ (parameterValues (restored), edited) << c.what << ", restored twice";
        // The settings are the project's, not the program's: the preset box names none.
        EXPECT_FALSE (restored.getProgramLibrary().hasAppliedProgram()) << c.what;
    }
}

TEST (ProgramRestore, ThePreviousFormatOfTheStateStillRestores)
{
    // A state without the program number (every state saved up to 2.3.0, and one saved with
    // "Init" current) restores with "Init" current, whatever was current before.
    LarkspurAudioProcessor original (isolatedOptions());
    setPlain (original, "Vel2", 12.0f);
    const auto state = stateOf (original);
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize())
                      ->hasAttribute ("currentProgram"));

    LarkspurAudioProcessor restored (isolatedOptions());
    restored.getProgramLibrary().add (sampleProgram (1, "P1"));
    restored.setCurrentProgram (1);
    restored.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 0);
    EXPECT_EQ (parameterValues (restored), parameterValues (original));
}

namespace
{
/** The host's side of AudioProcessorListener: the parameter values reported to it. */
class ReportedValues final : public juce::AudioProcessorListener
{
public:
    explicit ReportedValues (juce::AudioProcessor& p)
        : processor (p)
    {
        values.reserve (1024); // reports arrive from the audio thread: no allocation there
        processor.addListener (this);
    }
    ~ReportedValues() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> values;

private:
    juce::AudioProcessor& processor;
};
} // namespace

// A host that sets a program just before restoring the state (Ardour sets the project's last
// preset first) has been told the program's values; the first block after the restore tells it
// the restored ones, once, without allocating.
TEST (ProgramRestore, TheFirstBlockAfterARestoreReportsEveryRestoredValue)
{
    LarkspurAudioProcessor original (isolatedOptions());
    setPlain (original, "block06", 1.0f);
    setPlain (original, "mute4", 1.0f);
    const auto state = stateOf (original);

    LarkspurAudioProcessor p (isolatedOptions());
    p.getProgramLibrary().add (sampleProgram (2, "P"));
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    ReportedValues host (p);

    p.setCurrentProgram (1);
    p.setStateInformation (state.getData(), (int)state.getSize());
    host.values.clear();

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        p.processBlock (audio, midi);
        allocations = ScopedAllocationCounter::count();
    }
    EXPECT_EQ (allocations, 0u);
    const auto& params = p.AudioProcessor::getParameters();
    ASSERT_EQ (host.values.size(), (size_t)params.size());
    for (const auto& [index, value] : host.values)
        EXPECT_EQ (value, params[index]->getValue()) << params[index]->getName (40);
    EXPECT_EQ (plain (p, "block06"), 1.0f);
    EXPECT_EQ (plain (p, "mute4"), 1.0f);

    host.values.clear();
    p.processBlock (audio, midi);
    EXPECT_TRUE (host.values.empty()) << "once per restore";
}

// A host that sets a program on the message thread just before restoring the state (Ardour 8)
// is told the program's values as edits at once, queues them for the processor and delivers
// them on the audio thread ahead of the first block after the restore: that block puts the
// restored values back, with what was set on the message thread after the restore, and tells
// the host those.
TEST (ProgramRestore, TheFirstBlockAfterARestorePutsBackWhatTheHostDeliveredOverIt)
{
    LarkspurAudioProcessor original (isolatedOptions());
    setPlain (original, "block06", 1.0f);
    setPlain (original, "mute4", 1.0f);
    const auto state = stateOf (original);

    // As the VST3 wrapper makes it (an LV2 host delivers its own later settings this way).
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    LarkspurAudioProcessor p (isolatedOptions());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_VST3);
    p.getProgramLibrary().add (sampleProgram (2, "P"));
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    p.setCurrentProgram (1);
    const auto& params = p.AudioProcessor::getParameters();
    std::vector<float> programsValues;
    for (auto* param : params)
        programsValues.push_back (param->getValue());
    p.setStateInformation (state.getData(), (int)state.getSize());
    setPlain (p, "Vel2", 12.0f); // the user's edit after the restore
    const auto expected = parameterValues (p);
    ReportedValues host (p);

    std::size_t allocations = 0;
    std::thread audioThread (
        [&]
        {
            // The program's values, as the framework hands the host's queued changes to the
            // processor, then the block.
            for (int i = 0; i < params.size(); ++i)
            {
                params[i]->setValue (programsValues[(size_t)i]);
                params[i]->sendValueChangedMessageToListeners (programsValues[(size_t)i]);
            }
            host.values.clear();
            ScopedAllocationCounter counter;
            p.processBlock (audio, midi);
            allocations = ScopedAllocationCounter::count();
        });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (parameterValues (p), expected);
    EXPECT_EQ (plain (p, "block06"), 1.0f);
    EXPECT_EQ (plain (p, "mute4"), 1.0f);
    EXPECT_EQ (plain (p, "Vel2"), 12.0f);
    ASSERT_EQ (host.values.size(), (size_t)params.size());
    for (const auto& [index, value] : host.values)
        EXPECT_EQ (value, params[index]->getValue()) << params[index]->getName (40);
}

//==============================================================================
// Free running says how the grids follow the host, which the performer sets for the evening;
// a program (many were saved before the switch existed and lack it) leaves it as it is, while
// the built-in synth stays part of the program.
TEST (ProgramFreeRunning, LoadingAProgramLeavesFreeRunningAsItIs)
{
    const auto folder = juce::File::createTempFile ("larkspur-free-run");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto oldFile = folder.getChildFile ("LarkspurPresets.json");
    ASSERT_TRUE (juce::File (LARKSPUR_TEST_DATA_DIR)
                     .getChildFile ("fixtures/LarkspurPresets-2.3.0.json")
                     .copyFileTo (oldFile));

    auto options = isolatedOptions();
    options.presetFile = oldFile;
    LarkspurAudioProcessor p (options);
    ASSERT_EQ (p.getNumPrograms(), 3) << "Init and the two programs of the 2.3.0 file";
    auto withFree = sampleProgram (2, "Free off in the record");
    withFree.valueOf (StemIndex::freeRun) = 0;
    p.getProgramLibrary().add (withFree); // 3
    withFree.valueOf (StemIndex::freeRun) = 1;
    withFree.name = "Free on in the record";
    p.getProgramLibrary().add (withFree); // 4

    struct Case
    {
        const char* what;
        int program;
        float synthAfter;
    };
    const Case cases[] = {
        {"a 2.3.0 program without the key, synth on", 1, 1.0f},
        {"a 2.3.0 program without the key, synth off", 2, 0.0f},
        {"a record with Free off", 3, (float)withFree.valueOf (StemIndex::inBuiltSynth)},
        {"a record with Free on", 4, (float)withFree.valueOf (StemIndex::inBuiltSynth)},
        {"Init", 0, 0.0f},
    };
    for (const float free : {1.0f, 0.0f})
        for (const auto& c : cases)
        {
            setPlain (p, "freeRun", free);
            setPlain (p, "inBuiltSynth", 1.0f - c.synthAfter);
            p.setCurrentProgram (c.program);
            EXPECT_EQ (plain (p, "freeRun"), free) << c.what;
            EXPECT_EQ (plain (p, "inBuiltSynth"), c.synthAfter) << c.what;
        }

    folder.deleteRecursively();
}

//==============================================================================
namespace
{
/** The host's side of AudioProcessorListener: counts the notices of a changed program. */
class ProgramNoticeCounter final : public juce::AudioProcessorListener
{
public:
    explicit ProgramNoticeCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~ProgramNoticeCounter() override { processor.removeListener (this); }

    void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& d) override
    {
        if (d.programChanged)
            programs.push_back (changed->getCurrentProgram());
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    std::vector<int> programs; // getCurrentProgram() at each notice

private:
    juce::AudioProcessor& processor;
};
} // namespace

TEST (ProgramNotice, APresetPickedInThePresetBoxIsShownToTheHost)
{
    LarkspurAudioProcessor p (isolatedOptions());
    for (int i = 1; i <= 3; ++i)
        p.getProgramLibrary().add (sampleProgram (i, "P" + juce::String (i)));
    p.getProgramLibrary().adoptRestoredProgram (0);
    GlobalPanel panel (p);
    panel.setSize (1206, 50);
    ProgramNoticeCounter host (p);

    panel.presets.presetBox.setSelectedId (2, juce::sendNotificationSync);
    pump();
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (host.programs, std::vector<int>{2});

    // A number that names no program changes nothing, and tells nothing.
    p.setCurrentProgram (9);
    pump();
    EXPECT_EQ (host.programs, std::vector<int>{2});

    // A restore reports no change of its own: the host sets the number it saved.
    const auto state = stateOf (p);
    p.setStateInformation (state.getData(), (int)state.getSize());
    pump();
    EXPECT_EQ (host.programs, std::vector<int>{2});
}

//==============================================================================
namespace
{
// Gives each test its own folder on disk, with separate places for the user's preset file and the
// bundled one.
class PresetFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (root().createDirectory().wasOk()); }
    // Deletes recursively because the tests leave nested folders and files behind.
    void TearDown() override { root().deleteRecursively(); }

    juce::File root() const { return folder.getFile(); }

    LarkspurAudioProcessor::Options options() const
    {
        auto o = isolatedOptions();
        // The "user/Larkspur" folders do not exist yet, so a first write also has to create the
        // parent folders.
        o.presetFile = root()
                           .getChildFile ("user")
                           .getChildFile ("Larkspur")
                           .getChildFile ("LarkspurPresets.json");
        o.bundledPresetFile = root().getChildFile ("bundle").getChildFile ("LarkspurPresets.json");
        return o;
    }

    // Used for its unique path; SetUp turns that path into a directory.
    juce::TemporaryFile folder;
};
} // namespace

TEST_F (PresetFolder, ASavedPresetIsReadByTheNextInstance)
{
    // Declared outside the block so the list outlives the first instance, which is destroyed
    // before the second one reads the file.
    std::vector<LarkspurProgram> saved;
    {
        LarkspurAudioProcessor first (options());
        EXPECT_TRUE (first.getProgramLibrary().all().empty());
        first.getProgramLibrary().add (sampleProgram (3, "Saved"));
        first.getProgramLibrary().add (sampleProgram (4, "Also saved"));
        ASSERT_TRUE (first.getProgramLibrary().writeAll());
        saved = first.getProgramLibrary().all();
    }

    LarkspurAudioProcessor second (options());
    EXPECT_EQ (second.getProgramLibrary().all(), saved);
    EXPECT_EQ (second.getCurrentProgram(), 0) << "nothing applied: the defaults, \"Init\"";
    // Two stored programs plus "Init".
    EXPECT_EQ (second.getNumPrograms(), 3);
    LarkspurAudioProcessor untouched (isolatedOptions());
    EXPECT_EQ (parameterValues (second), parameterValues (untouched))
        << "construction applies no program";
}

TEST_F (PresetFolder, TheBundledFileIsReadOnlyWhileTheUserHasNone)
{
    const auto o = options();
    // No user file exists at this point, so the next instance falls back to this bundled one.
    ASSERT_TRUE (PresetFile::writeFile (o.bundledPresetFile, {sampleProgram (1, "Factory")}));
    {
        LarkspurAudioProcessor p (o);
        ASSERT_EQ (p.getProgramLibrary().all().size(), 1u);
        EXPECT_EQ (p.getProgramLibrary().all().front().name, "Factory");

        p.getProgramLibrary().add (sampleProgram (2, "Mine"));
        ASSERT_TRUE (p.getProgramLibrary().writeAll());
    }
    EXPECT_EQ (PresetFile::readFile (o.bundledPresetFile)->size(), 1u)
        << "the bundle is never written";

    // Two programs come back because the write stored the whole list, "Factory" included, in the
    // user's file.
    LarkspurAudioProcessor later (o);
    ASSERT_EQ (later.getProgramLibrary().all().size(), 2u);
    EXPECT_EQ (later.getProgramLibrary().all().back().name, "Mine");

    // Once the user has a file, it wins even when it is empty.
    ASSERT_TRUE (PresetFile::writeFile (o.presetFile, {}));
    EXPECT_TRUE (LarkspurAudioProcessor (o).getProgramLibrary().all().empty());
}

TEST_F (PresetFolder, AFailedWriteReportsFalseAndKeepsTheListInMemory)
{
    auto o = options();
    ASSERT_TRUE (o.presetFile.createDirectory().wasOk()); // a folder where the file belongs
    // The file inside keeps the folder from being empty, and its survival at the end shows that
    // the failed write did not clear the way by deleting it.
    ASSERT_TRUE (o.presetFile.getChildFile ("inside.txt").replaceWithText ("x"));

    LarkspurAudioProcessor p (o);
    EXPECT_TRUE (p.getProgramLibrary().all().empty());
    p.getProgramLibrary().add (sampleProgram (5, "Unsaved"));
    EXPECT_FALSE (p.getProgramLibrary().writeAll());
    EXPECT_EQ (p.getProgramLibrary().all().size(), 1u);
    EXPECT_TRUE (o.presetFile.getChildFile ("inside.txt").existsAsFile());
}

// LV2 hosts list presets from Turtle only: every Save and Delete also writes the user's
// programs as a preset bundle, each preset the whole state the program gives.
TEST_F (PresetFolder, SaveAndDeleteKeepAPresetBundleForLv2Hosts)
{
    auto o = options();
    const auto bundle = o.presetFile.getSiblingFile ("Larkspur-presets.lv2");
    LarkspurAudioProcessor p (o);
    auto presetFiles = [&bundle]
    { return bundle.findChildFiles (juce::File::findFiles, false, "preset-*.ttl"); };

    p.getProgramLibrary().save (sampleProgram (3, "Groove"));
    const auto outcome = p.getProgramLibrary().save (sampleProgram (4, "Fill"));
    EXPECT_TRUE (outcome.problem.isEmpty()) << outcome.problem;
    ASSERT_EQ (presetFiles().size(), 2);

    // The preset carries the very state an instance saves with that program applied (Free
    // running, which a program leaves, set as the program has it), but the program number:
    // an LV2 host has no list to number it in.
    LarkspurAudioProcessor applied (o);
    setPlain (applied, "freeRun", (float)sampleProgram (4, "Fill").valueOf (StemIndex::freeRun));
    applied.setCurrentProgram (2);
    juce::MemoryBlock numbered, state;
    applied.getStateInformation (numbered);
    auto xml = juce::AudioProcessor::getXmlFromBinary (numbered.getData(), (int)numbered.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 2);
    xml->removeAttribute ("currentProgram");
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    const auto text =
        bundle.getChildFile (Lv2PresetBundle::fileNamesFor ({{"Fill", {}}})[0]).loadFileAsString();
    EXPECT_TRUE (text.contains (Lv2PresetBundle::encodeState (state)));

    p.getProgramLibrary().erase (1);
    EXPECT_EQ (presetFiles().size(), 1);

    // A bundle that cannot be written is reported, the preset file is still written.
    ASSERT_TRUE (bundle.deleteRecursively());
    ASSERT_TRUE (bundle.replaceWithText ("in the way"));
    const auto blocked = p.getProgramLibrary().save (sampleProgram (5, "Blocked"));
    EXPECT_TRUE (blocked.written);
    EXPECT_EQ (blocked.problemTitle(), "LV2 presets not written");
    EXPECT_TRUE (blocked.problem.contains (bundle.getFullPathName()));
}

// LV2 hosts must never list a preset the plug-in could lose: a save the preset file did not take
// (kept only in memory until the plug-in closes) leaves the bundle as the file is; the save that
// writes it brings it to LV2 hosts too.
TEST_F (PresetFolder, ThePresetBundleListsOnlyWhatThePresetFileHolds)
{
    auto o = options();
    const auto bundle = o.presetFile.getSiblingFile ("Larkspur-presets.lv2");
    LarkspurAudioProcessor p (o);
    const auto bundleNames = [&bundle]
    {
        juce::StringArray names;
        for (const auto& f : bundle.findChildFiles (juce::File::findFiles, false, "preset-*.ttl"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    };
    const auto fileNamesOf = [] (std::initializer_list<const char*> presets)
    {
        juce::StringArray names;
        for (const auto* n : presets)
            names.add (Lv2PresetBundle::fileNamesFor ({{n, {}}})[0]);
        names.sort (false);
        return names;
    };

    ASSERT_TRUE (p.getProgramLibrary().save (sampleProgram (3, "Groove")).written);
    ::chmod (o.presetFile.getFullPathName().toRawUTF8(), 0444);
    const auto refused = p.getProgramLibrary().save (sampleProgram (4, "Lost at close"));
    EXPECT_FALSE (refused.written);
    EXPECT_EQ (p.getProgramLibrary().size(), 2) << "kept in memory";
    EXPECT_EQ (bundleNames(), fileNamesOf ({"Groove"}));

    ::chmod (o.presetFile.getFullPathName().toRawUTF8(), 0644);
    ASSERT_TRUE (p.getProgramLibrary().save (sampleProgram (5, "Written")).written);
    EXPECT_EQ (bundleNames(), fileNamesOf ({"Groove", "Lost at close", "Written"}));
}
