#include "BundledExample.h"
#include "OfflineRender.h"
#include "model/ExactlyEqual.h"
#include "synth/SineSynth.h"
#include "synth/SynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Frequency from the rising zero crossings of a rendered signal. */
double measuredFrequency (const std::vector<float>& signal, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        // A crossing is a sample at or above zero right after one below it, so a run of exact
        // zeros is counted once at most.
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            if (first < 0)
                first = (int)i;
            last = (int)i;
            ++crossings;
        }
    }
    // The crossings enclose one period fewer than their number. Eleven crossings spread over 1000
    // samples at 44100 Hz are 10 periods: 10 * 44100 / 1000 = 441 Hz. With fewer than two there is
    // no period to measure, and the result is 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

std::vector<float> renderNote (int note, double rate, int samples)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor, rate);
    host.setParam ("inBuiltSynth", 1);
    host.setParam ("block00", 1);
    host.setParam ("Dur0", 0); // a dotted whole note: longer than the render
    host.addInput (0, juce::MidiMessage::noteOn (1, note, (juce::uint8)127));
    // This one-sample block delivers the key before playback starts. Capturing is switched on
    // after it, so it is not part of the returned audio.
    host.run (1, 1);
    host.captureAudio = true;
    host.play();
    host.run (samples, 512);
    return host.capturedAudio;
}

struct PitchCase
{
    int note;
    double hz;
};

class SynthPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (SynthPitch, RenderedFrequencyMatchesTheNote)
{
    const auto audio = renderNote (GetParam().note, 44100.0, 44100);
    // Each end of the measured span can be off by about one sample. Over a second that is roughly
    // 0.01 Hz at 440 Hz, far inside the tolerance.
    EXPECT_NEAR (measuredFrequency (audio, 44100.0), GetParam().hz, 0.5);
}

// Twelve semitones double the frequency: from 69 at 440 Hz, note 81 is an octave up at 880 Hz and
// note 57 an octave down at 220 Hz.
INSTANTIATE_TEST_SUITE_P (Notes, SynthPitch,
                          ::testing::Values (PitchCase{69, 440.0}, PitchCase{81, 880.0},
                                             PitchCase{57, 220.0}));

TEST (Synth, LevelReachesOneFifthOfVelocityAfterA440SampleRamp)
{
    SynthVoice voice;
    voice.setCurrentPlaybackSampleRate (44100.0);
    voice.resetForRate (44100.0);
    voice.startNote (69, 1.0f, nullptr, 0);

    juce::AudioBuffer<float> buffer (2, 440);
    buffer.clear();
    // Stops one sample short of the ramp's end, where the level is about 0.2 * 439 / 440 = 0.1995;
    // the single sample after it must land on 0.2.
    voice.renderNextBlock (buffer, 0, 439);
    EXPECT_LT (voice.getCurrentLevel(), 0.2f);
    voice.renderNextBlock (buffer, 439, 1);
    EXPECT_FLOAT_EQ (voice.getCurrentLevel(), 0.2f);
    // The voice is mono: both channels carry the same signal.
    for (int i = 0; i < 440; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (Synth, WithoutResetTheLevelJumps)
{
    SynthVoice voice;
    voice.startNote (60, 0.5f, nullptr, 0);
    // No ramp length has been set, so the level takes its target at once: 0.5 / 5 = 0.1.
    EXPECT_FLOAT_EQ (voice.getCurrentLevel(), 0.1f);
}

TEST (Synth, SilentWhenSwitchedOffButStillRunning)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor);
    host.setParam ("block00", 1);
    host.addInput (0, juce::MidiMessage::noteOn (1, 69, (juce::uint8)127));
    host.run (1, 1);
    host.captureAudio = true;
    host.play();
    host.run (4410, 441);
    for (float s : host.capturedAudio)
        ASSERT_EQ (s, 0.0f);

    // Drops the silent part, so the peak below is measured only on what was rendered after the
    // switch. No new key is sent in between.
    host.capturedAudio.clear();
    host.setParam ("inBuiltSynth", 1);
    host.run (4410, 441);
    float peak = 0.0f;
    for (float s : host.capturedAudio)
        peak = std::max (peak, std::abs (s));
    EXPECT_GT (peak, 0.05f) << "the note that started while silent is heard once switched on";
}

