#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A combo box that a screen reader announces by its title ("Grid 2 Speed") with the choice
    shown as its value; JUCE's own box announces the choice as its title, so that every Speed
    box would sound alike. */
class TitledComboBox : public juce::ComboBox
{
public:
    TitledComboBox() = default;
    ~TitledComboBox() override = default;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitledComboBox)
};
