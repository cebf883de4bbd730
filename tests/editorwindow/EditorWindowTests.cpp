#include "DesktopSession.h"
#include "FakeMidiDevices.h"
#include "TestHost.h"
#include "editor/ComboBoxDialog.h"
#include "editor/Grids.h"
#include "editor/PluginEditor.h"
#include "model/ParameterSchema.h"

#include <gtest/gtest.h>

#include <set>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "WindowManagerAtoms.h"
#undef KeyPress // an X event type; here JUCE's class is meant

namespace
{
bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** A processor with two fake MIDI ports and two programs, and its editor on the screen, placed
    away from the middle so that "centred on the editor" and "centred on the screen" differ. */
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display (ctest runs these through with-display.sh)";

        devices->devices.push_back ({"First", "id-First"});
        devices->devices.push_back ({"Second", "id-Second"});
        auto options = isolatedOptions();
        options.midiDevices = devices;
        options.presetFile = folder.getFile().getChildFile ("LarkspurPresets.json");
        processor = std::make_unique<LarkspurAudioProcessor> (options);
        processor->getProgramLibrary().add (processor->getProgramLibrary().capture ("One"));
        processor->getProgramLibrary().add (processor->getProgramLibrary().capture ("Two"));
        processor->setCurrentProgram (1);

        // On the desktop as a plug-in host shows it: in a window of the host's, not in a window
        // of JUCE's, so nothing else would tell a dialog where the editor is.
        editor.reset (processor->createEditorIfNeeded());
        editor->setTopLeftPosition (20, 600);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (50);
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        pump (20);
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    GlobalPanel& panel()
    {
        return dynamic_cast<LarkspurAudioProcessorEditor&> (*editor).getGlobalPanel();
    }

    void expectCentredOnTheEditor (juce::Component& dialog)
    {
        const auto centre = dialog.getScreenBounds().getCentre();
        const auto editorCentre = editor->getScreenBounds().getCentre();
        EXPECT_NEAR (centre.x, editorCentre.x, 2) << dialog.getScreenBounds().toString();
        EXPECT_NEAR (centre.y, editorCentre.y, 2) << dialog.getScreenBounds().toString();
        // Not where a window without an owner goes.
        const auto screen =
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_GT (std::abs (centre.y - screen.getCentreY()), 40);
    }

    const juce::TemporaryFile folder;
    std::shared_ptr<FakeMidiDevices> devices = std::make_shared<FakeMidiDevices>();
    std::unique_ptr<LarkspurAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F (EditorWindow, DeleteConfirmationOpensCentredOnTheEditor)
{
    dynamic_cast<LarkspurAudioProcessorEditor&> (*editor).showFrame();
    panel().presets.deletePresetMenu();
    auto* dialog = panel().getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_NE (dynamic_cast<juce::AlertWindow*> (dialog), nullptr);
    expectCentredOnTheEditor (*dialog);
}

TEST_F (EditorWindow, SaveAndPortDialogsOpenCentredOnTheEditor)
{
    panel().presets.showSavePresetDialog();
    ASSERT_NE (panel().getOpenDialog(), nullptr);
    expectCentredOnTheEditor (*panel().getOpenDialog());

    panel().showMidiPortDialog();
    auto* dialog = panel().getOpenDialog();
    ASSERT_NE (dynamic_cast<juce::DialogWindow*> (dialog), nullptr);
    expectCentredOnTheEditor (*dialog);
}

// A host may delete the instance while the port dialog is open: the dialog goes with the
// editor, so its OK can never reach the deleted processor.
TEST_F (EditorWindow, OpenDialogsCloseWithTheEditor)
{
    panel().showMidiPortDialog();
    juce::Component::SafePointer<juce::Component> portDialog (panel().getOpenDialog());
    ASSERT_NE (portDialog, nullptr);
    ASSERT_TRUE (portDialog->isShowing());

    closeEditor();
    EXPECT_EQ (portDialog, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    processor.reset(); // the host deletes the instance
    pump (50);
}

TEST_F (EditorWindow, ThePortDialogsOkChoosesThePortAndClosesIt)
{
    panel().showMidiPortDialog();
    juce::Component::SafePointer<juce::Component> dialogWindow (panel().getOpenDialog());
    ASSERT_NE (dialogWindow, nullptr);
    auto* dialog = dynamic_cast<ComboBoxDialog*> (
        dynamic_cast<juce::DialogWindow&> (*dialogWindow).getContentComponent());
    ASSERT_NE (dialog, nullptr);

    dialog->portBox.setSelectedId (2, juce::dontSendNotification);
    dialog->okButton.triggerClick();
    pump (100);
    EXPECT_EQ (processor->getMidiPortName(), "Second");
    EXPECT_EQ (dialogWindow, nullptr);
    EXPECT_EQ (panel().getOpenDialog(), nullptr);
}

/** Every control inside c, depth first. */
void collectControls (juce::Component& c, std::vector<juce::Component*>& controls)
{
    for (auto* child : c.getChildren())
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr ||
            dynamic_cast<juce::Slider*> (child) != nullptr ||
            dynamic_cast<juce::ComboBox*> (child) != nullptr)
            controls.push_back (child);
        else
            collectControls (*child, controls);
    }
}

