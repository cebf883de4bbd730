#include "OfflineRender.h"

#include "presets/PresetFile.h"
#include "render/PatternExport.h"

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
        // Rendering the defaults instead would look like success.
        if (!processor.restoreState (state.getData(), (int)state.getSize()))
        {
            result.error =
                "not a Larkspur state, rejected: " + settings.stateFile.getFullPathName();
            return result;
        }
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

    for (auto* param : static_cast<juce::AudioProcessor&> (processor).getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            result.normalisedParameters[ranged->getParameterID()] = ranged->getValue();

    processor.getStateInformation (result.state);

    auto& session = result.session;
    session.tempo = settings.tempo;
    session.sampleRate = settings.sampleRate;
    session.blockSize = settings.blockSize;
    const auto samplesPerBar = 4.0 * 60.0 / settings.tempo * settings.sampleRate;
    session.numSamples = settings.lengthInSamples > 0
                             ? settings.lengthInSamples
                             : (juce::int64)std::llround (settings.bars * samplesPerBar);
    session.heldKeys = settings.heldKeys;
    session.input = std::move (input);
    session.transport = settings.transport;
    std::stable_sort (session.transport.begin(), session.transport.end(),
                      [] (const auto& a, const auto& b) { return a.at < b.at; });

    auto played = OfflineSession::run (processor, session, progress);
    result.midi = std::move (played.midi);
    result.audio = std::move (played.audio);
    result.numSamples = session.numSamples;

    for (int g = 0; g < 5; ++g)
        result.channelOfGrid[(size_t)g] =
            (int)processor.getParameters()
                .getRawParameterValue ("gridMidiRoute" + juce::String (g))
                ->load();
    for (const auto& e : result.midi)
        if (e.message.isNoteOn())
            if (const int g = gridOfChannel (processor, e.message.getChannel()); g >= 0)
                ++result.notesPerGrid[(size_t)g];

    return result;
}

bool OfflineRender::writeMidiFile (const RenderResult& result, const RenderSettings& settings,
                                   const juce::File& file)
{
    // The plug-in's clip export writes the same file.
    return PatternExport::writeMidiFile (result.midi, settings.tempo, settings.sampleRate, file);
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
