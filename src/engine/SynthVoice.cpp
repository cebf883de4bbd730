#include "engine/SynthVoice.h"

#include <array>
#include <cmath>

SynthVoice::SynthVoice()
{
    const auto size = (int)tableSize;
    sineTable.ensureStorageAllocated (size);
    for (int k = 0; k < size; ++k)
        sineTable.add (
            std::sin ((double)(k + k) * juce::MathConstants<double>::pi * (1.0 / tableSize)));

    for (int k = 0; k < size; ++k)
        floatTable[(size_t)k] = (float)sineTable[k];
    floatTable[(size_t)size] = floatTable[0];

    voiceSampleRate = (double)(int)getSampleRate();
}

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    // Five voices at full velocity sum to at most 1.0.
    level.setTargetValue (velocity / 5.0f);
}

void SynthVoice::stopNote (float, bool allowTailOff)
{
    if (!allowTailOff)
        clearCurrentNote();
    level.setTargetValue (0.0f);
}

void SynthVoice::stopNow()
{
    clearCurrentNote();
    level.setCurrentAndTargetValue (0.0f);
}

void SynthVoice::resetForRate (double newRate)
{
    voiceSampleRate = (double)(int)newRate;
    level.reset (newRate, (double)0.01f);
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    constexpr int wrapMask = (int)tableSize - 1; // the table length is a power of two
    const double increment = voiceSampleRate > 0.0 ? tableSize * frequency / voiceSampleRate : 0.0;
    const int numChannels = output.getNumChannels();

    // The voice is mono: each chunk is computed once and added to every channel.
    std::array<float, 256> chunk;

    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, (int)chunk.size());
        const bool silent = !level.isSmoothing() && level.getTargetValue() == 0.0f;

        // While the level is not ramping it is constant, and the loop needs no ramp step.
        const bool ramping = level.isSmoothing();
        const float steadyGain = level.getCurrentValue();

        for (int k = 0; k < n; ++k)
        {
            const float gain = ramping ? level.getNextValue() : steadyGain;

            double t = phase + increment;
            if (t >= tableSize)
            {
                t -= tableSize;
                if (t >= tableSize) // only above the sample rate: keep the phase in the table
                    t = std::fmod (t, tableSize);
            }
            else if (t < 0.0)
            {
                t += tableSize;
            }
            phase = t;

            if (silent)
                continue; // the oscillator runs on; the sample would be 0

            // Identical to reading the double table and converting, and to multiplying in
            // double and rounding: a product of two floats is exact in double.
            const int i = (int)phase & wrapMask;
            const float f = (float)(phase - (int)phase);
            const float a = floatTable[(size_t)i];
            const float b = floatTable[(size_t)i + 1];
            const float s = b * f + (1.0f - f) * a;
            chunk[(size_t)k] = s * gain;
        }

        if (!silent)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::add (output.getWritePointer (ch, startSample),
                                                  chunk.data(), n);

        startSample += n;
        numSamples -= n;
    }
}
