/*
 * Carries an on/off value both ways between a button and a parameter. Parameter changes reach
 * show, user clicks reach buttonClicked; since show also clicks the button, the showing flag keeps
 * that echo from being written back.
 */
#include "editor/GestureButtonAttachment.h"

#include "model/ExactlyEqual.h"

GestureButtonAttachment::GestureButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                  const juce::String& parameterID, juce::Button& b)
    : button (b)
    , parameter (state.getParameter (parameterID))
{
    // With an unknown ID the button stays unconnected, and buttonClicked returns before it touches
    // press.
    if (parameter == nullptr)
        return;
    fromParameter = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value)
                                                                 { show (value); });
    press = std::make_unique<PressGesture> (button,
                                            std::vector<juce::RangedAudioParameter*>{parameter});
    fromParameter->sendInitialUpdate();
    // The switch switches as it is pressed, so that the value lies inside the press's gesture.
    button.setTriggeredOnMouseDown (true);
    button.addListener (this);
}

GestureButtonAttachment::~GestureButtonAttachment()
{
    button.removeListener (this);
}

void GestureButtonAttachment::show (float value)
{
    const juce::ScopedValueSetter<bool> echo (showing, true);
    // Sent synchronously so that buttonClicked runs while showing is still true; a later
    // notification would pass for a user's click.
    button.setToggleState (value >= 0.5f, juce::sendNotificationSync);
}

void GestureButtonAttachment::buttonClicked (juce::Button*)
{
    if (showing || parameter == nullptr)
        return;
    const float value = button.getToggleState() ? 1.0f : 0.0f;
    // An unchanged value is not written, which spares the host an empty edit.
    if (Larkspur::exactlyEqual (parameter->convertFrom0to1 (parameter->getValue()), value))
        return;
    if (press->holdUntilRelease())
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        Larkspur::setAsUserEdit (*parameter, value);
}
