// The own LV2 binary hosted directly (Lv2TestHost): what it plays, how it takes parameters,
// positions and any block pattern, its state, and that run() never allocates.
#include "AddedParameters.h"
#include "AllocationCounter.h"
#include "Lv2SessionPlayer.h"
#include "Lv2TestHost.h"
#include "OfflineRender.h"
#include "RenderOptions.h"
#include "model/StateChunk.h"
#include "model/StateCodec.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <numeric>

namespace
{
const std::string ownBinary = LARKSPUR_LV2_DSP_BINARY;
const std::string frameworkBinary = LARKSPUR_LV2_FRAMEWORK_BINARY;
const std::string stateKey = LARKSPUR_LV2_URI ":StateString";
const std::string programKey = LARKSPUR_LV2_URI ":Program";

struct TimedEvent
{
    juce::int64 sample;
    std::vector<juce::uint8> bytes;
    bool operator== (const TimedEvent& other) const
    {
        return sample == other.sample && bytes == other.bytes;
    }
};

std::string describe (const std::vector<TimedEvent>& events, size_t limit = 12)
{
    std::string text;
    for (size_t i = 0; i < events.size() && i < limit; ++i)
    {
        text += std::to_string (events[i].sample) + ":";
        for (auto b : events[i].bytes)
            text += " " + juce::String::toHexString ((int)b).toStdString();
        text += "\n";
    }
    return text + "(" + std::to_string (events.size()) + " events)";
}

/** The first place two event lists differ, for a failure's message. */
std::string firstDifference (const std::vector<TimedEvent>& a, const std::vector<TimedEvent>& b)
{
    const auto n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i]))
            return "event " + std::to_string (i) + ": " + describe ({a[i]}) + " vs " +
                   describe ({b[i]});
    return "lengths " + std::to_string (a.size()) + " vs " + std::to_string (b.size());
}

std::vector<TimedEvent> eventsOf (const std::vector<RenderedEvent>& rendered)
{
    std::vector<TimedEvent> events;
    for (const auto& e : rendered)
        events.push_back (
            {e.sample,
             {e.message.getRawData(), e.message.getRawData() + e.message.getRawDataSize()}});
    return events;
}

RenderSettings exampleSettings()
{
    RenderOptions options;
    const auto error = options.parse ({"--config", LARKSPUR_SOURCE_DIR "/examples/example.args"});
    EXPECT_TRUE (error.isEmpty()) << error;
    return options.settings;
}

Lv2TestHost::Setup setupWithMaximum (int maxBlockLength)
{
    Lv2TestHost::Setup setup;
    setup.maxBlockLength = maxBlockLength;
    return setup;
}

/** A state holding text as the state property, as a host would hand it back. */
Lv2TestHost::State stateOfText (const juce::String& text);

/** Which notes a MIDI stream leaves sounding, by channel and note. */
struct SoundingNotes
{
    std::bitset<16 * 128> on;
    void follow (const std::vector<juce::uint8>& m)
    {
        if (m.size() != 3)
            return;
        const auto kind = m[0] & 0xF0;
        const auto slot = (size_t)(m[0] & 0x0F) * 128 + m[1];
        if (kind == 0x90 && m[2] > 0)
            on.set (slot);
        else if (kind == 0x80 || kind == 0x90)
            on.reset (slot);
        else if (kind == 0xB0 && (m[1] == 120 || m[1] == 123))
            for (size_t n = 0; n < 128; ++n)
                on.reset ((size_t)(m[0] & 0x0F) * 128 + n);
    }
};

/** A session as an LV2 host with a transport plays it, in blocks of the given lengths in turn:
    a stopped block with the keys pressed, the transport rolling from 0 (one position at its
    start, then counted on), a stopped block at the end. */
