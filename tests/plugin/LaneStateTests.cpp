// The steps' lanes above the engine: the processor hands every change to the engine, and the
// host's state carries them (a "lanes" child, only when one is off its default).

#include "SimulatedHost.h"
#include "TestHost.h"
#include "model/StateCodec.h"

#include <gtest/gtest.h>

// Named, as the tests are compiled in batches: no helper meets another file's.
namespace LaneStateTesting
{
using namespace Larkspur;

juce::MemoryBlock savedBy (LarkspurAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

juce::String textOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize())
        ->toString (juce::XmlElement::TextFormat().singleLine());
}

juce::MemoryBlock wrapped (const juce::String& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), chunk);
    return chunk;
}

/** Lanes off their defaults in every lane, at both ends of the ranges and of the grids. */
StepLanes unusualLanes()
{
    StepLanes lanes;
    lanes.set (Lane::pitch, 0, 0, 7);
    lanes.set (Lane::pitch, 4, 31, -24);
    lanes.set (Lane::ratchet, 1, 3, 8);
    lanes.set (Lane::chance, 2, 7, 30);
    lanes.set (Lane::condition, 2, 0, Condition::cycleCode (1, 4));
    lanes.set (Lane::condition, 2, 1, Condition::fillCode);
    lanes.set (Lane::nudge, 0, 1, -25);
    lanes.set (Lane::cc, 0, 5, 0);
    lanes.set (Lane::cc, 3, 12, 127);
    return lanes;
}

/** A processor playing grid 0's first 16 steps on the key held, blocks at a time. */
struct PlayingProcessor
{
    PlayingProcessor()
    {
        for (int s = 0; s < 16; ++s)
            setPlain (processor, stepParamId (StemIndex::block, 0, s), 1.0f);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (44100.0, blockSize);
        playHead.playing = true;
        input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    }
    ~PlayingProcessor() { processor.setPlayHead (nullptr); }

    /** The notes started during the next samples. */
    std::vector<int> notesOver (int samples)
    {
        std::vector<int> notes;
        for (int done = 0; done < samples; done += blockSize)
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.swapWith (input);
            processor.processBlock (audio, midi);
            for (const auto m : midi)
                if (const auto message = m.getMessage(); message.isNoteOn())
                    notes.push_back (message.getNoteNumber());
            playHead.timeInSamples += blockSize;
            playHead.ppq = (double)playHead.timeInSamples / 22050.0;
        }
        return notes;
    }

    static constexpr int blockSize = 512;
    static constexpr int oneStep = 5513; // a 16th at 120 BPM
    LarkspurAudioProcessor processor{isolatedOptions()};
    FakePlayHead playHead;
    juce::MidiBuffer input;
};

TEST (ProcessorLanes, AnEditPlaysFromTheNextBlockAndIsWhatTheProcessorHolds)
{
    PlayingProcessor playing;
    const auto before = playing.notesOver (2 * PlayingProcessor::oneStep);
    ASSERT_FALSE (before.empty());
    const int note = before.back();

    // One value at a time, and then all of them at once.
    for (int s = 0; s < 16; ++s)
        playing.processor.setLaneValue (Lane::pitch, 0, s, 7);
    EXPECT_EQ (playing.processor.getLanes().get (Lane::pitch, 0, 9), 7);
    auto after = playing.notesOver (2 * PlayingProcessor::oneStep);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after, std::vector<int> (after.size(), note + 7));

    auto lanes = playing.processor.getLanes();
    for (int s = 0; s < 16; ++s)
        lanes.set (Lane::pitch, 0, s, -5);
    playing.processor.setLanes (lanes);
    EXPECT_EQ (playing.processor.getLanes(), lanes);
    after = playing.notesOver (2 * PlayingProcessor::oneStep);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after, std::vector<int> (after.size(), note - 5));

    // Limited to the lane's range, as the engine would take it.
    playing.processor.setLaneValue (Lane::pitch, 0, 0, 99);
    EXPECT_EQ (playing.processor.getLanes().get (Lane::pitch, 0, 0), 24);
}

