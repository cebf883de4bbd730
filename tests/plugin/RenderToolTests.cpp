/*
 * Checks the offline render tool and its screenshot counterpart, from argument text to finished
 * files. Arguments go through RenderOptions::parse into settings, which OfflineRender::run turns
 * into a result holding MIDI, audio, the session and the saved state. Tests of parsing and
 * rendering call those two directly, while tests of exit codes, messages and output files go
 * through RenderCommand::run. The screenshot options are parsed in process, but its pictures come
 * from starting the built program. Files a test needs are made in temporary places of its own, so
 * no test relies on what another left behind.
 */
#include "BundledExample.h"
#include "FullDisk.h"
#include "InputFile.h"
#include "RenderCommand.h"
#include "RenderOptions.h"
#include "RenderRecord.h"
#include "ScreenshotOptions.h"
#include "TestHost.h"
#include "editor/Grids.h"
#include "model/StateChunk.h"
#include "model/StateCodec.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A note of -1 means that the text must be refused.
struct NoteNameCase
{
    const char* text;
    int note;
};

class NoteNames : public ::testing::TestWithParam<NoteNameCase>
{
};

// With C5 at 60, octave n starts at 12 * n. F#4 is 48 + 6 = 54 and Bb3 is 36 + 10 = 46. G10 is 120
// + 7 = 127, the highest MIDI note, so G#10 is refused, as is an octave below 0. A bare number
// from 0 to 127 is taken as it is.
TEST_P (NoteNames, ParseToMidiNumbersWithC5At60)
{
    EXPECT_EQ (parseNoteName (GetParam().text), GetParam().note);
}

INSTANTIATE_TEST_SUITE_P (Table, NoteNames,
                          ::testing::Values (NoteNameCase{"C5", 60}, NoteNameCase{"c5", 60},
                                             NoteNameCase{"A5", 69}, NoteNameCase{"F#4", 54},
                                             NoteNameCase{"Bb3", 46}, NoteNameCase{"C0", 0},
                                             NoteNameCase{"C-1", -1}, NoteNameCase{"G10", 127},
                                             NoteNameCase{"G#10", -1}, NoteNameCase{"64", 64},
                                             NoteNameCase{"128", -1}, NoteNameCase{"H2", -1},
                                             NoteNameCase{"C", -1}, NoteNameCase{"", -1}));

// A note name copied from the editor's note buttons plays that very note.
TEST (NoteNamesOfTheEditor, ReadBackAsTheSameNote)
{
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (parseNoteName (Grids::noteName (note)), note) << Grids::noteName (note);
}

// The expected text is a fragment of the message, so wording around it may change without touching
// the table.
struct BadArguments
{
    std::vector<const char*> args;
    const char* expectedInError;
};

class RenderArguments : public ::testing::TestWithParam<BadArguments>
{
};

// Just the parser runs here, so the table can hold what is found without a processor. A
// parameter's unknown identifier or range comes out later, in OfflineRender::run, while a lane's
// range is already checked while parsing.
TEST_P (RenderArguments, BadArgumentsGetAClearMessage)
{
    juce::StringArray args;
    for (auto* a : GetParam().args)
        args.add (a);
    RenderOptions options;
    const auto error = options.parse (args);
    EXPECT_TRUE (error.contains (GetParam().expectedInError)) << error;
}

// Lane identifiers end in the grid and then the step, both from 0: "ratchet13" is grid 1, step 3.
// The number cases pin that a token counts as a whole, so "12abc" is not read as 12, and the
// --fill cases that bars count from 1 and ranges run forwards.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderArguments,
    ::testing::Values (
        BadArguments{{"--frobnicate"}, "unknown option"},
        BadArguments{{"--tempo", "fast"}, "not a number"},
        BadArguments{{"--tempo", "0"}, "between"}, BadArguments{{"--block"}, "needs a value"},
        BadArguments{{"--keys", "C4 X9"}, "not a note: X9"},
        BadArguments{{"--set", "block00"}, "ID=VALUE"},
        BadArguments{{"--set", "block00=on"}, "not a number"},
        BadArguments{{"--program", "2"}, "needs --preset"},
        BadArguments{{"--state", "/no/such/file"}, "no such file"},
        BadArguments{{"--tempo", "1.2.3"}, "not a number"},
        BadArguments{{"--tempo", "12abc"}, "not a number"},
        BadArguments{{"--set", "block00=.-"}, "not a number"},
        BadArguments{{"--set", "Speed0=9x"}, "not a number"},
        BadArguments{{"--bars", "0"}, "above 0"}, BadArguments{{"--bars", "-1"}, "between"},
        BadArguments{{"--block", "1.5"}, "whole number"},
        BadArguments{{"--set", "pitch00=25"}, "pitch00: must be between -24 and 24"},
        BadArguments{{"--set", "ratchet13=0"}, "ratchet13: must be between 1 and 8"},
        BadArguments{{"--set", "cc05=-2"}, "between -1 and"},
        BadArguments{{"--set", "nudge01=2.5"}, "nudge01: must be a whole number"},
        BadArguments{{"--set", "chance07=fill"}, "chance07: not a number: fill"},
        BadArguments{{"--set", "condition20=sometimes"}, "not a number nor a condition"},
        BadArguments{{"--set", "condition20=47"}, "between 0 and 46"},
        BadArguments{{"--fill"}, "--fill needs bars"}, BadArguments{{"--fill", " "}, "needs bars"},
        BadArguments{{"--fill", "0"}, "--fill: bars count from 1: 0"},
        BadArguments{{"--fill", "4-3"}, "--fill: 4-3 ends before it begins"},
        BadArguments{{"--fill", "two"}, "not a bar nor a range of bars (3, 3-4): two"},
        BadArguments{{"--fill", "2,,3"}, "not a bar nor a range"},
        BadArguments{{"--fill", "-2"}, "not a bar nor a range"},
        BadArguments{{"--fill", "1.5"}, "not a bar nor a range"},
        BadArguments{{"--fill", "2-"}, "not a bar nor a range"}));

