#pragma once

#include "TestHost.h"

#include <map>
#include <vector>

/** A host for playing live: a wall clock that runs whether the transport rolls or not (so that
    what a stopped host's instrument plays has its own times), a transport position that only
    moves while it rolls, input at wall-clock times, and every note event collected. */
class LiveHost
{
public:
    explicit LiveHost (LarkspurAudioProcessor& p, double rate = 48000.0)
        : processor (p)
        , sampleRate (rate)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, 4096);
        audio.setSize (2, 4096);
        midi.ensureSize (64 * 1024);
    }

    ~LiveHost() { processor.setPlayHead (nullptr); }

    void set (const juce::String& id, float plainValue) { setPlain (processor, id, plainValue); }

    void press (juce::int64 at, int note, int channel = 1)
    {
        input.push_back ({at, juce::MidiMessage::noteOn (channel, note, (juce::uint8)100)});
    }
    void release (juce::int64 at, int note, int channel = 1)
    {
        input.push_back ({at, juce::MidiMessage::noteOff (channel, note)});
    }

    /** Plays until the wall clock reaches `until`, in blocks of blockSize (the last may be
        shorter). */
    void runUntil (juce::int64 until, int blockSize)
    {
        while (now < until)
            block ((int)juce::jmin<juce::int64> (blockSize, until - now));
    }

    void block (int n)
    {
        if (audio.getNumSamples() < n)
            audio.setSize (2, n);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        midi.clear();
        for (const auto& [at, message] : input)
            if (at >= now && at < now + n)
                midi.addEvent (message, (int)(at - now));

        playHead.ppq = (double)rolled * playHead.bpm / 60.0 / sampleRate;
        playHead.timeInSamples = rolled;
        processor.processBlock (view, midi);

        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            if (msg.isNoteOnOrOff())
                output.push_back ({now + m.samplePosition, msg.getChannel(), msg.getNoteNumber(),
                                   msg.isNoteOn() ? (int)msg.getVelocity() : 0});
        }
        now += n;
        if (playHead.playing)
            rolled += n;
    }

    /** The events from `from` on, moved back by `from`. */
    std::vector<NoteEvent> from (juce::int64 start) const
    {
        std::vector<NoteEvent> moved;
        for (auto e : output)
            if (e.sample >= start)
            {
                e.sample -= start;
                moved.push_back (e);
            }
        return moved;
    }

    /** Note-ons minus note-offs per channel and note: what an instrument would still sound. */
    int notesLeftOn() const
    {
        std::map<std::pair<int, int>, int> open;
        for (const auto& e : output)
            open[{e.channel, e.note}] += e.velocity > 0 ? 1 : -1;
        int left = 0;
        for (const auto& [key, count] : open)
            left += juce::jmax (0, count);
        return left;
    }

    LarkspurAudioProcessor& processor;
    FakePlayHead playHead;
    double sampleRate;
    juce::int64 now = 0;    // the wall clock
    juce::int64 rolled = 0; // the transport's position
    std::vector<std::pair<juce::int64, juce::MidiMessage>> input;
    std::vector<NoteEvent> output;

private:
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
