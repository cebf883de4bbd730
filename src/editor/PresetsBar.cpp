#include "editor/PresetsBar.h"

#include "editor/ButtonStyle.h"
#include "editor/ControlText.h"
#include "editor/DialogOwner.h"

namespace
{
const juce::String unnamedProgramText ("(no name)");

void showPresetFailureAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace

PresetsBar::PresetsBar (LarkspurAudioProcessor& p, juce::Component& panelToFill)
    : showFailure (showPresetFailureAlert)
    , processor (p)
    , panel (panelToFill)
{
    panel.addAndMakeVisible (saveButton);
    panel.addAndMakeVisible (deleteButton);
    presetBox.setLookAndFeel (&boxLookAndFeel);
    panel.addAndMakeVisible (presetBox);
    boxLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    boxLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    boxLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);

    ButtonStyle::plain (deleteButton, "Delete", juce::Colours::lightgrey);
    ButtonStyle::plain (saveButton, "Save", juce::Colours::lightgrey);
    saveButton.onClick = [this] { showSavePresetDialog(); };
    deleteButton.onClick = [this] { deletePresetMenu(); };

    // Whatever the number of programs, the box and "Delete" work: a list that starts with a
    // single program may grow through "Save" while the editor is open.
    refillPresetBox();
    showCurrentProgram();
    // A pick from the menu applies the program even when the box shows it already (the
    // settings may have changed since); the keys reach the box's plain change message.
    presetBox.onPick = [this] (int id) { applyProgram (id); };
    presetBox.onChange = [this] { applyProgram (presetBox.getSelectedId()); };

    dialogLookAndFeel.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    dialogLookAndFeel.setColour (juce::AlertWindow::textColourId, juce::Colours::orange);
    describeControls();
    reportLoadProblem();
}

PresetsBar::~PresetsBar()
{
    // Deleting a modal window takes it off the modal stack without calling its callback.
    alertWindow.deleteAndZero();
}

void PresetsBar::describeControls()
{
    using ControlText::describe;
    describe (presetBox, "Preset",
              "The presets saved; picking one applies it (picking the one shown applies it "
              "again).");
    describe (saveButton, "Save preset", "Save: stores every setting as a new preset, by name.");
    describe (deleteButton, "Delete preset", "Delete: removes the preset the box shows.");
}

void PresetsBar::reportLoadProblem()
{
    // A preset file that could not be read is reported once, when the editor first opens.
    auto& library = processor.getProgramLibrary();
    const auto title = library.loadProblemTitle();
    if (const auto problem = library.takeLoadProblem(); problem.isNotEmpty())
        juce::MessageManager::callAsync (
            [bar = juce::WeakReference<PresetsBar> (this), title, problem]
            {
                if (bar != nullptr)
                    bar->showFailure (title, problem);
            });
}

void PresetsBar::layOut (juce::Rectangle<int> area)
{
    presetBox.setBounds (area.removeFromRight (70).reduced (3, 10));
    auto column = area.withTrimmedTop (5).withTrimmedBottom (5);
    saveButton.setBounds (column.removeFromTop (20).reduced (6, 1));
    deleteButton.setBounds (column.removeFromTop (20).reduced (6, 1));
}

juce::Component* PresetsBar::getOpenDialog() const
{
    return alertWindow.getComponent();
}

void PresetsBar::openAlert (std::unique_ptr<juce::AlertWindow> window,
                            std::function<void (juce::AlertWindow&, int)> finished)
{
    alertWindow.deleteAndZero(); // one question at a time
    window->setLookAndFeel (&dialogLookAndFeel);
    window->setColour (juce::AlertWindow::textColourId, juce::Colours::orange);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    alertWindow = window.get();

    window.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [bar = juce::WeakReference<PresetsBar> (this),
                                            finished = std::move (finished)] (int result)
                                           {
                                               // The window still exists while its callback runs.
                                               if (bar != nullptr && bar->alertWindow != nullptr)
                                                   finished (*bar->alertWindow, result);
                                           }),
                                       true);
}

//==============================================================================
void PresetsBar::refillPresetBox()
{
    presetBox.clear (juce::dontSendNotification);
    // Program 0 is the built-in "Init", which is not a stored preset.
    // A combo box cannot show an empty item, and an empty name is a valid name: such a
    // program still gets an entry, so that it can be chosen and the ids stay 1 ... N.
    for (int i = 1; i < processor.getNumPrograms(); ++i)
    {
        const auto name = processor.getProgramName (i);
        presetBox.addItem (name.isNotEmpty() ? name : unnamedProgramText, i);
    }
}

int PresetsBar::programToShow()
{
    // A fresh or restored instance holds settings that are not a program's, whatever the
    // current program number says; naming one would be wrong.
    if (!processor.getProgramLibrary().hasAppliedProgram())
        return 0;
    const int current = processor.getCurrentProgram();
    return current >= 1 && current <= presetBox.getNumItems() ? current : 0;
}