// A --config file that includes itself, directly or through others, would be read forever.
TEST (RenderArguments, ConfigFilesIncludingThemselvesAreRefused)
{
    const ScratchFolder scratch;
    // Writes a file with "--bars 2" and one --config line per included name. The paths are quoted
    // so that a space in the temporary folder's path does not split them.
    auto config = [&] (const juce::String& name, const juce::StringArray& includes)
    {
        juce::String text = "--bars 2\n";
        for (const auto& included : includes)
            text << "--config \"" << scratch.file (included).getFullPathName() << "\"\n";
        EXPECT_TRUE (scratch.file (name).replaceWithText (text));
    };
    config ("self.args", {"self.args"});
    config ("a.args", {"b.args"});
    config ("b.args", {"c.args"});
    config ("c.args", {"a.args"});
    // Reading one file twice, but not inside itself, is no loop.
    config ("top.args", {"left.args", "right.args"});
    config ("left.args", {"shared.args"});
    config ("right.args", {"shared.args"});
    config ("shared.args", {});

    // The message has to spell out the chain from the first file to the one met again, so that in
    // a loop of three files the user can see which line to remove.
    const std::pair<const char*, const char*> loops[] = {
        {"self.args", "self.args > self.args"}, {"a.args", "a.args > b.args > c.args > a.args"}};
    for (const auto& [first, loop] : loops)
    {
        RenderOptions options;
        const auto error = options.parse ({"--config", scratch.file (first).getFullPathName()});
        EXPECT_TRUE (error.contains ("includes itself")) << error;
        EXPECT_TRUE (error.contains (loop)) << error;
    }
    RenderOptions options;
    EXPECT_EQ (options.parse ({"--config", scratch.file ("top.args").getFullPathName()}), "");
    // The value comes from the files themselves, so this shows they were read and not just let
    // through. shared.args is reached by two routes, which a check on files seen before, rather
    // than on files still open, would refuse.
    EXPECT_EQ (options.settings.bars, 2.0);
}

// A file that is no state of this plug-in is refused, not rendered as the defaults.
TEST (OfflineRender, AStateFileThatIsNotAStateIsAnError)
{
    const juce::TemporaryFile notAState;
    ASSERT_TRUE (notAState.getFile().replaceWithText ("root:x:0:0:root:/root:/bin/bash\n"));
    // A genuine state serves as the control: it renders with the same settings, so the refusal
    // above can come from nothing but the file's content.
    const juce::TemporaryFile aState;
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        ASSERT_TRUE (aState.getFile().replaceWithData (state.getData(), state.getSize()));
    }

    RenderSettings settings;
    settings.bars = 1;
    settings.stateFile = notAState.getFile();
    const auto rejected = OfflineRender::run (settings);
    EXPECT_TRUE (rejected.error.contains ("not a Larkspur state")) << rejected.error;
    // The path belongs in the message, since the user may have several files on the command line.
    EXPECT_TRUE (rejected.error.contains (notAState.getFile().getFullPathName()));

    settings.stateFile = aState.getFile();
    EXPECT_EQ (OfflineRender::run (settings).error, "");
}

TEST (OfflineRender, UnknownParameterOrValueOutOfRangeIsAnError)
{
    // The settings are filled directly, past the parser, so this shows that the render does its
    // own checking. The values are plain ones, not normalised: 5 lies outside the range of a step.
    RenderSettings settings;
    settings.parameters = {{"block99", 1.0f}};
    EXPECT_TRUE (OfflineRender::run (settings).error.contains ("block99"));
    settings.parameters = {{"block00", 5.0f}};
    EXPECT_TRUE (OfflineRender::run (settings).error.contains ("between"));
}

// The bundled example makes every grid play, each with the pattern its settings describe.
TEST (OfflineRender, BundledExamplePlaysAllFiveGrids)
{
    const auto options = bundledExampleOptions();
    const auto result = OfflineRender::run (options.settings);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    EXPECT_EQ (result.notesPerGrid[0], 32); // four per bar for eight bars
    EXPECT_EQ (result.notesPerGrid[1], 32);
    EXPECT_EQ (result.notesPerGrid[4], 16); // two quarter notes of four per bar
    for (int count : result.notesPerGrid)
        EXPECT_GT (count, 0);

    // Grid 0 sends on channel 10, so the channel picks out its notes. Their sample positions are
    // collected to check the timing below.
    std::vector<juce::int64> grid0;
    for (const auto& e : result.midi)
        if (e.message.isNoteOn() && e.message.getChannel() == 10)
        {
            EXPECT_EQ (e.message.getNoteNumber(), 48); // C4, the lowest held key
            grid0.push_back (e.sample);
        }
    // An ASSERT, because the next lines index four elements and would read past the end of a
    // shorter list.
    ASSERT_GE (grid0.size(), 4u);
    EXPECT_EQ (grid0[0], 0);
    // Steps lie a whole 5513 samples apart inside the bar, so hits four steps apart fall at 22052,
    // 44104 and 66156. An exact sixteenth of an 88200-sample bar would be 5512.5.
    EXPECT_EQ (grid0[1], 4 * 5513);
    EXPECT_EQ (grid0[2], 8 * 5513);
    EXPECT_EQ (grid0[3], 12 * 5513);

    float peak = result.audio.getMagnitude (0, 0, result.audio.getNumSamples());
    EXPECT_GT (peak, 0.05f) << "the example switches the built-in synth on";
}

// The live switches are set like any parameter: a muted grid is silent, the others play on,
// and latch changes nothing while the keys are held throughout.
TEST (OfflineRender, LiveSwitchesAreSetLikeAnyParameter)
{
    const auto plain = OfflineRender::run (bundledExampleOptions().settings);
    auto options = bundledExampleOptions();
    // Parsing into options that already hold the example adds to them; the two new settings are
    // the sole difference from the plain render.
    ASSERT_EQ (options.parse ({"--set", "mute1=1", "--set", "latch=1"}), "");
    const auto muted = OfflineRender::run (options.settings);
    ASSERT_TRUE (muted.error.isEmpty()) << muted.error;

    EXPECT_EQ (muted.notesPerGrid[1], 0);
    std::vector<juce::String> expected, played;
    // Channel 11 belongs to grid 1. Leaving out its events, note-offs included, gives the list the
    // muted render must match in sample, content and order.
    for (const auto& e : plain.midi)
        if (e.message.getChannel() != 11)
            expected.push_back (juce::String (e.sample) + " " + e.message.getDescription());
    for (const auto& e : muted.midi)
        played.push_back (juce::String (e.sample) + " " + e.message.getDescription());
    EXPECT_EQ (played, expected);
}

