#include "RenderCommand.h"
#include "RenderOptions.h"
#include "RenderRecord.h"
#include "ScratchFolder.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

// The render tool plays the lanes' performance side: the Fill switch held over chosen bars, the
// keys the chord conditions count, and a record that replays with the lanes.
namespace
{
/** The render the arguments ask for; fails the test on a parse or render error. */
RenderResult renderedBy (const juce::StringArray& args)
{
    RenderOptions options;
    const auto error = options.parse (args);
    EXPECT_EQ (error, "");
    auto result = OfflineRender::run (options.settings);
    EXPECT_EQ (result.error, "");
    return result;
}

/** (bar from 1, grid from 1) of every note-on of a bar's first step (first == true) or of its
    last, for one-bar grids of 16 steps. */
std::set<std::pair<int, int>> barsPlayed (const RenderResult& result, double samplesPerBar,
                                          bool first)
{
    std::set<std::pair<int, int>> played;
    for (const auto& e : result.midi)
        if (e.message.isNoteOn())
        {
            const int bar = (int)std::floor ((double)e.sample / samplesPerBar);
            const auto intoBar = (double)e.sample - (double)bar * samplesPerBar;
            const bool isFirst = intoBar < samplesPerBar / 32.0;
            const bool isLast = intoBar > samplesPerBar * 14.5 / 16.0;
            EXPECT_TRUE (isFirst || isLast) << "a note-on at " << e.sample;
            if (first ? isFirst : isLast)
                played.insert ({bar + 1, e.message.getChannel() - 9});
        }
    return played;
}

std::vector<juce::String> eventLines (const std::vector<RenderedEvent>& events)
{
    std::vector<juce::String> lines;
    for (const auto& e : events)
        lines.push_back (juce::String (e.sample) + " " + e.message.getDescription());
    return lines;
}

// Grid 1 plays its first and last step only while Fill is held, grid 2 only while it is not:
// a switch that came a block early would play grid 1's last step of the bar before, one that
// came late would miss its first step.
struct FillCase
{
    const char* name;
    double tempo;
    const char* fill;
    std::set<int> heldBars;
    bool freeRun;
    bool transportStopped = false; // free running from the keys, the host's transport still
};

class FillBars : public ::testing::TestWithParam<FillCase>
{
};

TEST_P (FillBars, HoldFillFromTheFirstSampleOfEachBarWhateverTheBlockSize)
{
    const auto& c = GetParam();
    const double samplesPerBar = 4.0 * 60.0 / c.tempo * 44100.0;

    const juce::TemporaryFile stoppedTransport (".txt");
    ASSERT_TRUE (stoppedTransport.getFile().replaceWithText ("0 stop\n"));

    std::vector<juce::String> firstTake;
    for (const int block : {7, 441, 512, 4096, 65536})
    {
        juce::StringArray args{"--keys", "C4 G4", "--tempo", juce::String (c.tempo), "--bars", "6",
                               "--fill", c.fill,  "--block", juce::String (block)};
        for (const auto* setting :
             {"block00=1", "block015=1", "block10=1", "block115=1", "condition00=fill",
              "condition015=fill", "condition10=not fill", "condition115=not fill"})
            args.addArray ({"--set", setting});
        args.addArray ({"--set", juce::String ("freeRun=") + (c.freeRun ? "1" : "0")});
        if (c.transportStopped)
            args.addArray ({"--transport", stoppedTransport.getFile().getFullPathName()});
        const auto result = renderedBy (args);

        std::set<std::pair<int, int>> expected;
        for (int bar = 1; bar <= 6; ++bar)
            expected.insert ({bar, c.heldBars.count (bar) > 0 ? 1 : 2});
        EXPECT_EQ (barsPlayed (result, samplesPerBar, true), expected)
            << c.name << ", blocks of " << block;
        EXPECT_EQ (barsPlayed (result, samplesPerBar, false), expected)
            << c.name << ", blocks of " << block;

        // Every note ends, by the render's end at the latest.
        std::map<int, int> sounding;
        for (const auto& e : result.midi)
        {
            EXPECT_LE (e.sample, result.numSamples) << c.name << ", blocks of " << block;
            if (e.message.isNoteOnOrOff())
                sounding[e.message.getChannel() * 128 + e.message.getNoteNumber()] +=
                    e.message.isNoteOn() ? 1 : -1;
        }
        for (const auto& [note, count] : sounding)
            EXPECT_LE (count, 0) << c.name << ", blocks of " << block << ": note " << note % 128
                                 << " never ends";

        // Each switch falls on the very sample the bar's first step plays on.
        for (const auto& change : result.session.parameterChanges)
        {
            const bool stepThere =
                std::any_of (result.midi.begin(), result.midi.end(),
                             [&] (const RenderedEvent& e)
                             { return e.message.isNoteOn() && e.sample == change.at; });
            EXPECT_TRUE (stepThere) << c.name << ": Fill switched at " << change.at;
        }

        // Free running, the keys set the grids going in the block before the start, whose
        // length is the block size: whether its note still sounds to be ended at 0 differs.
        auto take = eventLines (result.midi);
        take.erase (std::remove_if (take.begin(), take.end(),
                                    [] (const juce::String& line)
                                    { return line.startsWith ("0 Note off"); }),
                    take.end());
        if (firstTake.empty())
            firstTake = take;
        EXPECT_EQ (take, firstTake) << c.name << ", blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, FillBars,
    ::testing::Values (
        FillCase{"one bar", 120.0, "3", {3}, false},
        FillCase{"ranges and a bar", 120.0, "2-3,5", {2, 3, 5}, false},
        FillCase{
            "overlapping ranges, bars of uneven samples", 97.0, "4-5,1,5-6", {1, 4, 5, 6}, false},
        FillCase{"free running", 131.0, "2,4-5", {2, 4, 5}, true},
        FillCase{"free running, the transport stopped", 131.0, "1,3", {1, 3}, true, true}),
    [] (const auto& testInfo) { return "Case" + std::to_string (testInfo.index); });

// The held bars must exist: a Fill after the end would be a setting that plays nothing.
TEST (FillBars, PastTheRendersEndIsAnError)
{
    RenderOptions options;
    ASSERT_EQ (options.parse ({"--bars", "4", "--fill", "2,5"}), "");
    EXPECT_TRUE (OfflineRender::run (options.settings)
                     .error.contains ("--fill: bar 5 begins after the render's end (4.00 bars)"));

    RenderOptions lastBar;
    ASSERT_EQ (lastBar.parse ({"--bars", "4", "--fill", "4"}), "");
    EXPECT_EQ (OfflineRender::run (lastBar.settings).error, "");
}

// A step with ">=3" plays only while three keys are held, one with "new chord" in the cycle
// after the held keys changed (the first cycle counts: its keys are new).
TEST (RenderTool, KeysHeldAndChangedDriveTheChordConditions)
{
    struct Case
    {
        const char* name;
        const char* keys;
        const char* transport; // keys played in at bars' starts, or none
        std::set<int> atLeastThreeBars, newChordBars;
    };
    const Case cases[] = {
        {"one key", "C4", nullptr, {}, {1}},
        {"two keys", "C4 E4", nullptr, {}, {1}},
        {"three keys", "C4 E4 G4", nullptr, {1, 2, 3, 4}, {1}},
        {"four keys", "C4 E4 G4 C5", nullptr, {1, 2, 3, 4}, {1}},
        {"a third key in bar 2, up in bar 3",
         "C4 E4",
         "0 play\n88200 on G4\n176400 off G4\n352800 end\n",
         {2},
         {1, 2, 3}},
        {"a key changed for another",
         "C4 E4 G4",
         "0 play\n176400 off E4\n176400 on F4\n352800 end\n",
         {1, 2, 3, 4},
         {1, 3}},
    };
    const ScratchFolder scratch;
    for (const auto& c : cases)
    {
        juce::StringArray args{"--keys", c.keys,
                               "--bars", "4",
                               "--set",  "block00=1",
                               "--set",  "block08=1",
                               "--set",  "condition00=>=3",
                               "--set",  "condition08=new chord"};
        if (c.transport != nullptr)
        {
            const auto script = scratch.file ("session.txt");
            ASSERT_TRUE (script.replaceWithText (c.transport));
            args.addArray ({"--transport", script.getFullPathName()});
        }
        const auto result = renderedBy (args);
        std::set<int> atLeastThree, newChord;
        for (const auto& e : result.midi)
            if (e.message.isNoteOn() && e.message.getChannel() == 10)
            {
                const int bar = (int)(e.sample / 88200) + 1;
                const auto intoBar = e.sample % 88200;
                (intoBar < 100 ? atLeastThree : newChord).insert (bar);
                EXPECT_TRUE (intoBar < 100 || std::abs ((double)intoBar - 8 * 5512.5) < 10.0)
                    << c.name << " at " << e.sample;
            }
        EXPECT_EQ (atLeastThree, c.atLeastThreeBars) << c.name;
        EXPECT_EQ (newChord, c.newChordBars) << c.name;
    }
}

// A record holds what a replay needs: the lanes and the Fill the host holds over its bars. A
// processor given its parameters and lanes and played the recorded session plays its MIDI.
TEST (RenderTool, RecordCarriesTheLanesAndTheFillAndReplaysToItsMidi)
{
    const ScratchFolder scratch;
    const auto recordFile = scratch.file ("session.record");
    std::ostringstream out, err;
    ASSERT_EQ (RenderCommand::run ({"--keys",
                                    "C4 E4",
                                    "--bars",
                                    "4",
                                    "--block",
                                    "300",
                                    "--fill",
                                    "2-3",
                                    "--set",
                                    "block00=1",
                                    "--set",
                                    "block04=1",
                                    "--set",
                                    "block10=1",
                                    "--set",
                                    "pitch00=7",
                                    "--set",
                                    "ratchet04=3",
                                    "--set",
                                    "cc04=90",
                                    "--set",
                                    "condition10=fill",
                                    "--set",
                                    "nudge04=20",
                                    "--quiet",
                                    "--record",
                                    recordFile.getFullPathName()},
                                   out, err),
               0)
        << err.str();

    RenderRecord record;
    ASSERT_EQ (record.fromText (recordFile.loadFileAsString()), "");
    const std::map<juce::String, int> lanes{{"pitch00", 7},
                                            {"ratchet04", 3},
                                            {"cc04", 90},
                                            {"condition10", Larkspur::Condition::fillCode},
                                            {"nudge04", 20}};
    EXPECT_EQ (record.lanes, lanes);
    ASSERT_EQ (record.spec.parameterChanges.size(), 2u);
    EXPECT_EQ (record.spec.parameterChanges[0].at, 88200);
    EXPECT_EQ (record.spec.parameterChanges[0].id, "fill");
    EXPECT_EQ (record.spec.parameterChanges[0].normalised, 1.0f);
    EXPECT_EQ (record.spec.parameterChanges[1].at, 3 * 88200);
    EXPECT_EQ (record.spec.parameterChanges[1].normalised, 0.0f);

    // Changes listed out of order (a record edited by hand) are taken in order.
    auto reordered = record;
    std::reverse (reordered.spec.parameterChanges.begin(), reordered.spec.parameterChanges.end());
    RenderRecord readAgain;
    ASSERT_EQ (readAgain.fromText (reordered.toText()), "");
    ASSERT_EQ (readAgain.spec.parameterChanges.size(), 2u);
    EXPECT_EQ (readAgain.spec.parameterChanges[0].at, 88200);

    LarkspurAudioProcessor replay (isolatedOptions());
    for (const auto& [id, value] : record.parameters)
        replay.getParameters().getParameter (id)->setValueNotifyingHost (value);
    for (const auto& [id, value] : record.lanes)
    {
        const auto address = Larkspur::Lane::Address::parse (id);
        ASSERT_TRUE (address.has_value()) << id;
        replay.setLaneValue (address->lane, address->grid, address->step, value);
    }
    const auto played = OfflineSession::run (replay, record.spec);
    int controllers = 0, fillNotes = 0;
    for (const auto& e : record.output)
    {
        controllers += e.message.isControllerOfType (74) ? 1 : 0;
        fillNotes += e.message.isNoteOn() && e.message.getChannel() == 11 ? 1 : 0;
    }
    EXPECT_EQ (controllers, 4);
    EXPECT_EQ (fillNotes, 2); // bars 2 and 3
    EXPECT_EQ (eventLines (played.midi), eventLines (record.output));
}
} // namespace
