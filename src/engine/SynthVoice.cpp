#include "engine/SynthVoice.h"

#include <cmath>

SynthVoice::SynthVoice()
{
    const auto size = (int) tableSize;
    sineTable.ensureStorageAllocated (size);
    for (int k = 0; k < size; ++k)
        sineTable.add (std::sin ((double) (k + k) * juce::MathConstants<double>::pi * (1.0 / tableSize)));

    voiceSampleRate = (double) (int) getSampleRate();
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
    if (! allowTailOff)
        clearCurrentNote();
    level.setTargetValue (0.0f);
}

void SynthVoice::resetForRate (double newRate)
{
    voiceSampleRate = (double) (int) newRate;
    level.reset (newRate, (double) 0.01f);
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const auto wrap = (int) tableSize;
    const double increment = voiceSampleRate > 0.0 ? tableSize * frequency / voiceSampleRate : 0.0;
    const int numChannels = output.getNumChannels();

    for (int n = 0; n < numSamples; ++n)
    {
        const float gain = level.getNextValue();

        double t = phase + increment;
        if (t >= tableSize)
            t -= tableSize;
        else if (t < 0.0)
            t += tableSize;
        phase = t;

        const int i = (int) phase;
        const float f = (float) (phase - i);
        const int j = (i + 1) % wrap;
        const float a = (float) sineTable[i]; // out-of-range index reads as 0
        const float b = (float) sineTable[j];
        const float s = b * f + (1.0f - f) * a;
        const float out = (float) ((double) s * (double) gain);

        for (int ch = 0; ch < numChannels; ++ch)
            output.addSample (ch, startSample + n, out);
    }
}
