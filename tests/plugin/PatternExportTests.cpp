#include "OfflineRender.h"
#include "ScratchFolder.h"
#include "TestHost.h"
#include "editor/PluginEditor.h"
#include "render/PatternExport.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<std::pair<juce::String, float>> pattern{
    {"block00", 1}, {"block04", 1}, {"block06", 2},  {"block010", 1},    {"block12", 1},
    {"block17", 2}, {"block20", 1}, {"block23", 1},  {"Speed2", 10},     {"GridNum1", 12},
    {"Event1", 70}, {"block30", 1}, {"Octave3", -1}, {"griddelay0", 30},
};

juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}

std::vector<juce::MidiMessage> noteOnsIn (const juce::File& f)
{
    juce::FileInputStream in (f);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in));
    std::vector<juce::MidiMessage> ons;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isNoteOn())
                ons.push_back (e->message);
    return ons;
}
} // namespace

// The clip must be what the engine plays, so it must equal larkspur-render's file of the same
// state, keys, tempo and length, to the byte.
TEST (PatternExport, FileEqualsARenderOfTheSameSettingsAndKeys)
{
    const juce::TemporaryFile stateFile (".state"), clip (".mid"), rendered (".mid");
    auto settings = pattern;
    settings.push_back ({"GlobalRestncBar", 3});
    const auto state = stateWith (settings);
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));

    for (const std::vector<int>& keys : {std::vector<int>{48, 55, 60}, std::vector<int>{62}})
    {
        PatternExport::Request request;
        request.state = state;
        request.keys = keys;
        request.tempo = 97.0;
        request.bars = 3.0;
        ASSERT_TRUE (PatternExport::exportToFile (request, clip.getFile()));

        RenderSettings render;
        render.stateFile = stateFile.getFile();
        render.heldKeys = keys;
        render.tempo = 97.0;
        render.bars = 3.0;
        const auto result = OfflineRender::run (render);
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        ASSERT_TRUE (OfflineRender::writeMidiFile (result, render, rendered.getFile()));

        EXPECT_GE (noteOnsIn (clip.getFile()).size(), 6u);
        EXPECT_EQ (fileBytes (clip.getFile()), fileBytes (rendered.getFile()));
    }
}

// The clip is the pattern against a rolling transport, as it sounds: a muted grid stays out of
// it, and free running (which the keys held before the start would set going) changes nothing.
TEST (PatternExport, AMutedGridIsLeftOutAndFreeRunningChangesNothing)
{
    auto render = [] (const std::vector<std::pair<juce::String, float>>& extra)
    {
        auto settings = pattern;
        settings.insert (settings.end(), extra.begin(), extra.end());
        PatternExport::Request request;
        request.state = stateWith (settings);
        request.keys = {48, 55, 60, 64};
        std::vector<juce::String> events;
        for (const auto& e : PatternExport::render (request))
            events.push_back (juce::String (e.sample) + " " + e.message.getDescription());
        return events;
    };
    const auto plain = render ({});
    EXPECT_EQ (render ({{"freeRun", 1}, {"latch", 1}}), plain);

    std::vector<juce::String> withoutGrid2;
    for (const auto& e : plain)
        if (!e.contains ("Channel 11"))
            withoutGrid2.push_back (e);
    ASSERT_LT (withoutGrid2.size(), plain.size());
    EXPECT_EQ (render ({{"mute1", 1}}), withoutGrid2);
}

TEST (PatternExport, LastsOneResyncPeriodOrFourBarsWhenEveryBarResyncs)
{
    const std::pair<float, double> cases[] = {{1, 4.0}, {2, 2.0}, {3, 3.0}, {8, 8.0}, {32, 32.0}};
    for (const auto& [resync, bars] : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        setPlain (p, "GlobalRestncBar", resync);
        EXPECT_EQ (PatternExport::barsToExport (p), bars) << resync;
    }
}

