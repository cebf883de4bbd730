/*
 * Plays blocks of audio and MIDI through a LarkspurAudioProcessor and adds up the heap allocations
 * made inside processBlock; the tests expect that sum to be zero. CountingHost stands in for the
 * host: it prepares the processor, supplies a play head and hands over one block per call, so the
 * counts cover the processor's work and not the test's own. The tests first set parameters, lanes
 * or scenes, then create the host, then change keys, transport and switches between blocks.
 * Position and transport live in the host, so a test can jump, stop or restart by writing its
 * fields.
 */
#include "AllocationCounter.h"
#include "FakeMidiDevices.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
/** Runs processBlock with allocation counting on the calling thread only. */
class CountingHost
{
public:
    // maxBlock is what the processor is told to expect, while the audio buffer holds 16384 samples
    // per channel so that a test can exceed the announced size. The rate of 48000 must match the
    // one block() uses to turn samples into quarter notes.
    CountingHost (LarkspurAudioProcessor& p, int maxBlock)
        : processor (p)
        , audio (2, 16384)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, maxBlock);
        midi.ensureSize (256 * 1024); // the host's buffer: ours to fill, theirs to size
    }
    // The play head is a member of this host and dies with it, while the processor, created before
    // the host in each test, lives on. Without the reset it would keep a dangling pointer.
    ~CountingHost() { processor.setPlayHead (nullptr); }

    // Plays one block of n samples, from 0 to 16384, and returns the allocations processBlock
    // made. Messages queued in extraInput go in first and are used up; those in input are then
    // added at spread positions. The caller sums the results and checks once at the end.
    std::size_t block (int n, std::initializer_list<juce::MidiMessage> input = {})
    {
        // Clearing a MidiBuffer keeps its storage, so the size reserved in the constructor still
        // holds when the block is filled and when the processor writes its output into the same
        // buffer.
        midi.clear();
        // Copied as it is (a valid buffer in order): adding tens of thousands of events one by
        // one would search the buffer for each.
        midi.data.addArray (extraInput.data);
        extraInput.clear();
        int pos = 0;
        // Positions step by 7 samples and wrap inside the block: three messages in a block of 5
        // land at 0, 2 and 4, in one of 512 at 0, 7 and 14. An empty block has no valid position,
        // so everything goes to 0, which also avoids a remainder by zero.
        for (const auto& m : input)
            midi.addEvent (m, n > 0 ? (pos++ * 7) % n : 0);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        // Converts the sample position to quarter notes. At a bpm of 120, sample 24000 gives 24000
        // * 120 / 60 / 48000 = 1.
        playHead.ppq = (double)sample * playHead.bpm / 60.0 / 48000.0;

        std::size_t allocations = 0;
        {
            // The MIDI and the audio view are made before this scope begins, so what they may
            // allocate is not charged to the processor. The count is read while the counter still
            // exists.
            ScopedAllocationCounter counter;
            processor.processBlock (view, midi);
            allocations = ScopedAllocationCounter::count();
        }
        // The position moves on just while playing, so a stop freezes it and a restart goes on
        // from the same sample.
        if (playHead.playing)
            sample += n;
        return allocations;
    }

    LarkspurAudioProcessor& processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    // Input for the next block alone, copied as raw bytes. Whoever fills it must keep the events
    // in sample order, since nothing sorts them afterwards.
    juce::MidiBuffer extraInput;
    juce::int64 sample = 0;
};

