#include "editor/StepBinding.h"

#include "engine/SharedTables.h"
#include "model/ParameterSchema.h"

StepBinding::StepBinding (juce::AudioProcessorValueTreeState& state, const juce::String& id,
                          MultiStateButton& c)
    : valueTreeState (state)
    , cell (c)
{
    using namespace Larkspur;
    cell.addListener (this);
    stateParameter = valueTreeState.getParameter (id);
    if (stateParameter == nullptr)
        return;

    const auto grid = cell.getGridIndex(), step = cell.getStepIndex();
    listenedIds = {id, stepParamId (StemIndex::velGridButton, grid, step),
                   gridParamId (StemIndex::vel, grid), gridParamId (StemIndex::event, grid),
                   globalParamId (StemIndex::globalInOrFixedVel)};
    velocityParameter = valueTreeState.getParameter (listenedIds[1]);
    gridVelocityParameter = valueTreeState.getParameter (listenedIds[2]);
    eventParameter = valueTreeState.getParameter (listenedIds[3]);
    fixedVelocityParameter = valueTreeState.getParameter (listenedIds[4]);
    for (const auto& listened : listenedIds)
        valueTreeState.addParameterListener (listened, this);

    cell.setEdits (this);
    show();
}

StepBinding::~StepBinding()
{
    for (const auto& listened : listenedIds)
        if (listened.isNotEmpty())
            valueTreeState.removeParameterListener (listened, this);
    cell.setEdits (nullptr);
    cell.removeListener (this);
}

int StepBinding::nextState (int current, bool ctrlHeld)
{
    if (current == 0)
        return ctrlHeld ? 2 : 1;
    return 0;
}

float StepBinding::plainValueOf (const juce::RangedAudioParameter* param) const
{
    // The parameter object rather than the state tree's raw value: a parameter notifies its
    // listeners before the raw value catches up.
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : 0.0f;
}

void StepBinding::show()
{
    MultiStateButton::Look look;
    look.state = juce::roundToInt (plainValueOf (stateParameter));
    look.fixedVelocity = !Larkspur::exactlyEqual (plainValueOf (fixedVelocityParameter), 0.0f);
    look.stepVelocity = plainValueOf (velocityParameter);
    look.gridVelocity = plainValueOf (gridVelocityParameter);
    look.eventAmount = eventParameter != nullptr ? plainValueOf (eventParameter) / 100.0f : 1.0f;
    cell.setLook (look);
}

void StepBinding::parameterChanged (const juce::String&, float)
{
    // Host automation may arrive on the audio or an automation thread; components may only be
    // touched on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        show();
    else
        changedElsewhere = true;
}

void StepBinding::showPendingChange()
{
    if (changedElsewhere.exchange (false))
        show();
}

void StepBinding::buttonClicked (juce::Button* clicked)
{
    if (clicked != &cell || stateParameter == nullptr)
        return;

    const auto next =
        nextState (cell.getStepState(), juce::ModifierKeys::currentModifiers.isCtrlDown());
    // Written through the parameter object rather than the state tree's value: the tree only
    // catches up with host changes on the state's timer, and a click landing in that gap would
    // compare against a stale value and be dropped. The parameter's notice shows the new state.
    // Inside the press's gesture when there is one (a click, a held key); otherwise (an
    // accessibility client's press) a gesture of its own.
    if (clickGesture.isOpen())
        stateParameter->setValueNotifyingHost (stateParameter->convertTo0to1 ((float)next));
    else
        Larkspur::setAsUserEdit (*stateParameter, (float)next);
}

void StepBinding::pressStarted()
{
    if (!clickGesture.isOpen())
        clickGesture = Larkspur::GestureScope ({stateParameter});
}

void StepBinding::pressEnded()
{
    clickGesture.end();
}

void StepBinding::velocityDragStarted()
{
    velocityGesture.end();
    if (velocityParameter != nullptr)
        velocityGesture = Larkspur::GestureScope ({velocityParameter});
}

void StepBinding::velocityDragged (float velocity)
{
    if (velocityParameter != nullptr)
        velocityParameter->setValueNotifyingHost (velocity);
}

void StepBinding::velocityDragEnded()
{
    velocityGesture.end();
}
