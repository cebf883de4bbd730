#include "synth/SynthVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/** One sine cycle of SynthVoice::tableSize entries in single precision, shared by every voice.
    Entry i holds the values at i and i + 1 side by side, so that an interpolation reads both
    with one load and the second index needs no wrap. */
struct SineTable
{
    static constexpr int size = (int)SynthVoice::tableSize;
    static constexpr int wrapMask = size - 1; // the length is a power of two
    std::array<std::array<float, 2>, (size_t)size> pairs{};

    SineTable()
    {
        std::array<float, (size_t)size + 1> values{};
        for (int k = 0; k < size; ++k)
            values[(size_t)k] =
                (float)std::sin ((double)(k + k) * juce::MathConstants<double>::pi * (1.0 / size));
        values[(size_t)size] = values[0];
        for (size_t k = 0; k < (size_t)size; ++k)
            pairs[k] = {values[k], values[k + 1]};
    }

    static const SineTable& get()
    {
        static const SineTable table;
        return table;
    }
};

#if defined(__SSE2__)
/** Samples from..end-1 of a voice, four at a time (it stops at the last multiple of four and
    returns where): sample k is read at base + (k + 1) * increment, with the very operations of
    the scalar code, and scaled by the levels nextGains() hands out, four at a time. pairs is the
    table as SineTable holds it. */
template <typename NextGains>
int renderSse2 (const float* pairs, float* out, int from, int end, double base, double increment,
                NextGains&& nextGains, bool overwrite)
{
    const __m128d incs = _mm_set1_pd (increment);
    const __m128d bases = _mm_set1_pd (base);
    const __m128d four = _mm_set1_pd (4.0);
    const __m128i mask = _mm_set1_epi32 (SineTable::wrapMask);
    const __m128 ones = _mm_set1_ps (1.0f);
    __m128d j01 = _mm_set_pd ((double)from + 2.0, (double)from + 1.0); // j + 1 of each lane
    __m128d j23 = _mm_set_pd ((double)from + 4.0, (double)from + 3.0);

    int k = from;
    for (; k + 4 <= end; k += 4)
    {
        const __m128d t01 = _mm_add_pd (bases, _mm_mul_pd (j01, incs));
        const __m128d t23 = _mm_add_pd (bases, _mm_mul_pd (j23, incs));
        const __m128i w01 = _mm_cvttpd_epi32 (t01);
        const __m128i w23 = _mm_cvttpd_epi32 (t23);
        const __m128 f = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (t01, _mm_cvtepi32_pd (w01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (t23, _mm_cvtepi32_pd (w23))));
        const __m128i index = _mm_and_si128 (_mm_unpacklo_epi64 (w01, w23), mask);

        auto pairAt = [pairs] (__m128i lanes)
        { return reinterpret_cast<const __m64*> (pairs + 2 * _mm_cvtsi128_si32 (lanes)); };
        const __m128 p01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (index)),
                                         pairAt (_mm_shuffle_epi32 (index, 1)));
        const __m128 p23 =
            _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (_mm_shuffle_epi32 (index, 2))),
                          pairAt (_mm_shuffle_epi32 (index, 3)));
        const __m128 a = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 s = _mm_mul_ps (
            _mm_add_ps (_mm_mul_ps (b, f), _mm_mul_ps (_mm_sub_ps (ones, f), a)), nextGains());
        _mm_storeu_ps (out + k, overwrite ? s : _mm_add_ps (_mm_loadu_ps (out + k), s));

        j01 = _mm_add_pd (j01, four);
        j23 = _mm_add_pd (j23, four);
    }
    return k;
}
#endif

/** The phase t (at least 0) brought into the table: the same value as std::fmod (t, size). The
    subtraction is exact, as t and the multiple of the size are within a factor of two. */
double wrapPhase (double t)
{
    if (t < SynthVoice::tableSize)
        return t;
    const double cycles = (double)(juce::int64) (t * (1.0 / SynthVoice::tableSize));
    return t - cycles * SynthVoice::tableSize;
}
} // namespace

