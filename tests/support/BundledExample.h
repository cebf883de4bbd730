#pragma once

#include "RenderOptions.h"
#include "TestHost.h"

#include <gtest/gtest.h>

/** The bundled example (examples/example.args), read as the render tool reads it. */
inline RenderOptions bundledExampleOptions()
{
    RenderOptions options;
    const auto error = options.parse ({"--config", LARKSPUR_SOURCE_DIR "/examples/example.args"});
    EXPECT_TRUE (error.isEmpty()) << error;
    return options;
}

/** Gives a host the example's settings, and holds the example's keys from the given sample. */
inline void loadBundledExample (TestHost& host, juce::int64 keysFrom)
{
    const auto options = bundledExampleOptions();
    for (const auto& [id, value] : options.settings.parameters)
        host.setParam (id, value);
    for (const auto note : options.settings.heldKeys)
        host.addInput (keysFrom, juce::MidiMessage::noteOn (1, note, (juce::uint8)100));
}
