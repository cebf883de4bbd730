/*
 * Holds a parameter at 1 while the mouse or a key presses the button and returns it to 0 when
 * neither does. An input handler notes whether the button was held, changes its own flag and hands
 * the earlier state to holdChanged(), which acts just when the two differ. The toggle state
 * mirrors the parameter and is never the source of it.
 */
#include "editor/MomentaryButton.h"

MomentaryButton::MomentaryButton (juce::AudioProcessorValueTreeState& state,
                                  const juce::String& parameterID)
    : parameter (state.getParameter (parameterID))
{
    setClickingTogglesState (false);
    showParameter();
}

MomentaryButton::~MomentaryButton()
{
    // The editor may close while the button is held; no release will come then.
    releaseAll();
}

void MomentaryButton::showParameter()
{
    const auto on = parameter != nullptr && parameter->getValue() >= 0.5f;
    if (getToggleState() != on)
        setToggleState (on, juce::dontSendNotification);
}

void MomentaryButton::holdChanged (bool wasHeld)
{
    if (parameter == nullptr || wasHeld == isHeld())
        return;
    if (isHeld())
    {
        // The gesture opens before the 1 is sent and ends after the 0, so the host sees the whole
        // hold as one touch.
        gesture = Larkspur::GestureScope ({parameter});
        parameter->setValueNotifyingHost (1.0f);
    }
    else
    {
        parameter->setValueNotifyingHost (0.0f);
        gesture.end();
    }
    showParameter();
}

void MomentaryButton::releaseAll()
{
    const auto wasHeld = isHeld();
    heldByMouse = heldByKey = false;
    holdChanged (wasHeld);
}

void MomentaryButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    if (e.mods.isPopupMenu())
        return;
    const auto wasHeld = isHeld();
    heldByMouse = true;
    holdChanged (wasHeld);
}

void MomentaryButton::mouseUp (const juce::MouseEvent& e)
{
    juce::TextButton::mouseUp (e);
    // After a right-click the mouse flag was never set, so nothing changes here.
    const auto wasHeld = isHeld();
    heldByMouse = false;
    holdChanged (wasHeld);
}

bool MomentaryButton::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey &&
        key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    // A held key repeats: the hold starts once.
    const auto wasHeld = isHeld();
    heldByKey = true;
    holdChanged (wasHeld);
    return true;
}

bool MomentaryButton::keyStateChanged (bool keyWentDown)
{
    // Letting go of Space while Return is still down keeps the hold.
    if (!keyWentDown && heldByKey &&
        !juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey) &&
        !juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
    {
        heldByKey = false;
        // The key flag was set, so the button was held; if the mouse still holds it, nothing is
        // sent.
        holdChanged (true);
    }
    return false; // the window's keys still see the release
}

void MomentaryButton::focusLost (FocusChangeType cause)
{
    // The key's release goes to wherever the focus went.
    if (heldByKey)
    {
        const auto wasHeld = isHeld();
        heldByKey = false;
        holdChanged (wasHeld);
    }
    juce::TextButton::focusLost (cause);
}

void MomentaryButton::visibilityChanged()
{
    juce::TextButton::visibilityChanged();
    if (!isShowing())
        releaseAll();
}
