#pragma once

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

    /** Ends the note at once and drops the level to zero, so that the next note ramps up from
        silence. For when the output is not heard anyway (the synth switched off). */
    void stopNow();

    /** Called by the processor's prepareToPlay for a new sample rate. */
    void resetForRate (double newRate);

    double getFrequency() const { return frequency; }
    float getCurrentLevel() const { return level.getCurrentValue(); }
    float getTargetLevel() const { return level.getTargetValue(); }

    static constexpr double tableSize = 1024.0;

private:
    double frequency = 0.0;
    juce::Array<double> sineTable;
    // The same table already converted to single precision, with entry 0 repeated at the end so
    // that the interpolation's second index needs no wrap.
    std::array<float, 1025> floatTable{};
    double phase = 0.0;
    double voiceSampleRate = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
