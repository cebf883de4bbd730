#include "editor/StepAccessibilityHandler.h"

#include "editor/ControlText.h"
#include "editor/MultiStateButton.h"

namespace
{
class StepValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit StepValue (const MultiStateButton& s)
        : step (s)
    {
    }

    // Changed by clicking, as with the pointer: a typed value has no gesture to go with it.
    bool isReadOnly() const override { return true; }
    // The lanes a step carries are marks on the screen; a reader hears them after the state.
    juce::String getCurrentValueAsString() const override
    {
        const auto state = ControlText::stepStateName (step.getStepState());
        return step.getLaneSummary().isEmpty() ? state : state + ", " + step.getLaneSummary();
    }
    void setValueAsString (const juce::String&) override {}

private:
    const MultiStateButton& step;
};
} // namespace

// The press lambda and the StepValue both keep a reference to s, so the button must outlive this
// handler.
StepAccessibilityHandler::StepAccessibilityHandler (MultiStateButton& s)
    : juce::AccessibilityHandler (
          s, juce::AccessibilityRole::button,
          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                  [&s] { s.triggerClick(); }),
          {std::make_unique<StepValue> (s)})
    , step (s)
{
}

juce::String StepAccessibilityHandler::getHelp() const
{
    return step.getTooltip();
}
