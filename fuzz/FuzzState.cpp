// Feeds arbitrary bytes to setStateInformation. A state the processor then saves must restore
// to the very same bytes.

#include "engine/PluginProcessor.h"
#include "engine/StateChunk.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace
{
/** One output named "Port A" that opens, so that port names in the chunk reach the device
    lookup, and nothing from the real system. */
class FakeDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return {juce::MidiDeviceInfo ("Port A", "port-a")};
    }

    std::unique_ptr<MidiOutputPort> openDevice (const juce::String&) override
    {
        return std::make_unique<SilentPort>();
    }

private:
    class SilentPort final : public MidiOutputPort
    {
    public:
        void sendBlockOfMessages (const juce::MidiBuffer&, double, double) override {}
        void clearAllPendingMessages() override {}
        void startBackgroundThread() override { running = true; }
        void stopBackgroundThread() override { running = false; }
        bool isBackgroundThreadRunning() const override { return running; }

    private:
        bool running = false;
    };
};

struct Harness
{
    static LarkspurAudioProcessor::Options options()
    {
        LarkspurAudioProcessor::Options o;
        o.midiDevices = std::make_shared<FakeDevices>();
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("larkspur-fuzz-no-presets");
        o.presetFile = folder.getChildFile ("LarkspurPresets.json");
        o.bundledPresetFile = folder.getChildFile ("bundled").getChildFile ("LarkspurPresets.json");
        return o;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    LarkspurAudioProcessor processor{options()};
};
} // namespace

namespace
{
void restoreAndCheck (LarkspurAudioProcessor& processor, const void* data, int size)
{
    processor.setStateInformation (data, size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int)saved.getSize());

    juce::MemoryBlock again;
    processor.getStateInformation (again);
    if (saved != again)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    if (size > (std::size_t)StateChunk::maxBytes)
        return 0;

    // The input as a whole chunk, and, so that mutations need not keep the header intact, the
    // input as the XML text inside a well-formed wrapper.
    restoreAndCheck (harness.processor, data, (int)size);

    juce::MemoryOutputStream wrapped;
    wrapped.writeInt ((int)StateChunk::magicNumber);
    wrapped.writeInt ((int)size);
    wrapped.write (data, size);
    wrapped.writeByte (0);
    restoreAndCheck (harness.processor, wrapped.getData(), (int)wrapped.getDataSize());

    return 0;
}
