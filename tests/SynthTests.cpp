/*
 * Tests the built-in synth at two levels: through the whole processor driven by a TestHost, where
 * the captured audio is examined, and on a bare SynthVoice, whose level can be read after an exact
 * number of samples. The processor tests set their parameters and send the note-on in a one-sample
 * block before play.
 */
#include "TestHost.h"
#include "engine/SynthVoice.h"

#include <gtest/gtest.h>

namespace
{
/** Frequency from the rising zero crossings of a rendered signal. */
double measuredFrequency (const std::vector<float>& signal, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        // Strictly below on one side and at or above on the other, so a sample of exactly zero
        // counts once.
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            if (first < 0)
                first = (int)i;
            last = (int)i;
            ++crossings;
        }
    }
    // Crossings enclose one period fewer than their number: 5 crossings from sample 100 to 500 at
    // 44100 Hz give 4 * 44100 / 400 = 441 Hz. Fewer than two give 0, which also avoids dividing by
    // zero.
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
    // Crossings are placed on whole samples; over this one-second render, one sample of error
    // shifts 880 Hz by about 0.02 Hz, well inside the tolerance.
    EXPECT_NEAR (measuredFrequency (audio, 44100.0), GetParam().hz, 0.5);
}

// Twelve notes up or down double or halve the frequency, so the expected values are exact.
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
    // The split pins the ramp's length: a shorter ramp would already be at 0.2 after 439 samples,
    // and a longer one would miss it after 440.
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
    // No sample rate has been set, so there is no ramp and the level is at its target at once: 0.5
    // / 5 = 0.1.
    voice.startNote (60, 0.5f, nullptr, 0);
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

    // Drops the silent stretch so that peak covers the second run alone; no new note-on is sent.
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
    host.setParam ("Dur0", 0);
    host.addInput (0, juce::MidiMessage::noteOn (1, 69, (juce::uint8)127));
    host.run (1, 1);
    host.play();
    host.run (4410, 441);
    host.stop();
    host.run (512, 512); // the ramp down happens in the stop block
    host.play();         // no key held any more: nothing may sound
    host.captureAudio = true;
    host.run (4410, 441);
    float peak = 0.0f;
    for (float s : host.capturedAudio)
        peak = std::max (peak, std::abs (s));
    // Exactly zero, with no tolerance, so even the faint tail of a ramp would fail.
    EXPECT_EQ (peak, 0.0f);
}
} // namespace