// A screen reader reads a title and a value; the pointer shows a tooltip.
TEST_F (EditorWindow, EveryControlHasATitleAValueWhereItHasOneAndATooltip)
{
    std::vector<juce::Component*> controls;
    collectControls (*editor, controls);
    ASSERT_GT (controls.size(), 200u);
    std::set<juce::String> titles;
    for (auto* control : controls)
    {
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << control->getName();
        const auto title = handler->getTitle();
        EXPECT_TRUE (title.isNotEmpty() && title != "MultiStateButton") << typeid (*control).name();
        EXPECT_TRUE (titles.insert (title).second) << "two controls called " << title;
        auto* tooltip = dynamic_cast<juce::TooltipClient*> (control);
        EXPECT_TRUE (tooltip != nullptr && tooltip->getTooltip().length() > 10) << title;
    }

    auto& row = *dynamic_cast<LarkspurAudioProcessorEditor&> (*editor).getGridRow (3); // grid 2
    auto* step = row.getStepButton (4);
    Larkspur::setAsUserEdit (
        *processor->getParameters().getParameter (Larkspur::stepParamId (StemIndex::block, 1, 4)),
        2.0f);
    pump (50);
    auto* speed = row.findChildWithID ("speedBox");
    auto& save = panel().presets.saveButton;
    const struct
    {
        juce::Component* control;
        juce::String title, value;
    } cases[] = {
        {step, "Grid 2, step 5", "chance"},
        {speed, "Grid 2 Speed", myNotetUnit[13]},
        {&save, "Save preset", {}},
    };
    for (const auto& c : cases)
    {
        auto* handler = c.control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << c.title;
        EXPECT_EQ (handler->getTitle(), c.title);
        auto* value = handler->getValueInterface();
        EXPECT_EQ (value != nullptr ? value->getCurrentValueAsString() : juce::String(), c.value)
            << c.title;
    }
}

/** The editor on a desktop with a window manager, driven by synthetic X input as a musician's
    hands would drive it. */
class EditorUnderWindowManager : public EditorWindow
{
protected:
    void SetUp() override
    {
        if (!hasDisplay() || !WindowManagerSession::toolsAvailable())
            GTEST_SKIP() << "needs an X display, openbox and xdotool";
        ASSERT_TRUE (windowManager.start());
        EditorWindow::SetUp();
    }

    /** Pumps until the component's window has the keyboard focus, for at most two seconds. */
    static bool waitForFocusedWindow (juce::Component& c)
    {
        for (int i = 0; i < 100; ++i)
        {
            if (auto* peer = c.getPeer();
                peer != nullptr && peer->isFocused() &&
                focusedXWindow() == (unsigned long)(juce::pointer_sized_int)c.getWindowHandle())
                return true;
            if (i % 10 == 9)
                c.toFront (true); // a window manager started late may not have focused it
            pump (20);
        }
        return false;
    }

    WindowManagerSession windowManager;
};