TEST (Realtime, ProcessBlockNeverAllocatesAfterPrepare)
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->devices = {{"Out", "out"}};
    auto options = isolatedOptions();
    options.midiDevices = devices;
    LarkspurAudioProcessor processor (options);
    processor.getMidiProcessor().setMidiPort ("Out");

    // The heaviest settings: every step on or chance, shortest units, shuffle and delay.
    for (auto* p : processor.getParameters().processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();
        // The trailing number runs grid and step together: "block13" gives 13 and a remainder of
        // 1, so the step gets 1; "block015" gives 15 and a remainder of 0, so it gets 2. No step
        // is left at 0.
        if (id.startsWith ("block"))
            ranged->setValueNotifyingHost (
                ranged->convertTo0to1 (id.getTrailingIntValue() % 3 == 0 ? 2.0f : 1.0f));
    }
    // Takes the plain value a user sees and converts it, because setValueNotifyingHost expects the
    // 0 to 1 form.
    auto set = [&] (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    for (int g = 0; g < 5; ++g)
    {
        set ("Speed" + juce::String (g), 23);
        set ("Dur" + juce::String (g), (float)(g * 5));
        set ("GridNum" + juce::String (g), 32);
        set ("gridshuffle" + juce::String (g), 30.0f * (float)(g - 2));
        set ("griddelay" + juce::String (g), 20.0f * (float)(g - 2));
    }
    set ("inBuiltSynth", 1);
    set ("channon", 1);
    // Every lane in use: several notes per step, controllers, nudges and conditions.
    Larkspur::StepLanes lanes;
    // The formulas mix values from step to step while staying inside fixed bounds: pitch runs from
    // -12 to 12, ratchet from 1 to 8, chance from 0 to 100, condition from 0 to 46 and nudge from
    // -40 to 40.
    for (int g = 0; g < Larkspur::numGrids; ++g)
        for (int s = 0; s < Larkspur::numSteps; ++s)
        {
            lanes.set (Larkspur::Lane::pitch, g, s, s % 25 - 12);
            lanes.set (Larkspur::Lane::ratchet, g, s, 1 + s % 8);
            lanes.set (Larkspur::Lane::chance, g, s, (s * 13) % 101);
            lanes.set (Larkspur::Lane::condition, g, s, (s * 3 + g) % 47);
            lanes.set (Larkspur::Lane::nudge, g, s, (s % 5) * 20 - 40);
            lanes.set (Larkspur::Lane::cc, g, s, s * 4);
        }
    processor.setLanes (lanes);

    CountingHost host (processor, 512);
    std::size_t total = 0;
    // Long enough that a message object made of it would need the heap.
    std::array<juce::uint8, 100> sysExData{};
    sysExData.fill (0x11);
    const auto longSysEx = juce::MidiMessage::createSysExMessage (sysExData.data(), 100);

    // Keys while stopped, then play with key changes, a jump, a stop and a restart.
    total += host.block (512, {juce::MidiMessage::noteOn (1, 60, (juce::uint8)100),
                               juce::MidiMessage::noteOn (1, 64, (juce::uint8)90)});
    host.playHead.playing = true;
    // Block lengths vary between 1 and 512 samples, so steps fall at changing offsets: block 3 has
    // 112 samples, block 14 has 7. Switches made at the end of a pass take effect from the
    // following block.
    for (int i = 0; i < 200; ++i)
    {
        const int n = 1 + (i * 37) % 512;
        // Two keys go down in block 3, notes 53 and 43. Four blocks later the release is computed
        // from i - 4 and so hits 53 again; 43 gets no release and stays held.
        if (i % 10 == 3)
            total += host.block (n, {juce::MidiMessage::noteOn (2, 50 + i % 30, (juce::uint8)80),
                                     juce::MidiMessage::noteOn (2, 40 + i % 20, (juce::uint8)70)});
        else if (i % 10 == 7)
            total += host.block (n, {juce::MidiMessage::noteOff (2, 50 + (i - 4) % 30)});
        else if (i % 10 == 5)
            total +=
                host.block (n, {longSysEx, juce::MidiMessage::noteOn (2, 90, (juce::uint8)60)});
        else
            total += host.block (n);
        // The blocks up to here have played 11898 samples, so the jump leaves the position at
        // -18102 and the next blocks start before zero.
        if (i == 50)
            host.sample -= 30000; // a loop back
        if (i == 80)
            set ("inBuiltSynth", 0);
        // Blocks 121 to 125 run with the transport stopped while keys are still held, then play
        // resumes at the frozen position.
        if (i == 120)
            host.playHead.playing = false;
        if (i == 125)
            host.playHead.playing = true;
        if (i == 150)
            set ("inBuiltSynth", 1);
        if (i == 100 || i == 160) // an edit while playing, taken by the next block
            processor.setLaneValue (Larkspur::Lane::ratchet, 0, i % 32, 8);
    }
    // A block larger than announced.
    total += host.block (16384);
    // A flood of keys beyond the held-key capacity.
    host.playHead.playing = false;
    // Note numbers wrap at 128, so the 300 presses go through the full range twice and then repeat
    // the first 44. They share position 0, which keeps the raw copy in order.
    for (int n = 0; n < 300; ++n)
        host.extraInput.addEvent (juce::MidiMessage::noteOn (3, n % 128, (juce::uint8)1), 0);
    total += host.block (64);
    // Long SysEx while stopped too, where input passes through to the host and the port.
    total += host.block (64, {longSysEx});

    EXPECT_EQ (total, 0u);
    // A count of zero would also come out if the port path never ran. This shows that events did
    // reach the device while the allocations were counted.
    EXPECT_GT (devices->live ("out")->eventsSent.load(), 0);
}

