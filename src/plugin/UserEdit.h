#pragma once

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
} // namespace Larkspur