TEST_F (EditorUnderWindowManager, TheSaveDialogTakesTheTypedName)
{
    panel().presets.showSavePresetDialog();
    auto* dialog = dynamic_cast<juce::AlertWindow*> (panel().getOpenDialog());
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (waitForFocusedWindow (*dialog));

    auto* field = dialog->getTextEditor ("Preset");
    ASSERT_NE (field, nullptr);
    for (int i = 0; i < 100 && !field->hasKeyboardFocus (false); ++i)
        pump (20); // the window passes the focus on once it has it
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    EXPECT_EQ (field->getHighlightedText(), field->getText()); // typing replaces it

    ASSERT_TRUE (xdotool ({"type", "--delay", "30", "abc"}));
    pump (200);
    ASSERT_TRUE (xdotool ({"key", "Return"}));
    pump (300);

    EXPECT_EQ (panel().getOpenDialog(), nullptr);
    const int saved = processor->getNumPrograms() - 1;
    EXPECT_EQ (processor->getProgramName (saved), "abc");
}
// Tab goes left to right through a row (the steps sit lower than the knobs beside them), then
// to the next row down; a focused step is outlined and Space or Return switches it.
TEST_F (EditorUnderWindowManager, TabGoesThroughTheRowsInOrderAndSpaceOrReturnSwitchAFocusedStep)
{
    ASSERT_TRUE (waitForFocusedWindow (*editor));
    auto& larkspur = dynamic_cast<LarkspurAudioProcessorEditor&> (*editor);
    auto& top = *larkspur.getGridRow (0);
    auto& next = *larkspur.getGridRow (1);
    const auto traverser = editor->createKeyboardFocusTraverser();
    const struct
    {
        juce::Component* from;
        juce::Component* to;
        const char* what;
    } moves[] = {
        {top.findChildWithID ("muteButton"), top.findChildWithID ("noteButton"), "mute"},
        {top.findChildWithID ("noteButton"), top.findChildWithID ("octaveSlider"), "note"},
        {top.findChildWithID ("octaveSlider"), top.getStepButton (0), "octave"},
        {top.getStepButton (0), top.getStepButton (1), "step 1"},
        {top.getStepButton (15), top.findChildWithID ("directionBox"), "last step"},
        {top.findChildWithID ("directionBox"), top.findChildWithID ("gridNumKnob"), "direction"},
        {top.findChildWithID ("gridNumKnob"), top.findChildWithID ("speedBox"), "steps knob"},
        // The Chan box is off until "Ch" is on, and Tab passes it by.
        {top.findChildWithID ("delayKnob"), next.findChildWithID ("muteButton"), "end of row"},
    };
    for (const auto& m : moves)
        EXPECT_EQ (traverser->getNextComponent (m.from), m.to) << m.what;

    auto* step = next.getStepButton (2);
    const auto edge = [step]
    {
        return step->createComponentSnapshot (step->getLocalBounds())
            .getPixelAt (0, step->getHeight() / 2);
    };
    const auto unfocusedEdge = edge();
    // The framework gives a component the focus only while its window has the X focus, which
    // the window manager may still be handing over: asked again until it does.
    for (int i = 0; i < 100 && !step->hasKeyboardFocus (false); ++i)
    {
        step->grabKeyboardFocus();
        pump (20);
    }
    ASSERT_TRUE (step->hasKeyboardFocus (false));
    EXPECT_NE (edge(), unfocusedEdge) << "the focus is drawn";

    const auto id = Larkspur::stepParamId (StemIndex::block, next.getGridIndex(), 2);
    const struct
    {
        int key;
        float expected;
    } presses[] = {{juce::KeyPress::spaceKey, 1.0f}, {juce::KeyPress::returnKey, 0.0f}};
    for (const auto& press : presses)
    {
        step->grabKeyboardFocus(); // the window manager may have moved the focus meanwhile
        ASSERT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (press.key)));
        pump (20);
        EXPECT_EQ (plain (*processor, id), press.expected)
            << juce::KeyPress (press.key).getTextDescription();
    }
}

/** The editor in a plug-in host's window as the framework's VST3 and LV2 wrappers put it there:
    a plain X window of the host's, which has the keyboard focus, and embedded in it the wrapper's
    window, brought to the front on a click, holding the editor. The keys a host offers that
    the editor does not use are the host's (Ardour starts its transport with Space). */
class EditorInAHostsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay() || !WindowManagerSession::toolsAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        processor = std::make_unique<LarkspurAudioProcessor> (isolatedOptions());
        hostWindow = openPlainXWindow (20, 20, 1300, 400);
        ASSERT_NE (hostWindow, 0ul);
        pump (50);

        editor.reset (
            dynamic_cast<LarkspurAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        wrapper.setBroughtToFrontOnMouseClick (true);
        wrapper.setOpaque (true);
        wrapper.addAndMakeVisible (*editor);
        wrapper.setSize (editor->getWidth(), editor->getHeight());
        wrapper.addToDesktop (0, (void*)hostWindow);
        wrapper.setVisible (true);
        pump (100);
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            wrapper.removeChildComponent (editor.get());
            processor->editorBeingDeleted (editor.get());
        }
        editor.reset();
        wrapper.removeFromDesktop();
        closePlainXWindow (hostWindow);
        processor.reset();
        pump (20);
    }

    bool hostHasTheFocus() const { return focusedXWindow() == hostWindow; }

    /** Gives the host's window the X focus, as a musician's click on the host does. */
    bool focusTheHost()
    {
        for (int i = 0; i < 100 && !hostHasTheFocus(); ++i)
        {
            focusXWindow (hostWindow);
            pump (20);
        }
        return hostHasTheFocus();
    }

    /** Pumps the message loop for about ms, waking it with events on the wrapper's window (the
        framework reads X events only when its connection has new data). */
    void pumpAwake (int ms)
    {
        const auto window = (unsigned long)(juce::pointer_sized_int)wrapper.getWindowHandle();
        for (int i = 0; i < ms / 10; ++i)
        {
            wakeXWindow (window);
            pump (10);
        }
    }

    /** The pointer moved onto the middle of target, and a press and release of the main button
        there, as real X input: the framework's own handling of a press runs. */
    void click (juce::Component& target)
    {
        const auto centre = target.getScreenBounds().getCentre();
        ASSERT_TRUE (xdotool ({"mousemove", juce::String (centre.x), juce::String (centre.y)}));
        pumpAwake (150);
        ASSERT_TRUE (xdotool ({"click", "1"}));
        pumpAwake (200);
    }

    std::unique_ptr<LarkspurAudioProcessor> processor;
    unsigned long hostWindow = 0; // the host's window: not one of the framework's
    juce::Component wrapper;
    std::unique_ptr<LarkspurAudioProcessorEditor> editor;
};

// A click on a control that needs no keys leaves the X focus in the host's window (the
// framework's window takes it on the press; the editor hands it back), and the editor,
// offered Space as a wrapper offers it, leaves it unused.
TEST_F (EditorInAHostsWindow, AClickLeavesTheKeyboardWithTheHost)
{
    auto& row = *editor->getGridRow (0);
    const struct
    {
        juce::Component* target;
        const char* what;
    } clicks[] = {
        {row.getStepButton (0), "a step"},
        {row.findChildWithID ("velKnob"), "a knob"},
        {row.findChildWithID ("muteButton"), "a button"},
        {&editor->getGlobalPanel().switches.latchButton, "a switch"},
        {editor->getTopLabel (0), "a caption (the background)"},
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.target, nullptr);
        ASSERT_TRUE (focusTheHost());
        click (*c.target);
        EXPECT_TRUE (hostHasTheFocus()) << "the X focus went to " << focusedXWindow();
        EXPECT_FALSE (editor->hasKeyboardFocus (true));
        EXPECT_FALSE (wrapper.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)))
            << "Space is the host's";
    }
    const auto step = Larkspur::stepParamId (StemIndex::block, row.getGridIndex(), 0);
    EXPECT_EQ (plain (*processor, step), 1.0f) << "the click switched the step, Space did not";
}

// A press that opens a list (a box's choices, the right-click menu) leaves the focus in the
// editor's window while the list is open: the framework closes a menu at once when none of
// its windows has the focus.
TEST_F (EditorInAHostsWindow, ABoxsListAndTheMenuStayOpenAfterTheirClick)
{
    auto& row = *editor->getGridRow (0);
    const struct
    {
        juce::Component* target;
        const char* button;
        const char* what;
    } clicks[] = {
        {row.findChildWithID ("speedBox"), "1", "a box"},
        {editor->getTopLabel (0), "3", "the background's menu"},
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.target, nullptr);
        ASSERT_TRUE (focusTheHost());
        const auto centre = c.target->getScreenBounds().getCentre();
        ASSERT_TRUE (xdotool ({"mousemove", juce::String (centre.x), juce::String (centre.y)}));
        pumpAwake (150);
        ASSERT_TRUE (xdotool ({"click", c.button}));
        pumpAwake (500);
        EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
            << "the list is open";
        juce::PopupMenu::dismissAllActiveMenus();
        pumpAwake (100);
    }
}