TEST (Realtime, LatchMutesAndFreeRunningNeverAllocate)
{
    auto options = isolatedOptions();
    LarkspurAudioProcessor processor (options);
    auto set = [&] (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    for (int g = 0; g < 5; ++g)
        for (int s = 0; s < 16; ++s)
            set (Larkspur::stepParamId (StemIndex::block, g, s), s % 3 == 0 ? 2.0f : 1.0f);
    set ("inBuiltSynth", 1);
    set ("freeRun", 1);
    set ("latch", 1);
    set ("mute1", 1);

    CountingHost host (processor, 512);
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8)90); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
    std::size_t total = 0;
    // Free running from a key, latched, joined, replaced; mutes switched; a host start and stop;
    // latch off ends the free run; a panic.
    total += host.block (512, {on (60), on (64)});
    // The held keys alternate: 60 and 64 give way to 67 in blocks 2, 11, 20 and so on, and come
    // back three blocks later, so the latch meets replaced keys again and again.
    for (int i = 0; i < 120; ++i)
    {
        const int n = 1 + (i * 53) % 512;
        if (i % 9 == 2)
            total += host.block (n, {off (60), off (64), on (67)});
        else if (i % 9 == 5)
            total += host.block (n, {on (60), on (64), off (67)});
        else
            total += host.block (n);
        if (i == 30)
            set ("mute1", 0);
        if (i == 40)
            set ("mute3", 1);
        if (i == 60)
            host.playHead.playing = true;
        if (i == 80)
            host.playHead.playing = false;
        if (i == 100)
            set ("latch", 0);
        // For the last nine blocks and the panic the play head gives no position at all, which a
        // host may do, and processBlock has to manage without one.
        if (i == 110)
            host.playHead.reportsPosition = false;
    }
    total += host.block (64, {juce::MidiMessage::allNotesOff (1)});

    EXPECT_EQ (total, 0u);
}

// Scenes switched every way while playing: program changes at once, at the bar and at the
// resync, the "Scene" parameter, the chain, each switch handed off between blocks (the host
// parameters then move on the message thread, as in a plug-in), and free running.
TEST (Realtime, SceneSwitchesChainsAndProgramChangesNeverAllocate)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto set = [&] (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    // This is a copy, so the edits below touch nothing in the processor until adopt() hands the
    // whole bank over, before the host prepares it.
    auto bank = processor.getScenes().bank();
    for (int scene = 0; scene < Larkspur::numScenes; ++scene)
        for (int s = 0; s < 16; ++s)
        {
            // The scenes differ in which grid plays, in grid length, ratchets and controller
            // values, so a switch changes the work to be done. Scene 6, for example, uses grid 6 %
            // 5 = 1 with a gridNum of 10 and ratchets of 7.
            auto& values = bank.scenes[(size_t)scene].values;
            values[(size_t)Larkspur::parameterIndex (StemIndex::block, scene % 5, s)] = 1;
            values[(size_t)Larkspur::parameterIndex (StemIndex::gridNum, scene % 5)] = 4 + scene;
            bank.scenes[(size_t)scene].lanes.set (Larkspur::Lane::ratchet, scene % 5, s, 1 + scene);
            bank.scenes[(size_t)scene].lanes.set (Larkspur::Lane::cc, scene % 5, s, 10 * scene);
        }
    ASSERT_TRUE (Larkspur::SceneChain::parse ("ABCDEFGHHGFEDCBA", bank.chain));
    processor.getScenes().adopt (bank, 0);
    set ("inBuiltSynth", 1);

    CountingHost host (processor, 512);
    host.playHead.playing = true;
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8)90); };
    const auto program = [] (int p) { return juce::MidiMessage::programChange (1, p); };
    std::size_t total = host.block (512, {on (48), on (52), on (55), on (60), on (64)});
    int switches = 0;
    for (int i = 0; i < 400; ++i)
    {
        const int n = 1 + (i * 53) % 512;
        // The switching mode moves on every 20 blocks: 0 for blocks 0 to 19, 1 up to 39, 2 up to
        // 59, then 0 again. Program changes and the "scene" parameter run at intervals of 7 and 11
        // blocks, so they meet the modes in varying combinations.
        set ("sceneChange", (float)(i / 20 % 3));
        if (i % 7 == 3)
            total += host.block (n, {program (i % Larkspur::numScenes)});
        else
            total += host.block (n);
        if (i % 11 == 5)
            set ("scene", (float)(i % Larkspur::numScenes));
        if (i == 150)
            set ("sceneChain", 1);
        if (i == 250)
        {
            set ("sceneChain", 0);
            set ("freeRun", 1);
            host.playHead.playing = false;
        }
        // The scene is read before the hand-off because the hand-off is what moves it; the
        // comparison then counts real changes. This runs outside block(), so its allocations are
        // not part of the total.
        const auto before = processor.getScenes().playingScene();
        processor.getScenes().handOffIfSwitched();
        switches += processor.getScenes().playingScene() != before ? 1 : 0;
    }
    EXPECT_EQ (total, 0u);
    // Guards the check above: zero allocations would mean little if the scenes had hardly
    // switched.
    EXPECT_GT (switches, 20);
}