TEST (OfflineRender, MidiFileHoldsOneTrackPerChannelWithEveryNote)
{
    const auto options = bundledExampleOptions();
    const auto result = OfflineRender::run (options.settings);
    const juce::TemporaryFile temp (".mid");
    ASSERT_TRUE (OfflineRender::writeMidiFile (result, options.settings, temp.getFile()));

    // The file is read back with JUCE's own reader, so the test checks what another program would
    // find and not what the writer meant to store.
    juce::FileInputStream in (temp.getFile());
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));
    EXPECT_EQ (file.getNumTracks(), 1 + 5); // the tempo track and one per grid channel

    int notesInFile = 0, notesRendered = 0;
    // Note-ons are summed over the tracks and not per channel, so a note that is lost or written
    // twice changes the total.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
            notesInFile += e->message.isNoteOn() ? 1 : 0;
    for (const auto& e : result.midi)
        notesRendered += e.message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (notesInFile, notesRendered);
}

TEST (OfflineRender, SameSettingsGiveTheSameMidiWhateverTheBlockSize)
{
    auto options = bundledExampleOptions();
    const auto reference = OfflineRender::run (options.settings);
    // 67 shares no factor with the step length: 5513 = 82 * 67 + 19, so steps begin at changing
    // offsets inside a block. A start rounded to a block's edge would show as a different sample.
    options.settings.blockSize = 67;
    const auto other = OfflineRender::run (options.settings);
    // The sizes must agree first, since the loop indexes both lists by the length of the first.
    ASSERT_EQ (reference.midi.size(), other.midi.size());
    for (size_t i = 0; i < reference.midi.size(); ++i)
    {
        EXPECT_EQ (reference.midi[i].sample, other.midi[i].sample);
        EXPECT_TRUE (reference.midi[i].message.getDescription() ==
                     other.midi[i].message.getDescription());
    }
}
} // namespace

// What --save-state and --record write must be enough to play the same render again elsewhere.
TEST (OfflineRender, SavedStateAndRecordReplayTheSameMidi)
{
    const auto result = OfflineRender::run (bundledExampleOptions().settings);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    // The record is put together from three parts of the result: the session played, the
    // parameters in normalised form and the MIDI that came out.
    RenderRecord written;
    written.spec = result.session;
    written.parameters = OfflineRender::normalisedValues (result.settings);
    written.output = result.midi;
    RenderRecord read;
    ASSERT_EQ (read.fromText (written.toText()), "");
    // Comparing the texts covers whatever the format writes, without listing the fields here.
    EXPECT_EQ (read.toText(), written.toText());
    EXPECT_NE (RenderRecord().fromText ("some other file"), "");

    // The sound settings come from the saved state and the session from the record as read back,
    // so both have to survive their own format for the MIDI to match.
    LarkspurAudioProcessor fresh (isolatedOptions());
    ASSERT_TRUE (fresh.restoreState (result.state.getData(), (int)result.state.getSize()));
    const auto replayed = OfflineSession::run (fresh, read.spec);
    ASSERT_EQ (replayed.midi.size(), result.midi.size());
    for (size_t i = 0; i < result.midi.size(); ++i)
    {
        // ASSERT stops at the first event that differs; one early shift would otherwise report a
        // failure for each event after it.
        ASSERT_EQ (replayed.midi[i].sample, result.midi[i].sample) << i;
        ASSERT_TRUE (replayed.midi[i].message.getDescription() ==
                     result.midi[i].message.getDescription())
            << i;
    }
}

// The record's parameters are what a host reads of the plug-in's own parameters, to the bit:
// a replay that sets them must land on the same values.
TEST (RenderRecord, ParametersAreWhatTheHostParametersReport)
{
    using Larkspur::ParameterRef;
    // One way of choosing a plain value for each parameter, with a name for the failure message.
    struct Case
    {
        const char* what;
        std::function<int (const ParameterRef&)> valueOf;
    };
    // The ends of each range and the defaults are where a conversion is most likely to differ. The
    // last rule spreads values by index: a parameter of index 4 with a range of 0 to 2 gets 28 % 3
    // = 1. It cannot leave the range.
    const Case cases[] = {
        {"minimum", [] (const ParameterRef& p) { return p.row.minimum; }},
        {"maximum", [] (const ParameterRef& p) { return p.row.maximum; }},
        {"default", [] (const ParameterRef& p) { return p.defaultValue(); }},
        {"spread over the range", [] (const ParameterRef& p)
         { return p.row.minimum + (p.index * 7) % (p.row.maximum - p.row.minimum + 1); }},
    };
    for (const auto& c : cases)
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        Larkspur::Settings settings;
        // The same value goes into the plain settings and into a live processor, so the two
        // conversions to 0..1 can be compared parameter by parameter.
        Larkspur::forEachParameter (
            [&] (const ParameterRef& p)
            {
                settings[p] = c.valueOf (p);
                setPlain (processor, p.id(), (float)settings[p]);
            });

        const auto recorded = OfflineRender::normalisedValues (settings);
        ASSERT_EQ (recorded.size(), (size_t)Larkspur::numParameters) << c.what;
        // The cast picks the base class's getParameters, which lists the host's parameters; the
        // processor's own function of that name returns something else.
        for (auto* param : static_cast<juce::AudioProcessor&> (processor).getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            ASSERT_NE (ranged, nullptr);
            const auto found = recorded.find (ranged->getParameterID());
            ASSERT_NE (found, recorded.end()) << c.what << ": " << ranged->getParameterID();
            // Exact equality on floats is meant here: a tolerance would hide a last-bit
            // difference, and the replay depends on the same bits.
            EXPECT_EQ (found->second, ranged->getValue()) << c.what << ": " << found->first;
        }
    }
}

