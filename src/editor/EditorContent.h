#pragma once

#include "editor/EditorFrame.h"
#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/LaneView.h"
#include "editor/MidiExportHandle.h"
#include "editor/MyLookAndFeel.h"
#include "editor/Satellite.h"
#include "editor/TitledComboBox.h"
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

    /** The lane selector over the steps: what every row's step cells show and edit. Item
        view + 1 is LaneView::Id view. */
    juce::ComboBox& getLaneBox() { return laneBox; }
    /** Switches every row to a view, and the selector with them. */
    void setLaneView (LaneView::Id view);
    LaneView::Id getLaneView() const;

private:
    LarkspurAudioProcessor& processor;
    // Before the controls, which draw with it (the focus outline) unless they bring their own.
    EditorLookAndFeel lookAndFeel;
    MyLookAndFeel selectorLookAndFeel;
    juce::OwnedArray<Grids> gridRows;
    Satellite satellite;
    GlobalPanel globalPanel;
    juce::OwnedArray<juce::Label> topLabels;
    MidiExportHandle exportHandle;
    TitledComboBox laneBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