TEST (PatternExport, WithoutKeysEveryGridPlaysMidiNoteFortyEightOnItsChannel)
{
    auto settings = pattern;
    settings.push_back ({"Octave3", 0});
    PatternExport::Request request;
    request.state = stateWith (settings);
    const auto events = PatternExport::render (request);

    std::array<int, 5> ons{};
    for (const auto& e : events)
        if (e.message.isNoteOn())
        {
            EXPECT_EQ (e.message.getNoteNumber(), PatternExport::fallbackKey);
            const int grid = e.message.getChannel() - 10;
            ASSERT_TRUE (grid >= 0 && grid < 5) << e.message.getChannel();
            ++ons[(size_t)grid];
        }
    for (int g = 0; g < 4; ++g)
        EXPECT_GT (ons[(size_t)g], 0) << "grid " << g;
    EXPECT_EQ (ons[4], 0); // no step on

    // A soloed grid is all the engine plays, with or without keys.
    for (const auto& keys : {std::vector<int>{}, std::vector<int>{40, 45, 50}})
    {
        request.keys = keys;
        request.soloGrid = 1;
        const auto solo = PatternExport::render (request);
        ASSERT_FALSE (solo.empty());
        for (const auto& e : solo)
        {
            if (e.message.isNoteOn())
            {
                EXPECT_EQ (e.message.getChannel(), 11) << keys.size() << " keys";
            }
        }
    }
}

// A plug-in cannot ask the host's tempo outside its audio callback; the engine publishes the
// last one it was given, exactly (tempos a DAW's automation gives, like 133.33, included).
TEST (PatternExport, TempoIsTheOneTheEngineLastPlayedAt)
{
    {
        LarkspurAudioProcessor fresh (isolatedOptions());
        EXPECT_EQ (PatternExport::currentTempo (fresh), 120.0); // nothing played yet
    }
    for (const double bpm : {60.0, 97.5, 120.0, 128.0, 133.0, 133.33, 174.0, 240.0, 333.0})
        for (const double rate : {44100.0, 48000.0})
        {
            LarkspurAudioProcessor p (isolatedOptions());
            p.setRateAndBufferSizeDetails (rate, 512); // as a plug-in wrapper does
            TestHost host (p, rate);
            host.playHead.bpm = bpm;
            host.play();
            host.run (2048, 512);
            EXPECT_DOUBLE_EQ (PatternExport::currentTempo (p), bpm) << bpm << " at " << rate;
        }
}

TEST (PatternExport, DragHandleWritesTheClipToATemporaryFolderAndRemovesItLater)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    for (const auto& [id, value] : pattern)
        setPlain (processor, id, value);
    juce::File written;
    {
        const std::unique_ptr<juce::AudioProcessorEditor> created (
            processor.createEditorIfNeeded());
        auto& handle =
            dynamic_cast<LarkspurAudioProcessorEditor&> (*created).getContent().getExportHandle();
        EXPECT_TRUE (handle.isVisible());
        EXPECT_TRUE (handle.getTooltip().contains ("MIDI 48"));

        // No key held or played yet: the fallback key on every grid.
        written = handle.writeClip();
        ASSERT_TRUE (written.existsAsFile());
        EXPECT_TRUE (
            written.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
        EXPECT_EQ (written.getFileExtension(), ".mid");
        for (const auto& on : noteOnsIn (written))
            EXPECT_EQ (on.getNoteNumber(), on.getChannel() == 13 ? 36 : 48); // grid 3: octave down

        // Keys played and released: the last keys played.
        EditorFrame frame;
        frame.grids[0].note = 50;
        frame.grids[1].note = 57;
        handle.showFrame (frame);
        handle.showFrame (EditorFrame{});
        const auto request = handle.makeRequest();
        EXPECT_EQ (request.keys, (std::vector<int>{50, 57}));
        EXPECT_EQ (request.bars, 4.0);
        const auto second = handle.writeClip();
        EXPECT_NE (second, written);
        const auto ons = noteOnsIn (second);
        ASSERT_FALSE (ons.empty());
        for (const auto& on : ons)
            EXPECT_TRUE (on.getNoteNumber() == 50 || on.getNoteNumber() == 57)
                << on.getNoteNumber(); // grids 0 and 1 play; grid 3 has no key
    }
    EXPECT_FALSE (written.exists());
    EXPECT_FALSE (written.getParentDirectory().exists());
}

