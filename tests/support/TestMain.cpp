#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE is started once for the whole run, so processors and editors work headless.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
