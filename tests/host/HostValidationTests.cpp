#include "HostedParameterId.h"
#include "RenderRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "WindowManagerAtoms.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

/** Loads the built plug-in of the given format, as a DAW would. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double rate = 44100.0,
                                                       int block = 512)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String error;

    if (format == Format::vst3)
    {
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile (found, LARKSPUR_VST3_PATH);
        if (found.isEmpty())
            return nullptr;
        return vst3.createInstanceFromDescription (*found[0], rate, block, error);
    }

    juce::LV2PluginFormat lv2;
    // Scan the build folder, as a host scans its LV2 path, then pick the plug-in by URI.
    const auto folder = juce::File (LARKSPUR_LV2_PATH).getParentDirectory();
    lv2.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
    lv2.findAllTypesForFile (found, LARKSPUR_LV2_URI);
    if (found.isEmpty())
        return nullptr;
    return lv2.createInstanceFromDescription (*found[0], rate, block, error);
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
};

/** The identifier of one of the plug-in's own parameters; empty for a control a wrapper adds. */
juce::String identifierOf (const juce::AudioProcessorParameter& p)
{
    static const auto ours = HostedParameterId::identifiersOf (
        {"block", "velGridButton"},
        {"Speed", "Dur", "GridNum", "Octave", "Vel", "Event", "gridshuffle", "griddelay",
         "gridMidiRoute", "mute", "direction", "ccNumber"},
        {"GlobalRestncBar", "GlobalInOrFixedVel", "inBuiltSynth", "sortedOrFirstEmptySelect",
         "Shuffle", "channon", "latch", "freeRun", "fill", "scene", "sceneChange",
         "programChangeScenes", "sceneChain"});
    return HostedParameterId::of (p, ours);
}

/** Parameters by identifier: hosts of some formats list them in their own order (LV2 also adds
    a bypass control), and by their readable names. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin,
                                              const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (identifierOf (*p) == name)
            return p;
    return nullptr;
}

TEST_P (HostedPlugin, ReportsItsIdentityBusesAndParameters)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr) << "could not load the " << formatName (GetParam()) << " build";

    EXPECT_EQ (plugin->getName(), "Larkspur");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->getPluginDescription().isInstrument);

    // Wrappers add controls of their own (bypass, MIDI controllers): count ours by identifier.
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (identifierOf (*p));
    int ours = 0;
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 32; ++s)
            ours +=
                (names.contains ("block" + juce::String (g) + juce::String (s)) ? 1 : 0) +
                (names.contains ("velGridButton" + juce::String (g) + juce::String (s)) ? 1 : 0);
        for (const char* stem : {"Speed", "Dur", "GridNum", "Octave", "Vel", "Event", "gridshuffle",
                                 "griddelay", "gridMidiRoute", "mute", "direction", "ccNumber"})
            ours += names.contains (stem + juce::String (g)) ? 1 : 0;
    }
    for (const char* global : {"GlobalRestncBar", "GlobalInOrFixedVel", "inBuiltSynth",
                               "sortedOrFirstEmptySelect", "Shuffle", "channon", "latch", "freeRun",
                               "fill", "scene", "sceneChange", "programChangeScenes", "sceneChain"})
        ours += names.contains (global) ? 1 : 0;
    // The 371 of the first release, then latch, the five mutes, free running, fill, each
    // grid's direction and CC number, and the scenes' four.
    EXPECT_EQ (ours, 393);

    for (const char* name : {"block00", "velGridButton431", "Speed0", "GlobalRestncBar", "channon"})
        EXPECT_NE (findParameter (*plugin, name), nullptr) << name;

    auto* route = findParameter (*plugin, "gridMidiRoute3");
    ASSERT_NE (route, nullptr);
    EXPECT_EQ (route->getText (route->getDefaultValue(), 100).getIntValue(), 13);
    auto* speed = findParameter (*plugin, "Speed2");
    ASSERT_NE (speed, nullptr);
    if (GetParam() == Format::vst3) // JUCE's LV2 host reports enumerated defaults in its own scale
        EXPECT_EQ (speed->getText (speed->getDefaultValue(), 100), "16n");
}

struct PlainRange
{
    float min, max, fallback;
};

/** Plain range and default of each of the plug-in's own parameters, by identifier. */
PlainRange rangeOf (const juce::String& id)
{
    const auto stem = id.trimCharactersAtEnd ("0123456789");
    const int grid = id.substring (stem.length(), stem.length() + 1).getIntValue();
    if (stem == "block")
        return {0, 2, 0};
    if (stem == "velGridButton")
        return {0, 127, 100};
    if (stem == "Speed" || stem == "Dur")
        return {0, 23, 13};
    if (stem == "GridNum")
        return {2, 32, 16};
    if (stem == "Octave")
        return {-2, 2, 0};
    if (stem == "Vel")
        return {0, 127, 90};
    if (stem == "Event")
        return {1, 100, 50};
    if (stem == "gridshuffle" || stem == "Shuffle")
        return {-75, 75, 0};
    if (stem == "griddelay")
        return {-99, 99, 0};
    if (stem == "gridMidiRoute")
        return {1, 16, (float)(10 + grid)};
    if (stem == "GlobalRestncBar")
        return {1, 32, 1};
    if (stem == "direction")
        return {0, 3, 0};
    if (stem == "ccNumber")
        return {0, 119, 74};
    if (stem == "scene")
        return {0, 7, 0};
    if (stem == "sceneChange")
        return {0, 2, 0};
    if (stem == "programChangeScenes")
        return {0, 1, 1}; // on: the one switch that starts on
    return {0, 1, 0}; // the switches
}

