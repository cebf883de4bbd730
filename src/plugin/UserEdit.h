#pragma once

#include "model/Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Larkspur
{
/** Sets a parameter the way a user's edit must reach a host: inside a change gesture, so that a
    host recording automation in touch or latch mode records the move as one edit. */
void setAsUserEdit (juce::RangedAudioParameter& param, float plainValue);

/** Holds a change gesture open on a set of parameters for as long as it lives: one gesture
    around a drag or a bulk write, however many values it sets meanwhile. */
class GestureScope
{
public:
    GestureScope() = default;
    explicit GestureScope (std::vector<juce::RangedAudioParameter*> params);
    ~GestureScope();

    GestureScope (GestureScope&& other) noexcept;
    GestureScope& operator= (GestureScope&& other) noexcept;

    /** Ends the gesture now rather than at destruction. */
    void end();
    bool isOpen() const { return !parameters.empty(); }

private:
    std::vector<juce::RangedAudioParameter*> parameters;

    JUCE_DECLARE_NON_COPYABLE (GestureScope)
};

/** The parameters of processor that edits set, in the edits' order (an index outside the
    layout is left out). */
std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& processor,
                                                       const SettingEdits& edits);

/** Sets every edit's parameter as one user edit: one change gesture around all of them, so
    that a host records a bulk change (a program, a paste, an undo) as a single move. A caller
    that already holds a gesture open on them passes insideOpenGesture. */
void applyAsOneGesture (juce::AudioProcessor& processor, const SettingEdits& edits,
                        bool insideOpenGesture = false);
} // namespace Larkspur
