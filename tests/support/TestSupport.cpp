/*
 * Builds processor options with no MIDI devices and preset paths under one temporary name, held in
 * a static so that later calls share it.
 */
#include "TestHost.h"

LarkspurAudioProcessor::Options isolatedOptions()
{
    static const juce::TemporaryFile folder;
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile =
        folder.getFile().getChildFile ("none").getChildFile ("LarkspurPresets.json");
    options.bundledPresetFile =
        folder.getFile().getChildFile ("nobundle").getChildFile ("LarkspurPresets.json");
    return options;
}
