/*
 * Builds processor options that keep tests away from the machine's MIDI devices and preset files:
 * the device list is empty, opening a device yields null, and both preset paths lead below a
 * temporary location.
 */
#include "TestHost.h"

namespace
{
class NoMidiDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return {}; }
    std::unique_ptr<MidiOutputPort> openDevice (const juce::String&) override { return nullptr; }
};
} // namespace

LarkspurAudioProcessor::Options isolatedOptions()
{
    // Static, so repeated calls share the same paths.
    static const juce::TemporaryFile folder;
    LarkspurAudioProcessor::Options options;
    options.midiDevices = std::make_shared<NoMidiDevices>();
    options.presetFile = folder.getFile().getChildFile ("none").getChildFile ("LarkspurPresets.json");
    options.bundledPresetFile = folder.getFile().getChildFile ("nobundle").getChildFile ("LarkspurPresets.json");
    return options;
}
