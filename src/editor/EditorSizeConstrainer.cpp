/*
 * Applies the ordinary size limits, then sorts resizes by who asked: the user's own set
 * chosenWidth, and any other wider than it is turned back to the previous size.
 */
#include "editor/EditorSizeConstrainer.h"

EditorSizeConstrainer::EditorSizeConstrainer (std::function<bool()> userResizing)
    : isUserResizing (std::move (userResizing))
{
}

void EditorSizeConstrainer::userChoseSize (juce::Rectangle<int> chosen)
{
    chosenWidth = chosen.getWidth();
}

// With 900 chosen and 900 current, a window asking for 1200 gets the previous size, while 800
// passes. chosenWidth stays 900, so the window may grow back that far later.
void EditorSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                         const juce::Rectangle<int>& previousBounds,
                                         const juce::Rectangle<int>& limits, bool isStretchingTop,
                                         bool isStretchingLeft, bool isStretchingBottom,
                                         bool isStretchingRight)
{
    // Limits come first, so that the width remembered below is one the editor can really have.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                   isStretchingLeft, isStretchingBottom,
                                                   isStretchingRight);
    if (isUserResizing != nullptr && isUserResizing())
    {
        userChoseSize (bounds);
        return;
    }
    // From the window around the editor: larger than the user's choice, it is the host window's
    // old size, not a new wish.
    if (chosenWidth > 0 && bounds.getWidth() > chosenWidth)
        bounds.setSize (previousBounds.getWidth(), previousBounds.getHeight());
}