/** The plug-in's own parameters, not the controls a wrapper adds (bypass, MIDI controllers). */
bool isOwnParameter (const juce::String& id)
{
    const auto stem = id.trimCharactersAtEnd ("0123456789");
    if (stem != id)
        return juce::StringArray{"block",       "velGridButton", "Speed",         "Dur",
                                 "GridNum",     "Octave",        "Vel",           "Event",
                                 "gridshuffle", "griddelay",     "gridMidiRoute", "mute",
                                 "direction",   "ccNumber"}
            .contains (stem);
    return juce::StringArray{"GlobalRestncBar",
                             "GlobalInOrFixedVel",
                             "inBuiltSynth",
                             "sortedOrFirstEmptySelect",
                             "Shuffle",
                             "channon",
                             "latch",
                             "freeRun",
                             "fill",
                             "scene",
                             "sceneChange",
                             "programChangeScenes",
                             "sceneChain"}
        .contains (id);
}

// A fresh instance starts at every parameter's default, whatever the format's own scale.
TEST_P (HostedPlugin, EveryParameterStartsAtItsDefault)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    int checked = 0;
    for (auto* p : plugin->getParameters())
    {
        const auto id = identifierOf (*p);
        if (!isOwnParameter (id))
            continue;
        const auto r = rangeOf (id);
        EXPECT_NEAR (p->getValue(), (r.fallback - r.min) / (r.max - r.min), 1.0e-4) << id;
        ++checked;
    }
    EXPECT_EQ (checked, 393);
}

TEST_P (HostedPlugin, ProcessesBlocksOfEverySizeWithoutInvalidAudio)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto plugin = loadPlugin (GetParam(), rate, 4096);
        ASSERT_NE (plugin, nullptr);
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, 4096);

        for (int block : {1, 17, 64, 512, 4096})
        {
            juce::AudioBuffer<float> audio (2, block);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
            for (int i = 0; i < 8; ++i)
            {
                plugin->processBlock (audio, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < block; ++s)
                    {
                        const float v = audio.getSample (ch, s);
                        ASSERT_TRUE (std::isfinite (v));
                        ASSERT_TRUE (v == 0.0f || std::fpclassify (v) == FP_NORMAL);
                    }
                midi.clear();
            }
        }
        plugin->releaseResources();
    }
}

// Some hosts send a block larger than the size they announced. LV2 hosts may; VST3 forbids it,
// and the framework's VST3 wrapper would hand the plug-in buffers of the announced size for it:
// the VST3 module processes such a block in parts of the announced size.
TEST_P (HostedPlugin, ProcessesABlockLargerThanAnnounced)
{
    auto plugin = loadPlugin (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 256);
    auto* step = findParameter (*plugin, "block00");
    auto* synth = findParameter (*plugin, "inBuiltSynth");
    ASSERT_NE (step, nullptr);
    ASSERT_NE (synth, nullptr);
    step->setValueNotifyingHost (0.5f);
    synth->setValueNotifyingHost (1.0f);

    OfflineTransport transport;
    transport.rate = 48000.0;
    transport.playing = true;
    plugin->setPlayHead (&transport);

    juce::AudioBuffer<float> audio (2, 1024);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    int notes = 0;
    for (int i = 0; i < 30; ++i)
    {
        plugin->processBlock (audio, midi);
        for (const auto event : midi)
            notes += event.getMessage().isNoteOn() ? 1 : 0;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (std::isfinite (audio.getMagnitude (ch, 0, audio.getNumSamples())));
        midi.clear();
        transport.sample += audio.getNumSamples();
    }
    EXPECT_EQ (notes, 1); // 0.64 s: the first of one note per bar
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
}

