#include "plugin/HostState.h"

#include "model/ExactlyEqual.h"
#include "model/StateCodec.h"

#include <cmath>

namespace
{
const juce::Identifier midiPortType (StateCodec::midiPortType);
const juce::Identifier nameOfMidiPort (StateCodec::midiPortNameAttribute);
} // namespace

HostState::HostState (juce::AudioProcessorValueTreeState& params)
    : parameters (params)
{
    // Present from the start, so that a state saved by a fresh instance restores to the same
    // bytes (a restore always leaves this child in the tree).
    parameters.state.getOrCreateChildWithName (midiPortType, nullptr);
}

void HostState::save (juce::MemoryBlock& destData, int currentProgram,
                      const Larkspur::SceneBank* scenes, int playingScene) const
{
    const juce::ScopedLock locked (lock);
    writeChunk (parameters.copyState(), getEditorScale(), currentProgram, getLanes(), scenes,
                playingScene, destData);
}

void HostState::writeChunk (const juce::ValueTree& state, float scale, int currentProgram,
                            const Larkspur::StepLanes& stepLanes, const Larkspur::SceneBank* scenes,
                            int playingScene, juce::MemoryBlock& destData)
{
    if (const auto xml = state.createXml())
        StateCodec::encodeXml (*xml, scale, currentProgram, destData, stepLanes, scenes,
                               playingScene);
}

HostState::Restored HostState::restore (const void* data, int sizeInBytes)
{
    Restored restored;
    const juce::ScopedLock locked (lock);

    // Read whole before anything changes: a chunk that is no state of this plug-in leaves
    // every parameter as it was.
    if (const auto decoded = StateCodec::decode (data, sizeInBytes))
    {
        setEditorScale (decoded->settings.editorScale);
        restored.currentProgram = decoded->currentProgram;
        // The decoded tree, not values set one by one: whatever else the state carries stays
        // in it and is saved again.
        parameters.replaceState (juce::ValueTree::fromXml (*decoded->xml));
        snapSwitchesToTheirStates();
        // A state without lanes means every default, not the lanes played before.
        setLanes (decoded->settings.lanes);
        restored.scenes = decoded->scenes;
        restored.playingScene = decoded->playingScene;
        restored.accepted = true;
    }

    auto child = parameters.state.getOrCreateChildWithName (midiPortType, nullptr);
    restored.portName = child.getProperty (nameOfMidiPort).toString();
    // A state saved before any port was chosen holds no name, and leaves the port as it is:
    // the button keeps showing it, or its prompt.
    if (restored.portName.isNotEmpty())
        midiPortName = restored.portName;
    return restored;
}

void HostState::snapSwitchesToTheirStates()
{
    // A switch keeps the raw value a host set (0.19 reads as off), and a restore that finds it
    // already off leaves it there, so the host would go on showing 0.19 on its lane.
    for (auto* p : parameters.processor.getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            if (const float v = p->getValue(), snapped = Larkspur::switchedOn (v) ? 1.0f : 0.0f;
                !Larkspur::exactlyEqual (v, snapped))
                toggle->setValueNotifyingHost (snapped);
}

juce::String HostState::getMidiPortName() const
{
    const juce::ScopedLock locked (lock);
    return midiPortName;
}

void HostState::setMidiPortName (const juce::String& name)
{
    const juce::ScopedLock locked (lock);
    parameters.state.getOrCreateChildWithName (midiPortType, nullptr)
        .setProperty (nameOfMidiPort, name, nullptr);
    midiPortName = name;
}

void HostState::setLanesListener (LanesListener listener)
{
    const juce::ScopedLock locked (lanesLock);
    lanesListener = std::move (listener);
}

Larkspur::StepLanes HostState::getLanes() const
{
    const juce::ScopedLock locked (lanesLock);
    return lanes;
}

void HostState::setLanes (const Larkspur::StepLanes& newLanes)
{
    const juce::ScopedLock locked (lanesLock);
    lanes = newLanes;
    lanesChanged();
}

void HostState::setLaneValue (Larkspur::Lane::Id lane, int grid, int step, int value)
{
    const juce::ScopedLock locked (lanesLock);
    lanes.set (lane, grid, step, value);
    lanesChanged();
}

void HostState::lanesChanged() const
{
    if (lanesListener)
        lanesListener (lanes);
}

void HostState::setEditorScale (float scale)
{
    // jlimit passes a NaN through, and it would be saved with every later state.
    editorScale = std::isfinite (scale) ? juce::jlimit (minEditorScale, maxEditorScale, scale)
                                        : defaultEditorScale;
}