std::vector<TimedEvent> playInBlocks (Lv2TestHost& host, const std::vector<int>& pattern,
                                      juce::int64 numSamples, const RenderSettings& settings)
{
    std::vector<TimedEvent> events;
    juce::int64 clock = 0;
    const auto runBlock = [&] (int n)
    {
        for (auto& e : host.run (n))
            events.push_back ({clock + e.frame, std::move (e.bytes)});
        clock += n;
    };

    for (const auto& [id, value] : settings.parameters)
        host.addParameter (0, id, value);
    Lv2TestHost::Position stopped;
    stopped.speed = 0.0f;
    host.addPosition (0, stopped);
    for (int key : settings.heldKeys)
        host.addMidi (0, {0x90, (juce::uint8)key, 100});
    runBlock (512);

    Lv2TestHost::Position rolling;
    rolling.bpm = settings.tempo;
    host.addPosition (0, rolling);
    const auto start = clock;
    for (size_t i = 0; clock - start < numSamples; ++i)
        runBlock ((int)juce::jmin<juce::int64> (pattern[i % pattern.size()],
                                                numSamples - (clock - start)));

    stopped.frame = numSamples;
    stopped.beat = (double)numSamples * settings.tempo / 60.0 / host.getSampleRate();
    host.addPosition (0, stopped);
    runBlock (512);
    return events;
}
} // namespace

// ---------------------------------------------------------------------------------------------
TEST (Lv2Dsp, RefusesAHostThatMapsNoUrids)
{
    Lv2TestHost::Setup setup;
    setup.mapUrids = false;
    Lv2TestHost host (ownBinary, setup);
    EXPECT_FALSE (host.hasInstance()) << host.problem();
    ASSERT_NE (host.pluginUri(), nullptr) << host.problem();
    EXPECT_STREQ (host.pluginUri(), LARKSPUR_LV2_URI);
}

TEST (Lv2Dsp, RunsWithoutOptionsOrLog)
{
    // Only urid:map is required: a host that announces no block length still gets an instance,
    // and a long block is played in parts.
    auto setup = setupWithMaximum (0);
    setup.giveLog = false;
    Lv2TestHost host (ownBinary, setup);
    ASSERT_TRUE (host.hasInstance()) << host.problem();
    const auto settings = exampleSettings();
    const auto events = playInBlocks (host, {20000}, 44100 * 4, settings);
    EXPECT_GT (events.size(), 20u);
    // A restore it refuses is logged nowhere, and is still refused.
    EXPECT_EQ (host.restore (stateOfText ("not a state")), Lv2Names::errUnknown);
}

// ---------------------------------------------------------------------------------------------
// The bundled example, played by the in-process processor (the render tool) and by the binary
// hosted as an LV2 host plays it: the same MIDI, event for event. The framework's LV2 build,
// hosted the same way, is the reference that the test host itself plays it right.
class Lv2Example : public ::testing::TestWithParam<std::string>
{
};

TEST_P (Lv2Example, PlaysTheBundledExampleToTheSameMidiAsTheInProcessRender)
{
    const auto settings = exampleSettings();
    const auto render = OfflineRender::run (settings);
    ASSERT_TRUE (render.error.isEmpty()) << render.error;
    const auto expected = eventsOf (render.midi);
    ASSERT_GT (expected.size(), 100u);

    if (!juce::File (GetParam()).existsAsFile())
        GTEST_SKIP() << GetParam() << " is not built";
    Lv2TestHost host (GetParam(), setupWithMaximum (render.session.blockSize));
    ASSERT_TRUE (host.hasInstance()) << host.problem();
    Lv2SessionPlayer player (host, settings.parameters);
    const auto played = eventsOf (OfflineSession::run (player, render.session).midi);
    EXPECT_TRUE (played == expected) << firstDifference (played, expected);
}

INSTANTIATE_TEST_SUITE_P (Binaries, Lv2Example, ::testing::Values (ownBinary, frameworkBinary),
                          [] (const auto& row)
                          { return row.param == ownBinary ? "Own" : "Framework"; });

// ---------------------------------------------------------------------------------------------
// Any block pattern plays the same MIDI, the position given once when the transport starts.
struct BlockPattern
{
    const char* name;
    std::vector<int> blocks;
    int maxBlockLength; // announced
};

void PrintTo (const BlockPattern& row, std::ostream* os)
{
    *os << row.name;
}

class Lv2BlockPatterns : public ::testing::TestWithParam<BlockPattern>
{
};

TEST_P (Lv2BlockPatterns, PlayTheSameMidiAsEvenBlocks)
{
    const auto settings = exampleSettings();
    const juce::int64 length = 44100 * 8;

    Lv2TestHost even (ownBinary, setupWithMaximum (512));
    ASSERT_TRUE (even.hasInstance()) << even.problem();
    const auto expected = playInBlocks (even, {512}, length, settings);
    ASSERT_GT (expected.size(), 100u);

    Lv2TestHost host (ownBinary, setupWithMaximum (GetParam().maxBlockLength));
    ASSERT_TRUE (host.hasInstance()) << host.problem();
    const auto played = playInBlocks (host, GetParam().blocks, length, settings);
    EXPECT_TRUE (played == expected) << firstDifference (played, expected);
}