// Keys come in on channel 1: a grid sending there is named, by its parameter, and only it.
TEST (OfflineRender, AGridSendingOnTheKeysChannelIsNamed)
{
    RenderSettings settings;
    settings.bars = 1;
    settings.heldKeys = {60};
    settings.parameters = {{"gridMidiRoute2", 1.0f}};
    const auto result = OfflineRender::run (settings);
    ASSERT_EQ (result.error, "");
    // By default grid g sends on channel 10 + g. Grid index 2 has been moved to channel 1, and the
    // other four must be left as they were.
    EXPECT_EQ (result.channelOfGrid, (std::array<int, Larkspur::numGrids>{10, 11, 1, 13, 14}));
    ASSERT_EQ (result.warnings.size(), 1);
    // The message counts grids from 1 and gives the parameter by its identifier, which counts from
    // 0, so grid 3 and gridMidiRoute2 are the same grid.
    EXPECT_TRUE (result.warnings[0].startsWith ("grid 3 sends on channel 1 (gridMidiRoute2), "))
        << result.warnings[0];

    settings.heldKeys.clear();
    EXPECT_TRUE (OfflineRender::run (settings).warnings.isEmpty()) << "no keys, nothing to lose";
}

namespace
{
// The exit code starts at -1, which the tests never expect, so a value that was not filled in
// cannot pass for a success.
struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;
};

