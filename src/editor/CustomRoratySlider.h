#pragma once

#include "editor/MyLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's knob: a rotary slider drawn through its own MyLookAndFeel that writes its
    minimum, maximum and current value around the dial. */
class CustomRoratySlider : public juce::Slider
{
public:
    CustomRoratySlider();
    ~CustomRoratySlider() override;

    void paint (juce::Graphics& g) override;

private:
    MyLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomRoratySlider)
};