INSTANTIATE_TEST_SUITE_P (
    Patterns, Lv2BlockPatterns,
    ::testing::Values (BlockPattern{"Alternating512_64_1_4096", {512, 64, 1, 4096}, 4096},
                       BlockPattern{"OddLengths", {1000, 17, 333, 3}, 4096},
                       BlockPattern{"LongerThanTheMaximum", {5000, 300, 9000}, 1024},
                       BlockPattern{"FarLongerThanTheMaximum", {60000}, 256}),
    [] (const auto& row) { return std::string (row.param.name); });

// ---------------------------------------------------------------------------------------------
TEST (Lv2Dsp, AParameterChangedWhilePlayingChangesTheNotesFromThatBlockOn)
{
    // Grid 1's step length, a setting the step tables are made of, changed after two seconds:
    // the same notes until then, others after.
    const auto settings = exampleSettings();
    const auto play = [&settings] (bool change)
    {
        Lv2TestHost host (ownBinary, setupWithMaximum (512));
        EXPECT_TRUE (host.hasInstance()) << host.problem();
        Lv2SessionPlayer player (host, settings.parameters);
        player.beforeBlock = [change] (int block, Lv2TestHost& h)
        {
            if (change && block == 1 + 44100 * 2 / 512)
                h.addParameter (0, "Speed0", 16.0f);
        };
        OfflineSessionSpec spec;
        spec.numSamples = 44100 * 4;
        spec.heldKeys = settings.heldKeys;
        spec.keepAudio = false;
        return eventsOf (OfflineSession::run (player, spec).midi);
    };
    const auto unchanged = play (false), changed = play (true);
    const auto changeAt = (juce::int64) (44100 * 2 / 512) * 512;
    const auto before = [changeAt] (std::vector<TimedEvent> events)
    {
        events.erase (std::remove_if (events.begin(), events.end(),
                                      [changeAt] (const auto& e) { return e.sample >= changeAt; }),
                      events.end());
        return events;
    };
    EXPECT_TRUE (before (changed) == before (unchanged));
    EXPECT_FALSE (changed == unchanged);
    EXPECT_GT (changed.size(), before (changed).size());
}

// ---------------------------------------------------------------------------------------------
namespace
{
/** Non-default values of every kind: steps, note lengths, switches, later rows. */
const std::vector<std::pair<juce::String, float>> someSettings{
    {"block00", 1.0f},         {"block13", 2.0f},        {"Speed1", 5.0f},
    {"GridNum2", 12.0f},       {"Octave3", -1.0f},       {"Vel4", 70.0f},
    {"GlobalRestncBar", 4.0f}, {"latch", 1.0f},          {"direction0", 2.0f},
    {"ccNumber1", 20.0f},      {"gridshuffle3", -30.0f}, {"inBuiltSynth", 1.0f},
    {"velGridButton05", 33.0f}};

juce::MemoryBlock chunkOf (const Lv2TestHost::State& state)
{
    const auto found = state.find (stateKey);
    if (found == state.end())
        return {};
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (juce::String::fromUTF8 (found->second.value.data()));
    return chunk;
}

Larkspur::Settings settingsOf (const juce::MemoryBlock& chunk)
{
    const auto decoded = StateCodec::decode (chunk.getData(), (int)chunk.getSize());
    EXPECT_TRUE (decoded.has_value());
    return decoded.has_value() ? decoded->settings : Larkspur::Settings{};
}

Larkspur::Settings expectedSomeSettings()
{
    Larkspur::Settings expected;
    Larkspur::forEachParameter (
        [&expected] (const Larkspur::ParameterRef& p)
        {
            for (const auto& [id, value] : someSettings)
                if (p.id() == id)
                    expected[p] = (int)value;
        });
    return expected;
}

Lv2TestHost::State savedAfter (const std::string& binary,
                               const std::vector<std::pair<juce::String, float>>& values)
{
    Lv2TestHost host (binary, {});
    EXPECT_TRUE (host.hasInstance()) << host.problem();
    for (const auto& [id, value] : values)
        host.addParameter (0, id, value);
    host.run (256);
    Lv2TestHost::State state;
    EXPECT_EQ (host.save (state), Lv2Names::success);
    return state;
}

juce::String fixtureText()
{
    return juce::File (LARKSPUR_TEST_DATA_DIR "/fixtures/lv2-framework-state-2.3.0.txt")
        .loadFileAsString()
        .trim();
}

Lv2TestHost::State stateOfText (const juce::String& text)
{
    Lv2TestHost::Property property;
    property.type = Lv2Names::atomString;
    const auto* utf8 = text.toRawUTF8();
    property.value.assign (utf8, utf8 + text.getNumBytesAsUTF8() + 1);
    property.flags = Lv2Names::podAndPortable;
    return {{stateKey, property}};
}
} // namespace