// Runs the command in this process with string streams in place of the terminal, so the messages
// and exit code are checked without starting a program.
ToolRun runRenderTool (const juce::StringArray& args)
{
    std::ostringstream out, err;
    ToolRun run;
    run.exitCode = RenderCommand::run (args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The smallest render with something to hear: one held key and one step switched on in one bar.
// --quiet keeps the summary out of the output; tests copy this list and add to it.
const juce::StringArray shortRender{"--keys", "C4", "--set", "block00=1", "--bars", "1", "--quiet"};

const char* const outputOptions[] = {"--out", "--wav", "--png", "--save-state", "--record"};

// Describes what lies at the path by file type and device number. lstat does not follow symbolic
// links, so a target swapped for a link would show up too. The test compares the text from before
// and after a run.
juce::String nodeKindOf (const juce::File& f)
{
    struct stat info;
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0
               ? juce::String ((int)(info.st_mode & S_IFMT)) + " " +
                     juce::String ((juce::int64)info.st_rdev)
               : "missing";
}
} // namespace

// Every output refuses what is not a regular file, before rendering, and leaves it alone.
TEST (RenderTool, EveryOutputRefusesATargetThatIsNotARegularFile)
{
    for (const auto* option : outputOptions)
    {
        const ScratchFolder scratch;
        const auto fifo = scratch.file ("fifo"), folder = scratch.file ("folder");
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE (folder.createDirectory());

        // A FIFO and a folder stand for the targets a plain "write beside it and rename" could
        // replace or fail on late. The node must be the same kind afterwards, with exit code 1 and
        // the reason in the error.
        for (const auto& target : {fifo, folder})
        {
            const auto before = nodeKindOf (target);
            auto args = shortRender;
            args.add (option);
            args.add (target.getFullPathName());
            const auto run = runRenderTool (args);
            EXPECT_EQ (run.exitCode, 1) << option;
            EXPECT_TRUE (run.err.contains ("not a regular file")) << option << ": " << run.err;
            EXPECT_EQ (nodeKindOf (target), before) << option;
        }
        // The folder may hold just the two targets; anything else would be a temporary file left
        // behind by a refused output.
        EXPECT_EQ (scratch.names(), juce::StringArray ({"fifo", "folder"})) << option;
    }
}

class RenderToolOnAFullDisk : public ::testing::TestWithParam<FullDisk::Kind>
{
};

// A write that fails is an error with the system's reason, and leaves no partial file.
TEST_P (RenderToolOnAFullDisk, EveryOutputFailsWithTheReasonAndLeavesNoFile)
{
    const FullDisk disk (GetParam());
    // The machine may not be able to provide this kind of full disk. The test is then skipped with
    // the reason, so it does not count as passed.
    if (disk.unavailable().isNotEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    // A scope object: it stays alive for the whole loop, so each output option is tried under the
    // same condition.
    const FullDisk::Full full (disk);
    for (const auto* option : outputOptions)
    {
        auto args = shortRender;
        args.add (option);
        args.add (disk.folder().file ("output").getFullPathName());
        const auto run = runRenderTool (args);
        EXPECT_EQ (run.exitCode, 1) << option;
        EXPECT_TRUE (run.err.contains (disk.reason())) << option << ": " << run.err;
        // The names are taken after the run and "filler" is struck out. What remains must be
        // empty, which covers a partial output as well as a temporary file under another name.
        auto names = disk.folder().names();
        names.removeString ("filler");
        EXPECT_TRUE (names.isEmpty()) << option << ": " << names.joinIntoString (", ");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, RenderToolOnAFullDisk,
    ::testing::Values (FullDisk::Kind::fileSizeLimit, FullDisk::Kind::filledTmpfs),
    [] (const auto& testParam)
    { return testParam.param == FullDisk::Kind::fileSizeLimit ? "FileSizeLimit" : "FilledTmpfs"; });

// People count the grids from 1, as the editor's rows do; only identifiers count from 0.
TEST (RenderTool, SummaryNumbersTheGridsFromOne)
{
    // The summary is what is tested here, so --quiet has to go. The pattern has one step in one
    // bar, hence one note in grid 1 and none in grid 5.
    auto args = shortRender;
    args.removeString ("--quiet");
    const auto run = runRenderTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("grid 1: 1 notes")) << run.out;
    EXPECT_TRUE (run.out.contains ("grid 5: 0 notes")) << run.out;
    EXPECT_FALSE (run.out.contains ("grid 0")) << run.out;
}

// Keys on a grid's output channel are never taken as keys: without a word the render is empty
// and looks like a broken pattern.
TEST (RenderTool, WarnsWhenTheKeysComeInOnAGridsOutputChannel)
{
    // Grids 0 and 1 have a step on and grid index 2 has none, yet that silent grid is the one
    // moved to the keys' channel: the warning depends on the routing and not on whether the grid
    // plays.
    const juce::StringArray trap{"--keys",    "C4 E4",  "--set", "block00=1", "--set",
                                 "block10=1", "--bars", "1",     "--quiet"};
    auto args = trap;
    args.add ("--set");
    args.add ("gridMidiRoute2=1");
    const auto warned = runRenderTool (args);
    ASSERT_EQ (warned.exitCode, 0) << warned.err;
    EXPECT_TRUE (warned.err.contains ("warning: grid 3 sends on channel 1")) << warned.err;
    EXPECT_TRUE (warned.err.contains ("never taken as a key")) << warned.err;

    // The same arguments without the routing act as the control: a tool that warned on each render
    // would pass the checks above.
    const auto quiet = runRenderTool (trap);
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_FALSE (quiet.err.contains ("warning")) << quiet.err;
}

// --list-params describes the very parameters --set checks against.
TEST (RenderTool, ListsEveryParameterWithItsRangeDefaultAndChoices)
{
    const auto run = runRenderTool ({"--list-params"});
    ASSERT_EQ (run.exitCode, 0) << run.err;
    auto lines = juce::StringArray::fromLines (run.out);
    lines.removeEmptyStrings();

    LarkspurAudioProcessor processor (isolatedOptions());
    int listed = 0;
    // The parameters of a real processor drive the loop, so one missing from the list is found
    // here, while an extra line is caught by the count further down.
    for (auto* parameter : static_cast<juce::AudioProcessor&> (processor).getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        juce::String found;
        // The first word must equal the identifier exactly. A search by prefix would take
        // "block010" for "block01".
        for (const auto& l : lines)
            if (l.upToFirstOccurrenceOf (" ", false, false) == id)
                found = l;
        ASSERT_TRUE (found.isNotEmpty()) << id;
        EXPECT_TRUE (found.contains (" " + ranged->getName (100) + " ")) << found;
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (
            found.contains (juce::String ((int)range.start) + ".." + juce::String ((int)range.end)))
            << found;
        const auto plainDefault = (int)range.convertFrom0to1 (ranged->getDefaultValue());
        // The space added on both sides marks the end of the number: without it "default 1" would
        // be found in "default 16", and a default at the end of the line would not be found at
        // all.
        EXPECT_TRUE ((found + " ").contains ("default " + juce::String (plainDefault) + " "))
            << found;
        // Parameters with choices list each index with its text, the same texts that --set accepts
        // in place of the number.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            for (int i = 0; i < choice->choices.size(); ++i)
                EXPECT_TRUE (found.contains (" " + juce::String (i) + "=" + choice->choices[i]))
                    << found;
        }
        ++listed;
    }
    // The header, one line per parameter, then the lanes' header and one line per lane.
    EXPECT_EQ (lines.size(), 3 + listed + 3 + Larkspur::Lane::count);
    // A lane has one line for all its steps, with the letters GS where a real identifier has grid
    // and step, so "pitchGS" covers "pitch00" and the rest.
    for (const auto& range : Larkspur::Lane::ranges)
    {
        juce::String line;
        for (const auto& l : lines)
            if (l.startsWith (juce::String (range.identifier) + "GS "))
                line = l;
        ASSERT_TRUE (line.isNotEmpty()) << range.identifier;
        EXPECT_TRUE (line.contains (" " + juce::String (range.minimum) + ".." +
                                    juce::String (range.maximum) + " "))
            << line;
        EXPECT_TRUE ((line + " ").contains ("default " + juce::String (range.defaultValue) + " "))
            << line;
    }
    // These numbers are the values saved and recorded for a condition, so moving an entry would
    // change what existing settings mean. ">=2" being 42 makes ">=3" 43.
    EXPECT_TRUE (run.out.contains ("6=\"1:4\"")) << run.out;
    EXPECT_TRUE (run.out.contains ("40=\"fill\" 41=\"not fill\" 42=\">=2\"")) << run.out;
}

// A step's lane by the identifier of its lane, grid and step, by number or a condition's text.
TEST (RenderTool, SetTakesAStepsLaneByNumberOrConditionText)
{
    RenderOptions options;
    // "condition22=>=3" holds two equals signs: the first ends the identifier and the rest, ">=3",
    // is the value. "condition23=7" gives a condition by its number instead.
    ASSERT_EQ (
        options.parse ({"--set", "pitch00=7", "--set", "ratchet13=4", "--set", "condition20=1:4",
                        "--set", "condition21=fill", "--set", "condition22=>=3", "--set", "cc05=64",
                        "--set", "chance07=30", "--set", "nudge01=-25", "--set", "condition23=7"}),
        "");
    using Larkspur::Lane::Address;
    // The expected list is in the order of the arguments, which the settings keep. firstKeysCode
    // stands for ">=2", so ">=3" is one more.
    const std::vector<std::pair<juce::String, int>> expected{
        {"pitch00", 7},
        {"ratchet13", 4},
        {"condition20", Larkspur::Condition::cycleCode (1, 4)},
        {"condition21", Larkspur::Condition::fillCode},
        {"condition22", Larkspur::Condition::firstKeysCode + 1},
        {"cc05", 64},
        {"chance07", 30},
        {"nudge01", -25},
        {"condition23", 7}};
    ASSERT_EQ (options.settings.lanes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (options.settings.lanes[i].first.identifier(), expected[i].first);
        EXPECT_EQ (options.settings.lanes[i].second, expected[i].second) << expected[i].first;
    }
    // An identifier that names a lane's step must not be passed on as a parameter as well, or the
    // render would refuse it as unknown.
    EXPECT_TRUE (options.settings.parameters.empty());

    // What names no lane's step is taken as a parameter's identifier, and refused as one.
    RenderOptions unknown;
    // Grids count from 0 to 4, so "pitch50" names no step. The parser lets it through and the
    // render, which knows the parameters, gives the error.
    ASSERT_EQ (unknown.parse ({"--set", "pitch50=3"}), "");
    EXPECT_TRUE (OfflineRender::run (unknown.settings).error.contains ("pitch50"));
}

// The lanes play in the render as the engine plays them, are saved with its state, and a
// render of that state plays them again.
TEST (OfflineRender, LanesPlayAndTravelWithTheSavedState)
{
    // Reduces a render to its note-ons as pairs of sample and note number, so that two renders can
    // be compared by what is played and when.
    const auto notesOf = [] (const RenderResult& r)
    {
        std::vector<std::pair<juce::int64, int>> ons;
        for (const auto& e : r.midi)
            if (e.message.isNoteOn())
                ons.emplace_back (e.sample, e.message.getNoteNumber());
        return ons;
    };
    RenderOptions plain;
    ASSERT_EQ (plain.parse ({"--keys", "C5", "--set", "block00=1", "--set", "block04=1", "--bars",
                             "1", "--quiet"}),
               "");
    const auto without = OfflineRender::run (plain.settings);
    ASSERT_EQ (without.error, "");
    const auto before = notesOf (without);
    ASSERT_EQ (before.size(), 2u);

    // Step 1 seven semitones up; step 5 twice, at its start and half a step on.
    auto withLanes = plain;
    ASSERT_EQ (withLanes.parse ({"--set", "pitch00=7", "--set", "ratchet04=2"}), "");
    const auto played = OfflineRender::run (withLanes.settings);
    ASSERT_EQ (played.error, "");
    const auto after = notesOf (played);
    ASSERT_EQ (after.size(), 3u);
    // The pitch lane moves the first note up by 7 at the same sample. The ratchet of 2 keeps the
    // second note and adds a third half a step later, 5513 / 2 = 2756.5 samples on, hence the
    // tolerance of one sample.
    EXPECT_EQ (after[0], std::pair (before[0].first, before[0].second + 7));
    EXPECT_EQ (after[1], before[1]);
    EXPECT_EQ (after[2].second, before[1].second);
    EXPECT_NEAR ((double)(after[2].first - before[1].first), 5513.0 / 2.0, 1.0);
    EXPECT_EQ (played.settings.lanes.get (Larkspur::Lane::pitch, 0, 0), 7);

    const auto decoded = StateCodec::decode (played.state.getData(), (int)played.state.getSize());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->settings.lanes, played.settings.lanes);

    const juce::TemporaryFile stateFile;
    ASSERT_TRUE (
        stateFile.getFile().replaceWithData (played.state.getData(), played.state.getSize()));
    // The keys and the number of bars are given again as they belong to the render and not to the
    // state; 60 is the C5 used above. No parameter or lane is set, so what plays comes from the
    // file.
    RenderSettings fromState;
    fromState.bars = 1;
    fromState.heldKeys = {60};
    fromState.stateFile = stateFile.getFile();
    const auto replayed = OfflineRender::run (fromState);
    ASSERT_EQ (replayed.error, "");
    EXPECT_EQ (notesOf (replayed), after);
    // The state saved after loading must equal the one loaded, byte for byte, so saving and
    // loading in turn does not drift.
    EXPECT_EQ (replayed.state, played.state);
}

