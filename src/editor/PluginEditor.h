#pragma once

#include "editor/EditHistory.h"
#include "editor/EditorContent.h"
#include "editor/EditorModel.h"
#include "editor/EditorSizeConstrainer.h"
#include "editor/GridRowEdits.h"
#include "editor/HostKeyboardFocus.h"
#include "editor/HoverTooltipWindow.h"
#include "editor/NoFocusOnClick.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

/** The plug-in window. It decides nothing itself: every control is bound to the processor's
    parameters. It holds the content at its 100 % layout and scales it as a whole (100 % to
    200 %: the corner resizer, the right-click menu, the host's display scale on top), so text
    and drawing are rendered at the size shown. Its one timer reads the engine's snapshot once
    a frame and hands it to the views, which repaint only what changed. */
class LarkspurAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit LarkspurAudioProcessorEditor (LarkspurAudioProcessor& processor);
    ~LarkspurAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** A host's display scale (VST3's content scale, LV2's ui:scaleFactor): where the size
        starts when the host gives a new one, taken into the editor's own scale and never larger
        than the screen. The host's size is not laid on top: the sizes the menu offers are then
        the sizes shown, each reachable from the others. */
    void setScaleFactor (float hostScale) override;

    /** The 100 % size. */
    static constexpr int windowWidth = EditorContent::width;
    static constexpr int windowHeight = EditorContent::height;
    static constexpr int framesPerSecond = 30;
    /** The sizes the right-click menu offers. */
    static constexpr std::array<float, 4> menuScales{1.0f, 1.25f, 1.5f, 2.0f};

    /** The size as a share of the 100 % size (1 to 2), as saved with the plug-in's state. */
    float getScale() const { return scale; }
    /** Resizes the window to a scale between 1 and the largest that fits the screen (2 at most). */
    void setScale (float newScale);

    /** The right-click menu: the sizes that fit the screen, the current one ticked; item i + 1
        is menuScales[i]. */
    juce::PopupMenu createScaleMenu() const;

    /** The largest scale (1 to 2) at which the editor, with surroundingHeight of the window
        around it scaling along and the window's frame, fits userArea. */
    static float largestScaleFor (juce::Rectangle<int> userArea, int surroundingHeight,
                                  juce::BorderSize<int> frame);
    /** The largest scale that fits the user area of the display the editor is on; 2 while it is
        on none. */
    float getLargestScale() const;
    /** The height at 100 % that the window holding the editor adds, scaled with it (the
        standalone's transport bar and keyboard). */
    void setSurroundingHeight (int heightAt100);
    /** What choosing a menu item does (0: nothing). */
    void scaleMenuItemChosen (int itemId);

    /** The background's menu: Undo and Redo, then the sizes. */
    juce::PopupMenu createBackgroundMenu() const;
    /** A grid row's menu: copy, paste, shift, clear, then Undo and Redo. */
    juce::PopupMenu createRowMenu (int grid) const;
    /** Whether a right-click there is on the background (whose menu it opens) rather than on
        a control, which keeps its own. */
    bool isBackground (const juce::Component* component) const;
    /** What choosing an item of either menu does (0: nothing); grid is the row's, or -1. */
    void menuItemChosen (int itemId, int grid);

    enum MenuItem
    {
        undoItem = 100,
        redoItem,
        copyRowItem = 200,
        pasteRowItem,
        shiftLeftItem,
        shiftRightItem,
        clearRowItem
    };

    EditHistory& getHistory() { return history; }
    bool hasCopiedRow() const { return !rowClipboard.isEmpty(); }

    /** Reads the engine's snapshot and shows it in every view: what the timer does. */
    void showFrame();

    EditorContent& getContent() { return content; }
    /** Element 0 edits grid 4, element 4 grid 0. */
    Grids* getGridRow (int index) const { return content.getGridRow (index); }
    Satellite& getSatellite() { return content.getSatellite(); }
    GlobalPanel& getGlobalPanel() { return content.getGlobalPanel(); }
    juce::Label* getTopLabel (int index) const { return content.getTopLabel (index); }

    void parentHierarchyChanged() override;

    /** Where the screen's user area is looked up; a test gives one of its own. Empty: the
        display the editor is on. */
    void setScreenAreaSource (std::function<std::optional<juce::Rectangle<int>>()> source);

    HoverTooltipWindow& getTooltipWindow() { return *tooltips; }

private:
    void timerCallback() override;
    /** Limits the corner resizer to the sizes that fit the screen, shrinking the window when it
        is larger. */
    void fitToScreen();

    /** Whether the editor sits in a plug-in host's window rather than a window of its own. */
    bool isInHostWindow() const;
    /** Leaves the keyboard focus with the host on a click into its window around the editor. */
    void keepHostsKeysOnClick();

    /** Whether a press on component opens a list (a box's choices). */
    static bool opensAList (const juce::Component* component);

    /** The grid of the row a component belongs to, or -1. */
    static int gridOf (const juce::Component* component);
    void addHistoryItems (juce::PopupMenu& menu) const;
    void addScaleItems (juce::PopupMenu& menu) const;
    /** The scale one of the sizes offered moves to for a menu item, 0 for other items. */
    float menuScaleFor (int itemId) const;

    LarkspurAudioProcessor& audioProcessor;
    // Before the content: it records the edits the content's controls make from the start.
    Larkspur::EditorModel model;
    EditHistory history;
    EditorContent content;
    GridRowEdits::RowContents rowClipboard;
    juce::SharedResourcePointer<HoverTooltipWindow> tooltips;
    HostKeyboardFocus hostKeyboardFocus;
    EditorSizeConstrainer sizeConstrainer{
        [this] { return resizableCorner != nullptr && resizableCorner->isMouseButtonDown(); }};
    std::function<std::optional<juce::Rectangle<int>>()> screenAreaSource;
    float scale = 1.0f;
    int surroundingHeight = 0;
    int framesSinceFit = 0;
    float fittedLargestScale = 0.0f; // the largest scale the size limits were set for
    // Last: it stops watching the components before they go.
    std::unique_ptr<NoFocusOnClick> noFocusOnClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspurAudioProcessorEditor)
};