TEST (Lv2State, SavesTheChunkUnderTheFrameworkBuildsPropertyAndType)
{
    const auto state = savedAfter (ownBinary, someSettings);
    ASSERT_EQ (state.count (stateKey), 1u);
    const auto& property = state.at (stateKey);
    EXPECT_EQ (property.type, Lv2Names::atomString);
    EXPECT_EQ (property.flags, Lv2Names::podAndPortable);
    ASSERT_FALSE (property.value.empty());
    EXPECT_EQ (property.value.back(), '\0'); // the size counts the text's zero
    EXPECT_EQ (settingsOf (chunkOf (state)), expectedSomeSettings());
}

TEST (Lv2State, ARestoreInANewInstanceGivesTheSameSettingsAndTheSameBytes)
{
    const auto saved = savedAfter (ownBinary, someSettings);
    Lv2TestHost fresh (ownBinary, {});
    ASSERT_TRUE (fresh.hasInstance());
    ASSERT_EQ (fresh.restore (saved), Lv2Names::success);
    Lv2TestHost::State again;
    ASSERT_EQ (fresh.save (again), Lv2Names::success);
    EXPECT_TRUE (again.at (stateKey).value == saved.at (stateKey).value);
    EXPECT_EQ (settingsOf (chunkOf (again)), expectedSomeSettings());

    // And it plays them: the restored instance and the one set by patch:Set play alike.
    const auto settings = exampleSettings();
    Lv2TestHost set (ownBinary, {});
    for (const auto& [id, value] : someSettings)
        set.addParameter (0, id, value);
    set.run (64);
    fresh.run (64);
    RenderSettings keysOnly;
    keysOnly.heldKeys = settings.heldKeys;
    EXPECT_TRUE (playInBlocks (fresh, {512}, 44100 * 4, keysOnly) ==
                 playInBlocks (set, {512}, 44100 * 4, keysOnly));
}

TEST (Lv2State, AStateOfTheFrameworkBuildRestoresIdentically)
{
    // Saved by the framework's LV2 build (2.3.0) after the same patch:Set messages.
    const auto text = fixtureText();
    ASSERT_TRUE (text.isNotEmpty());
    Lv2TestHost host (ownBinary, {});
    ASSERT_TRUE (host.hasInstance());
    ASSERT_EQ (host.restore (stateOfText (text)), Lv2Names::success);
    Lv2TestHost::State saved;
    ASSERT_EQ (host.save (saved), Lv2Names::success);
    // The same chunk, once the parameters added since (389 then) are taken out again.
    EXPECT_TRUE (AddedParameters::withoutParametersAddedAfter (389, chunkOf (saved)) ==
                 chunkOf (stateOfText (text)));
    EXPECT_EQ (settingsOf (chunkOf (saved)), expectedSomeSettings());
}

TEST (Lv2State, TheFrameworkBuildStillSavesWhatTheFixtureHolds)
{
    if (!juce::File (frameworkBinary).existsAsFile())
        GTEST_SKIP() << "the framework's LV2 is not built";
    const auto framework = savedAfter (frameworkBinary, someSettings);
    const auto own = savedAfter (ownBinary, someSettings);
    // Compared whole, reported short: the texts are 20 kB.
    EXPECT_TRUE (AddedParameters::withoutParametersAddedAfter (389, chunkOf (framework)) ==
                 chunkOf (stateOfText (fixtureText())));
    EXPECT_TRUE (own.at (stateKey).value == framework.at (stateKey).value);
}