void PresetsBar::showCurrentProgram()
{
    // The box must show the program that "Delete" would remove.
    const int shown = programToShow();
    if (presetBox.getSelectedId() != shown)
        presetBox.setSelectedId (shown, juce::dontSendNotification);
    deleteButton.setEnabled (shown != 0);
}

void PresetsBar::applyProgram (int program)
{
    if (program < 1 || program > presetBox.getNumItems())
        return;
    processor.setCurrentProgram (program);
    showCurrentProgram();
}

void PresetsBar::reportPresetOutcome (const ProgramLibrary::Outcome& outcome)
{
    if (outcome.problem.isNotEmpty())
        showFailure (outcome.problemTitle(), outcome.problem);
}

void PresetsBar::showSavePresetDialog()
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Add Preset", "Please enter your preset name", juce::MessageBoxIconType::NoIcon,
        dialogOwnerOf (panel));
    window->addTextEditor ("Preset", "Preset ?", {}, false);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // A window manager gives the new window the focus only after it is shown; the window then
    // passes it to its first child in focus order. The buttons come first unless the name field
    // is placed with them, and typing would go to "OK".
    auto* nameField = window->getTextEditor ("Preset");
    nameField->setExplicitFocusOrder (1);
    nameField->setSelectAllWhenFocused (true);

    openAlert (std::move (window), [this] (juce::AlertWindow& w, int result)
               { saveDialogFinished (result, w.getTextEditorContents ("Preset")); });
    focusWhenShown (nameField);
}

void PresetsBar::focusWhenShown (juce::Component* field, int triesLeft)
{
    // The window manager hands the new window the focus a moment after it appears; until then
    // a grab does nothing. Retried for a second, then left to the window's own focus order.
    if (field == nullptr || triesLeft <= 0 || field->hasKeyboardFocus (false))
        return;
    if (auto* peer = field->getPeer(); peer != nullptr && peer->isFocused())
        field->grabKeyboardFocus();
    juce::Component::SafePointer<juce::Component> safeField (field);
    juce::Timer::callAfterDelay (
        50,
        [bar = juce::WeakReference<PresetsBar> (this), safeField, triesLeft]
        {
            if (bar != nullptr)
                bar->focusWhenShown (safeField.getComponent(), triesLeft - 1);
        });
}

void PresetsBar::saveDialogFinished (int result, const juce::String& name)
{
    if (result == 0)
        return;

    // The file is read again and the program added to what it holds now, so that presets
    // saved meanwhile by other instances are kept, and shown. The file may be busy for a
    // while: the bar hears of the outcome later.
    auto& library = processor.getProgramLibrary();
    auto program = library.capture (name);
    library.saveInBackground (program, presetSavedReply (program));
}

ProgramLibrary::Reply PresetsBar::presetSavedReply (const LarkspurProgram& saved)
{
    return [bar = juce::WeakReference<PresetsBar> (this),
            saved] (const ProgramLibrary::Outcome& outcome)
    {
        if (bar == nullptr)
            return;
        bar->refillPresetBox();
        // The file may have been busy for a while: edits made meanwhile are kept, and the saved
        // program is applied (which only names it) while the settings are still its own.
        if (bar->processor.getProgramLibrary().capture (saved.name) == saved)
            bar->applyProgram (outcome.programNumber);
        else
            bar->showCurrentProgram();
        bar->reportPresetOutcome (outcome);
    };
}

ProgramLibrary::Reply PresetsBar::presetDeletedReply()
{
    // Deleting a preset changes the list, not the settings: the pattern stays as it is, now no
    // stored program's, so the box shows none (and there is nothing to undo).
    return [bar = juce::WeakReference<PresetsBar> (this)] (const ProgramLibrary::Outcome& outcome)
    {
        if (bar == nullptr)
            return;
        bar->processor.getProgramLibrary().forgetAppliedProgram();
        bar->refillPresetBox();
        bar->showCurrentProgram();
        bar->reportPresetOutcome (outcome);
    };
}

void PresetsBar::deletePresetMenu()
{
    showCurrentProgram();
    if (presetBox.getSelectedId() == 0)
        return; // no program shown, none to delete

    auto window = std::make_unique<juce::AlertWindow> (
        "The preset will be deleted.", "Are you sure to delete it?",
        juce::MessageBoxIconType::WarningIcon, dialogOwnerOf (panel));
    window->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openAlert (std::move (window),
               [this] (juce::AlertWindow&, int result) { deleteDialogFinished (result); });
}

void PresetsBar::deleteDialogFinished (int result)
{
    if (result != 1)
        return;

    const int n = processor.getNumPrograms() - 1; // stored programs; "Init" is not one
    const int p = programToShow();                // the program the box shows
    if (p < 1 || p > n)
        return;

    processor.getProgramLibrary().eraseInBackground (p, presetDeletedReply());
}
