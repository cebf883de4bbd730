#pragma once

#include "model/StepLanes.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Command-line options of larkspur-screenshot. The options it shares with larkspur-render
    (--keys, --set, --config) are read by the render tool's reader, so that both accept and
    refuse the same arguments. */
struct ScreenshotOptions
{
    juce::File out{juce::File::getCurrentWorkingDirectory().getChildFile ("screenshot.png")};
    juce::Array<int> keys;
    std::vector<std::pair<juce::String, float>> parameters; // plain values by identifier, in order
    std::vector<std::pair<Larkspur::Lane::Address, int>> lanes; // lane values by step, in order
    juce::String laneView{"Gate"}; // what the steps show: a name of the editor's lane selector
    double seconds = 0.0;
    float scale = 1.0f;
    bool help = false;

    /** Parses arguments (without the program name). Returns an error text, empty on success. */
    juce::String parse (const juce::StringArray& args);

    static juce::String usage();

private:
    juce::String readSharedOption (const juce::String& option, const juce::String& value);
};