TEST (Lv2State, EveryFixtureStateSavesBackAsTheProcessorSavesIt)
{
    // The states older builds saved (in any format: the chunk is the same), restored and saved
    // again: the own binary must give the bytes the in-process processor gives.
    // And one of today's with what is no host parameter: lanes, a port, the editor's size.
    Larkspur::Settings today = expectedSomeSettings();
    today.lanes.set (Larkspur::Lane::pitch, 1, 3, 7);
    today.lanes.set (Larkspur::Lane::cc, 4, 31, 64);
    today.midiPortName = "Some Port";
    today.editorScale = 1.5f;
    const auto todays = StateCodec::encode (today);
    // And a hand-written one: values without their fraction, one out of range, one no number.
    auto handWritten = StateCodec::xmlOf (expectedSomeSettings());
    for (auto* entry : handWritten->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = entry->getStringAttribute ("id");
        if (id == "Speed1" || id == "block00")
            entry->setAttribute ("value", id == "Speed1" ? "5" : "1");
        else if (id == "Vel4")
            entry->setAttribute ("value", "300.0");
        else if (id == "Octave0")
            entry->setAttribute ("value", "abc");
    }
    juce::MemoryBlock handWrittenChunk;
    StateCodec::encodeXml (*handWritten, 1.0f, 0, handWrittenChunk);

    for (const auto* name :
         {"state-2.3.0.bin", "state-v2-378-parameters.bin", "today", "hand-written"})
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock chunk = juce::String (name) == "today" ? todays : handWrittenChunk;
        if (juce::String (name).endsWith (".bin"))
        {
            ASSERT_TRUE (juce::File (LARKSPUR_TEST_DATA_DIR "/fixtures")
                             .getChildFile (name)
                             .loadFileAsData (chunk));
        }

        LarkspurAudioProcessor processor;
        processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
        juce::MemoryBlock expected;
        processor.getStateInformation (expected);

        Lv2TestHost host (ownBinary, {});
        ASSERT_TRUE (host.hasInstance());
        ASSERT_EQ (host.restore (stateOfText (chunk.toBase64Encoding())), Lv2Names::success);
        Lv2TestHost::State saved;
        ASSERT_EQ (host.save (saved), Lv2Names::success);
        const auto own = chunkOf (saved);
        EXPECT_TRUE (own == expected)
            << "own " << own.getSize() << " bytes, processor " << expected.getSize() << " bytes";
        EXPECT_EQ (settingsOf (own), settingsOf (expected));
    }
}

TEST (Lv2Parameters, AValueIsTakenAsTheParameterTakesIt)
{
    // patch:Set values in the parameter's plain units, as the Turtle declares them.
    struct Case
    {
        const char* id;
        float sent;
        int stem, grid; // where the value lands
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"Speed1", 5.0f, StemIndex::speed, 1, 5},
        {"Speed1", 999.0f, StemIndex::speed, 1, 23}, // the nearest end of the range
        {"Speed1", -5.0f, StemIndex::speed, 1, 0},
        {"Speed1", nan, StemIndex::speed, 1, 13},     // no number: unchanged
        {"Octave0", -1.6f, StemIndex::octave, 0, -2}, // the nearest step
        {"GridNum2", 12.4f, StemIndex::gridNum, 2, 12},
        {"latch", 0.4f, StemIndex::latch, -1, 0}, // a switch is on from one half up
        {"latch", 0.5f, StemIndex::latch, -1, 1},
        {"gridMidiRoute3", 1.0f, StemIndex::gridMidiRoute, 3, 1},
        {"noSuchParameter", 5.0f, StemIndex::speed, 1, 13}, // no parameter: nothing changes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + std::to_string (c.sent));
        Lv2TestHost host (ownBinary, {});
        ASSERT_TRUE (host.hasInstance());
        host.addParameter (0, c.id, c.sent);
        host.run (64);
        Lv2TestHost::State saved;
        ASSERT_EQ (host.save (saved), Lv2Names::success);
        auto expected = Larkspur::Settings{};
        expected.valueOf (c.stem, c.grid) = c.expected;
        EXPECT_EQ (settingsOf (chunkOf (saved)), expected);
    }
}