// A note length is set by its text as the editor shows it, as well as by its number.
TEST (RenderTool, SetTakesAChoicesText)
{
    RenderOptions options;
    ASSERT_EQ (options.parse ({"--set", "Speed0=8n", "--set", "Dur4=16nt"}), "");
    ASSERT_EQ (options.settings.parameters.size(), 2u);
    // The setting stores the choice's index in the list, as a float like the other parameters.
    // Looking it up here keeps the test right if the list is reordered.
    EXPECT_EQ (options.settings.parameters[0].second, (float)myNotetUnitSA.indexOf ("8n"));
    EXPECT_EQ (options.settings.parameters[1].second, (float)myNotetUnitSA.indexOf ("16nt"));
    EXPECT_NE (options.parse ({"--set", "block00=8n"}), ""); // no choices there

    // A direction by its name or by its number, and only by its own names.
    RenderOptions orders;
    ASSERT_EQ (orders.parse ({"--set", "direction1=reverse", "--set", "direction2=2", "--set",
                              "direction3=random", "--set", "direction4=forward"}),
               "");
    ASSERT_EQ (orders.settings.parameters.size(), 4u);
    // "reverse" is 1, the number 2 is taken as it is, "random" is 3 and "forward" 0, in the order
    // of the arguments.
    const std::array<float, 4> values{1.0f, 2.0f, 3.0f, 0.0f};
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (orders.settings.parameters[i].second, values[i]);
    // Texts are looked up in the parameter's own choices. A note length is no direction and the
    // other way round, even though both would give a usable index elsewhere.
    EXPECT_NE (RenderOptions().parse ({"--set", "direction0=8n"}), "");
    EXPECT_NE (RenderOptions().parse ({"--set", "Speed0=reverse"}), "");

    const auto result = OfflineRender::run (options.settings);
    ASSERT_EQ (result.error, "");
}

// An empty value means that the text must not be read as a number at all.
struct NumberCase
{
    const char* text;
    std::optional<double> value;
};

class StrictNumbers : public ::testing::TestWithParam<NumberCase>
{
};

