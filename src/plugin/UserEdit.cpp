/*
 * Brackets parameter changes with begin and end gesture calls, around one value or for the life of
 * a movable scope that owes each parameter one end call.
 */
#include "plugin/UserEdit.h"

namespace Larkspur
{
void setAsUserEdit (juce::RangedAudioParameter& param, float plainValue)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    param.endChangeGesture();
}

GestureScope::GestureScope (std::vector<juce::RangedAudioParameter*> params)
    : parameters (std::move (params))
{
    for (auto* p : parameters)
        p->beginChangeGesture();
}

GestureScope::~GestureScope()
{
    end();
}

GestureScope::GestureScope (GestureScope&& other) noexcept
    : parameters (std::move (other.parameters))
{
    // The source must hold no parameters, or its destructor would end the same gestures again.
    other.parameters.clear();
}

GestureScope& GestureScope::operator= (GestureScope&& other) noexcept
{
    if (this != &other)
    {
        // Overwriting the list without this would leave the gestures already held open.
        end();
        parameters = std::move (other.parameters);
        other.parameters.clear();
    }
    return *this;
}

void GestureScope::end()
{
    for (auto* p : parameters)
        p->endChangeGesture();
    // Makes a later end(), such as the destructor's, do nothing.
    parameters.clear();
}
} // namespace Larkspur