TEST (Lv2State, WhatIsNoStateOfThisPluginChangesNothing)
{
    const auto saved = savedAfter (ownBinary, someSettings);
    Lv2TestHost host (ownBinary, {});
    ASSERT_TRUE (host.hasInstance());
    ASSERT_EQ (host.restore (saved), Lv2Names::success);

    juce::MemoryBlock foreign;
    {
        juce::MemoryOutputStream out (foreign, false);
        out.writeInt ((int)StateChunk::magicNumber);
        const juce::String xml = "<otherPlugin a=\"1\"/>";
        out.writeInt ((int)xml.getNumBytesAsUTF8() + 1);
        out.writeString (xml);
    }
    struct Case
    {
        const char* name;
        Lv2TestHost::State state;
        int status;
    };
    auto wrongType = stateOfText (fixtureText());
    wrongType.at (stateKey).type = Lv2Names::atomChunk;
    const Case cases[] = {
        {"another plug-in's chunk", stateOfText (foreign.toBase64Encoding()), Lv2Names::errUnknown},
        {"no base64", stateOfText ("not base64 at all!"), Lv2Names::errUnknown},
        {"empty text", stateOfText (""), Lv2Names::errUnknown},
        {"no property", {}, Lv2Names::errNoProperty},
        {"another type", wrongType, Lv2Names::errBadType},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.log.clear();
        EXPECT_EQ (host.restore (c.state), c.status);
        // Refused for what it holds: the host's log says so.
        if (c.status == Lv2Names::errUnknown)
        {
            EXPECT_EQ (host.log.size(), 1u);
        }
        Lv2TestHost::State after;
        ASSERT_EQ (host.save (after), Lv2Names::success);
        EXPECT_TRUE (after.at (stateKey).value == saved.at (stateKey).value);
    }
}

TEST (Lv2State, TheInitPresetSetsEveryDefaultButHowTheGridsFollowTheHost)
{
    // The bundle's one preset names program 0 by number, as the framework build's does.
    Lv2TestHost host (ownBinary, {});
    ASSERT_TRUE (host.hasInstance());
    for (const auto& [id, value] : someSettings)
        host.addParameter (0, id, value);
    host.addParameter (0, "freeRun", 1.0f);
    host.run (64);

    Lv2TestHost::Property program;
    program.type = Lv2Names::atomInt;
    const int32_t zero = 0;
    program.value.assign (reinterpret_cast<const char*> (&zero),
                          reinterpret_cast<const char*> (&zero) + sizeof (zero));
    ASSERT_EQ (host.restore ({{programKey, program}}), Lv2Names::success);
    Lv2TestHost::State saved;
    ASSERT_EQ (host.save (saved), Lv2Names::success);

    Larkspur::Settings expected;
    expected.valueOf (StemIndex::freeRun) = 1;
    EXPECT_EQ (settingsOf (chunkOf (saved)), expected);
}

// ---------------------------------------------------------------------------------------------
namespace
{
/** A block with count events at once: note-ons and note-offs of every note in turn, then a
    release of each. */
void addFlood (Lv2TestHost& host, int count, int frames)
{
    for (int i = 0; i < count; ++i)
    {
        const auto note = (juce::uint8) (i % 128);
        const bool on = (i / 128) % 2 == 0;
        host.addMidi ((int)((juce::int64)i * frames / count),
                      {(juce::uint8) (on ? 0x90 : 0x80), note, (juce::uint8) (on ? 100 : 0)});
    }
}
} // namespace

struct FloodCase
{
    const char* name;
    bool playing;
    uint32_t outputCapacity;
};

void PrintTo (const FloodCase& row, std::ostream* os)
{
    *os << row.name;
}

class Lv2Flood : public ::testing::TestWithParam<FloodCase>
{
};