// Spaces around the number are allowed, but nothing else may follow it. "inf", "nan" and "0x10"
// are refused although the C library's strtod would take them, and so is "1e999", which is too
// large for a double.
TEST_P (StrictNumbers, AreReadOnlyWhenTheWholeTokenIsANumber)
{
    EXPECT_EQ (parseNumber (GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P (
    Table, StrictNumbers,
    ::testing::Values (NumberCase{"120", 120.0}, NumberCase{" -0.5 ", -0.5},
                       NumberCase{"1e3", 1000.0}, NumberCase{".5", 0.5},
                       NumberCase{"1.2.3", std::nullopt}, NumberCase{".-", std::nullopt},
                       NumberCase{"12abc", std::nullopt}, NumberCase{"-", std::nullopt},
                       NumberCase{"inf", std::nullopt}, NumberCase{"nan", std::nullopt},
                       NumberCase{"0x10", std::nullopt}, NumberCase{"1e999", std::nullopt},
                       NumberCase{"", std::nullopt}));

// Only --wav needs the audio, which a long render could not even hold.
TEST (OfflineRender, KeepsAudioOnlyWhenItIsWantedAndRefusesWhatCannotBeHeld)
{
    // The two options differ in what they write: MIDI alone leaves the audio empty, --wav keeps
    // it. One bar of four beats at 120 lasts 2 seconds, which makes 88200 samples at 44100.
    RenderOptions midiOnly, withWav;
    ASSERT_EQ (midiOnly.parse ({"--bars", "1", "--out", "x.mid"}), "");
    ASSERT_EQ (withWav.parse ({"--bars", "1", "--wav", "x.wav"}), "");
    EXPECT_EQ (OfflineRender::run (midiOnly.settings).audio.getNumSamples(), 0);
    EXPECT_EQ (OfflineRender::run (withWav.settings).audio.getNumSamples(), 88200);

    // At tempo 1 a bar lasts 240 seconds, so 10000 bars need about 1.06e11 samples, far beyond the
    // int that counts the samples of a juce::AudioBuffer. The refusal must leave no audio behind.
    withWav.settings.tempo = 1.0;
    withWav.settings.bars = 10000.0;
    const auto tooLong = OfflineRender::run (withWav.settings);
    EXPECT_TRUE (tooLong.error.contains ("too long to hold")) << tooLong.error;
    EXPECT_EQ (tooLong.audio.getNumSamples(), 0);
}

// A later --keys replaces the keys before it, those of a --config file included.
TEST (ScreenshotTool, LaterKeysReplaceEarlierOnes)
{
    const auto example = juce::String (LARKSPUR_SOURCE_DIR "/examples/example.args");
    const auto exampleKeys = bundledExampleOptions().settings.heldKeys;
    // The render options keep their keys in another container than the screenshot options, so they
    // are copied into a juce::Array for the comparison.
    juce::Array<int> fromExample;
    for (const auto key : exampleKeys)
        fromExample.add (key);

    // The rule is tried in both directions: keys after the file replace the file's, and a file
    // after the keys replaces those. In the last case C5 and E5 both go and just D5, 62, remains.
    const std::pair<juce::StringArray, juce::Array<int>> cases[] = {
        {{"--config", example, "--keys", "C5"}, {60}},
        {{"--keys", "C5", "--config", example}, fromExample},
        {{"--keys", "C5 E5", "--keys", "D5"}, {62}},
    };
    for (const auto& [args, keys] : cases)
    {
        ScreenshotOptions options;
        ASSERT_EQ (options.parse (args), "");
        EXPECT_EQ (options.keys, keys) << args.joinIntoString (" ");
    }
}

//==============================================================================
namespace
{
// The order matters: inputCaseName uses the value as an index into its own list of names, so an
// entry added here has to be added there at the same place.
enum class Input
{
    devZero,
    devUrandom,
    fifo,
    folder,
    tooLarge
};

struct InputCase
{
    const char* option;
    Input input;
    bool screenshot = false; // read by larkspur-screenshot's options instead
};

// The limit differs by format, and the test takes it from the same constants the readers use. The
// last return serves --preset, the one option in the table not named above it.
juce::int64 sizeLimitOf (const juce::String& option)
{
    if (option == "--config")
        return InputFile::maxOptionsBytes;
    if (option == "--state")
        return StateChunk::maxBytes;
    if (option == "--transport")
        return InputFile::maxTransportBytes;
    if (option == "--midi-in")
        return InputFile::maxMidiBytes;
    return PresetFile::maxFileBytes;
}

class RenderToolInputs : public ::testing::TestWithParam<InputCase>
{
};
} // namespace

// Every file option reads a regular file of a size that fits its format, and refuses anything
// else with the reason: a device never ends (a segfault, or all the memory and then an abort),
// a FIFO would wait for a writer forever and a folder holds no options.
TEST_P (RenderToolInputs, AreRegularFilesOfAFittingSize)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    juce::String path, expected;
    // Each case prepares the path and the message expected for it. The two devices exist on the
    // system already; the others are made in the scratch folder, which is gone after the test.
    switch (c.input)
    {
    case Input::devZero:
        path = "/dev/zero";
        expected = "/dev/zero is a character device, not a regular file";
        break;
    case Input::devUrandom:
        path = "/dev/urandom";
        expected = "/dev/urandom is a character device, not a regular file";
        break;
    case Input::fifo:
        path = scratch.file ("fifo").getFullPathName();
        // No one opens this FIFO for writing, so a tool that opened it for plain reading would
        // hang the test here instead of failing it.
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0644), 0);
        expected = path + " is a FIFO, not a regular file";
        break;
    case Input::folder:
        path = scratch.file ("folder").getFullPathName();
        ASSERT_TRUE (scratch.file ("folder").createDirectory());
        expected = path + " is a folder, not a regular file";
        break;
    case Input::tooLarge:
    {
        // One byte beyond the limit, without writing it out: a file with a hole.
        path = scratch.file ("large").getFullPathName();
        // The content begins as a valid options line, so for --config nothing but the size is
        // wrong.
        ASSERT_TRUE (scratch.file ("large").replaceWithText ("--bars 2\n"));
        // truncate also lengthens a file, and the added part takes no disk space. With the limit
        // plus one byte this is the smallest file to be refused.
        ASSERT_EQ (::truncate (path.toRawUTF8(), (off_t)sizeLimitOf (c.option) + 1), 0);
        expected = path + " is larger than";
        break;
    }
    }

    // The screenshot tool's options are checked by parsing alone, without starting the program;
    // the error is the returned text, so there is no exit code to look at.
    if (c.screenshot)
    {
        ScreenshotOptions options;
        const auto error = options.parse ({c.option, path});
        EXPECT_TRUE (error.contains (expected)) << error;
        return;
    }
    auto args = shortRender;
    args.addArray ({c.option, path});
    const auto run = runRenderTool (args);
    // Input that cannot be read gives exit code 2, while a failed output gives 1, so a script can
    // tell the two apart.
    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_TRUE (run.err.contains (juce::String (c.option) + ": " + expected)) << run.err;
}