TEST (ProcessorLanes, ARestoreAppliesTheStatesLanesAndAForeignChunkKeepsThem)
{
    PlayingProcessor playing;
    const int note = playing.notesOver (2 * PlayingProcessor::oneStep).back();

    // A state with lanes, saved by another instance: restored, held and played.
    LarkspurAudioProcessor other (isolatedOptions());
    for (int s = 0; s < 16; ++s)
    {
        setPlain (other, stepParamId (StemIndex::block, 0, s), 1.0f);
        other.setLaneValue (Lane::pitch, 0, s, 3);
    }
    const auto withLanes = savedBy (other);
    ASSERT_TRUE (playing.processor.restoreState (withLanes.getData(), (int)withLanes.getSize()));
    EXPECT_EQ (playing.processor.getLanes(), other.getLanes());
    auto after = playing.notesOver (2 * PlayingProcessor::oneStep);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after, std::vector<int> (after.size(), note + 3));

    // What is no state of ours changes neither the lanes held nor those played.
    for (const auto& foreign : {wrapped ("<otherPlugin><lanes pitch00=\"9\"/></otherPlugin>"),
                                juce::MemoryBlock ("xx", 2)})
    {
        EXPECT_FALSE (playing.processor.restoreState (foreign.getData(), (int)foreign.getSize()));
        EXPECT_EQ (playing.processor.getLanes(), other.getLanes());
        EXPECT_EQ (savedBy (playing.processor), withLanes);
    }
    after = playing.notesOver (2 * PlayingProcessor::oneStep);
    EXPECT_EQ (after, std::vector<int> (after.size(), note + 3));

    // A state without lanes (any state saved before them) means every lane at its default.
    const auto without = stateWith ({{"block00", 1.0f}});
    ASSERT_TRUE (playing.processor.restoreState (without.getData(), (int)without.getSize()));
    EXPECT_TRUE (playing.processor.getLanes().isDefault());
    playing.notesOver (PlayingProcessor::oneStep);
    after = playing.notesOver (PlayingProcessor::oneStep * 16);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after, std::vector<int> (after.size(), note));
}

TEST (LaneState, RoundTripsByteForByteThroughTheCodecAndNewInstances)
{
    Settings settings;
    settings.lanes = unusualLanes();
    const auto chunk = StateCodec::encode (settings, 2);

    const auto text = textOf (chunk);
    EXPECT_TRUE (text.contains ("<lanes pitch00=\"7\" pitch431=\"-24\" ratchet13=\"8\"")) << text;
    EXPECT_TRUE (text.contains ("condition20=\"6\" condition21=\"40\"")) << text;
    EXPECT_TRUE (text.contains ("cc05=\"0\" cc312=\"127\"/></midiSeq>")) << text;

    const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->settings, settings);
    EXPECT_EQ (decoded->settings.lanes, settings.lanes);
    EXPECT_EQ (decoded->xml->getChildByName (StateCodec::lanesType), nullptr);
    EXPECT_EQ (StateCodec::encode (decoded->settings, 2), chunk);

    // A processor holding them saves the codec's bytes; a new instance restoring those saves
    // them again, and so does one more.
    LarkspurAudioProcessor p (isolatedOptions());
    p.setLanes (settings.lanes);
    EXPECT_EQ (savedBy (p), StateCodec::encode (settings));
    auto saved = savedBy (p);
    for (int generation = 0; generation < 2; ++generation)
    {
        LarkspurAudioProcessor next (isolatedOptions());
        ASSERT_TRUE (next.restoreState (saved.getData(), (int)saved.getSize()));
        EXPECT_EQ (next.getLanes(), settings.lanes);
        EXPECT_EQ (savedBy (next), saved) << generation;
        saved = savedBy (next);
    }

    // Back at their defaults, the lanes leave no trace: the bytes of a state without them.
    p.setLanes ({});
    EXPECT_EQ (savedBy (p), StateCodec::encode (Settings()));
    EXPECT_FALSE (textOf (savedBy (p)).contains ("lanes"));
}

struct MalformedLanes
{
    const char* lanesXml;                                      // the "lanes" children of a state
    std::vector<std::tuple<Lane::Id, int, int, int>> expected; // the values off their defaults
};

class MalformedLaneData : public ::testing::TestWithParam<MalformedLanes>
{
};

