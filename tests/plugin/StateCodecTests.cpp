// The state's bytes without a processor: what the codec reads from a chunk is what a processor
// restoring it holds, and what it writes is what a processor holding those settings saves.

#include "TestHost.h"
#include "model/StateCodec.h"

#include <gtest/gtest.h>

// A named namespace rather than an anonymous one: the helpers' names are common, and the tests
// are compiled in batches with other files.
namespace StateCodecTesting
{
using namespace Larkspur;

juce::MemoryBlock savedBy (LarkspurAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

Settings settingsHeldBy (LarkspurAudioProcessor& p)
{
    Settings held;
    forEachParameter ([&] (const ParameterRef& ref)
                      { held[ref] = juce::roundToInt (plain (p, ref.id())); });
    return held;
}

/** Settings far from the defaults: every parameter at a value of its range that depends on its
    place, a port and a larger editor. */
Settings unusualSettings()
{
    Settings s;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const int span = ref.row.maximum - ref.row.minimum + 1;
            s[ref] = ref.row.minimum + (ref.index * 7 + 3) % span;
        });
    s.midiPortName = "Port \"A\" & <B>";
    s.editorScale = 1.25f;
    return s;
}

void hold (LarkspurAudioProcessor& p, const Settings& s)
{
    forEachParameter ([&] (const ParameterRef& ref) { setPlain (p, ref.id(), (float)s[ref]); });
    p.chooseMidiPort (s.midiPortName);
    p.setEditorScale (s.editorScale);
}

juce::MemoryBlock wrapped (const juce::String& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), chunk);
    return chunk;
}
TEST (StateCodec, EncodesTheBytesAProcessorHoldingTheSettingsSaves)
{
    {
        LarkspurAudioProcessor fresh (isolatedOptions());
        EXPECT_EQ (StateCodec::encode (Settings()), savedBy (fresh));
    }
    LarkspurAudioProcessor p (isolatedOptions());
    const auto settings = unusualSettings();
    hold (p, settings);
    ASSERT_EQ (settingsHeldBy (p),
               [&]
               {
                   auto s = settings;
                   s.midiPortName = {};
                   s.editorScale = Settings::defaultEditorScale;
                   return s;
               }());
    EXPECT_EQ (StateCodec::encode (settings), savedBy (p));
}

TEST (StateCodec, DecodesWhatAProcessorRestoringTheChunkHolds)
{
    const auto settings = unusualSettings();
    const auto chunk = StateCodec::encode (settings, 3);
    const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->settings, settings);
    EXPECT_EQ (decoded->currentProgram, 3);

    // Values a host or a hand may have written: out of range, fractional, no number, missing.
    const auto odd =
        wrapped ("<MIDISEQ editorScale=\"7\" stateVersion=\"99\" future=\"kept\">"
                 "<PARAM id=\"Vel0\" value=\"300\"/><PARAM id=\"Octave1\" value=\"-1.6\"/>"
                 "<PARAM id=\"GridNum2\" value=\"abc\"/><PARAM id=\"latch\" value=\"0.5\"/>"
                 "<PARAM id=\"mute3\" value=\"0.49\"/><PARAM id=\"Speed4\" value=\"2.5\"/>"
                 "<PARAM id=\"Dur0\" value=\"3\"/><PARAM id=\"Dur0\" value=\"5\"/>"
                 "<futureChild a=\"1\"/><midiPort nameOfMidiPort=\"Port B\"/></MIDISEQ>");
    const auto read = StateCodec::decode (odd.getData(), (int)odd.getSize());
    ASSERT_TRUE (read.has_value());
    LarkspurAudioProcessor p (isolatedOptions());
    ASSERT_TRUE (p.restoreState (odd.getData(), (int)odd.getSize()));
    EXPECT_EQ (read->settings.values, settingsHeldBy (p).values);
    EXPECT_EQ (read->settings.valueOf (StemIndex::vel, 0), 127);
    EXPECT_EQ (read->settings.valueOf (StemIndex::octave, 1), -2);
    EXPECT_EQ (read->settings.valueOf (StemIndex::gridNum, 2), 16);
    EXPECT_EQ (read->settings.valueOf (StemIndex::latch), 1);
    EXPECT_EQ (read->settings.valueOf (StemIndex::mute, 3), 0);
    EXPECT_EQ (read->settings.valueOf (StemIndex::dur, 0), 5); // the later entry, as restored
    EXPECT_EQ (read->settings.midiPortName, "Port B");
    EXPECT_EQ (read->settings.editorScale, Settings::defaultEditorScale);
    EXPECT_EQ (p.getMidiPortName(), "Port B");

    // What the state carries besides the settings stays in the tree, and a processor saves it
    // again: the codec's tree is the one the processor holds. (A fractional value the
    // processor writes back as the whole number it took.)
    const auto unusual =
        wrapped ("<MIDISEQ editorScale=\"1.5\" stateVersion=\"99\" future=\"kept\">"
                 "<PARAM id=\"Vel0\" value=\"300\"/><PARAM id=\"GridNum2\" value=\"abc\"/>"
                 "<PARAM id=\"Dur0\" value=\"3\"/><PARAM id=\"Dur0\" value=\"5\"/>"
                 "<PARAM id=\"Speed9\" value=\"1\"/><futureChild a=\"1\"/></MIDISEQ>");
    const auto kept = StateCodec::decode (unusual.getData(), (int)unusual.getSize());
    ASSERT_TRUE (kept.has_value());
    LarkspurAudioProcessor q (isolatedOptions());
    ASSERT_TRUE (q.restoreState (unusual.getData(), (int)unusual.getSize()));
    EXPECT_EQ (kept->settings.values, settingsHeldBy (q).values);
    juce::MemoryBlock fromTree;
    StateCodec::encodeXml (*kept->xml, kept->settings.editorScale, 0, fromTree);
    EXPECT_EQ (fromTree, savedBy (q));
    EXPECT_NE (kept->xml->getChildByName ("futureChild"), nullptr);
    EXPECT_EQ (kept->xml->getStringAttribute ("future"), "kept");
}

TEST (StateCodec, RoundTripsSettingsAndAProgramNumber)
{
    for (const auto& settings : {Settings(), unusualSettings()})
        for (const int program : {0, 1, 17})
        {
            const auto chunk = StateCodec::encode (settings, program);
            const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
            ASSERT_TRUE (decoded.has_value());
            EXPECT_EQ (decoded->settings, settings) << program;
            EXPECT_EQ (decoded->currentProgram, program);
            EXPECT_EQ (StateCodec::encode (decoded->settings, decoded->currentProgram), chunk);
        }
}
} // namespace StateCodecTesting