namespace
{
std::vector<InputCase> inputCases()
{
    const Input inputs[] = {Input::devZero, Input::devUrandom, Input::fifo, Input::folder,
                            Input::tooLarge};
    std::vector<InputCase> cases;
    // Five options by five inputs give 25 cases, and the screenshot tool's --config adds five
    // more.
    for (const auto* option : {"--config", "--state", "--transport", "--midi-in", "--preset"})
        for (const auto input : inputs)
            cases.push_back ({option, input});
    for (const auto input : inputs)
        cases.push_back ({"--config", input, true});
    return cases;
}

std::string inputCaseName (const ::testing::TestParamInfo<InputCase>& test)
{
    // In the order of the Input enum. GoogleTest wants names of letters and digits that do not
    // repeat, so the dashes are removed and the tool's name comes first: "--midi-in" with a FIFO
    // becomes "RendermidiinFifo", and --config stays distinct for the two tools.
    static const char* const inputs[] = {"DevZero", "DevUrandom", "Fifo", "Folder", "TooLarge"};
    return (juce::String (test.param.screenshot ? "Screenshot" : "Render") +
            juce::String (test.param.option).removeCharacters ("-") + inputs[(int)test.param.input])
        .toStdString();
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Table, RenderToolInputs, ::testing::ValuesIn (inputCases()),
                          inputCaseName);

// A zero byte would end the text there and silently drop the options after it.
TEST (RenderArguments, AZeroByteInAnOptionsFileIsRefused)
{
    const ScratchFolder scratch;
    const auto file = scratch.file ("zero.args");
    // "--bars 2" and its line end take bytes 0 to 8, so the zero is byte 9, as the message says.
    // sizeof counts the terminator the compiler adds, and the - 1 below drops that one while
    // keeping the zero inside.
    const char text[] = "--bars 2\n\0--set latch=7\n";
    ASSERT_TRUE (file.replaceWithData (text, sizeof (text) - 1));
    const auto script = scratch.file ("zero.txt");
    // The literal is split in two because "\044100" would be read as the octal escape \044
    // followed by "100". "0 play" and its line end are 7 bytes, so the zero is byte 7.
    const char session[] = "0 play\n\0"
                           "44100 stop\n";
    ASSERT_TRUE (script.replaceWithData (session, sizeof (session) - 1));

    const auto expected = " holds a zero byte (at byte 9): not a text file";
    RenderOptions render;
    auto error = render.parse ({"--config", file.getFullPathName()});
    EXPECT_TRUE (error.contains (file.getFullPathName() + expected)) << error;
    error = RenderOptions().parse ({"--transport", script.getFullPathName()});
    EXPECT_TRUE (error.contains (script.getFullPathName() + " holds a zero byte (at byte 7)"))
        << error;
    ScreenshotOptions screenshot;
    error = screenshot.parse ({"--config", file.getFullPathName()});
    EXPECT_TRUE (error.contains (file.getFullPathName() + expected)) << error;
}

namespace
{
// The defaults describe a program that never started: no valid exit code and no picture.
struct ScreenshotRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr
    bool wrote = false;
};

/** Runs the built larkspur-screenshot as a program: which fonts the framework finds is decided
    once in a process. Extra environment goes before the program, as env(1) takes it. */
ScreenshotRun runScreenshotTool (const juce::StringArray& args,
                                 const juce::StringArray& environment = {})
{
    const ScratchFolder scratch;
    const auto out = scratch.file ("shot.png");
    // The command is built in the order env expects: the variables, then the program, then its
    // arguments. The variables reach the child alone, so this process keeps its own environment.
    juce::StringArray command{"/usr/bin/env"};
    command.addArray (environment);
    command.add (LARKSPUR_SCREENSHOT_TOOL);
    command.addArray (args);
    command.addArray ({"--out", out.getFullPathName()});

    ScreenshotRun run;
    juce::ChildProcess process;
    if (!process.start (command))
        return run;
    // The output is read to its end before waiting for the exit. A child whose pipe is full stops
    // until someone reads, so waiting first could last until the timeout.
    run.output = process.readAllProcessOutput();
    // After a minute without an exit the code stays at -1, which fails the caller's check for 0 or
    // 1.
    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int)process.getExitCode();
    // Looked up while the scratch folder still exists; it is removed with its content when this
    // function returns, so the caller learns just whether the file was there.
    run.wrote = out.existsAsFile();
    return run;
}
} // namespace

// The two tools read --set with one reader and one check: what the render tool refuses, the
// screenshot tool refuses too, with the same words.
TEST (ScreenshotTool, RefusesTheSettingsTheRenderToolRefuses)
{
    const char* const settings[] = {"Speed0=99", "latch=7", "block00=3", "Vel0=-1", "nosuch=1"};
    for (const auto* setting : settings)
    {
        auto renderArgs = shortRender;
        renderArgs.addArray ({"--set", setting});
        const auto rendered = runRenderTool (renderArgs);
        ASSERT_NE (rendered.exitCode, 0) << setting;
        // Cuts the reason out of the first line after the tool's own name, so it can be searched
        // for behind the other tool's name.
        const auto reason = rendered.err.fromFirstOccurrenceOf ("larkspur-render: ", false, false)
                                .upToFirstOccurrenceOf ("\n", false, false);
        // An empty reason would make the search below succeed on the prefix alone.
        ASSERT_TRUE (reason.isNotEmpty()) << rendered.err;

        const auto shot = runScreenshotTool ({"--set", setting});
        EXPECT_NE (shot.exitCode, 0) << setting << ": " << shot.output;
        EXPECT_TRUE (shot.output.contains ("larkspur-screenshot: " + reason))
            << setting << ": " << shot.output;
        EXPECT_FALSE (shot.wrote) << setting;
    }

    // And the options both take are read alike, errors included.
    const juce::StringArray shared[] = {{"--keys", "C4 X9"},      {"--set", "block00"},
                                        {"--set", "block00=on"},  {"--set", "Speed0=9x"},
                                        {"--config", "/no/such"}, {"--keys", "C4 E4"}};
    // The two parsers must return the same text. The last pair of arguments is valid, so there
    // both have to return an empty string.
    for (const auto& args : shared)
        EXPECT_EQ (ScreenshotOptions().parse (args), RenderOptions().parse (args))
            << args.joinIntoString (" ");
}

// A picture of the editor without its text is no success: without fonts the tool says so and
// writes nothing. JUCE_FONT_PATH, which the framework's Linux font list reads first, hides the
// system's fonts.
TEST (ScreenshotTool, WithoutFontsFailsInsteadOfDrawingNoText)
{
    const ScratchFolder noFonts;
    // The child looks for fonts in an empty folder. It must fail with exit code 1 and neither
    // claim to have written the picture nor leave one.
    const auto hidden = runScreenshotTool (
        {"--keys", "C5"}, {"JUCE_FONT_PATH=" + noFonts.file ("").getFullPathName()});
    EXPECT_EQ (hidden.exitCode, 1) << hidden.output;
    EXPECT_TRUE (hidden.output.contains ("no fonts found")) << hidden.output;
    EXPECT_FALSE (hidden.output.contains ("Wrote")) << hidden.output;
    EXPECT_FALSE (hidden.wrote);

    // The skip comes after the first half, so the refusal is checked on machines without fonts
    // too; drawing a picture needs at least one.
    if (juce::Font::findAllTypefaceNames().isEmpty())
        GTEST_SKIP() << "this machine has no fonts (install fonts-dejavu-core)";
    const auto withFonts = runScreenshotTool ({"--keys", "C5"});
    EXPECT_EQ (withFonts.exitCode, 0) << withFonts.output;
    EXPECT_TRUE (withFonts.wrote) << withFonts.output;
}
