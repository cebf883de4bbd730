#pragma once

#include "OfflineTransport.h"

#include <functional>
#include <vector>

/** One MIDI event a processor produced, at its sample time from the transport start. */
struct RenderedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

/** What a simulated host session feeds a processor. */
struct OfflineSessionSpec
{
    double tempo = 120.0;
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::int64 numSamples = 0;
    std::vector<int> heldKeys; // pressed before the transport starts
    std::vector<std::pair<juce::int64, juce::MidiMessage>> input; // sorted, at sample times
};

struct OfflineSessionResult
{
    std::vector<RenderedEvent> midi; // every output event, sample-exact
    juce::AudioBuffer<float> audio;  // the stereo output
};

/** The host side of an offline render: a transport that starts at sample 0, keys held before
    it starts, input played in at its sample times, and a stop at the end that ends every note.

    Only JUCE is used here, so that the same session drives the engine in-process and a built
    plug-in loaded through a plug-in format: both must produce the same MIDI. */
class OfflineSession
{
public:
    using Progress = std::function<void (double fraction)>;

    static OfflineSessionResult run (juce::AudioProcessor& processor,
                                     const OfflineSessionSpec& spec, const Progress& progress = {})
    {
        OfflineSessionResult result;

        OfflineTransport playHead;
        playHead.bpm = spec.tempo;
        playHead.rate = spec.sampleRate;
        processor.setPlayHead (&playHead);
        processor.enableAllBuses();
        processor.prepareToPlay (spec.sampleRate, spec.blockSize);

        const int numChannels = juce::jmax (2, processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, spec.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);

        // The held keys arrive while the transport is still stopped, as when a player holds a
        // chord before pressing play.
        for (int note : spec.heldKeys)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
        block.clear();
        processor.processBlock (block, midi);

        result.audio.setSize (
            2, (int)juce::jmin<juce::int64> (spec.numSamples, std::numeric_limits<int>::max()));
        result.audio.clear();

        playHead.playing = true;
        size_t nextInput = 0;
        double lastReported = 0.0;

        for (juce::int64 start = 0; start < spec.numSamples; start += spec.blockSize)
        {
            const int n = (int)juce::jmin<juce::int64> (spec.blockSize, spec.numSamples - start);
            playHead.sample = start;

            midi.clear();
            while (nextInput < spec.input.size() && spec.input[nextInput].first < start + n)
            {
                midi.addEvent (
                    spec.input[nextInput].second,
                    (int)juce::jmax<juce::int64> (0, spec.input[nextInput].first - start));
                ++nextInput;
            }

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
            view.clear();
            processor.processBlock (view, midi);

            for (int ch = 0; ch < 2; ++ch)
                if (start < result.audio.getNumSamples())
                    result.audio.copyFrom (
                        ch, (int)start, view, ch, 0,
                        juce::jmin (n, result.audio.getNumSamples() - (int)start));
            for (const auto event : midi)
                result.midi.push_back ({start + event.samplePosition, event.getMessage()});

            if (progress)
            {
                const double fraction = (double)(start + n) / (double)spec.numSamples;
                if (fraction - lastReported >= 0.1 || start + n == spec.numSamples)
                {
                    progress (fraction);
                    lastReported = fraction;
                }
            }
        }

        // Stop the transport so that every note still sounding is ended.
        playHead.playing = false;
        playHead.sample = spec.numSamples;
        midi.clear();
        block.clear();
        processor.processBlock (block, midi);
        for (const auto event : midi)
            result.midi.push_back ({spec.numSamples + event.samplePosition, event.getMessage()});

        processor.releaseResources();
        processor.setPlayHead (nullptr);
        return result;
    }
};
