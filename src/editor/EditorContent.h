#pragma once

#include "editor/EditorFrame.h"
#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/MidiExportHandle.h"
#include "editor/Satellite.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Everything the editor shows, laid out at its 100 % size of 1212 x 276: five grid rows (grid
    4 on top), the satellite view on their right, the global panel along the bottom and the
    column captions along the top. The editor scales it as a whole, so every layout rule keeps
    its coordinates at every size. */
class EditorContent : public juce::Component
{
public:
    explicit EditorContent (LarkspurAudioProcessor& processor);
    ~EditorContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows one frame of the engine's state in every view. */
    void showFrame (const EditorFrame& frame);

    static constexpr int width = 1212;
    static constexpr int height = 276;

    /** Where the version is written: right of the satellite's caption, inside the frame. */
    juce::Rectangle<int> getVersionArea() const;
    static juce::String getVersionText();
    static juce::Font getVersionFont();

    /** Element 0 edits grid 4, element 4 grid 0. */
    Grids* getGridRow (int index) const { return gridRows[index]; }
    Satellite& getSatellite() { return satellite; }
    GlobalPanel& getGlobalPanel() { return globalPanel; }
    juce::Label* getTopLabel (int index) const { return topLabels[index]; }
    MidiExportHandle& getExportHandle() { return exportHandle; }

private:
    // Before the controls, which draw with it (the focus outline) unless they bring their own.
    EditorLookAndFeel lookAndFeel;
    juce::OwnedArray<Grids> gridRows;
    Satellite satellite;
    GlobalPanel globalPanel;
    juce::OwnedArray<juce::Label> topLabels;
    MidiExportHandle exportHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
