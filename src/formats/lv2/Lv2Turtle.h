#pragma once

#include <juce_core/juce_core.h>

/** The Turtle files of the LV2 bundle, made from the parameter schema.

    The framework's LV2 wrapper is the bundle's binary, so these files describe what that wrapper
    implements: its plug-in and UI URIs, its ports and their indices, its parameter URIs (the
    plug-in URI, ':', the parameter's identifier), its features, extension data and options, and
    the program it lists as a preset. The plug-in is not instantiated and nothing is read from
    the builder's home: only the schema, the shared tables made from it and what the build
    declares go in. */
namespace Lv2Turtle
{
/** What the build declares about the plug-in (the same values it gives the framework). */
struct BundleFacts
{
    juce::String pluginUri;   // LV2URI
    juce::String name;        // PRODUCT_NAME
    juce::String description; // DESCRIPTION, which the framework defaults to the product name
    juce::String maintainer;  // COMPANY_NAME
    juce::String version;     // VERSION, "major.minor.micro"
    juce::String binary;      // the library's file name inside the bundle
};

juce::String manifest (const BundleFacts& facts);
juce::String dsp (const BundleFacts& facts);
juce::String ui (const BundleFacts& facts);
} // namespace Lv2Turtle
