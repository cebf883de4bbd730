// Feeds arbitrary bytes to setStateInformation. A chunk the processor refuses must leave its
// state untouched; a state it accepts and then saves must restore to the very same bytes.
//
// Building a processor (371 parameters, the synth, the preset bank) costs far more than a
// restore, so one processor serves the whole fuzzing process. After an input it accepted, it
// goes back to the state of a fresh instance, checked parameter by parameter, so that nothing
// one input set can decide what the next one does, and a crash reproduces from its input alone.
// (A port an input named stays open, as after any restore without a port name; neither the
// restore nor the save reads it.) A refused input costs no save or restore at all.

#include "FakeMidiDevices.h"
#include "TestHost.h"
#include "model/StateChunk.h"
#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
/** The tests' own isolation: no preset file of the user's, and one fake output named "Port A"
    that opens, so that port names in the chunk reach the device lookup. */
LarkspurAudioProcessor::Options options()
{
    auto devices = std::make_shared<FakeMidiDevices>();
    devices->devices.push_back ({"Port A", "port-a"});
    auto o = isolatedOptions();
    o.midiDevices = devices;
    return o;
}

std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (p->getValue());
    return values;
}

struct Harness
{
    Harness()
    {
        processor.getStateInformation (freshState);
        freshValues = parameterValues (processor);
    }

    /** Back to a fresh instance's state, after an input that changed it. */
    void reset()
    {
        if (!processor.restoreState (freshState.getData(), (int)freshState.getSize()))
            __builtin_trap();
        if (parameterValues (processor) != freshValues)
            __builtin_trap();
        current = processor.getParameters().state;
    }

    void restoreAndCheck (const void* data, int size)
    {
        if (!processor.restoreState (data, size))
        {
            // Refused: the very same tree, not merely an equal one, is still in place. The
            // check costs nothing, unlike a save, and no reset is needed.
            if (processor.getParameters().state != current)
                __builtin_trap();
            return;
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        if (!processor.restoreState (saved.getData(), (int)saved.getSize()))
            __builtin_trap();

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        if (saved != again)
            __builtin_trap();

        reset();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    LarkspurAudioProcessor processor{options()};
    juce::MemoryBlock freshState;
    std::vector<float> freshValues;
    juce::ValueTree current = processor.getParameters().state;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    if (size > (std::size_t)StateChunk::maxBytes)
        return 0;

    // The input as a whole chunk, and, so that mutations need not keep the header intact, the
    // input as the XML text inside a well-formed wrapper.
    harness.restoreAndCheck (data, (int)size);

    juce::MemoryOutputStream wrapped;
    wrapped.writeInt ((int)StateChunk::magicNumber);
    wrapped.writeInt ((int)size);
    wrapped.write (data, size);
    wrapped.writeByte (0);
    harness.restoreAndCheck (wrapped.getData(), (int)wrapped.getDataSize());

    return 0;
}
