#include "editor/PluginEditor.h"

#include "editor/LaneCell.h"
#include "model/ExactlyEqual.h"

namespace
{
int scaled (int size, float scale)
{
    return juce::roundToInt ((float)size * scale);
}

// Room for the frame and the title bar of a host's window around the editor, which only the
// host knows.
const juce::BorderSize<int> hostWindowFrame{48, 16, 16, 16};
} // namespace

LarkspurAudioProcessorEditor::LarkspurAudioProcessorEditor (LarkspurAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
    , model (p)
    , history (p)
    , content (p)
{
    // Read first: every resize below stores the size it reaches.
    const auto saved = juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                                     LarkspurAudioProcessor::maxEditorScale, p.getEditorScale());

    addAndMakeVisible (content);
    content.addMouseListener (this, true);

    // The host and the corner resizer may change the size, the proportions never.
    // Until it is on a screen, fitToScreen() allows any size up to 200 %.
    setConstrainer (&sizeConstrainer);
    setResizable (true, true);
    sizeConstrainer.setFixedAspectRatio ((double)windowWidth / windowHeight);
    fitToScreen();

    scale = saved;
    setSize (scaled (windowWidth, saved), scaled (windowHeight, saved));

    // Ctrl+Z and Ctrl+Shift+Z reach the editor from whichever control has the focus.
    setWantsKeyboardFocus (true);
    // A click takes no focus: in a host the focus would take the host's keys (Space, its
    // shortcuts) into a window that does not use them, and a click on the background would
    // hand it to the first control. Tab still moves it through the controls, and a text field
    // takes it to be typed in.
    noFocusOnClick = std::make_unique<NoFocusOnClick> (*this);
    startTimerHz (framesPerSecond);
}

LarkspurAudioProcessorEditor::~LarkspurAudioProcessorEditor()
{
    stopTimer();
    content.removeMouseListener (this);
}

void LarkspurAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only seen where a host's size leaves a sliver beside the scaled content.
    g.fillAll (juce::Colour (0xff202020));
}

void LarkspurAudioProcessorEditor::resized()
{
    // The width decides (the aspect ratio is fixed); a size asked for by scale keeps that
    // scale, rather than one rounded to whole pixels and back.
    if (getWidth() != scaled (windowWidth, scale))
        scale =
            juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                          LarkspurAudioProcessor::maxEditorScale, (float)getWidth() / windowWidth);
    content.setBounds (0, 0, windowWidth, windowHeight);
    content.setTransform (juce::AffineTransform::scale (scale));
    audioProcessor.setEditorScale (scale);
}

void LarkspurAudioProcessorEditor::setScale (float newScale)
{
    // Never larger than the screen: a window past its edges cannot be moved back or resized.
    scale = juce::jlimit (LarkspurAudioProcessor::minEditorScale, getLargestScale(), newScale);
    sizeConstrainer.userChoseSize ({scaled (windowWidth, scale), scaled (windowHeight, scale)});
    setSize (scaled (windowWidth, scale), scaled (windowHeight, scale));
    resized(); // also when the size was already this one
}

void LarkspurAudioProcessorEditor::setScaleFactor (float hostScale)
{
    // The framework's own handling would lay the host's scale over the editor's as a transform:
    // at 200 % wider than most screens, with sizes offered that are not the sizes shown.
    // An editor opened again at the same host scale keeps the size chosen since.
    if (juce::approximatelyEqual (hostScale, audioProcessor.getHostScaleFactor()) ||
        hostScale <= 0.0f)
        return;
    audioProcessor.setHostScaleFactor (hostScale);
    // After this call: the VST3 wrapper gives the editor back its previous bounds right after.
    juce::MessageManager::callAsync (
        [editor = juce::Component::SafePointer<LarkspurAudioProcessorEditor> (this), hostScale]
        {
            if (editor != nullptr)
                editor->setScale (hostScale);
        });
}

void LarkspurAudioProcessorEditor::setScreenAreaSource (
    std::function<std::optional<juce::Rectangle<int>>()> source)
{
    screenAreaSource = std::move (source);
    fitToScreen();
}

juce::PopupMenu LarkspurAudioProcessorEditor::createScaleMenu() const
{
    juce::PopupMenu menu;
    addScaleItems (menu);
    return menu;
}

void LarkspurAudioProcessorEditor::addScaleItems (juce::PopupMenu& menu) const
{
    menu.addSectionHeader ("Window size");
    const auto largest = getLargestScale();
    for (size_t i = 0; i < menuScales.size(); ++i)
        if (i == 0 || menuScales[i] <= largest + 0.0001f) // 100 % whatever the screen
            menu.addItem ((int)i + 1,
                          juce::String (juce::roundToInt (menuScales[i] * 100.0f)) + " %", true,
                          std::abs (menuScales[i] - scale) < 0.005f);
}

