// Prints the plug-in's parameters as JSON: identifier, plain range, number of steps and, for each
// parameter with fewer than 1000 steps, the text the plug-in shows for every step's plain value
// (choices also as their list). No host is involved: this is the reference a host should see.
#include "plugin/PluginProcessor.h"

#include <iostream>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Preset files that do not exist: the parameters do not depend on them, and a tool run at
    // build time must not read the builder's presets.
    const auto nowhere = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("larkspur-lv2-params-no-presets.json");
    LarkspurAudioProcessor::Options options;
    options.presetFile = nowhere;
    options.bundledPresetFile = nowhere;
    LarkspurAudioProcessor processor (options);

    juce::Array<juce::var> list;
    // The host-facing list (the processor also names its value tree getParameters).
    for (auto* param : static_cast<juce::AudioProcessor&> (processor).getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("id", ranged->getParameterID());
        entry->setProperty ("min", range.start);
        entry->setProperty ("max", range.end);
        entry->setProperty ("steps", ranged->getNumSteps());
        entry->setProperty ("discrete", ranged->isDiscrete());
        entry->setProperty ("boolean", ranged->isBoolean());

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            juce::Array<juce::var> choices;
            for (const auto& c : choice->choices)
                choices.add (c);
            entry->setProperty ("choices", choices);
        }

        const auto steps = ranged->getNumSteps();
        if (steps >= 2 && steps < 1000)
        {
            juce::Array<juce::var> values;
            for (int i = 0; i < steps; ++i)
            {
                const auto plain = ranged->convertFrom0to1 ((float)i / (float)(steps - 1));
                auto value = std::make_unique<juce::DynamicObject>();
                value->setProperty ("value", plain);
                value->setProperty ("text", ranged->getText (ranged->convertTo0to1 (plain), 1024));
                values.add (value.release());
            }
            entry->setProperty ("values", values);
        }
        list.add (entry.release());
    }

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("parameters", list);
    std::cout << juce::JSON::toString (juce::var (root.release())) << std::endl;
    return 0;
}