TEST_P (MalformedLaneData, IsReadLikeAParametersValueAndSavedBackValid)
{
    const auto chunk = wrapped (juce::String ("<midiSeq stateVersion=\"2\"><midiPort/>") +
                                GetParam().lanesXml + "</midiSeq>");
    StepLanes expected;
    for (const auto& [lane, grid, step, value] : GetParam().expected)
        expected.set (lane, grid, step, value);

    const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->settings.lanes, expected);

    // The processor holds what the codec read, and its next save reads back the same and
    // saves back its own bytes.
    LarkspurAudioProcessor p (isolatedOptions());
    p.setLaneValue (Lane::ratchet, 4, 4, 5); // whatever it held before
    ASSERT_TRUE (p.restoreState (chunk.getData(), (int)chunk.getSize()));
    EXPECT_EQ (p.getLanes(), expected);
    const auto saved = savedBy (p);
    const auto again = StateCodec::decode (saved.getData(), (int)saved.getSize());
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->settings.lanes, expected);
    LarkspurAudioProcessor next (isolatedOptions());
    ASSERT_TRUE (next.restoreState (saved.getData(), (int)saved.getSize()));
    EXPECT_EQ (savedBy (next), saved);
}

INSTANTIATE_TEST_SUITE_P (
    Table, MalformedLaneData,
    ::testing::Values (
        // No number: the lane's default; beyond the range: its nearest end; a fraction: the
        // nearest whole number.
        MalformedLanes{"<lanes pitch00=\"abc\" ratchet00=\"nan\" cc05=\"\" nudge01=\"inf\"/>", {}},
        MalformedLanes{"<lanes pitch00=\"99\" nudge13=\"-1e300\" chance07=\"101\" cc05=\"-2\"/>",
                       {{Lane::pitch, 0, 0, 24},
                        {Lane::nudge, 1, 3, -50},
                        {Lane::chance, 0, 7, 100},
                        {Lane::cc, 0, 5, -1}}},
        MalformedLanes{
            "<lanes ratchet00=\"2.6\" condition20=\" 6 \" pitch00=\"+3\"/>",
            {{Lane::ratchet, 0, 0, 3}, {Lane::condition, 2, 0, 6}, {Lane::pitch, 0, 0, 3}}},
        // A lane, grid or step this version does not know, or no such spelling: dropped.
        MalformedLanes{"<lanes velocity00=\"3\" pitch50=\"3\" pitch032=\"3\" pitch007=\"3\" "
                       "pitch0=\"3\" pitch=\"3\" Pitch00=\"3\" pitch0x1=\"3\" pitch11=\"4\"/>",
                       {{Lane::pitch, 1, 1, 4}}},
        // Twice the same value: the later one, as for parameters; a later one that is no
        // number means the default.
        MalformedLanes{"<lanes pitch00=\"3\" cc05=\"9\"/><lanes pitch00=\"5\" cc05=\"x\"/>",
                       {{Lane::pitch, 0, 0, 5}}},
        // Children inside, an empty element: ignored.
        MalformedLanes{"<lanes><lanes pitch00=\"3\"/></lanes><lanes/>", {}}));

TEST (LaneState, TheSavedFixturesCarryNoLanesAndSaveBackTheirBytes)
{
    for (const char* name : {"state-2.3.0.bin", "state-v2-378-parameters.bin"})
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (juce::File (LARKSPUR_TEST_DATA_DIR)
                         .getChildFile ("fixtures")
                         .getChildFile (name)
                         .loadFileAsData (chunk));
        const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
        ASSERT_TRUE (decoded.has_value()) << name;
        EXPECT_TRUE (decoded->settings.lanes.isDefault()) << name;

        LarkspurAudioProcessor p (isolatedOptions());
        p.setLaneValue (Lane::pitch, 0, 0, 5); // lanes held before the restore do not outlive it
        ASSERT_TRUE (p.restoreState (chunk.getData(), (int)chunk.getSize()));
        EXPECT_TRUE (p.getLanes().isDefault()) << name;
        EXPECT_FALSE (textOf (savedBy (p)).contains ("lanes")) << name;
    }
}
} // namespace LaneStateTesting
