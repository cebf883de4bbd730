#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a click anywhere under a component from taking the keyboard focus, except in a text
    field, which needs the keys typed into it. A click where no control is would otherwise hand
    the focus to the first control of the editor, which then draws its focus outline, and in a
    host the focus would take the host's keys. Tab still moves the focus through the controls.

    It holds for the parts that controls make anew while they live, too: a box makes its text
    again when its colours change, a knob its text box when its look does. */
class NoFocusOnClick final : private juce::ComponentListener
{
public:
    explicit NoFocusOnClick (juce::Component& root);
    ~NoFocusOnClick() override;

private:
    void apply (juce::Component& c);
    void componentChildrenChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    juce::Array<juce::Component*> watched;

    JUCE_DECLARE_NON_COPYABLE (NoFocusOnClick)
};
