#include "BundledExample.h"
#include "RenderOptions.h"
#include "RenderRecord.h"
#include "TestHost.h"
#include "editor/Grids.h"

#include <gtest/gtest.h>

namespace
{
struct NoteNameCase
{
    const char* text;
    int note;
};

class NoteNames : public ::testing::TestWithParam<NoteNameCase>
{
};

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

struct BadArguments
{
    std::vector<const char*> args;
    const char* expectedInError;
};

class RenderArguments : public ::testing::TestWithParam<BadArguments>
{
};

TEST_P (RenderArguments, BadArgumentsGetAClearMessage)
{
    juce::StringArray args;
    for (auto* a : GetParam().args)
        args.add (a);
    RenderOptions options;
    const auto error = options.parse (args);
    EXPECT_TRUE (error.contains (GetParam().expectedInError)) << error;
}

INSTANTIATE_TEST_SUITE_P (Table, RenderArguments,
                          ::testing::Values (BadArguments{{"--frobnicate"}, "unknown option"},
                                             BadArguments{{"--tempo", "fast"}, "not a number"},
                                             BadArguments{{"--tempo", "0"}, "between"},
                                             BadArguments{{"--block"}, "needs a value"},
                                             BadArguments{{"--keys", "C4 X9"}, "not a note: X9"},
                                             BadArguments{{"--set", "block00"}, "ID=VALUE"},
                                             BadArguments{{"--set", "block00=on"}, "not a number"},
                                             BadArguments{{"--program", "2"}, "needs --preset"},
                                             BadArguments{{"--state", "/no/such/file"},
                                                          "no such file"}));

// A file that is no state of this plug-in is refused, not rendered as the defaults.
TEST (OfflineRender, AStateFileThatIsNotAStateIsAnError)
{
    const juce::TemporaryFile notAState;
    ASSERT_TRUE (notAState.getFile().replaceWithText ("root:x:0:0:root:/root:/bin/bash\n"));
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
    EXPECT_TRUE (rejected.error.contains (notAState.getFile().getFullPathName()));

    settings.stateFile = aState.getFile();
    EXPECT_EQ (OfflineRender::run (settings).error, "");
}

TEST (OfflineRender, UnknownParameterOrValueOutOfRangeIsAnError)
{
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

    std::vector<juce::int64> grid0;
    for (const auto& e : result.midi)
        if (e.message.isNoteOn() && e.message.getChannel() == 10)
        {
            EXPECT_EQ (e.message.getNoteNumber(), 48); // C4, the lowest held key
            grid0.push_back (e.sample);
        }
    ASSERT_GE (grid0.size(), 4u);
    EXPECT_EQ (grid0[0], 0);
    EXPECT_EQ (grid0[1], 4 * 5513);
    EXPECT_EQ (grid0[2], 8 * 5513);
    EXPECT_EQ (grid0[3], 12 * 5513);

    float peak = result.audio.getMagnitude (0, 0, result.audio.getNumSamples());
    EXPECT_GT (peak, 0.05f) << "the example switches the built-in synth on";
}

TEST (OfflineRender, MidiFileHoldsOneTrackPerChannelWithEveryNote)
{
    const auto options = bundledExampleOptions();
    const auto result = OfflineRender::run (options.settings);
    const juce::TemporaryFile temp (".mid");
    ASSERT_TRUE (OfflineRender::writeMidiFile (result, options.settings, temp.getFile()));

    juce::FileInputStream in (temp.getFile());
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));
    EXPECT_EQ (file.getNumTracks(), 1 + 5); // the tempo track and one per grid channel

    int notesInFile = 0, notesRendered = 0;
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
    options.settings.blockSize = 67;
    const auto other = OfflineRender::run (options.settings);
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

    RenderRecord written;
    written.spec = result.session;
    written.parameters = result.normalisedParameters;
    written.output = result.midi;
    RenderRecord read;
    ASSERT_EQ (read.fromText (written.toText()), "");
    EXPECT_EQ (read.toText(), written.toText());
    EXPECT_NE (RenderRecord().fromText ("some other file"), "");

    LarkspurAudioProcessor fresh (isolatedOptions());
    ASSERT_TRUE (fresh.restoreState (result.state.getData(), (int)result.state.getSize()));
    const auto replayed = OfflineSession::run (fresh, read.spec);
    ASSERT_EQ (replayed.midi.size(), result.midi.size());
    for (size_t i = 0; i < result.midi.size(); ++i)
    {
        ASSERT_EQ (replayed.midi[i].sample, result.midi[i].sample) << i;
        ASSERT_TRUE (replayed.midi[i].message.getDescription() ==
                     result.midi[i].message.getDescription())
            << i;
    }
}
