/*
 * Gives the combo box an accessibility handler that leaves the title to the base class and reads
 * the value and the popup's state from the box whenever they are asked for.
 */
#include "editor/TitledComboBox.h"

namespace
{
class ChoiceValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ChoiceValue (const juce::ComboBox& b)
        : box (b)
    {
    }

    // Chosen from the box's menu, which the press action opens: one edit for the host.
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return box.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    const juce::ComboBox& box;
};

class TitledComboBoxHandler final : public juce::AccessibilityHandler
{
public:
    // Both actions only open the popup; the choice itself is then made in the box's own menu. The
    // lambdas keep a reference to b, so the box must outlive the handler.
    explicit TitledComboBoxHandler (juce::ComboBox& b)
        : juce::AccessibilityHandler (
              b, juce::AccessibilityRole::comboBox,
              juce::AccessibilityActions()
                  .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                  .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
              {std::make_unique<ChoiceValue> (b)})
        , box (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Expandable says that the box can open at all, expanded or collapsed which of the two
        // holds now.
        auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getHelp() const override { return box.getTooltip(); }

private:
    juce::ComboBox& box;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TitledComboBox::createAccessibilityHandler()
{
    return std::make_unique<TitledComboBoxHandler> (*this);
}