TEST (Synth, StopEndsEveryVoiceSoNothingSoundsAtTheNextStart)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor);
    host.setParam ("inBuiltSynth", 1);
    host.setParam ("block00", 1);
    // The long duration keeps the note sounding until the stop. A note that had already ended by
    // itself would let the test pass with nothing to silence.
    host.setParam ("Dur0", 0);
    host.addInput (0, juce::MidiMessage::noteOn (1, 69, (juce::uint8)127));
    host.run (1, 1);
    host.play();
    host.run (4410, 441);
    host.stop();
    host.run (512, 512); // the ramp down happens in the stop block
    host.play();         // no key held any more: nothing may sound
    // Capturing starts only now, so the ramp down in the stop block does not count towards the
    // peak.
    host.captureAudio = true;
    host.run (4410, 441);
    float peak = 0.0f;
    for (float s : host.capturedAudio)
        peak = std::max (peak, std::abs (s));
    EXPECT_EQ (peak, 0.0f);
}

//==============================================================================
/** Notes that start (positive) or are let go with a tail (negative), in order, on one
    channel; then the note that needs a voice when all five are taken. */
struct StealCase
{
    const char* name;
    std::vector<int> notes;
    int sixth;
    std::vector<int> soundingAfter; // ascending
};

void PrintTo (const StealCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceStealing : public ::testing::TestWithParam<StealCase>
{
};

// The rules written out: the oldest voice on the same note; else the oldest released one; else
// the oldest with its key up; else the oldest; the lowest and the highest held notes are kept
// while anything else can go.
TEST_P (VoiceStealing, TakesTheVoiceTheRulesName)
{
    SineSynth synth;
    synth.addSound (new SynthSound());
    for (int v = 0; v < 5; ++v)
        synth.addVoice (new SynthVoice());
    synth.setCurrentPlaybackSampleRate (48000.0);

    for (int note : GetParam().notes)
        note > 0 ? synth.noteOn (1, note, 0.8f) : synth.noteOff (1, -note, 0.0f, true);
    synth.noteOn (1, GetParam().sixth, 0.8f);

    std::vector<int> sounding;
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (const int note = synth.getVoice (v)->getCurrentlyPlayingNote(); note >= 0)
            sounding.push_back (note);
    std::sort (sounding.begin(), sounding.end());
    EXPECT_EQ (sounding, GetParam().soundingAfter);
}

INSTANTIATE_TEST_SUITE_P (
    SixthNote, VoiceStealing,
    ::testing::Values (
        StealCase{"LowestIsOldest", {40, 50, 60, 70, 80}, 65, {40, 60, 65, 70, 80}},
        StealCase{"HighestIsOldest", {80, 50, 60, 70, 40}, 65, {40, 60, 65, 70, 80}},
        StealCase{"LowestAndHighestOldest", {40, 80, 50, 60, 70}, 65, {40, 60, 65, 70, 80}},
        StealCase{"NewNoteBelowAll", {40, 50, 60, 70, 80}, 30, {30, 40, 60, 70, 80}},
        StealCase{"ReleasedGoesFirst", {40, 50, 60, 70, 80, -70}, 65, {40, 50, 60, 65, 80}},
        StealCase{
            "ReleasedLowestIsNotProtected", {40, 50, 60, 70, 80, -40}, 65, {50, 60, 65, 70, 80}},
        StealCase{"SameNoteTakesItsOwnVoice", {40, 50, 60, 70, 80}, 60, {40, 50, 60, 70, 80}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** The voice as it was before silent voices skipped ahead and samples were read at phases
    computed from the block's start: a per-voice table, the phase added up sample by sample,
    silent or not. Renders made with it are what the synth must still sound like. */
class ReferenceVoice final : public juce::SynthesiserVoice
{
public:
    ReferenceVoice()
    {
        // One full sine period over the table: k + k over size, times pi, is the angle 2 * pi * k
        // / size.
        for (int k = 0; k < size; ++k)
            table[(size_t)k] =
                (float)std::sin ((double)(k + k) * juce::MathConstants<double>::pi * (1.0 / size));
        // The extra entry repeats the first, so that interpolating from the last index can read
        // entry i + 1 without wrapping.
        table[(size_t)size] = table[0];
    }

    bool canPlaySound (juce::SynthesiserSound* sound) override
    {
        return dynamic_cast<SynthSound*> (sound) != nullptr;
    }
    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        // The phase is not reset here: a note goes on from wherever the last one, or the silence
        // after it, left it. SilentVoiceOnlyMovesItsPhase relies on this.
        frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // At a fifth each, the five voices the synths in these tests are given add up to 1.0 at
        // most.
        level.setTargetValue (velocity / 5.0f);
    }
    void stopNote (float, bool allowTailOff) override
    {
        // Without a tail the voice gives up its note at once, but the level still ramps to zero,
        // so later blocks fade the sound out instead of cutting it off.
        if (!allowTailOff)
            clearCurrentNote();
        level.setTargetValue (0.0f);
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void resetForRate (double rate)
    {
        // Until this has been called the rate is 0, and rendering then leaves the phase where it
        // is.
        voiceRate = (double)(int)rate;
        // As a float, 0.01 is slightly too small, and the cast to double keeps it so. At 44100 Hz
        // the product is just under 441 and is rounded down to a ramp of 440 samples; a double
        // 0.01 could give 441.
        level.reset (rate, (double)0.01f);
    }

    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample,
                          int numSamples) override
    {
        // Table entries to advance per sample: 441 Hz at 44100 Hz moves a hundredth of the table
        // each time.
        const double increment = voiceRate > 0.0 ? size * frequency / voiceRate : 0.0;
        std::array<float, 256> chunk{};
        while (numSamples > 0)
        {
            const int n = juce::jmin (numSamples, (int)chunk.size());
            // A level that has reached zero is not enough: a voice whose ramp is still running has
            // samples to write.
            const bool silent =
                !level.isSmoothing() && Larkspur::exactlyEqual (level.getTargetValue(), 0.0f);
            // Decided once per chunk. A 440-sample ramp ends 184 samples into the second chunk of
            // 256, and getNextValue() simply returns the target from there on.
            const bool ramping = level.isSmoothing();
            const float steadyGain = level.getCurrentValue();
            for (int k = 0; k < n; ++k)
            {
                const float gain = ramping ? level.getNextValue() : steadyGain;
                double t = phase + increment;
                if (t >= size)
                {
                    t -= size;
                    // One subtraction is enough as long as the increment is smaller than the
                    // table, that is, for notes below the sample rate. Beyond that, fmod brings
                    // the phase back into range.
                    if (t >= size)
                        t = std::fmod (t, (double)size);
                }
                phase = t;
                // The phase has already moved by now, so silence advances it just as sound does.
                if (silent)
                    continue;
                const int i = (int)phase & (size - 1);
                const float f = (float)(phase - (int)phase);
                // Blends the two neighbouring entries: phase 10.25 gives a quarter of entry 11 and
                // three quarters of entry 10.
                const float s = table[(size_t)i + 1] * f + (1.0f - f) * table[(size_t)i];
                chunk[(size_t)k] = s * gain;
            }
            if (!silent)
                for (int ch = 0; ch < output.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::add (output.getWritePointer (ch, startSample),
                                                      chunk.data(), n);
            startSample += n;
            numSamples -= n;
        }
    }
    using juce::SynthesiserVoice::renderNextBlock;

    double phase = 0.0;

private:
    // Takes its size from SynthVoice, so both read tables of the same resolution and differ only
    // in how they get the phase.
    static constexpr int size = (int)SynthVoice::tableSize;
    std::array<float, size + 1> table{};
    double frequency = 0.0, voiceRate = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;
};

/** What the reference voices make of the notes a render sent to the synth, block by block as
    the render ran (the synth hears each block's output MIDI). */
juce::AudioBuffer<float> referenceAudio (const RenderResult& render, const RenderSettings& settings)
{
    SineSynth synth;
    synth.addSound (new SynthSound());
    for (int v = 0; v < 5; ++v)
        static_cast<ReferenceVoice*> (synth.addVoice (new ReferenceVoice()))
            ->resetForRate (settings.sampleRate);
    synth.setCurrentPlaybackSampleRate (settings.sampleRate);

    const int total = render.audio.getNumSamples();
    juce::AudioBuffer<float> out (2, total);
    out.clear();
    size_t next = 0;
    for (int start = 0; start < total; start += settings.blockSize)
    {
        const int n = juce::jmin (settings.blockSize, total - start);
        juce::MidiBuffer midi;
        // Moves on through the events and never back, so they must be in order of time. With
        // blocks of 512, an event at sample 1000 goes into the block starting at 512, at offset
        // 488.
        for (; next < render.midi.size() && render.midi[next].sample < start + n; ++next)
            midi.addEvent (render.midi[next].message, (int)(render.midi[next].sample - start));
        // The view refers to the memory of out, so the synth writes straight into its place in the
        // result.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        synth.renderNextBlock (view, midi, 0, n);
    }
    return out;
}

struct RenderCase
{
    double rate;
    int blockSize;
};

class SynthMatchesReference : public ::testing::TestWithParam<RenderCase>
{
};

// The bundled example sounds as it did with the per-sample phase: notes start on the same
// samples and every sample is within the rounding of the phase.
TEST_P (SynthMatchesReference, BundledExample)
{
    auto settings = bundledExampleOptions().settings;
    settings.sampleRate = GetParam().rate;
    settings.blockSize = GetParam().blockSize;

    const auto render = OfflineRender::run (settings);
    ASSERT_TRUE (render.error.isEmpty()) << render.error;
    const auto reference = referenceAudio (render, settings);

    float peak = 0.0f, worst = 0.0f;
    int worstAt = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < render.audio.getNumSamples(); ++i)
        {
            const float ours = render.audio.getSample (ch, i);
            peak = std::max (peak, std::abs (ours));
            const float difference = std::abs (ours - reference.getSample (ch, i));
            if (difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        }
    // Guards the comparison below: a render without any notes would match its reference perfectly.
    EXPECT_GT (peak, 0.2f) << "the example is heard";
    EXPECT_LT (worst, 1.0e-5f) << "at sample " << worstAt;
    RecordProperty ("peak_difference", juce::String (worst, 12).toStdString());
}

INSTANTIATE_TEST_SUITE_P (Blocks, SynthMatchesReference,
                          ::testing::Values (RenderCase{44100.0, 512}, RenderCase{48000.0, 128},
                                             RenderCase{48000.0, 37}));

// A silent voice writes nothing and costs one phase step, whatever the length; its phase is
// where a per-sample oscillator would be, and its next note starts there.
TEST (Synth, SilentVoiceOnlyMovesItsPhase)
{
    SynthVoice voice;
    ReferenceVoice reference;
    for (auto* v : std::initializer_list<juce::SynthesiserVoice*>{&voice, &reference})
        v->setCurrentPlaybackSampleRate (48000.0);
    voice.resetForRate (48000.0);
    reference.resetForRate (48000.0);

    juce::AudioBuffer<float> scratch (2, 4096);
    auto play = [&] (auto& v, int note, int sounding, int silent)
    {
        v.startNote (note, 1.0f, nullptr, 0);
        scratch.clear();
        v.renderNextBlock (scratch, 0, sounding);
        v.stopNote (0.0f, true);
        v.renderNextBlock (scratch, 0, 4096); // the ramp down, then silence
        // Goes through the silence in pieces that fit the scratch buffer. A minute at 48000 Hz is
        // 2,880,000 samples: 703 pieces of 4096 and a last one of 512.
        for (int done = 0; done < silent; done += 4096)
            v.renderNextBlock (scratch, 0, juce::jmin (4096, silent - done));
    };
    play (voice, 69, 1000, 48000 * 60);
    play (reference, 69, 1000, 48000 * 60);
    ASSERT_TRUE (voice.isSilent());
    EXPECT_NEAR (voice.getPhase(), reference.phase, 1.0e-6);

    std::array<float, 300> mono;
    // Filled with a value other than zero, so that even writing zeros would be noticed.
    mono.fill (7.0f);
    EXPECT_FALSE (voice.renderMono (mono.data(), (int)mono.size(), true));
    for (float s : mono)
        ASSERT_EQ (s, 7.0f) << "a silent voice writes nothing";
    juce::AudioBuffer<float> discard (1, (int)mono.size());
    // Moves the reference on by the same 300 samples, or the two would start the next note at
    // different phases.
    reference.renderNextBlock (discard, 0, (int)mono.size());

    // The next note, from the phase the silence left.
    voice.startNote (76, 0.8f, nullptr, 0);
    reference.startNote (76, 0.8f, nullptr, 0);
    juce::AudioBuffer<float> ours (1, 2000), theirs (1, 2000);
    ours.clear();
    theirs.clear();
    voice.renderNextBlock (ours, 0, 2000);
    reference.renderNextBlock (theirs, 0, 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (ours.getSample (0, i), theirs.getSample (0, i), 1.0e-6f) << i;
}

// Voices are mixed into one channel and added to every channel; on a buffer that already holds
// a signal they add to it.
TEST (Synth, MixesItsVoicesOntoEveryChannel)
{
    SineSynth synth;
    synth.addSound (new SynthSound());
    for (int v = 0; v < 5; ++v)
        static_cast<SynthVoice*> (synth.addVoice (new SynthVoice()))->resetForRate (44100.0);
    synth.setCurrentPlaybackSampleRate (44100.0);

    SineSynth reference;
    reference.addSound (new SynthSound());
    for (int v = 0; v < 5; ++v)
        static_cast<ReferenceVoice*> (reference.addVoice (new ReferenceVoice()))
            ->resetForRate (44100.0);
    reference.setCurrentPlaybackSampleRate (44100.0);

    juce::MidiBuffer midi;
    // The notes start at samples 480, 520 and 550. Note 52 is released at 900, before its
    // 440-sample ramp up would end at 960, so a ramp that turns around midway is covered too.
    for (int note : {48, 52, 55})
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 10 * note);
    midi.addEvent (juce::MidiMessage::noteOff (1, 52), 900);

    juce::AudioBuffer<float> ours (2, 2048), theirs (2, 2048);
    // With 0.25 already in the buffers, a synth that overwrote them or mixed into one channel only
    // would differ from the reference.
    for (auto* b : {&ours, &theirs})
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                b->setSample (ch, i, 0.25f);
    synth.renderNextBlock (ours, midi, 0, 2048);
    reference.renderNextBlock (theirs, midi, 0, 2048);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (ours.getSample (ch, i), theirs.getSample (ch, i), 1.0e-6f)
                << ch << " " << i;
    // Notes 48 and 55 are still held at sample 1500, so a value unlike the 0.25 put in shows that
    // the comparison was not between two untouched buffers.
    EXPECT_NE (ours.getSample (0, 1500), 0.25f);
}
} // namespace
