#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's size limits, which also keep the size the user chose against a host window
    that does not shrink with the editor. A GTK host (jalv) keeps its window at the largest size
    the editor asked for and gives that size back to the plug-in's window, which the framework's
    LV2 wrapper passes on to the editor: without this, the editor would grow back at once after
    a smaller size was chosen from the menu or with the corner. */
class EditorSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** isUserResizing tells whether the size asked for now is the user's own (the corner
        resizer held): any other comes from the window around the editor. */
    explicit EditorSizeConstrainer (std::function<bool()> isUserResizing);

    /** The user asked for this size (the size menu): the window around the editor may make it
        smaller but no longer larger. */
    void userChoseSize (juce::Rectangle<int> chosen);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop,
                      bool isStretchingLeft, bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    std::function<bool()> isUserResizing;
    /** The width the user last chose, or 0 before any choice. */
    int chosenWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSizeConstrainer)
};
