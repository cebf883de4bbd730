#pragma once

#include "model/ExactlyEqual.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <ostream>
#include <vector>

/** A play head whose position the test sets before each block. */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportsPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        if (reportsPpq)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        if (reportsSamplePosition)
            info.setTimeInSamples (timeInSamples);
        return info;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    bool reportsPosition = true;
    bool reportsPpq = true; // jalv's reports reach the plug-in with a sample position only
    bool reportsSamplePosition = true;
    juce::int64 timeInSamples = 0;
};

/** One MIDI event as the tests compare them. */
struct NoteEvent
{
    juce::int64 sample = 0; // from the start of the render
    int channel = 0;
    int note = 0;
    int velocity = 0; // 0 = note-off (a note-on with velocity 0 or a note-off)

    bool operator== (const NoteEvent& o) const
    {
        return sample == o.sample && channel == o.channel && note == o.note &&
               velocity == o.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& os, const NoteEvent& e)
{
    return os << "{" << e.sample << ", ch" << e.channel << ", n" << e.note << ", v" << e.velocity
              << "}";
}

/** Note-ons only, in order. */
inline std::vector<NoteEvent> noteOns (const std::vector<NoteEvent>& events)
{
    std::vector<NoteEvent> ons;
    for (const auto& e : events)
        if (e.velocity > 0)
            ons.push_back (e);
    return ons;
}

/** Adds an event after all others, without the search through the buffer that makes adding
    tens of thousands of events slow: the events must come in the order of their samples. */
inline void appendInOrder (juce::MidiBuffer& buffer, const juce::uint8* bytes, int sample)
{
    const auto position = (juce::int32)sample;
    const auto size = (juce::uint16)3;
    buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&position), sizeof (position));
    buffer.data.addArray (reinterpret_cast<const juce::uint8*> (&size), sizeof (size));
    buffer.data.addArray (bytes, 3);
}

inline void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& m, int sample)
{
    appendInOrder (buffer, m.getRawData(), sample);
}

/** What a host does around the code that plays its blocks: a transport that runs in samples,
    blocks of a chosen size, input MIDI at absolute sample times, and the output notes collected
    at theirs. What plays a block (a processor or the bare engine) is the subclass's. */
class SimulatedHost
{
public:
    explicit SimulatedHost (double rate)
        : sampleRate (rate)
    {
        midi.ensureSize (64 * 1024);
    }

    virtual ~SimulatedHost() = default;

    /** Queues an input event at an absolute sample time of the render. */
    void addInput (juce::int64 sample, const juce::MidiMessage& m)
    {
        pendingInput.push_back ({sample, m});
    }

    void play() { playHead.playing = true; }
    void stop() { playHead.playing = false; }

    /** Processes numSamples in blocks of blockSize (the last may be shorter). */
    void run (juce::int64 numSamples, int blockSize)
    {
        while (numSamples > 0)
        {
            const int n = (int)juce::jmin<juce::int64> (numSamples, blockSize);
            if (emptyBlockBeforeEach)
                processOneBlock (0);
            processOneBlock (n);
            numSamples -= n;
        }
    }

    /** Plays a block of n samples with the input that falls into it. A block of no samples (which
        LV2 and VST3 hosts may send) carries the input due at the current position. */
    void processOneBlock (int n)
    {
        midi.clear();
        for (auto it = pendingInput.begin(); it != pendingInput.end();)
        {
            if (it->first >= position && it->first < position + juce::jmax (n, 1))
            {
                midi.addEvent (it->second, (int)(it->first - position));
                it = pendingInput.erase (it);
            }
            else
                ++it;
        }

        playHead.ppq = ppqAt (position);
        if (ppqTicksPerQuarter > 0) // a host that rounds its position down to a tick
            playHead.ppq = std::floor (playHead.ppq * ppqTicksPerQuarter) / ppqTicksPerQuarter;
        playHead.timeInSamples = position;
        playHead.reportsPosition = !reportsOnChangeOnly || transportChanged();
        playBlock (n);
        reported = {true, playHead.playing, playHead.bpm, ppqOffset};

        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            if (keepAllOutput)
                allOutput.push_back ({position + m.samplePosition, msg});
            if (msg.isNoteOnOrOff())
                output.push_back ({position + m.samplePosition, msg.getChannel(),
                                   msg.getNoteNumber(),
                                   msg.isNoteOn() ? (int)msg.getVelocity() : 0});
        }
        if (playHead.playing)
            position += n;
        positionExpectedNext = position;
    }

    /** As an LV2 host decides: a position goes out only at the first block, a start or stop, a
        tempo change or a jump. */
    bool transportChanged() const
    {
        return !reported.once || reported.playing != playHead.playing ||
               !Larkspur::exactlyEqual (reported.bpm, playHead.bpm) ||
               !Larkspur::exactlyEqual (reported.ppqOffset, ppqOffset) ||
               position != positionExpectedNext;
    }

    double ppqAt (juce::int64 sample) const
    {
        return ppqOffset + (double)sample * playHead.bpm / 60.0 / sampleRate;
    }

    /** Moves the transport (a loop back or a jump). */
    void jumpTo (juce::int64 sample) { position = sample; }

    FakePlayHead playHead;
    double sampleRate;
    double ppqOffset = 0.0;
    juce::int64 position = 0;
    bool reportsOnChangeOnly = false; // otherwise a position goes out with every block
    int ppqTicksPerQuarter = 0;       // 0: the exact position
    bool emptyBlockBeforeEach = false; // a block of no samples before every block, with the
                                       // input due at its position
    juce::MidiBuffer midi;            // the block's input, then its output
    std::vector<std::pair<juce::int64, juce::MidiMessage>> pendingInput;
    std::vector<NoteEvent> output;
    bool keepAllOutput = false; // collect every message in allOutput, not only the notes
    std::vector<std::pair<juce::int64, juce::MidiMessage>> allOutput;

protected:
    /** Plays one block of n samples at the play head's position: midi holds the block's input
        and is to hold its output. */
    virtual void playBlock (int n) = 0;

private:
    struct Reported
    {
        bool once = false, playing = false;
        double bpm = 0.0, ppqOffset = 0.0;
    };
    Reported reported;
    juce::int64 positionExpectedNext = 0;
};
