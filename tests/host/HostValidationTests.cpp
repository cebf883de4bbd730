#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

/** Loads the built plug-in of the given format, as a DAW would. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double rate = 44100.0, int block = 512)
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

    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 371);
    EXPECT_EQ (params[0]->getName (100), "block00");
    EXPECT_EQ (params[64]->getName (100), "Speed0");
    EXPECT_EQ (params[370]->getName (100), "channon");
    EXPECT_EQ (params[72]->getText (params[72]->getDefaultValue(), 100).getIntValue(), 10);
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
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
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

TEST_P (HostedPlugin, StateRestoresInANewInstanceAndGarbageIsRejected)
{
    auto first = loadPlugin (GetParam());
    ASSERT_NE (first, nullptr);
    auto* block = first->getParameters()[0];
    block->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = loadPlugin (GetParam());
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (second->getParameters()[0]->getValue(), 1.0f);

    const char garbage[] = "VC2!\xff\xff\xff\x7fnot a state at all";
    second->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_FLOAT_EQ (second->getParameters()[0]->getValue(), 1.0f);
}

TEST_P (HostedPlugin, EditorOpensAndClosesRepeatedly)
{
    auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1212);
        EXPECT_EQ (editor->getHeight(), 276);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        plugin->editorBeingDeleted (editor.get());
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return formatName (info.param); });
} // namespace