/** Every note event of two seconds at 48 kHz (98,304 samples, a whole number of blocks of each
    size tried) with grid 1's steps on and a key held, played in blocks of `blockSize` after
    announcing `announced`; at samples from the start. */
std::vector<std::tuple<int, int, int, int>> notesInBlocksOf (Format format, int announced,
                                                             int blockSize)
{
    auto plugin = loadPlugin (format, 48000.0, announced);
    if (plugin == nullptr)
        return {};
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, announced);
    for (int s = 0; s < 16; ++s)
        findParameter (*plugin, "block0" + juce::String (s))->setValueNotifyingHost (0.5f);

    OfflineTransport transport;
    transport.rate = 48000.0;
    transport.playing = true;
    plugin->setPlayHead (&transport);

    std::vector<std::tuple<int, int, int, int>> notes;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    for (int start = 0; start < 98304; start += blockSize)
    {
        plugin->processBlock (audio, midi);
        for (const auto event : midi)
        {
            const auto m = event.getMessage();
            if (m.isNoteOnOrOff())
                notes.emplace_back (start + event.samplePosition, m.getChannel(), m.getNoteNumber(),
                                    m.isNoteOn() ? m.getVelocity() : 0);
        }
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::isfinite (audio.getMagnitude (ch, 0, audio.getNumSamples())));
        midi.clear();
        transport.sample += blockSize;
    }
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
    return notes;
}

TEST_P (HostedPlugin, BlocksLargerThanAnnouncedPlayTheSameNotes)
{
    // 8192 after announcing 64: the notes fall where blocks of the announced size put them.
    const auto announcedBlocks = notesInBlocksOf (GetParam(), 64, 64);
    ASSERT_GT (announcedBlocks.size(), 8u);
    EXPECT_EQ (notesInBlocksOf (GetParam(), 64, 8192), announcedBlocks);
    EXPECT_EQ (notesInBlocksOf (GetParam(), 512, 24576), announcedBlocks);
}

/** Some formats hand parameter changes to the plug-in with the next block. */
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    plugin.processBlock (audio, midi);
    plugin.processBlock (audio, midi);
}

/** Normalised values of the plug-in's own parameters, by name. */
std::map<juce::String, float> ownValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, float> values;
    for (auto* p : plugin.getParameters())
    {
        if (const auto name = identifierOf (*p); isOwnParameter (name))
            values[name] = p->getValue();
    }
    return values;
}

/** Sets each of the plug-in's own parameters to a random value of its range (all of them take
    whole numbers). */
void scramble (juce::AudioPluginInstance& plugin, juce::Random& random)
{
    for (auto* p : plugin.getParameters())
    {
        const auto name = identifierOf (*p);
        // Another scene would bring the pattern's parameters to its own values a moment later
        // (on the message thread), under the test's feet: the scene stays.
        if (!isOwnParameter (name) || name == "scene")
            continue;
        const auto r = rangeOf (name);
        const int span = (int)(r.max - r.min);
        p->setValueNotifyingHost ((float)random.nextInt (span + 1) / (float)span);
    }
}

void expectSameValues (const std::map<juce::String, float>& actual,
                       const std::map<juce::String, float>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (const auto& [name, value] : expected)
    {
        const auto it = actual.find (name);
        ASSERT_NE (it, actual.end()) << what << ": " << name;
        EXPECT_NEAR (it->second, value, 1.0e-5) << what << ": " << name;
    }
}

