/*
 * Writes parameters so that the host sees user edits: begin gesture, set values, end gesture.
 * GestureScope owns the open gestures and ends each one once, while applyAsOneGesture() opens a
 * scope over the parameters its edits name, or relies on the caller's.
 */
#include "plugin/UserEdit.h"

namespace Larkspur
{
void setAsUserEdit (juce::RangedAudioParameter& param, float plainValue)
{
    param.beginChangeGesture();
    // The host takes normalised values: in a linear range of 0 to 4, a plain 1 is sent as 0.25.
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
    // The source must hold nothing, or its destructor would end the same gestures a second time.
    other.parameters.clear();
}

GestureScope& GestureScope::operator= (GestureScope&& other) noexcept
{
    if (this != &other)
    {
        // Gestures already held here are ended first; once the list is replaced, nothing could end
        // them.
        end();
        parameters = std::move (other.parameters);
        other.parameters.clear();
    }
    return *this;
}

std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& processor,
                                                       const SettingEdits& edits)
{
    // The processor's parameters are in layout order: a parameter's index is its place there.
    const auto& params = processor.getParameters();
    std::vector<juce::RangedAudioParameter*> found;
    found.reserve (edits.size());
    for (const auto& edit : edits)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[edit.index]))
            found.push_back (p);
    return found;
}

void applyAsOneGesture (juce::AudioProcessor& processor, const SettingEdits& edits,
                        bool insideOpenGesture)
{
    GestureScope gesture;
    if (!insideOpenGesture)
        gesture = GestureScope (parametersOf (processor, edits));
    const auto& params = processor.getParameters();
    for (const auto& edit : edits)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[edit.index]))
            p->setValueNotifyingHost (p->convertTo0to1 ((float)edit.value));
}

void GestureScope::end()
{
    for (auto* p : parameters)
        p->endChangeGesture();
    // Emptying the list makes a second end(), such as the destructor's after an explicit call, do
    // nothing.
    parameters.clear();
}
} // namespace Larkspur
