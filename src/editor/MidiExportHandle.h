#pragma once

#include "editor/EditorFrame.h"
#include "plugin/PluginProcessor.h"
#include "render/PatternExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small "MIDI" tab beside the satellite: dragging it out drops the pattern, as the engine
    plays it now, as a .mid file into a host's track or a file manager. The file is written to
    a folder of its own in the temporary folder and removed with this handle (a drop target
    copies or reads the file when it is dropped). */
class MidiExportHandle final : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit MidiExportHandle (LarkspurAudioProcessor& processor);
    ~MidiExportHandle() override;

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Remembers the keys played, so that a clip made after they were released still has them. */
    void showFrame (const EditorFrame& frame);

    /** What a drag exports now: the keys held, else the last ones played, else the fallback. */
    PatternExport::Request makeRequest() const;
    /** Writes the clip a drag would carry, as a new file in the export folder. When it cannot
        be written, tells the user why through showFailure and returns an empty File. */
    juce::File writeClip();

    /** Tells the user about a failure; replaceable so that it can be observed. */
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;

    juce::File getExportFolder() const { return exportFolder; }
    const std::vector<int>& getLastKeys() const { return lastKeys; }

private:
    LarkspurAudioProcessor& processor;
    const juce::File exportFolder;
    std::vector<int> lastKeys;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiExportHandle)
};
