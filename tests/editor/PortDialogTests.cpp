/*
 * Runs the port dialog against a fake list of MIDI devices and checks what it offers, what OK
 * changes and what stays as it was. Each test builds a Fixture with the device names it wants,
 * opens a ComboBoxDialog on its processor and calls the handlers directly. The effect is then read
 * from the processor's port name, its saved state and the open requests the fake has recorded.
 * Tests that choose a port beforehand and check those requests clear them first, so that what
 * remains comes from the dialog.
 */
#include "DrawnText.h"
#include "FakeMidiDevices.h"
#include "TestHost.h"
#include "editor/ComboBoxDialog.h"
#include "editor/GlobalPanel.h"

#include <gtest/gtest.h>

namespace
{
struct Fixture
{
    // Each device gets the ID "id-" plus its name, so a test can tell from an open request such as
    // "id-Second" which port was meant.
    explicit Fixture (const juce::StringArray& names)
        : devices (std::make_shared<FakeMidiDevices>())
    {
        for (const auto& n : names)
            devices->devices.push_back ({n, "id-" + n});
        auto options = isolatedOptions();
        // The processor and the fixture share the fake, which lets the tests read its requests
        // while the processor uses it.
        options.midiDevices = devices;
        processor = std::make_unique<LarkspurAudioProcessor> (options);
    }

    // Goes through the binary state a host would store, so it shows what is really saved and not
    // just what the live tree holds. The result is an invalid tree when the state does not parse
    // or has no port child.
    juce::ValueTree savedPortChild()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("midiPort")
                              : juce::ValueTree();
    }

    // Counts in the live tree, where a second child would reveal that a new choice was appended
    // instead of replacing the old one.
    int numPortChildren()
    {
        int n = 0;
        for (const auto& child : processor->getParameters().state)
            n += child.hasType ("midiPort") ? 1 : 0;
        return n;
    }

    std::shared_ptr<FakeMidiDevices> devices;
    std::unique_ptr<LarkspurAudioProcessor> processor;
};

// Joins ID and text, as in "1:Zeta Synth", so one comparison covers order, numbering and names.
juce::StringArray boxItems (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items;
}

TEST (PortDialog, ListsTheDevicesInSystemOrderWithThePortInUseSelected)
{
    struct Case
    {
        const char* portInUse; // empty: none chosen yet
        int selectedId;        // 0: nothing shown
    };
    // IDs count from 1 in device order, so "Mid", the third name, has ID 3 and 0 is left for no
    // selection. "Gone" is in use but not in the list, and the box shows nothing for it.
    for (const auto c : {Case{"Mid", 3}, Case{"Zeta Synth", 1}, Case{"", 0}, Case{"Gone", 0}})
    {
        SCOPED_TRACE (c.portInUse);
        Fixture f ({"Zeta Synth", "Alpha Port", "Mid"});
        if (juce::String (c.portInUse).isNotEmpty())
            f.processor->chooseMidiPort (c.portInUse);

        ComboBoxDialog dialog (*f.processor);
        EXPECT_EQ (boxItems (dialog.portBox),
                   juce::StringArray ({"1:Zeta Synth", "2:Alpha Port", "3:Mid"}));
        EXPECT_EQ (dialog.portBox.getSelectedId(), c.selectedId);
        EXPECT_EQ (dialog.portBox.getText(), c.selectedId != 0 ? c.portInUse : "");
        EXPECT_EQ (dialog.okButton.getButtonText(), "OK");
    }
}

// Opening the dialog and pressing OK keeps the port: with nothing shown, OK switches nothing.
TEST (PortDialog, OkWithoutAPickKeepsThePortInUse)
{
    struct Case
    {
        juce::StringArray devices;
        const char* portInUse;
    };
    for (const auto& c : {Case{{"First", "Second"}, "Second"}, Case{{"First", "Second"}, ""},
                          Case{{"First"}, "Unplugged"}, Case{{}, "Unplugged"}})
    {
        SCOPED_TRACE (c.portInUse);
        Fixture f (c.devices);
        if (juce::String (c.portInUse).isNotEmpty())
            f.processor->chooseMidiPort (c.portInUse);
        const auto before = f.savedPortChild().createCopy();
        const auto nameBefore = f.processor->getMidiPortName();
        // Choosing the port above may have opened a device, and that request must not count
        // against OK.
        f.devices->openRequests.clear();

        ComboBoxDialog dialog (*f.processor);
        dialog.okClicked();
        pump();

        EXPECT_EQ (f.processor->getMidiPortName(), nameBefore);
        // Compares the contents, because each call to savedPortChild builds a new tree.
        EXPECT_TRUE (f.savedPortChild().isEquivalentTo (before));
        // At most the port in use is opened again; no other device.
        for (const auto& id : f.devices->openRequests)
            EXPECT_EQ (id, juce::String ("id-") + c.portInUse);
    }
}

