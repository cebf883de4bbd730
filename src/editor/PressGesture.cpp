#include "editor/PressGesture.h"

PressGesture::PressGesture (juce::Component& c, std::vector<juce::RangedAudioParameter*> params)
    : control (c)
    , parameters (std::move (params))
{
    control.addMouseListener (this, false);
}

PressGesture::~PressGesture()
{
    control.removeMouseListener (this);
}

bool PressGesture::holdUntilRelease()
{
    if (!control.isMouseButtonDown())
        return false;
    if (!gesture.isOpen() && !parameters.empty())
        gesture = Larkspur::GestureScope (parameters);
    return true;
}

void PressGesture::mouseUp (const juce::MouseEvent&)
{
    // The control's own mouse-up comes first: a click made at the release is inside.
    gesture.end();
}