SynthVoice::SynthVoice()
{
    SineTable::get(); // built here, not on the audio thread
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

double SynthVoice::phaseIncrement() const
{
    // Never negative: the frequency and the rate are positive, or the voice stands still.
    return voiceSampleRate > 0.0 ? tableSize * frequency / voiceSampleRate : 0.0;
}

void SynthVoice::renderSamples (float* out, int numSamples, double increment, bool overwrite)
{
    // Sample j of the block is read at the phase base + (j + 1) * increment: the phase moves on
    // by one increment per sample, computed from the block's start rather than added up sample
    // by sample, so that the samples do not wait on one another. Both give the same phase up to
    // the rounding of a double; the index and fraction are taken before wrapping, which changes
    // neither (the table length is a power of two).
    const auto& table = SineTable::get().pairs;
    const double base = phase;
    auto sampleAt = [&table, base, increment] (int j)
    {
        const double t = base + (double)(j + 1) * increment;
        const auto whole = (juce::int64)t;
        const float f = (float)(t - (double)whole);
        const auto& ab = table[(size_t)(whole & SineTable::wrapMask)];
        return ab[1] * f + (1.0f - f) * ab[0];
    };

#if defined(__SSE2__)
    // The four-at-a-time path converts the phase to 32 bits, which any audible note fits.
    const bool vectorised = base + (double)(numSamples + 1) * increment < 2147483647.0;
#endif

    int k = 0;
    if (level.isSmoothing())
    {
        // The ramp's levels come from the same additions, one after the other, as sample by
        // sample; once it is over the level stays at its target.
#if defined(__SSE2__)
        if (vectorised)
            k = renderSse2 (
                table.data()->data(), out, 0, numSamples, base, increment,
                [this]
                {
                    const float g0 = level.getNextValue();
                    const float g1 = level.getNextValue();
                    const float g2 = level.getNextValue();
                    const float g3 = level.getNextValue();
                    return _mm_set_ps (g3, g2, g1, g0);
                },
                overwrite);
#endif
        for (; k < numSamples; ++k)
        {
            const float s = sampleAt (k) * level.getNextValue();
            out[k] = overwrite ? s : out[k] + s;
        }
    }
    else if (const float gain = level.getCurrentValue(); Larkspur::exactlyEqual (gain, 0.0f))
    {
        if (overwrite)
            std::fill (out, out + numSamples, 0.0f);
    }
    else
    {
#if defined(__SSE2__)
        if (vectorised)
        {
            const __m128 gains = _mm_set1_ps (gain);
            k = renderSse2 (
                table.data()->data(), out, 0, numSamples, base, increment,
                [gains] { return gains; }, overwrite);
        }
#endif
        if (overwrite)
            for (; k < numSamples; ++k)
                out[k] = sampleAt (k) * gain;
        else
            for (; k < numSamples; ++k)
                out[k] += sampleAt (k) * gain;
    }

    phase = wrapPhase (base + (double)numSamples * increment);
}

bool SynthVoice::renderMono (float* mono, int numSamples, bool overwrite)
{
    if (numSamples <= 0)
        return false;
    const double increment = phaseIncrement();
    if (isSilent())
    {
        // Nothing to hear: only the phase runs on, in one step, so that the next note starts
        // where it would have.
        phase = wrapPhase (phase + (double)numSamples * increment);
        return false;
    }
    renderSamples (mono, numSamples, increment, overwrite);
    return true;
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The voice is mono: each chunk is computed once and added to every channel.
    std::array<float, 256> chunk;
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, (int)chunk.size());
        if (renderMono (chunk.data(), n, true))
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                juce::FloatVectorOperations::add (output.getWritePointer (ch, startSample),
                                                  chunk.data(), n);
        startSample += n;
        numSamples -= n;
    }
}
