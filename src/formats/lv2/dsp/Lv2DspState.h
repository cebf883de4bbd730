#pragma once

#include "model/ExactlyEqual.h"
#include "model/LiveSettings.h"
#include "model/StateCodec.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The state an LV2 host saves with its session, as the framework's LV2 build saves it: the
    same chunk the VST3 saves (StateCodec), in JUCE's base64 text, under the plug-in's
    "<URI>:StateString" property as an atom:String. Sessions and presets saved by either build
    load in the other.

    The tree of the last restore is kept, with whatever else that state carried (the external
    port's name, children of other versions), and saved again with the values of now. */
class Lv2DspState
{
public:
    Lv2DspState();

    /** The chunk of the values playing now. */
    juce::MemoryBlock save (const Larkspur::LiveSettings& live) const;

    /** A chunk read whole: the settings it holds, or nothing for anything that is not a state
        of this plug-in (which leaves the kept tree as it was). */
    std::optional<Larkspur::Settings> restore (const void* data, int sizeInBytes);

    /** The program the host saw as current, saved with the chunk. */
    int getCurrentProgram() const { return currentProgram; }
    void setCurrentProgram (int program) { currentProgram = program; }

    /** The chunk as the property's text, and back (nothing for text that is no base64). */
    static juce::String toText (const juce::MemoryBlock& chunk);
    static std::optional<juce::MemoryBlock> fromText (const char* text, size_t size);

private:
    std::shared_ptr<const juce::XmlElement> tree; // the parameters' tree, as last restored
    Larkspur::StepLanes lanes;
    float editorScale = Larkspur::Settings::defaultEditorScale;
    int currentProgram = 0;
};
