#pragma once

#include <juce_core/juce_core.h>

/** Command-line options of larkspur-screenshot. */
struct ScreenshotOptions
{
    juce::File out{juce::File::getCurrentWorkingDirectory().getChildFile ("screenshot.png")};
    juce::Array<int> keys;
    juce::StringPairArray settings; // plain values by identifier
    juce::StringArray settingOrder;
    double seconds = 0.0;
    float scale = 1.0f;
    bool help = false;

    /** Parses arguments (without the program name). Returns an error text, empty on success. */
    juce::String parse (const juce::StringArray& args);

    static juce::String usage();

private:
    juce::String readKeys (const juce::String& names);
    juce::String readSetting (const juce::String& assignment);
    juce::String readConfig (const juce::String& path);
};
