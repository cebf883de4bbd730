#include "editor/ComboBoxDialog.h"

const juce::String ComboBoxDialog::noPortsText ("No MIDI ports found");

ComboBoxDialog::ComboBoxDialog (LarkspurAudioProcessor& p)
    : processor (p)
{
    int itemId = 1;
    const auto current = processor.getMidiPortName();
    for (const auto& device : processor.getMidiProcessor().getDevices().getAvailableDevices())
    {
        portBox.addItem (device.name, itemId);
        // The port in use is offered, so that "OK" keeps it; another device only when picked.
        if (device.name == current && portBox.getSelectedId() == 0)
            portBox.setSelectedId (itemId, juce::dontSendNotification);
        ++itemId;
    }
    // An empty list would open without a word: the box and its menu say why it is empty.
    if (portBox.getNumItems() == 0)
    {
        portBox.setTextWhenNothingSelected (noPortsText);
        portBox.setTextWhenNoChoicesAvailable (noPortsText);
    }

    setLookAndFeel (&contentLookAndFeel);
    addAndMakeVisible (portBox);
    addAndMakeVisible (okButton);
    setSize (300, 100);

    okButton.setColour (juce::TextButton::textColourOffId, juce::Colours::pink);
    okButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    okButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::darkgrey);
    okButton.setButtonText ("OK");

    dialogLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colours::lightgrey);
    dialogLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    dialogLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    portBox.setLookAndFeel (&dialogLookAndFeel);

    okButton.onClick = [this] { okClicked(); };
}

ComboBoxDialog::~ComboBoxDialog()
{
    setLookAndFeel (nullptr);
    // portBox is declared after dialogLookAndFeel and so is destroyed before it; detaching here
    // keeps the box from outliving its look even if the members are reordered.
    portBox.setLookAndFeel (nullptr);
}

void ComboBoxDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ComboBoxDialog::resized()
{
    auto area = getLocalBounds().reduced (5, 20);
    auto upper = area.removeFromTop (area.getHeight() / 2);
    auto lower = area;

    // Each share comes off both sides. At 300 by 100 the area is 290 by 60 and each half 290 by
    // 30: the list loses 43 pixels a side and ends 204 by 18, the button loses 87 and ends 116 by
    // 18.
    auto shrink = [] (juce::Rectangle<int> r, float widthShare, float heightShare)
    {
        return r.reduced ((int)((float)r.getWidth() * widthShare),
                          (int)((float)r.getHeight() * heightShare));
    };
    portBox.setBounds (shrink (upper, 0.15f, 0.2f));
    okButton.setBounds (shrink (lower, 0.3f, 0.2f));
}

void ComboBoxDialog::okClicked()
{
    // With no device picked there is nothing to choose: the port stays as it is.
    if (portBox.getSelectedId() != 0)
    {
        processor.chooseMidiPort (portBox.getText());
        processor.midiPortChanged.sendChangeMessage();
    }

    // Ending the modal state lets the window delete itself and this content.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

// The returned pointer dangles once the window is dismissed, so a caller that keeps it must track
// the deletion, for example with a SafePointer.
juce::DialogWindow* ComboBoxDialog::launch (LarkspurAudioProcessor& p,
                                            juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Select Midi Port";
    options.content.setOwned (new ComboBoxDialog (p));
    options.componentToCentreAround = centreAround;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return options.launchAsync();
}