TEST_P (Lv2Flood, TenThousandEventsInOneBlockLeaveNoNoteOnAndAllocateNothing)
{
    Lv2TestHost::Setup setup;
    setup.outputCapacity = GetParam().outputCapacity;
    Lv2TestHost host (ownBinary, setup);
    ASSERT_TRUE (host.hasInstance());
    for (int step = 0; step < 16; ++step)
        host.addParameter (0, "block0" + juce::String (step), 1.0f);
    Lv2TestHost::Position position;
    position.speed = GetParam().playing ? 1.0f : 0.0f;
    host.addPosition (0, position);
    host.run (512);

    SoundingNotes sounding;
    addFlood (host, 10000, 512);
    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        host.runOnly (512);
        allocations = ScopedAllocationCounter::count();
    }
    EXPECT_EQ (allocations, 0u);
    size_t played = 0;
    for (const auto& e : host.outputEvents())
        sounding.follow (e.bytes), ++played;
    // Stopped, the flood goes through; playing, the keys it leaves held play on.
    for (int block = 0; block < 40; ++block)
        for (const auto& e : host.run (512))
            sounding.follow (e.bytes), ++played;
    EXPECT_GT (played, 0u);

    // The keys let go and the transport stopped: nothing may be left sounding.
    for (int note = 0; note < 128; ++note)
        host.addMidi (0, {0x80, (juce::uint8)note, 0});
    position.speed = 0.0f;
    position.frame = 512 * 42;
    host.addPosition (0, position);
    for (const auto& e : host.run (512))
        sounding.follow (e.bytes);
    for (const auto& e : host.run (512))
        sounding.follow (e.bytes);
    EXPECT_TRUE (sounding.on.none()) << sounding.on.count() << " notes left on";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Lv2Flood,
    ::testing::Values (FloodCase{"Stopped", false, 1u << 20}, FloodCase{"Playing", true, 1u << 20},
                       // Room for a few hundred events: the flood cannot all go out.
                       FloodCase{"StoppedIntoASmallBuffer", false, 8192},
                       FloodCase{"PlayingIntoASmallBuffer", true, 8192}),
    [] (const auto& row) { return std::string (row.param.name); });

struct CrowdedBlock
{
    const char* name;
    int noteOns;             // before the releases, all in one block
    uint32_t outputCapacity; // bytes of the host's output buffer
};

void PrintTo (const CrowdedBlock& row, std::ostream* os)
{
    *os << row.name;
}

class Lv2Crowded : public ::testing::TestWithParam<CrowdedBlock>
{
};

TEST_P (Lv2Crowded, EveryReleaseOfTheBlockGoesOutAndOnlyThenTheRest)
{
    // While stopped the input goes through: note-ons first, then a note-off of each note.
    // Where there is not room for all (in the host's output buffer, or in the plug-in's own
    // for its input), every note-off is kept, and the note-ons fill the room left.
    Lv2TestHost::Setup setup;
    setup.outputCapacity = GetParam().outputCapacity;
    Lv2TestHost host (ownBinary, setup);
    ASSERT_TRUE (host.hasInstance());
    for (int i = 0; i < GetParam().noteOns; ++i)
        host.addMidi (0, {0x90, (juce::uint8) (i % 128), 100});
    for (int note = 0; note < 128; ++note)
        host.addMidi (1, {0x80, (juce::uint8)note, 0});
    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        host.runOnly (64);
        allocations = ScopedAllocationCounter::count();
    }
    EXPECT_EQ (allocations, 0u);
    const auto out = host.outputEvents();
    const auto offs = std::count_if (out.begin(), out.end(),
                                     [] (const auto& e) { return (e.bytes[0] & 0xF0) == 0x80; });
    EXPECT_EQ (offs, 128);
    EXPECT_LE (out.size() * 24, GetParam().outputCapacity);
    EXPECT_LT (out.size(), (size_t)GetParam().noteOns + 128); // some note-ons had no room
    EXPECT_GT (out.size(), 200u);
    SoundingNotes sounding;
    for (const auto& e : out)
        sounding.follow (e.bytes);
    EXPECT_TRUE (sounding.on.none());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Lv2Crowded,
    ::testing::Values (
        // Room for about 340 events in the host's buffer.
        CrowdedBlock{"IntoASmallOutputBuffer", 3000, 8192},
        // More input than the plug-in keeps room for in a block (256 KiB of MIDI).
        CrowdedBlock{"MoreInputThanThePluginTakes", 40000, 4u << 20}),
    [] (const auto& row) { return std::string (row.param.name); });