TEST (Realtime, EmptyBlocksWithEventsAndAFullInputPoolNeverAllocate)
{
    auto options = isolatedOptions();
    LarkspurAudioProcessor processor (options);
    auto set = [&] (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    for (int g = 0; g < 5; ++g)
        for (int s = 0; s < 16; ++s)
            set (Larkspur::stepParamId (StemIndex::block, g, s), 1.0f);
    set ("inBuiltSynth", 1);

    CountingHost host (processor, 512);
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8)90); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
    // Controller 64 is the sustain pedal; by MIDI convention values from 64 up mean down, so 127
    // and 64 hold and 0 releases.
    const auto pedal = [] (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); };

    // Twice the pool's worth of presses and controllers with releases among them.
    auto flood = [&host]
    {
        host.extraInput.clear();
        host.extraInput.ensureSize (256 * 1024);
        // The sample position rises by one per 128 events, so the events stay in the order the raw
        // copy needs. Controller numbers stay below 120, where MIDI's channel mode messages begin,
        // so the flood never clears itself by an all-notes-off.
        for (int i = 0; i < 2 * InputEvents::capacity; ++i)
            appendInOrder (host.extraInput,
                           i % 5 == 0   ? juce::MidiMessage::noteOff (2, i % 128)
                           : i % 5 == 1 ? juce::MidiMessage::noteOn (2, i % 128, (juce::uint8)80)
                                        : juce::MidiMessage::controllerEvent (2, i % 120, 1),
                           i / 128);
    };

    std::size_t total = 0;
    // The same sequence runs stopped, playing and stopped again. Presses, pedal moves, releases
    // and floods also arrive in blocks of 0 samples, where there is no audio to render but the key
    // state must still follow.
    for (bool playing : {false, true, false})
    {
        host.playHead.playing = playing;
        total += host.block (0, {on (60), pedal (127), on (64)});
        total += host.block (256);
        total += host.block (0, {off (60), pedal (64), pedal (0)});
        total += host.block (0, {juce::MidiMessage::allNotesOff (1), off (64), on (67)});
        total += host.block (256);
        flood();
        total += host.block (256);
        flood();
        total += host.block (0);
        total += host.block (0, {off (67), juce::MidiMessage::allSoundOff (1)});
    }
    // The loop leaves the transport stopped, so from here the grids can be set going by the key
    // alone, and that key arrives in an empty block.
    set ("freeRun", 1);
    total += host.block (0, {on (60)});
    total += host.block (256);
    flood();
    total += host.block (0);
    total += host.block (0, {off (60)});
    total += host.block (256);

    EXPECT_EQ (total, 0u);
}
} // namespace
