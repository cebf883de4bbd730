#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MultiStateButton;

/** What a screen reader learns of a step: its title ("Grid 2, step 5"), its three-valued state
    as the value ("off", "on", "chance", followed by the lanes it carries: "on, pitch +7") and
    its tooltip as help; pressing it clicks it. */
class StepAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit StepAccessibilityHandler (MultiStateButton& step);

    juce::String getHelp() const override;

private:
    MultiStateButton& step;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepAccessibilityHandler)
};
