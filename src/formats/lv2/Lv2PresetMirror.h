#pragma once

#include "formats/lv2/Lv2PresetBundle.h"
#include "model/StateCodec.h"
#include "presets/LarkspurProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** Keeps the LV2 preset bundle in step with the user's programs: LV2 hosts list presets from
    Turtle only, so every change to the preset file is written there too, each preset the whole
    state an instance saves with that program applied.

    Thread safety: write() may be called from any thread; one write runs at a time. It needs
    nothing of the instance, so that a write queued before the instance closed still runs. */
class Lv2PresetMirror
{
public:
    explicit Lv2PresetMirror (juce::File folder);

    /** Makes the bundle hold these programs. state is a copy of the instance's state tree,
        taken by the caller (on the thread that owns the tree), and editorScale the editor's
        scale then: each preset is the chunk of that tree with the program's values. False
        when the bundle could not be written. */
    bool write (const std::vector<LarkspurProgram>& programs, juce::ValueTree state,
                float editorScale);

    const juce::File& getFolder() const { return folder; }

private:
    std::vector<Lv2PresetBundle::Entry> entriesFor (const std::vector<LarkspurProgram>& programs,
                                                    juce::ValueTree& state, float editorScale);

    const juce::File folder;

    juce::CriticalSection lock; // one write at a time, and the chunks below
    // The presets' state chunks by program values and lanes, and the rest of the state they
    // were made with.
    std::map<std::vector<int>, Lv2PresetBundle::Entry> chunks;
    juce::String chunkTemplate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PresetMirror)
};