// Without a device the list would open empty without a word.
TEST (PortDialog, SaysSoWhenThereIsNoPort)
{
    const struct
    {
        juce::StringArray devices;
        // With a device present but none chosen the box stays blank, so the message depends on the
        // list being empty and not on the missing selection.
        const char* shown; // what the box draws, spaces left out
    } cases[] = {{{}, "NoMIDIportsfound"}, {{"First"}, ""}};
    for (const auto& c : cases)
    {
        Fixture f (c.devices);
        ComboBoxDialog dialog (*f.processor);
        EXPECT_EQ (DrawnText::joined (dialog.portBox), juce::String (c.shown));
        if (c.devices.isEmpty())
        {
            EXPECT_EQ (dialog.portBox.getTextWhenNoChoicesAvailable(), "No MIDI ports found");
        }
        EXPECT_EQ (dialog.portBox.getText(), "") << "OK still chooses nothing";
    }
}

TEST (PortDialog, HasItsFixedSizeAndLayout)
{
    Fixture f ({"A"});
    ComboBoxDialog dialog (*f.processor);
    // The layout is symmetrical: 48 + 204 + 48 and 92 + 116 + 92 both make 300, and the heights 26
    // + 18 + 12 + 18 + 26 make 100.
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 300, 100));
    EXPECT_EQ (dialog.portBox.getBounds(), juce::Rectangle<int> (48, 26, 204, 18));
    EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (92, 56, 116, 18));
}

TEST (PortDialog, OkChoosesTheShownPortStoresItAndUpdatesThePortButton)
{
    Fixture f ({"First", "Second"});
    // The panel exists before any port is chosen, so its button has to follow the later changes
    // and cannot merely read the name when built.
    GlobalPanel panel (*f.processor);
    panel.setSize (1206, 50);
    EXPECT_EQ (panel.midiPortButton.getButtonText(), "Press To Select Midi Port");

    // The second pass replaces a port that is already stored, which is what gives the check for a
    // single port child its meaning.
    for (const auto* name : {"Second", "First"})
    {
        SCOPED_TRACE (name);
        ComboBoxDialog dialog (*f.processor);
        dialog.portBox.setText (name, juce::dontSendNotification);
        dialog.okClicked();
        pump (50);

        EXPECT_EQ (f.processor->getMidiPortName(), name);
        // This has to stop the test when it fails, since back() on an empty list is undefined.
        ASSERT_FALSE (f.devices->openRequests.empty());
        EXPECT_EQ (f.devices->openRequests.back(), juce::String ("id-") + name);
        EXPECT_EQ (panel.midiPortButton.getButtonText(), name);
        EXPECT_EQ (f.savedPortChild()["nameOfMidiPort"].toString(), name);
        EXPECT_EQ (f.numPortChildren(), 1);

        // A new dialog offers the port just chosen.
        ComboBoxDialog again (*f.processor);
        EXPECT_EQ (again.portBox.getText(), name);
    }
}

TEST (PortDialog, ClosingWithoutOkChangesNothing)
{
    Fixture f ({"First", "Second"});
    f.processor->chooseMidiPort ("Second");
    const auto before = f.savedPortChild().createCopy();
    f.devices->openRequests.clear();

    {
        ComboBoxDialog dialog (*f.processor);
        // Picks "First" and notifies at once, so a dialog that acted on the selection itself would
        // be caught here. The scope then closes the dialog before the checks.
        dialog.portBox.setSelectedId (1, juce::sendNotificationSync);
        pump();
    }

    EXPECT_EQ (f.processor->getMidiPortName(), "Second");
    EXPECT_TRUE (f.savedPortChild().isEquivalentTo (before));
    EXPECT_TRUE (f.devices->openRequests.empty());
}
} // namespace
