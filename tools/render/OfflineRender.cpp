#include "OfflineRender.h"

#include "engine/PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{

// A render never reads or writes the user's preset file.
juce::File unusedPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("larkspur-render-no-presets")
        .getChildFile ("none.json");
}

int gridOfChannel (LarkspurAudioProcessor& processor, int channel)
{
    for (int g = 0; g < 5; ++g)
        if ((int)processor.getParameters()
                .getRawParameterValue ("gridMidiRoute" + juce::String (g))
                ->load() == channel)
            return g;
    return -1;
}
} // namespace

RenderResult OfflineRender::run (const RenderSettings& settings, const Progress& progress)
{
    RenderResult result;

    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile =
        settings.presetFile != juce::File() ? settings.presetFile : unusedPresetFile();
    options.bundledPresetFile = unusedPresetFile();
    LarkspurAudioProcessor processor (options);

    if (settings.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (!settings.stateFile.loadFileAsData (state))
        {
            result.error = "cannot read the state file " + settings.stateFile.getFullPathName();
            return result;
        }
        processor.setStateInformation (state.getData(), (int)state.getSize());
    }

    if (settings.program > 0)
    {
        if (settings.program >= processor.getNumPrograms())
        {
            result.error = "the preset file has no program " + juce::String (settings.program);
            return result;
        }
        processor.setCurrentProgram (settings.program);
    }

    for (const auto& [id, value] : settings.parameters)
    {
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        if (param == nullptr)
        {
            result.error = "no parameter with the identifier " + id;
            return result;
        }
        const auto& range = param->getNormalisableRange();
        if (value < range.start || value > range.end)
        {
            result.error = id + " must be between " + juce::String (range.start) + " and " +
                           juce::String (range.end);
            return result;
        }
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    auto input = settings.input;
    if (settings.midiInFile != juce::File())
    {
        juce::String error;
        if (!readMidiFile (settings.midiInFile, settings.sampleRate, input, error))
        {
            result.error = error;
            return result;
        }
    }
    std::stable_sort (input.begin(), input.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    OfflineTransport playHead;
    playHead.bpm = settings.tempo;
    playHead.rate = settings.sampleRate;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);

    juce::AudioBuffer<float> block (2, settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);

    // The held keys arrive while the transport is still stopped, as when a player holds a
    // chord before pressing play.
    for (int note : settings.heldKeys)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
    processor.processBlock (block, midi);

    const auto samplesPerBar = 4.0 * 60.0 / settings.tempo * settings.sampleRate;
    result.numSamples = (juce::int64)std::llround (settings.bars * samplesPerBar);
    result.audio.setSize (
        2, (int)juce::jmin<juce::int64> (result.numSamples, std::numeric_limits<int>::max()));
    result.audio.clear();

    playHead.playing = true;
    size_t nextInput = 0;
    double lastReported = 0.0;

    for (juce::int64 start = 0; start < result.numSamples; start += settings.blockSize)
    {
        const int n = (int)juce::jmin<juce::int64> (settings.blockSize, result.numSamples - start);
        playHead.sample = start;

        midi.clear();
        while (nextInput < input.size() && input[nextInput].first < start + n)
        {
            midi.addEvent (input[nextInput].second,
                           (int)juce::jmax<juce::int64> (0, input[nextInput].first - start));
            ++nextInput;
        }

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        processor.processBlock (view, midi);

        for (int ch = 0; ch < 2; ++ch)
            result.audio.copyFrom (ch, (int)start, view, ch, 0, n);
        for (const auto event : midi)
            result.midi.push_back ({start + event.samplePosition, event.getMessage()});

        if (progress)
        {
            const double fraction = (double)(start + n) / (double)result.numSamples;
            if (fraction - lastReported >= 0.1 || start + n == result.numSamples)
            {
                progress (fraction);
                lastReported = fraction;
            }
        }
    }

    // Stop the transport so that every note still sounding is ended.
    playHead.playing = false;
    playHead.sample = result.numSamples;
    midi.clear();
    processor.processBlock (block, midi);
    for (const auto event : midi)
        result.midi.push_back ({result.numSamples + event.samplePosition, event.getMessage()});

    for (const auto& e : result.midi)
        if (e.message.isNoteOn())
            if (const int g = gridOfChannel (processor, e.message.getChannel()); g >= 0)
                ++result.notesPerGrid[(size_t)g];

    processor.setPlayHead (nullptr);
    return result;
}

bool OfflineRender::writeMidiFile (const RenderResult& result, const RenderSettings& settings,
                                   const juce::File& file)
{
    constexpr int ticksPerQuarter = 960;
    const double ticksPerSample = ticksPerQuarter * settings.tempo / 60.0 / settings.sampleRate;

    std::map<int, juce::MidiMessageSequence> tracks;
    for (const auto& e : result.midi)
    {
        auto m = e.message;
        m.setTimeStamp (std::round ((double)e.sample * ticksPerSample));
        tracks[m.getChannel()].addEvent (m);
    }

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (
        juce::MidiMessage::tempoMetaEvent ((int)std::llround (60000000.0 / settings.tempo)));
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
    midiFile.addTrack (conductor);

    for (auto& [channel, sequence] : tracks)
    {
        sequence.addEvent (
            juce::MidiMessage::textMetaEvent (3, "Channel " + juce::String (channel)), 0);
        sequence.sort();
        sequence.updateMatchedPairs();
        midiFile.addTrack (sequence);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;
    const bool ok = midiFile.writeTo (out);
    out.flush();
    return ok && !out.getStatus().failed();
}

bool OfflineRender::writeWavFile (const RenderResult& result, const RenderSettings& settings,
                                  const juce::File& file)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), settings.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (result.audio, 0, result.audio.getNumSamples());
}

bool OfflineRender::readMidiFile (const juce::File& file, double sampleRate,
                                  std::vector<std::pair<juce::int64, juce::MidiMessage>>& events,
                                  juce::String& error)
{
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;
    if (!in.openedOk() || !midiFile.readFrom (in))
    {
        error = "not a standard MIDI file: " + file.getFullPathName();
        return false;
    }
    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (holder->message.isNoteOnOrOff())
                events.emplace_back (
                    (juce::int64)std::llround (holder->message.getTimeStamp() * sampleRate),
                    holder->message);
    return true;
}
