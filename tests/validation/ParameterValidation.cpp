#include "ValidationHost.h"

// Every one of the plug-in's parameters as a host sees it: present, at its documented default,
// its texts read back to the same value, its value within 0..1, and its switches on or off.
namespace Validation
{
namespace
{
using Parameters = EachFormat;

/** The normalised values of a parameter's steps (a sample of them where there are many). */
std::vector<float> stepsOf (const Documented::Parameter& documented)
{
    std::vector<float> values;
    const int span = documented.span();
    const int stride = span > 40 ? 7 : 1;
    for (int i = 0; i < span; i += stride)
        values.push_back ((float)i / (float)span);
    values.push_back (1.0f);
    return values;
}

TEST_P (Parameters, EveryDocumentedParameterStartsAtItsDefault)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto own = ownParameters (*plugin);
    ASSERT_EQ ((int)own.size(), Documented::count);

    for (const auto& [id, p] : own)
    {
        const auto documented = *Documented::find (id);
        const float expected = documented.normalisedDefault();
        EXPECT_NEAR (p->getValue(), expected, 1.0e-4f) << id << " starts elsewhere";
        // JUCE's LV2 host reports the default of an enumerated port in a scale of its own, so
        // the reported default is compared for the formats that keep it.
        if (GetParam() == Format::vst3 || documented.stem.kind == Documented::Kind::number)
        {
            EXPECT_NEAR (p->getDefaultValue(), expected, 1.0e-4f)
                << id << " reports another default";
        }
    }
}

TEST_P (Parameters, EveryTextReadsBackToTheSameValue)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    for (const auto& [id, p] : ownParameters (*plugin))
    {
        const auto documented = *Documented::find (id);
        for (const float value : stepsOf (documented))
        {
            const auto text = p->getText (value, 100);
            ASSERT_TRUE (text.isNotEmpty()) << id << " at " << value;
            const float back = p->getValueForText (text);
            ASSERT_GE (back, 0.0f) << id << " \"" << text << "\"";
            ASSERT_LE (back, 1.0f) << id << " \"" << text << "\"";
            EXPECT_NEAR (back, value, 0.5f / (float)documented.span())
                << id << " \"" << text << "\" reads as " << back << ", not " << value;
            EXPECT_EQ (p->getText (back, 100), text) << id << " at " << value;
            // A choice shows its own text for each value, in order, whatever the format.
            if (documented.stem.kind == Documented::Kind::choice)
                EXPECT_EQ (text,
                           documented.texts()[juce::roundToInt (value * (float)documented.span())])
                    << id << " at " << value;
        }
    }
}

// Whatever a host sets or types, the plug-in reports values within 0..1.
TEST_P (Parameters, ValuesStayWithinZeroAndOne)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 64);
    juce::Random random (3);
    for (const auto& [id, p] : ownParameters (*plugin))
    {
        for (const float value : {random.nextFloat(), 1.0e-7f, 0.9999999f, 0.0f, 1.0f})
        {
            p->setValueNotifyingHost (value);
            settle (*plugin);
            const float now = p->getValue();
            ASSERT_TRUE (now >= 0.0f && now <= 1.0f)
                << id << " set to " << value << " reads " << now;
        }
        for (const char* text : {"-100000", "100000", "nonsense", "", "1e30", "-0"})
        {
            const float typed = p->getValueForText (text);
            ASSERT_TRUE (typed >= 0.0f && typed <= 1.0f)
                << id << " \"" << text << "\" is " << typed;
        }
    }
}

/** The plug-in's switches: its parameters of two steps. */
std::vector<juce::AudioProcessorParameter*> switchesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> switches;
    for (const auto& [id, p] : ownParameters (plugin))
        if (Documented::find (id)->span() == 1)
            switches.push_back (p);
    return switches;
}

// A host may leave a switch at any value between 0 and 1; whatever it was, the switch reads
// as exactly off or on once its state was restored into a new instance.
TEST_P (Parameters, SwitchesRestoreAsExactlyOffOrOn)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 64);
    const auto switches = switchesOf (*plugin);
    // And latch, the five mutes, free running, fill, program changes switching scenes and the
    // scenes' chain.
    ASSERT_EQ (switches.size(), 4u + 10u);

    for (const float between : {0.187f, 0.45f, 0.55f, 0.93f})
    {
        for (auto* p : switches)
            p->setValueNotifyingHost (between);
        settle (*plugin);
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        auto fresh = loadPlugin();
        ASSERT_NE (fresh, nullptr);
        fresh->prepareToPlay (44100.0, 64);
        fresh->setStateInformation (saved.getData(), (int)saved.getSize());
        settle (*fresh);
        for (auto* p : switchesOf (*fresh))
            EXPECT_TRUE (p->getValue() == 0.0f || p->getValue() == 1.0f)
                << p->getName (100) << " saved at " << between << " restores as " << p->getValue();
    }
}

// A host left the switches between off and on, then restores a project that has them off: they
// read as exactly off again.
TEST_P (Parameters, SwitchesLeftBetweenReadOffAfterRestoringThemOff)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "JUCE's LV2 host keeps the value it wrote to a switch's port (0.187) "
                        "when the restored state has the switch off";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 64);
    const auto switches = switchesOf (*plugin);
    ASSERT_EQ (switches.size(), 4u + 10u); // as above
    // Every switch off but one: program changes switch scenes from the start.
    juce::MemoryBlock allOff;
    plugin->getStateInformation (allOff);
    std::vector<float> saved;
    for (auto* p : switches)
        saved.push_back (p->getValue());
    ASSERT_EQ (std::count (saved.begin(), saved.end(), 1.0f), 1);

    for (const float between : {0.187f, 0.45f})
    {
        for (auto* p : switches)
            p->setValueNotifyingHost (between);
        settle (*plugin);
        plugin->setStateInformation (allOff.getData(), (int)allOff.getSize());
        settle (*plugin);
        for (size_t i = 0; i < switches.size(); ++i)
            EXPECT_EQ (switches[i]->getValue(), saved[i])
                << switches[i]->getName (100) << " at " << between << " after restoring it";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Parameters, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });
} // namespace
} // namespace Validation