// ---------------------------------------------------------------------------------------------
TEST (Lv2Realtime, RunAllocatesNothingForAnyBlockPatternPositionOrParameterChange)
{
    Lv2TestHost host (ownBinary, setupWithMaximum (1024));
    ASSERT_TRUE (host.hasInstance());
    const auto settings = exampleSettings();
    for (const auto& [id, value] : settings.parameters)
        host.addParameter (0, id, value);
    for (int key : settings.heldKeys)
        host.addMidi (0, {0x90, (juce::uint8)key, 100});
    host.run (512);

    // Every parameter changed in one block, tempo and position jumps, blocks of every length
    // up to beyond the maximum, with MIDI in each.
    std::vector<std::pair<juce::String, float>> everyParameter;
    Larkspur::forEachParameter ([&everyParameter] (const Larkspur::ParameterRef& p)
                                { everyParameter.emplace_back (p.id(), (float)p.row.maximum); });

    const int lengths[] = {1, 64, 512, 1024, 0, 3000, 4096, 7, 1023};
    juce::int64 frame = 0;
    size_t total = 0;
    for (int round = 0; round < 3; ++round)
        for (const int n : lengths)
        {
            Lv2TestHost::Position position;
            position.frame = frame;
            position.bpm = 60.0 + 40.0 * round;
            position.beat = (double)frame / 44100.0 * position.bpm / 60.0;
            host.addPosition (0, position);
            if (round == 1 && n == 512)
                for (const auto& [id, value] : everyParameter)
                    host.addParameter (0, id, value);
            host.addMidi (0, {0x90, 64, 90});
            host.addMidi (juce::jmax (0, n - 1), {0x80, 64, 0});
            {
                const ScopedAllocationCounter counter;
                host.runOnly (n);
                total += ScopedAllocationCounter::count();
            }
            frame += n;
        }
    EXPECT_EQ (total, 0u);
}

TEST (Lv2Dsp, SwitchedOffItReleasesTheNotesItPlayedAndPassesTheInputThrough)
{
    Lv2TestHost host (ownBinary, {});
    ASSERT_TRUE (host.hasInstance());
    const auto settings = exampleSettings();
    RenderSettings keys = settings;
    SoundingNotes sounding;
    for (const auto& e : playInBlocks (host, {512}, 44100, keys))
        sounding.follow (e.bytes);

    // Playing again, with notes sounding, then switched off mid-note.
    Lv2TestHost::Position rolling;
    host.addPosition (0, rolling);
    for (int i = 0; i < 40; ++i)
        for (const auto& e : host.run (64))
            sounding.follow (e.bytes);
    ASSERT_TRUE (sounding.on.any());

    host.setEnabled (false);
    host.addMidi (3, {0x90, 70, 80});
    const auto off = host.run (64);
    for (const auto& e : off)
        sounding.follow (e.bytes);
    EXPECT_TRUE (
        std::any_of (off.begin(), off.end(),
                     [] (const auto& e) {
                         return e.frame == 3 && e.bytes == std::vector<juce::uint8>{0x90, 70, 80};
                     }));
    sounding.follow ({0x80, 70, 0}); // the key passed through is the player's own
    EXPECT_TRUE (sounding.on.none()) << sounding.on.count() << " notes left on";
    EXPECT_TRUE (
        std::all_of (host.audio (0), host.audio (0) + 64, [] (float s) { return s == 0.0f; }));
}

TEST (Lv2Dsp, SwitchedOffAndOnAgainItPlaysInStepWithTheHostsBars)
{
    // The host reports its position once, at the start; one second switched off in the middle.
    const auto settings = exampleSettings();
    const auto play = [&settings] (bool switchOff)
    {
        Lv2TestHost host (ownBinary, {});
        EXPECT_TRUE (host.hasInstance());
        for (const auto& [id, value] : settings.parameters)
            host.addParameter (0, id, value);
        for (int key : settings.heldKeys)
            host.addMidi (0, {0x90, (juce::uint8)key, 100});
        host.addPosition (0, {});
        std::vector<TimedEvent> events;
        const int blocks = 3 * 44100 / 512;
        for (int block = 0; block < blocks; ++block)
        {
            host.setEnabled (!(switchOff && block >= blocks / 3 && block < 2 * blocks / 3));
            for (auto& e : host.run (512))
                if (block >= 2 * blocks / 3)
                    events.push_back ({(juce::int64)block * 512 + e.frame, std::move (e.bytes)});
        }
        return events;
    };
    const auto always = play (false), interrupted = play (true);
    ASSERT_GT (always.size(), 10u);
    // Once on again, the same notes at the same samples (a note the switch cut short may end
    // once more, harmlessly: only the note-ons are compared).
    const auto noteOns = [] (const std::vector<TimedEvent>& events)
    {
        std::vector<TimedEvent> ons;
        for (const auto& e : events)
            if (e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
                ons.push_back (e);
        return ons;
    };
    EXPECT_TRUE (noteOns (interrupted) == noteOns (always))
        << firstDifference (noteOns (interrupted), noteOns (always));
}