float LarkspurAudioProcessorEditor::menuScaleFor (int itemId) const
{
    if (itemId < 1 || itemId > (int)menuScales.size())
        return 0.0f;
    const auto chosen = menuScales[(size_t)itemId - 1];
    return itemId == 1 || chosen <= getLargestScale() + 0.0001f ? chosen : 0.0f;
}

void LarkspurAudioProcessorEditor::scaleMenuItemChosen (int itemId)
{
    if (const auto chosen = menuScaleFor (itemId); chosen > 0.0f)
        setScale (chosen);
}

float LarkspurAudioProcessorEditor::largestScaleFor (juce::Rectangle<int> userArea,
                                                     int surroundHeight,
                                                     juce::BorderSize<int> frame)
{
    const auto byWidth = (float)(userArea.getWidth() - frame.getLeftAndRight()) / windowWidth;
    const auto byHeight = (float)(userArea.getHeight() - frame.getTopAndBottom()) /
                          (float)(windowHeight + surroundHeight);
    return juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                         LarkspurAudioProcessor::maxEditorScale, juce::jmin (byWidth, byHeight));
}

float LarkspurAudioProcessorEditor::getLargestScale() const
{
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();
    std::optional<juce::Rectangle<int>> userArea;
    if (screenAreaSource)
        userArea = screenAreaSource();
    else if (peer != nullptr)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (
                window->getScreenBounds()))
            userArea = display->userArea;
    // Off the screen (a host that has not shown it yet, a test) nothing limits the size.
    if (!userArea)
        return LarkspurAudioProcessor::maxEditorScale;
    // The standalone's own window knows its frame; a host's window around a plug-in's editor
    // has one that only the host knows, so room is left for a usual one.
    juce::BorderSize<int> frame;
    if (isInHostWindow())
        frame = hostWindowFrame;
    else if (window != this && peer != nullptr)
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    return largestScaleFor (*userArea, surroundingHeight, frame);
}

bool LarkspurAudioProcessorEditor::isInHostWindow() const
{
    // The framework's plug-in wrappers hold the editor in a plain component of theirs; the
    // standalone's window is one of the framework's top-level windows.
    const auto* window = getTopLevelComponent();
    return window != this && dynamic_cast<const juce::TopLevelWindow*> (window) == nullptr;
}

void LarkspurAudioProcessorEditor::keepHostsKeysOnClick()
{
    // The wrappers bring their window to the front on every click, which on X11 takes the
    // keyboard focus from the host: its Space and shortcuts would then come here, and what the
    // editor does not use goes nowhere.
    if (isInHostWindow())
        getTopLevelComponent()->setBroughtToFrontOnMouseClick (false);
}

void LarkspurAudioProcessorEditor::setSurroundingHeight (int heightAt100)
{
    surroundingHeight = heightAt100;
    fitToScreen();
}

void LarkspurAudioProcessorEditor::parentHierarchyChanged()
{
    AudioProcessorEditor::parentHierarchyChanged();
    keepHostsKeysOnClick();
    fitToScreen();
}

void LarkspurAudioProcessorEditor::fitToScreen()
{
    // Asked once a second: the limits are set again only when the screen's room changed.
    const auto largest = getLargestScale();
    if (!Larkspur::exactlyEqual (largest, fittedLargestScale))
    {
        fittedLargestScale = largest;
        sizeConstrainer.setSizeLimits (windowWidth, windowHeight, scaled (windowWidth, largest),
                                       scaled (windowHeight, largest));
    }
    if (scale > largest + 0.0001f)
        setScale (largest);
}

bool LarkspurAudioProcessorEditor::isBackground (const juce::Component* component) const
{
    // A control, or a part of one (a box's label, a knob's text box), keeps its own right-click.
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<const juce::Button*> (c) != nullptr ||
            dynamic_cast<const juce::Slider*> (c) != nullptr ||
            dynamic_cast<const juce::ComboBox*> (c) != nullptr ||
            dynamic_cast<const juce::TextEditor*> (c) != nullptr ||
            dynamic_cast<const LaneCell*> (c) != nullptr)
            return false;
    return true;
}

int LarkspurAudioProcessorEditor::gridOf (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* row = dynamic_cast<const Grids*> (c))
            return row->getGridIndex();
    return -1;
}

void LarkspurAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() || !isBackground (e.originalComponent))
        return;

    // A step button is a Button, so a right-click reaching here on a row is on its background.
    const int grid = gridOf (e.originalComponent);
    auto menu = grid >= 0 ? createRowMenu (grid) : createBackgroundMenu();
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (e.originalComponent).withMousePosition(),
        [editor = juce::Component::SafePointer<LarkspurAudioProcessorEditor> (this),
         grid] (int item)
        {
            if (editor != nullptr)
                editor->menuItemChosen (item, grid);
        });
}

void LarkspurAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    if (isInHostWindow())
        hostKeyboardFocus.rememberUnlessInside (getTopLevelComponent()->getWindowHandle());
}

void LarkspurAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // The press took the keyboard focus into this window (the framework's X11 windows come to
    // the front on a press). It stays for what needs it: a text field being typed into, and a
    // menu, a box's list or a dialog the press opened, which the framework closes as soon as
    // none of its windows has the focus.
    if (!isInHostWindow() || e.mods.isPopupMenu() || opensAList (e.originalComponent) ||
        juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && (dynamic_cast<juce::TextEditor*> (focused) != nullptr ||
                               focused->getTopLevelComponent() != getTopLevelComponent()))
        return;
    hostKeyboardFocus.giveBackFrom (getTopLevelComponent()->getWindowHandle());
}

bool LarkspurAudioProcessorEditor::opensAList (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const juce::ComboBox*> (c) != nullptr)
            return true;
    return false;
}

void LarkspurAudioProcessorEditor::addHistoryItems (juce::PopupMenu& menu) const
{
    const auto shortcut = [] (bool shift)
    {
        return juce::KeyPress ('z',
                               juce::ModifierKeys::commandModifier |
                                   (shift ? juce::ModifierKeys::shiftModifier : 0),
                               0)
            .getTextDescriptionWithIcons();
    };
    juce::PopupMenu::Item undo ("Undo");
    undo.itemID = undoItem;
    undo.isEnabled = history.canUndo();
    undo.shortcutKeyDescription = shortcut (false);
    menu.addItem (undo);
    juce::PopupMenu::Item redo ("Redo");
    redo.itemID = redoItem;
    redo.isEnabled = history.canRedo();
    redo.shortcutKeyDescription = shortcut (true);
    menu.addItem (redo);
}

juce::PopupMenu LarkspurAudioProcessorEditor::createBackgroundMenu() const
{
    juce::PopupMenu menu;
    addHistoryItems (menu);
    menu.addSeparator();
    addScaleItems (menu);
    return menu;
}

juce::PopupMenu LarkspurAudioProcessorEditor::createRowMenu (int grid) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Grid " + juce::String (grid + 1));
    menu.addItem (copyRowItem, "Copy steps and settings");
    menu.addItem (pasteRowItem, "Paste steps and settings", hasCopiedRow());
    menu.addItem (shiftLeftItem, "Shift steps left");
    menu.addItem (shiftRightItem, "Shift steps right");
    menu.addItem (clearRowItem, "Clear steps");
    menu.addSeparator();
    addHistoryItems (menu);
    return menu;
}

void LarkspurAudioProcessorEditor::menuItemChosen (int itemId, int grid)
{
    switch (itemId)
    {
    case undoItem:
        history.undo();
        return;
    case redoItem:
        history.redo();
        return;
    default:
        break;
    }
    if (grid < 0 || grid >= Larkspur::numGrids)
    {
        scaleMenuItemChosen (itemId);
        return;
    }
    const auto applyRowEdit = [this] (const GridRowEdits::RowEdit& edit)
    { model.apply (edit.edits, edit.lanes); };
    switch (itemId)
    {
    case copyRowItem:
        rowClipboard = GridRowEdits::copy (model.settings(), grid);
        break;
    case pasteRowItem:
        if (hasCopiedRow())
            applyRowEdit (GridRowEdits::paste (rowClipboard, model.settings(), grid));
        break;
    case shiftLeftItem:
        applyRowEdit (GridRowEdits::shift (model.settings(), grid, -1));
        break;
    case shiftRightItem:
        applyRowEdit (GridRowEdits::shift (model.settings(), grid, 1));
        break;
    case clearRowItem:
        applyRowEdit (GridRowEdits::clear (model.settings(), grid));
        break;
    default:
        break;
    }
}

bool LarkspurAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (!mods.isCommandDown() || (key.getKeyCode() != 'Z' && key.getKeyCode() != 'z'))
        return false;
    if (mods.isShiftDown())
        history.redo();
    else
        history.undo();
    return true;
}

void LarkspurAudioProcessorEditor::showFrame()
{
    content.showFrame (EditorFrame::read (audioProcessor));
}

void LarkspurAudioProcessorEditor::timerCallback()
{
    showFrame();
    // The window may have moved to another screen, or the screen changed: once a second.
    if (++framesSinceFit >= framesPerSecond)
    {
        framesSinceFit = 0;
        fitToScreen();
    }
}
