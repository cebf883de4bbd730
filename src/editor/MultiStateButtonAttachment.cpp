#include "editor/MultiStateButtonAttachment.h"

MultiStateButtonAttachment::MultiStateButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& id, MultiStateButton& b)
    : valueTreeState (state)
    , parameterID (id)
    , button (b)
{
    button.addListener (this);

    if (auto* param = valueTreeState.getParameter (parameterID))
    {
        button.bindTo (valueTreeState, parameterID);
        valueTreeState.addParameterListener (parameterID, &button);
        button.setStepState ((int)param->convertFrom0to1 (param->getValue()));
    }
}

MultiStateButtonAttachment::~MultiStateButtonAttachment()
{
    button.removeListener (this);
}

int MultiStateButtonAttachment::nextState (int current, bool ctrlHeld)
{
    if (current == 0)
        return ctrlHeld ? 2 : 1;
    return 0;
}

void MultiStateButtonAttachment::buttonClicked (juce::Button* clicked)
{
    if (clicked != &button)
        return;

    const auto next =
        nextState (button.getStepState(), juce::ModifierKeys::currentModifiers.isCtrlDown());
    button.setStepState (next);

    // Written through the parameter object rather than the state tree's value: the tree only
    // catches up with host changes on the state's timer, and a click landing in that gap would
    // compare against a stale value and be dropped.
    // Inside the press's gesture when there is one (a click, a held key); otherwise (an
    // accessibility client's press) a gesture of its own.
    if (auto* param = valueTreeState.getParameter (parameterID))
    {
        if (button.isClickGestureOpen())
            param->setValueNotifyingHost (param->convertTo0to1 ((float)next));
        else
            Larkspur::setAsUserEdit (*param, (float)next);
    }
}