TEST (PatternExport, KeysHeldNowComeInGridOrder)
{
    LarkspurAudioProcessor p (isolatedOptions());
    TestHost host (p);
    for (int note : {64, 48, 55})
        host.addInput (0, juce::MidiMessage::noteOn (1, note, (juce::uint8)100));
    host.run (512, 512);
    EXPECT_EQ (PatternExport::keysPlayingNow (p), (std::vector<int>{48, 55, 64}));
}

namespace
{
/** Each track's end-of-track tick; fails the test if it is missing or not the track's last. */
std::vector<double> endsOfTracks (const juce::File& f)
{
    juce::FileInputStream in (f);
    juce::MidiFile midi;
    EXPECT_TRUE (midi.readFrom (in));
    std::vector<double> ends;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        const auto& track = *midi.getTrack (t);
        EXPECT_GT (track.getNumEvents(), 0) << "track " << t;
        if (track.getNumEvents() == 0)
            continue;
        const auto& last = track.getEventPointer (track.getNumEvents() - 1)->message;
        EXPECT_TRUE (last.isEndOfTrackMetaEvent()) << "track " << t;
        ends.push_back (last.getTimeStamp());
    }
    return ends;
}
} // namespace

// A clip ends at its length, not at its last note-off: a host loops it by its end. One step on
// at the start of a one-bar grid plays its last note at beat 12, ending at 12.25 of 16.
TEST (PatternExport, EveryTrackEndsAtTheClipsLengthSoThatItLoops)
{
    const std::pair<double, double> lengthsAndTempos[] = {{4.0, 120.0}, {3.0, 97.0}, {2.0, 174.0}};
    for (const auto& [bars, tempo] : lengthsAndTempos)
    {
        PatternExport::Request request;
        request.state = stateWith ({{"block00", 1}});
        request.bars = bars;
        request.tempo = tempo;
        const juce::TemporaryFile clip (".mid");
        ASSERT_TRUE (PatternExport::exportToFile (request, clip.getFile()));

        const auto ends = endsOfTracks (clip.getFile());
        EXPECT_EQ (ends.size(), 2u); // the tempo track and grid 1's channel
        for (const auto end : ends)
            EXPECT_EQ (end, bars * 4 * 960) << bars << " bars at " << tempo;
    }
}

// The render tool's file ends at the rendered length, whatever plays last.
TEST (PatternExport, RenderedFileEndsAtTheRenderedLength)
{
    RenderSettings settings;
    settings.tempo = 97.0;
    settings.bars = 3.0;
    settings.heldKeys = {48, 55};
    settings.parameters = {{"block00", 1}, {"block10", 1}, {"GridNum1", 5}};
    const auto result = OfflineRender::run (settings);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    const juce::TemporaryFile rendered (".mid");
    ASSERT_TRUE (OfflineRender::writeMidiFile (result, settings, rendered.getFile()));

    const auto ends = endsOfTracks (rendered.getFile());
    EXPECT_EQ (ends.size(), 3u);
    for (const auto end : ends)
        EXPECT_EQ (end, 3 * 4 * 960);
}

// A fresh home has no music folder: the export creates it, or proposes the home folder when it
// cannot (here: "Music" is taken by a file).
TEST (PatternExport, ProposesTheMusicFolderCreatingItElseTheHomeFolder)
{
    const ScratchFolder home;
    const auto music = home.file ("Music");
    EXPECT_EQ (PatternExport::exportFolder (music, home.file ({})), music);
    EXPECT_TRUE (music.isDirectory());

    const ScratchFolder otherHome;
    ASSERT_TRUE (otherHome.file ("Music").replaceWithText ("not a folder"));
    EXPECT_EQ (PatternExport::exportFolder (otherHome.file ("Music"), otherHome.file ({})),
               otherHome.file ({}));
}
