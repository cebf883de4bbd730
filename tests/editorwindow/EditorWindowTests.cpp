#include "FakeMidiDevices.h"
#include "TestHost.h"
#include "editor/ComboBoxDialog.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "WindowManagerAtoms.h"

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
        processor->addProgram (processor->captureProgram ("One"));
        processor->addProgram (processor->captureProgram ("Two"));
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
    panel().deletePresetMenu();
    auto* dialog = panel().getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_NE (dynamic_cast<juce::AlertWindow*> (dialog), nullptr);
    expectCentredOnTheEditor (*dialog);
}

TEST_F (EditorWindow, SaveAndPortDialogsOpenCentredOnTheEditor)
{
    panel().showSavePresetDialog();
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
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    if (hasDisplay())
        createWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
