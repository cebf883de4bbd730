#pragma once

#include "model/ExactlyEqual.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The one sound of the built-in synthesiser: applies to every note and channel. */
class SynthSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** A table-lookup sine voice with a 10 ms linear level ramp. The phase runs on between notes,
    so a stolen voice glides to its new level instead of clicking. */
class SynthVoice final : public juce::SynthesiserVoice
{
public:
    SynthVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample,
                          int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The next numSamples of this mono voice, added to mono (or written over it when
        overwrite is set). A silent voice writes nothing and returns false: it only moves its
        phase on, in one step. */
    bool renderMono (float* mono, int numSamples, bool overwrite);

    /** Ends the note at once and drops the level to zero, so that the next note ramps up from
        silence. For when the output is not heard anyway (the synth switched off). */
    void stopNow();

    /** Called by the processor's prepareToPlay for a new sample rate. */
    void resetForRate (double newRate);

    /** Neither sounding nor ramping: the level is 0 and stays there. */
    bool isSilent() const
    {
        return !level.isSmoothing() && Larkspur::exactlyEqual (level.getTargetValue(), 0.0f);
    }

    double getFrequency() const { return frequency; }
    double getPhase() const { return phase; }
    float getCurrentLevel() const { return level.getCurrentValue(); }
    float getTargetLevel() const { return level.getTargetValue(); }

    static constexpr double tableSize = 1024.0;

private:
    double phaseIncrement() const;
    void renderSamples (float* out, int numSamples, double increment, bool overwrite);

    double frequency = 0.0;
    double phase = 0.0; // in table entries, 0 <= phase < tableSize
    double voiceSampleRate = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