TEST_P (HostedPlugin, StateRestoresInTheSameAndInANewInstanceAndGarbageIsRejected)
{
    juce::Random random (42);
    auto first = loadPlugin (GetParam());
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (44100.0, 64);
    scramble (*first, random);
    settle (*first);
    const auto saved = ownValues (*first);
    ASSERT_EQ (saved.size(), 393u);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    // Change everything, then restore: everything comes back.
    scramble (*first, random);
    settle (*first);
    first->setStateInformation (state.getData(), (int)state.getSize());
    settle (*first);
    expectSameValues (ownValues (*first), saved, "same instance");

    auto second = loadPlugin (GetParam());
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (44100.0, 64);
    second->setStateInformation (state.getData(), (int)state.getSize());
    settle (*second);
    expectSameValues (ownValues (*second), saved, "new instance");

    const char garbage[] = "VC2!\xff\xff\xff\x7fnot a state at all";
    second->setStateInformation (garbage, (int)sizeof (garbage));
    settle (*second);
    expectSameValues (ownValues (*second), saved, "after garbage");
}

/** JUCE's LV2 host embeds the plug-in's X11 UI, which needs a display. Where there is one, the
    atoms JUCE relies on are created first. */
bool editorNeedsAMissingDisplay (Format format)
{
    if (format == Format::lv2 &&
        juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return true;
    createWindowManagerAtoms();
    return false;
}

TEST_P (HostedPlugin, EditorOpensAndClosesRepeatedly)
{
    if (editorNeedsAMissingDisplay (GetParam()))
        GTEST_SKIP() << "the LV2 editor needs an X display";

    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1212);
        EXPECT_EQ (editor->getHeight(), 276);
        // JUCE's X11 embedding (its LV2 host shows the editor through it) answers a resize of
        // the embedded window with a message that holds a raw pointer to itself; deleting the
        // editor while one is queued crashes the host (about 1 run in 10 with 20 ms here). The
        // embedded window's resizes come in its first moments, so each editor stays long enough
        // for them to be handled before it goes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        plugin->editorBeingDeleted (editor.get());
    }
}

// Hosts automate from their own threads while the audio thread runs.
TEST_P (HostedPlugin, ParametersSetFromAnotherThreadWhileProcessing)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    std::atomic<bool> done{false};
    std::thread automation (
        [&]
        {
            juce::Random random (7);
            const auto& params = plugin->getParameters();
            while (!done)
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
        });

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 400; ++i)
    {
        midi.clear();
        if (i % 50 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8)90), 0);
        plugin->processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (std::isfinite (audio.getMagnitude (ch, 0, 256)));
    }
    done = true;
    automation.join();
}

TEST_P (HostedPlugin, StateRestoredFromAnotherThreadWhileTheEditorIsOpen)
{
    if (editorNeedsAMissingDisplay (GetParam()))
        GTEST_SKIP() << "the LV2 editor needs an X display";

    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> done{false};
    std::thread restorer (
        [&]
        {
            for (int i = 0; i < 50; ++i)
                plugin->setStateInformation (state.getData(), (int)state.getSize());
            done = true;
        });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    restorer.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    plugin->editorBeingDeleted (editor.get());
}

/** Events by what they mean: a format may carry the engine's note-off (a note-on of velocity 0)
    as a note-off message. */
std::vector<juce::String> describe (const std::vector<RenderedEvent>& events)
{
    std::vector<juce::String> out;
    for (const auto& e : events)
    {
        const auto& m = e.message;
        juce::String text;
        text << juce::String (e.sample) << " ch" << m.getChannel() << " ";
        if (m.isNoteOn())
            text << "on " << m.getNoteNumber() << " " << (int)m.getVelocity();
        else if (m.isNoteOff())
            text << "off " << m.getNoteNumber();
        else
            text << juce::String::toHexString (m.getRawData(), m.getRawDataSize());
        out.push_back (text);
    }
    return out;
}

TEST_P (HostedPlugin, PlaysTheBundledExampleToTheSameMidiAsTheInProcessRender)
{
    const auto text = juce::File (LARKSPUR_EXAMPLE_RECORD).loadFileAsString();
    ASSERT_TRUE (text.isNotEmpty())
        << LARKSPUR_EXAMPLE_RECORD
        << " is missing: ctest writes it with the RenderExampleRecord test";
    RenderRecord record;
    ASSERT_EQ (record.fromText (text), "");
    ASSERT_GT (record.output.size(), 100u);

    auto plugin = loadPlugin (GetParam(), record.spec.sampleRate, record.spec.blockSize);
    ASSERT_NE (plugin, nullptr);
    for (const auto& [id, value] : record.parameters)
    {
        auto* param = findParameter (*plugin, id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (value);
    }

    const auto played = OfflineSession::run (*plugin, record.spec);
    const auto expected = describe (record.output);
    const auto actual = describe (played.midi);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
} // namespace
