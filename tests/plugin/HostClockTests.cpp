#include "TestHost.h"
#include "standalone/InternalTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// The clock as the processor drives it from a host: no play head, the standalone app's own
// transport, and settings that reach the engine through the parameters however they change.
namespace
{
constexpr int stepLen = 5513; // a 16th at 120 BPM, 44100 Hz
constexpr int barLen = 88200; // four quarter notes

TEST (HostClock, NoPlayHeadGivesASilentBlockAndPassesMidiThrough)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 64);
    audio.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 5);
    processor.processBlock (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

// The standalone app has no host: its own transport drives the grids.
TEST (StandaloneTransport, PlaysWithoutAHostPlayHead)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    LarkspurAudioProcessor processor (isolatedOptions());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto own = std::make_unique<InternalTransport>();
    auto* transport = own.get();
    processor.adoptOwnTransport (std::move (own));
    ASSERT_EQ (processor.getOwnTransport(), transport);
    auto* block = processor.getParameters().getParameter ("block00");
    block->setValueNotifyingHost (block->convertTo0to1 (1.0f));

    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    processor.processBlock (audio, midi); // stopped: the key is taken

    transport->setTempo (120.0);
    transport->setPlaying (true);
    int noteOns = 0;
    for (int i = 0; i < 400; ++i) // 400 blocks of 512: 2.3 bars
    {
        midi.clear();
        processor.processBlock (audio, midi);
        for (const auto m : midi)
            noteOns += m.getMessage().isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ (noteOns, 3); // step 0 at the start of each bar (resync every bar)

    transport->setPlaying (false);
    midi.clear();
    processor.processBlock (audio, midi);
    EXPECT_FALSE (EngineSnapshot::get (processor.getSnapshot().hostPlaying));
}

TEST (StandaloneTransport, PluginBuildsFollowTheHost)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    EXPECT_EQ (processor.getOwnTransport(), nullptr);
}
// The step tables are recomputed only after a setting changed: every way a host can change one
// while playing must reach them.
TEST (ClockSettings, ASpeedChangedWhilePlayingTakesEffectHoweverItArrives)
{
    auto allStepsOn = [] (LarkspurAudioProcessor& p)
    {
        for (int s = 0; s < 16; ++s)
            setPlain (p, "block0" + juce::String (s), 1.0f);
    };
    using Change = std::function<void (LarkspurAudioProcessor&)>;
    const std::pair<const char*, Change> changes[] = {
        {"automation", [] (LarkspurAudioProcessor& p) { setPlain (p, "Speed0", 10.0f); }},
        {"automation from another thread", [] (LarkspurAudioProcessor& p)
         { std::thread ([&p] { setPlain (p, "Speed0", 10.0f); }).join(); }},
        {"restored state",
         [&allStepsOn] (LarkspurAudioProcessor& p)
         {
             LarkspurAudioProcessor other (isolatedOptions());
             allStepsOn (other);
             setPlain (other, "Speed0", 10.0f);
             juce::MemoryBlock state;
             other.getStateInformation (state);
             p.setStateInformation (state.getData(), (int)state.getSize());
         }},
    };

    for (const auto& [what, change] : changes)
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        TestHost host (processor);
        allStepsOn (processor);
        host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
        host.run (1, 1);
        host.play();
        host.run (3 * stepLen, 256);

        change (processor);
        host.output.clear();
        host.run (8 * stepLen, 256);

        const auto ons = noteOns (host.output);
        ASSERT_GE (ons.size(), 3u) << what;
        EXPECT_EQ (ons.back().sample - ons[ons.size() - 2].sample, 11026) << what; // an 8th
    }
}

// Settings made before the host prepares the plug-in are in force from the first block.
TEST (ClockSettings, ADelaySetBeforePrepareIsHeard)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    setPlain (processor, "block01", 1.0f);
    setPlain (processor, "griddelay0", 50.0f); // half an eighth: 5512.5 -> 5513 samples later
    TestHost host (processor);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (1, 1);
    host.output.clear(); // the key passes through while stopped
    host.play();
    host.run (barLen, 256);
    const auto ons = noteOns (host.output);
    ASSERT_FALSE (ons.empty());
    EXPECT_EQ (ons[0].sample, stepLen + 5513);
}

} // namespace
