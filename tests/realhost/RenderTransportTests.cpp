// larkspur-render's scripted transport (--transport) is the reference the real-host tests compare
// jalv's output with, so it must agree with the plain render where both can express a session,
// and a restart must play what the first start played.

#include "RenderOptions.h"
#include "RenderRecord.h"

#include <gtest/gtest.h>

namespace
{
// Renders sessions offline and compares the notes that come out, then checks the pieces a script
// passes through: the parser, the transport and the saved record. A script is text with one event
// per line; it is parsed on top of the common settings, rendered, and cut into windows whose
// samples count from the window's start. Windows taken at different places in different renders
// can then be compared directly. The transport is also driven alone, without a render, to check
// its arithmetic.
constexpr double rate = 48000.0;
// Four quarter notes of half a second each: 4 * 0.5 * 48000 = 96000 samples.
constexpr juce::int64 bar = 96000; // at 120 BPM

// Shared by the plain and the scripted renders, so a difference in their notes comes from the
// transport. Keys and length are not set here: the plain render gets them as fields, a script as
// its own lines.
RenderSettings busySettings()
{
    RenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = 256;
    // Three grids of different lengths that resync every bar, so that a wrong bar line or a
    // wrong start shows in the notes.
    settings.parameters = {{"GlobalRestncBar", 1.0f}, {"block00", 1.0f}, {"block04", 1.0f},
                           {"block010", 1.0f},        {"block11", 1.0f}, {"block13", 1.0f},
                           {"GridNum1", 7.0f},        {"block20", 1.0f}, {"Speed2", 11.0f},
                           {"GridNum2", 5.0f},        {"block22", 1.0f}, {"griddelay2", -40.0f}};
    return settings;
}

const std::vector<int> keys{48, 52, 55};

using Note = std::tuple<juce::int64, int, int, int>; // sample, channel, note, velocity (0: off)

/** The notes on the grids' channels from `from` (inclusive) to `to`, at samples from `from`. */
std::vector<Note> notesBetween (const RenderResult& result, juce::int64 from, juce::int64 to)
{
    std::vector<Note> notes;
    // The window is half open, so an event exactly at `to` belongs to the next window. Subtracting
    // `from` makes windows comparable: an event at 1240 in a window from 1000 becomes 240.
    for (const auto& e : result.midi)
        if (e.sample >= from && e.sample < to && e.message.isNoteOnOrOff() &&
            e.message.getChannel() >= 10 && e.message.getChannel() <= 14)
            notes.emplace_back (e.sample - from, e.message.getChannel(), e.message.getNoteNumber(),
                                e.message.isNoteOn() ? e.message.getVelocity() : 0);
    // Sorting takes away the order of events that share a sample, so two renders differ only if
    // their notes do.
    std::sort (notes.begin(), notes.end());
    return notes;
}

RenderResult render (const RenderSettings& settings)
{
    auto result = OfflineRender::run (settings);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. The caller therefore goes on with the result even
    // after an error.
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    return result;
}

RenderSettings scripted (const juce::String& script)
{
    RenderOptions options;
    // The settings go in before parsing, since the parser writes its input, transport and length
    // into this same object.
    options.settings = busySettings();
    const auto error = options.parseTransportScript (script);
    EXPECT_TRUE (error.isEmpty()) << error;
    return options.settings;
}

// Gives one line per key: for sample 0, "0 on 48", "0 on 52" and "0 on 55". Each line ends in a
// line break, so that further script text can be appended directly.
juce::String keysAt (juce::int64 sample)
{
    juce::String lines;
    for (int key : keys)
        lines << juce::String (sample) << " on " << key << "\n";
    return lines;
}

TEST (ScriptedTransport, StartingAtAnySampleMatchesThePlainRender)
{
    auto plain = busySettings();
    plain.heldKeys = keys;
    plain.bars = 2.0;
    const auto reference = render (plain);
    const auto expected = notesBetween (reference, 0, 2 * bar);
    // Two empty lists would compare equal, so the reference must hold a fair number of notes
    // before it is used.
    ASSERT_GT (expected.size(), 20u);

    // Keys pressed while stopped; the start falls inside a block, which is cut there.
    for (juce::int64 start : {juce::int64 (0), juce::int64 (256), juce::int64 (1000)})
    {
        // For start 1000 the script plays at 1000 and ends at 193000, exactly two bars later. Of
        // the three starts, 0 and 256 lie on a block boundary of 256 samples, while 1000 lies 232
        // samples into its block.
        const auto result = render (scripted (keysAt (0) + juce::String (start) + " play\n" +
                                              juce::String (start + 2 * bar) + " end\n"));
        EXPECT_EQ (notesBetween (result, start, start + 2 * bar), expected) << "start " << start;
    }
}

TEST (ScriptedTransport, StartingAgainFromZeroPlaysTheStartAgain)
{
    // The stop comes at 512 + 144000 = 144512, in the middle of the second bar. The position is
    // then not on a bar line, so the second start can match the first only if the locate to 0
    // takes effect.
    const juce::int64 firstStart = 512, stop = firstStart + bar + bar / 2;
    const juce::int64 secondStart = stop + 3000;
    const auto result = render (scripted (keysAt (0) + "512 play\n" + juce::String (stop) +
                                          " stop\n" + keysAt (stop) + juce::String (stop + 1000) +
                                          " locate 0\n" + juce::String (secondStart) + " play\n" +
                                          juce::String (secondStart + bar) + " end\n"));

    const auto first = notesBetween (result, firstStart, firstStart + bar);
    ASSERT_GT (first.size(), 10u);
    EXPECT_EQ (notesBetween (result, secondStart, secondStart + bar), first);
    // The stop ended every note, and nothing played while stopped.
    const auto stopped = notesBetween (result, stop + 1, secondStart);
    EXPECT_TRUE (stopped.empty()) << stopped.size() << " notes while stopped";
}

TEST (ScriptedTransport, PositionFollowsLocatesAndCarriesOnAcrossATempoChange)
{
    ScriptedTransport transport;
    transport.rate = rate;
    transport.bpm = 120.0;
    auto ppq = [&] { return *transport.getPosition()->getPpqPosition(); };
    auto sample = [&] { return *transport.getPosition()->getTimeInSamples(); };
    using Kind = TransportChange::Kind;
    // Leaves ppq empty unless one is given, which is what makes a locate work out its musical
    // position from the tempo.
    auto change = [] (Kind kind, double value = 0.0, std::optional<double> ppqThere = {})
    {
        TransportChange c;
        c.kind = kind;
        c.value = value;
        c.ppq = ppqThere;
        return c;
    };

    transport.advance (24000); // stopped: nothing moves
    EXPECT_EQ (sample(), 0);
    transport.apply (change (Kind::play));
    // At 120 BPM a quarter note lasts 24000 samples, so this moves the position by exactly one.
    transport.advance (24000);
    EXPECT_DOUBLE_EQ (ppq(), 1.0);
    transport.apply (change (Kind::tempo, 60.0));
    EXPECT_DOUBLE_EQ (ppq(), 1.0);
    // At 60 BPM a quarter note lasts 48000 samples, so the position goes from 1 to 2. Working it
    // out afresh from sample 72000 at the new tempo would give 1.5, which is the mistake this
    // would catch.
    transport.advance (48000);
    EXPECT_DOUBLE_EQ (ppq(), 2.0);
    EXPECT_EQ (sample(), 72000);
    EXPECT_DOUBLE_EQ (*transport.getPosition()->getBpm(), 60.0);

    transport.apply (change (Kind::locate, 12000.0)); // from the tempo: 0.25 quarter notes at 60
    EXPECT_EQ (sample(), 12000);
    EXPECT_DOUBLE_EQ (ppq(), 0.25);
    // The given ppq wins over the tempo: sample 5 alone would put the position just above 0, not
    // at 3.
    transport.apply (change (Kind::locate, 5.0, 3.0));
    EXPECT_DOUBLE_EQ (ppq(), 3.0);
    transport.apply (change (Kind::stop));
    transport.advance (1000);
    EXPECT_EQ (sample(), 5);
    EXPECT_FALSE (transport.getPosition()->getIsPlaying());
}

struct BadScript
{
    const char* script;
    // A part of the message, not the whole, so the rest of the wording can change freely.
    const char* expectedInError;
};

// The parameterised cases run under the name Table/TransportScripts, so the plain TESTs below can
// use the same suite name without clashing with this fixture.
class TransportScripts : public ::testing::TestWithParam<BadScript>
{
};

TEST_P (TransportScripts, BadLinesGetAClearMessage)
{
    RenderOptions options;
    const auto error = options.parseTransportScript (GetParam().script);
    EXPECT_TRUE (error.contains (GetParam().expectedInError)) << error;
}

// Values such as 1.2.3 and 1.5x begin with a readable number, so they are refused only if the
// whole word is checked. Velocity 200 is above MIDI's limit of 127. The last row has readable
// lines only, but none of them moves the transport.
INSTANTIATE_TEST_SUITE_P (
    Table, TransportScripts,
    ::testing::Values (BadScript{"soon play", "line 1: not a sample"},
                       BadScript{"0 play\n10 jump", "line 2: cannot read"},
                       BadScript{"0 tempo 0", "cannot read"}, BadScript{"0 tempo", "cannot read"},
                       BadScript{"0 play\n10 tempo 1.2.3", "line 2: cannot read"},
                       BadScript{"0 locate 5 1.5x", "cannot read"},
                       BadScript{"0 locate -5", "cannot read"},
                       BadScript{"0 locate 5 1.0 2.0", "cannot read"},
                       BadScript{"0 play\n0 on X9", "cannot read"},
                       BadScript{"0 play\n0 on 60 200", "cannot read"},
                       BadScript{"0 play\n0 off 60 100", "cannot read"},
                       BadScript{"# keys only\n0 on 60\n100 end", "no transport changes"}));

TEST (TransportScripts, CommentsAndBlankLinesAreSkippedAndEndSetsTheLength)
{
    RenderOptions options;
    ASSERT_EQ (options.parseTransportScript ("# a session\n\n0 on C4 90  # a key\n256 play\n"
                                             "1000 tempo 140.5\n2000 locate 480 1.5\n3000 end\n"),
               "");
    EXPECT_EQ (options.settings.lengthInSamples, 3000);
    ASSERT_EQ (options.settings.input.size(), 1u);
    // C4 is note 48 here, 4 * 12, so the octaves count from C0 as note 0.
    EXPECT_EQ (options.settings.input[0].second.getNoteNumber(), 48);
    EXPECT_EQ (options.settings.input[0].second.getVelocity(), 90);
    // Play, tempo and locate make the three changes; the end line sets the length and adds none.
    ASSERT_EQ (options.settings.transport.size(), 3u);
    EXPECT_EQ (options.settings.transport[1].at, 1000);
    EXPECT_DOUBLE_EQ (options.settings.transport[1].value, 140.5);
    EXPECT_DOUBLE_EQ (*options.settings.transport[2].ppq, 1.5);
}

// A record of a scripted render replays the same session.
TEST (TransportScripts, RecordKeepsTheTransport)
{
    const auto result = render (scripted (keysAt (0) + "256 play\n40000 tempo 150\n"
                                                       "90000 locate 6000 0.25\n120000 end\n"));
    RenderRecord written;
    written.spec = result.session;
    written.output = result.midi;
    RenderRecord read;
    ASSERT_EQ (read.fromText (written.toText()), "");
    // Comparing the texts covers every field that is written, but a field left out of both would
    // go unnoticed. The checks below therefore read some values directly.
    EXPECT_EQ (read.toText(), written.toText());
    ASSERT_EQ (read.spec.transport.size(), 3u);
    EXPECT_EQ (read.spec.transport[2].kind, TransportChange::Kind::locate);
    EXPECT_DOUBLE_EQ (*read.spec.transport[2].ppq, 0.25);
}
} // namespace