// A text field still takes the keys typed into it: a click on it takes the focus.
TEST_F (EditorInAHostsWindow, ATextFieldTakesTheKeysItIsClickedFor)
{
    juce::TextEditor field;
    field.setBounds (0, 0, 200, 24);
    wrapper.addAndMakeVisible (field);
    ASSERT_TRUE (focusTheHost());
    click (field);
    for (int i = 0; i < 50 && !field.hasKeyboardFocus (false); ++i)
        pump (20);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    wrapper.removeChildComponent (&field);
}

// Tab reaches every control of the editor; each one shows when it has the focus (Return or
// Space then works on it), not only the steps.
/** The controls in window that Tab reaches (they want the focus, show and are enabled) whose
    picture does not change visibly when they get the focus from another control. */
juce::StringArray controlsThatHideTheirFocus (juce::Component& window)
{
    std::vector<juce::Component*> controls;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getWantsKeyboardFocus() && child->isShowing() && child->isEnabled())
                controls.push_back (child);
            collect (*child);
        }
    };
    collect (window);

    auto picture = [] (juce::Component& c)
    { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); };
    // Seen, not only measured: the framework's own hint (a focused button's colour a little
    // more saturated) changes pixels too, by amounts nobody sees on a dark panel.
    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        auto clearlyChanged = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto change = juce::jmax (std::abs (p.getRed() - q.getRed()),
                                                std::abs (p.getGreen() - q.getGreen()),
                                                std::abs (p.getBlue() - q.getBlue()));
                clearlyChanged += change >= 64 ? 1 : 0;
            }
        return clearlyChanged >= 10;
    };

    juce::StringArray undrawn;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        auto* control = controls[i];
        auto* other = controls[(i + 1) % controls.size()];
        auto name =
            control->getTitle().isNotEmpty() ? control->getTitle() : control->getComponentID();
        if (name.isEmpty())
            name = control->getName().isNotEmpty() ? control->getName()
                                                   : juce::String (typeid (*control).name());
        for (int tries = 0; tries < 50 && !other->hasKeyboardFocus (true); ++tries)
        {
            other->grabKeyboardFocus();
            pump (10);
        }
        const auto unfocused = picture (*control);
        for (int tries = 0; tries < 50 && !control->hasKeyboardFocus (true); ++tries)
        {
            control->grabKeyboardFocus(); // the window manager may still be handing it over
            pump (10);
        }
        if (!control->hasKeyboardFocus (true))
            undrawn.add (name + " (takes no focus)");
        else if (!differs (picture (*control), unfocused))
            undrawn.addIfNotAlreadyThere (name);
    }
    return undrawn;
}

// Tab reaches every control of the editor and of its dialogs; each one shows when it has the
// focus (Return or Space then works on it), not only the steps.
TEST_F (EditorUnderWindowManager, EveryControlTabReachesDrawsItsFocus)
{
    ASSERT_TRUE (waitForFocusedWindow (*editor));
    processor->getParameters()
        .getParameter (Larkspur::globalParamId (StemIndex::channon))
        ->setValueNotifyingHost (1.0f); // the Chan boxes take the focus only while "Ch" is on
    processor->gridLayoutChanged.sendChangeMessage();
    pump (50);
    const auto inEditor = controlsThatHideTheirFocus (*editor);
    EXPECT_TRUE (inEditor.isEmpty()) << inEditor.joinIntoString (", ");

    panel().showMidiPortDialog();
    auto* portWindow = panel().getOpenDialog();
    ASSERT_NE (portWindow, nullptr);
    ASSERT_TRUE (waitForFocusedWindow (*portWindow));
    const auto inPortDialog = controlsThatHideTheirFocus (*portWindow);
    EXPECT_TRUE (inPortDialog.isEmpty()) << "port dialog: " << inPortDialog.joinIntoString (", ");
    dynamic_cast<juce::DialogWindow&> (*portWindow).exitModalState (0);
    pump (50);

    panel().presets.showSavePresetDialog();
    auto* saveWindow = panel().getOpenDialog();
    ASSERT_NE (saveWindow, nullptr);
    ASSERT_TRUE (waitForFocusedWindow (*saveWindow));
    const auto inSaveDialog = controlsThatHideTheirFocus (*saveWindow);
    EXPECT_TRUE (inSaveDialog.isEmpty()) << "save dialog: " << inSaveDialog.joinIntoString (", ");
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    if (hasDisplay())
        createWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
