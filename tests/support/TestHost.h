#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
        info.setTimeInSamples (timeInSamples);
        return info;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    bool reportsPosition = true;
    bool reportsPpq = true; // jalv's reports reach the plug-in with a sample position only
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

/** Drives a processor the way a host does: a transport that runs in samples, blocks of a
    chosen size, input MIDI at absolute sample times, and the output MIDI collected. */
class TestHost
{
public:
    explicit TestHost (LarkspurAudioProcessor& p, double rate = 44100.0, int maxBlock = 512)
        : processor (p)
        , sampleRate (rate)
        , maxBlockSize (maxBlock)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, maxBlock);
        audio.setSize (2, juce::jmax (maxBlock, 8192));
        midi.ensureSize (64 * 1024);
    }

    ~TestHost() { processor.setPlayHead (nullptr); }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        jassert (param != nullptr);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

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
            processOneBlock (n);
            numSamples -= n;
        }
    }

    void processOneBlock (int n)
    {
        if (audio.getNumSamples() < n)
            audio.setSize (2, n);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);

        midi.clear();
        for (auto it = pendingInput.begin(); it != pendingInput.end();)
        {
            if (it->first >= position && it->first < position + n)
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
        processor.processBlock (block, midi);
        reported = {true, playHead.playing, playHead.bpm, ppqOffset};

        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            if (msg.isNoteOnOrOff())
                output.push_back ({position + m.samplePosition, msg.getChannel(),
                                   msg.getNoteNumber(),
                                   msg.isNoteOn() ? (int)msg.getVelocity() : 0});
        }
        lastAudio.makeCopyOf (block);
        if (captureAudio)
            capturedAudio.insert (capturedAudio.end(), block.getReadPointer (0),
                                  block.getReadPointer (0) + n);
        if (playHead.playing)
            position += n;
        positionExpectedNext = position;
    }

    /** As an LV2 host decides: a position goes out only at the first block, a start or stop, a
        tempo change or a jump. */
    bool transportChanged() const
    {
        return !reported.once || reported.playing != playHead.playing ||
               reported.bpm != playHead.bpm || reported.ppqOffset != ppqOffset ||
               position != positionExpectedNext;
    }

    double ppqAt (juce::int64 sample) const
    {
        return ppqOffset + (double)sample * playHead.bpm / 60.0 / sampleRate;
    }

    /** Moves the transport (a loop back or a jump). */
    void jumpTo (juce::int64 sample) { position = sample; }

    LarkspurAudioProcessor& processor;
    FakePlayHead playHead;
    double sampleRate;
    int maxBlockSize;
    double ppqOffset = 0.0;
    juce::int64 position = 0;
    bool reportsOnChangeOnly = false; // otherwise a position goes out with every block
    int ppqTicksPerQuarter = 0;       // 0: the exact position
    juce::AudioBuffer<float> audio;
    juce::AudioBuffer<float> lastAudio;
    juce::MidiBuffer midi;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> pendingInput;
    std::vector<NoteEvent> output;
    bool captureAudio = false;
    std::vector<float> capturedAudio; // channel 0 of every block, when captureAudio is set

private:
    struct Reported
    {
        bool once = false, playing = false;
        double bpm = 0.0, ppqOffset = 0.0;
    };
    Reported reported;
    juce::int64 positionExpectedNext = 0;
};

/** Note-ons only, in order. */
inline std::vector<NoteEvent> noteOns (const std::vector<NoteEvent>& events)
{
    std::vector<NoteEvent> ons;
    for (const auto& e : events)
        if (e.velocity > 0)
            ons.push_back (e);
    return ons;
}

/** Delivers pending asynchronous messages (change messages, async updates) for ms milliseconds. */
inline void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A parameter's current value in its own units. */
inline float plain (LarkspurAudioProcessor& p, const juce::String& id)
{
    return p.getParameters().getRawParameterValue (id)->load();
}

/** Sets a parameter in its own units, as a host (or its automation) does: no gesture. */
inline void setPlain (LarkspurAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Processor options that keep tests away from the user's preset file and MIDI devices. */
LarkspurAudioProcessor::Options isolatedOptions();
