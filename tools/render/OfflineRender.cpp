/*
 * Plays a Larkspur processor without a host and collects its notes, and on request its audio, for
 * writing to MIDI and WAV files. run() layers the settings onto a new processor in a fixed order:
 * state file, program, parameters, lanes, then the start scene. After that it takes the state,
 * builds a session from the sorted input, the transport and the fill changes, and hands it to
 * OfflineSession. A step that fails ends the run with result.error set, so a caller must look
 * there first. The write functions take the finished result with the same settings, which supply
 * the tempo and sample rate.
 */
#include "OfflineRender.h"

#include "InputFile.h"
#include "engine/SharedTables.h"
#include "model/StateChunk.h"
#include "presets/PresetFile.h"
#include "render/AtomicFileOutput.h"
#include "render/PatternExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <set>

namespace
{

// A render never reads or writes the user's preset file.
juce::File unusedPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("larkspur-render-no-presets")
        .getChildFile ("none.json");
}

// Returns the lowest grid on the channel, or -1 when none sends there. Grids that share a channel
// cannot be told apart by their output, so run() counts all their notes for the first of them.
int gridOfChannel (const RenderResult& result, int channel)
{
    for (int g = 0; g < Larkspur::numGrids; ++g)
        if (result.channelOfGrid[(size_t)g] == channel)
            return g;
    return -1;
}

juce::String audioTooLong (const OfflineSessionSpec& session)
{
    const auto limit = OfflineRender::maxSamplesOfAudio();
    if (session.numSamples <= limit)
        return {};
    // Hours are samples / rate / 3600: a limit of 1073741824 samples at 44100 Hz prints as 6.8
    // hours.
    return "the audio of " + juce::String (session.numSamples) + " samples (" +
           juce::String ((double)session.numSamples / session.sampleRate / 3600.0, 1) +
           " hours) is too long to hold for --wav; at most " + juce::String (limit) + " samples (" +
           juce::String ((double)limit / session.sampleRate / 3600.0, 1) +
           " hours) fit: render fewer bars, or leave out --wav";
}

/** The engine never takes input on a channel that a grid sends on as a key (its own output
    fed back would play itself), so keys there play nothing, silently. */
juce::StringArray keysOnOutputChannels (const RenderResult& result)
{
    // Held keys have no channel in the settings and count as channel 1; other input counts by the
    // channel of its note-ons.
    std::set<int> keyChannels;
    if (!result.session.heldKeys.empty())
        keyChannels.insert (1);
    for (const auto& [sample, message] : result.session.input)
        if (message.isNoteOn())
            keyChannels.insert (message.getChannel());

    juce::StringArray warnings;
    for (int g = 0; g < Larkspur::numGrids; ++g)
    {
        const int channel = result.channelOfGrid[(size_t)g];
        if (keyChannels.count (channel) > 0)
            warnings.add ("grid " + juce::String (g + 1) + " sends on channel " +
                          juce::String (channel) + " (" +
                          Larkspur::gridParamId (StemIndex::gridMidiRoute, g) +
                          "), the channel the keys come in on: input on a grid's output channel "
                          "is never taken as a key, so those keys play nothing");
    }
    return warnings;
}
} // namespace

juce::int64 OfflineRender::lengthInSamples (const RenderSettings& settings)
{
    // A bar is four quarter notes: at 120 BPM and 44100 Hz it lasts 4 * 60 / 120 * 44100 = 88200
    // samples, so 4 bars give 352800.
    const auto samplesPerBar = 4.0 * 60.0 / settings.tempo * settings.sampleRate;
    return settings.lengthInSamples > 0 ? settings.lengthInSamples
                                        : (juce::int64)std::llround (settings.bars * samplesPerBar);
}

juce::int64 OfflineRender::barStart (const RenderSettings& settings, int bar)
{
    // The first sample at or after the bar's position, as the sequencer finds its bar lines
    // (with the same tolerance), so that a switch there holds for the bar's first step.
    const double quarterNotesPerSample = settings.tempo / 60.0 / settings.sampleRate;
    const double target = 4.0 * (bar - 1) - 1.0e-9;
    // The division is only a first guess that rounding can shift by a sample; the loops settle it
    // by multiplying back. For bar 2 at 120 BPM and 44100 Hz the target is just under 4 and the
    // guess 88200. Sample 88199 lies at about 3.99995, before the target, so 88200 stays.
    auto sample = (juce::int64)std::ceil (target / quarterNotesPerSample);
    while (sample > 0 && (double)(sample - 1) * quarterNotesPerSample >= target)
        --sample;
    while ((double)sample * quarterNotesPerSample < target)
        ++sample;
    return juce::jmax<juce::int64> (0, sample);
}

juce::String OfflineRender::fillChanges (const RenderSettings& settings, juce::int64 numSamples,
                                         std::vector<ParameterChange>& changes)
{
    // The set merges overlapping and touching stretches: 2-3 and 3-4 become bars 2, 3 and 4, with
    // one switch on at bar 2 and one off at bar 5. It also yields the bars in ascending order, so
    // the changes are added in time order.
    std::set<int> held;
    for (const auto& [first, last] : settings.fillBars)
        for (int bar = first; bar <= last; ++bar)
            held.insert (bar);

    const auto fill = Larkspur::globalParamId (StemIndex::fill);
    for (const int bar : held)
    {
        // A bar that begins exactly at numSamples is refused too, as no sample of it is rendered.
        // Changes added for earlier bars stay in the vector, so it must not be used after an
        // error.
        if (barStart (settings, bar) >= numSamples)
        {
            const auto samplesPerBar = 4.0 * 60.0 / settings.tempo * settings.sampleRate;
            return "--fill: bar " + juce::String (bar) + " begins after the render's end (" +
                   juce::String ((double)numSamples / samplesPerBar, 2) + " bars)";
        }
        if (held.count (bar - 1) == 0)
            changes.push_back ({barStart (settings, bar), fill, 1.0f});
        // No switch off is added when the stretch lasts to the end: in a render of 4 bars of 88200
        // samples, bar 5 would begin at 352800, the first sample not rendered.
        if (held.count (bar + 1) == 0 && barStart (settings, bar + 1) < numSamples)
            changes.push_back ({barStart (settings, bar + 1), fill, 0.0f});
    }
    return {};
}

juce::int64 OfflineRender::maxSamplesOfAudio()
{
    const auto halfTheMemory =
        (juce::int64)juce::SystemStats::getMemorySizeInMegabytes() * 1024 * 1024 / 2;
    // A stereo sample takes 8 bytes. With 16384 MB of memory, half of it holds 1073741824 samples;
    // from 32768 MB up the int limit is the smaller one.
    const auto bytesPerSample = (juce::int64) (2 * sizeof (float));
    return juce::jmin<juce::int64> (std::numeric_limits<int>::max(),
                                    halfTheMemory / bytesPerSample);
}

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
        if (const auto error = InputFile::read (settings.stateFile, StateChunk::maxBytes, state);
            error.isNotEmpty())
        {
            result.error = "cannot read the state file: " + error;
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

    // The program goes over the restored state and the single parameters go over the program, so
    // an explicit value wins. Usable numbers run from 1 to getNumPrograms() - 1.
    if (settings.program > 0)
    {
        if (settings.program >= processor.getNumPrograms())
        {
            result.error = "the preset file has no program " + juce::String (settings.program);
            return result;
        }
        processor.setCurrentProgram (settings.program);
    }

    result.error = applyParameters (processor, settings.parameters);
    if (result.error.isNotEmpty())
        return result;
    for (const auto& [address, value] : settings.lanes)
        processor.setLaneValue (address.lane, address.grid, address.step, value);

    // A copy, because the settings are const and the MIDI file's notes and the program changes for
    // scenes are added to it.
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
    // Captured once parameters and lanes are in place, so that sceneRequests() and the channel
    // table below read the routes in effect, whether a state, a program or a parameter set them.
    result.settings = processor.getProgramLibrary().capture ({});
    result.settings.lanes = processor.getLanes();

    int startScene = -1;
    result.error = sceneRequests (settings, result.settings, input, startScene);
    if (result.error.isNotEmpty())
        return result;
    if (startScene >= 0)
    {
        // Asked for while the transport stands still: it plays from the first sample.
        result.error = applyParameters (
            processor, {{Larkspur::globalParamId (StemIndex::scene), (float)startScene}});
        // The capture was made before the scene was set, so its copy is brought in line here.
        result.settings.valueOf (StemIndex::scene) = startScene;
    }
    // The input, the MIDI file's tracks and the program changes were appended one after another,
    // so times can run backwards where they join. A stable sort keeps the order of events on the
    // same sample, such as a note-off ahead of the note-on that repeats its key.
    std::stable_sort (input.begin(), input.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    // Taken before anything plays, so this is the state the render starts from, with the start
    // scene already applied.
    processor.getStateInformation (result.state);
    // The render has no message thread to keep the engine's copy of the playing scene up to
    // date: it takes the settings as they are now, for a switch back to that scene.
    processor.getScenes().publishPlayingScene();

    auto& session = result.session;
    session.tempo = settings.tempo;
    session.sampleRate = settings.sampleRate;
    session.blockSize = settings.blockSize;
    session.numSamples = lengthInSamples (settings);
    session.heldKeys = settings.heldKeys;
    session.input = std::move (input);
    session.transport = settings.transport;
    std::stable_sort (session.transport.begin(), session.transport.end(),
                      [] (const auto& a, const auto& b) { return a.at < b.at; });
    session.keepAudio = settings.keepAudio;
    // Very few bars round to nothing: at 88200 samples per bar, 0.000005 bars are 0.441 samples,
    // which becomes 0.
    if (session.numSamples <= 0)
    {
        result.error = "the render is shorter than one sample";
        return result;
    }
    result.error = fillChanges (settings, session.numSamples, session.parameterChanges);
    if (result.error.isNotEmpty())
        return result;
    if (settings.keepAudio)
    {
        result.error = audioTooLong (session);
        if (result.error.isNotEmpty())
            return result;
    }

    // keysOnOutputChannels() and gridOfChannel() both read this table, so it is filled before
    // either is called. The first also needs the session's held keys and input.
    for (int g = 0; g < Larkspur::numGrids; ++g)
        result.channelOfGrid[(size_t)g] = result.settings.valueOf (StemIndex::gridMidiRoute, g);
    result.warnings = keysOnOutputChannels (result);

    auto played = OfflineSession::run (processor, session, progress);
    // Parameter changes carry identifiers, and the session reports those it did not find. The
    // result then keeps neither notes nor audio.
    if (!played.unknownParameters.isEmpty())
    {
        result.error = "no parameter to change: " + played.unknownParameters.joinIntoString (", ");
        return result;
    }
    result.midi = std::move (played.midi);
    result.audio = std::move (played.audio);
    result.numSamples = session.numSamples;

    for (const auto& e : result.midi)
        if (e.message.isNoteOn())
            if (const int g = gridOfChannel (result, e.message.getChannel()); g >= 0)
                ++result.notesPerGrid[(size_t)g];

    return result;
}

juce::Result OfflineRender::writeMidiFile (const RenderResult& result,
                                           const RenderSettings& settings, const juce::File& file)
{
    // The plug-in's clip export writes the same file.
    return PatternExport::writeMidiFile (result.midi, settings.tempo, settings.sampleRate,
                                         result.numSamples, file);
}

juce::Result OfflineRender::writeWavFile (const RenderResult& result,
                                          const RenderSettings& settings, const juce::File& file)
{
    AtomicFileOutput output (file);
    // Failures are collected in output. commit() comes after this block, when the writer and the
    // stream are gone and their bytes are written.
    if (auto stream = output.createStream())
    {
        juce::WavAudioFormat wav;
        // createWriterFor() takes over the stream only when it succeeds; on failure the stream
        // pointer still owns and deletes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), settings.sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            output.fail ("the WAV format cannot take this sample rate");
        }
        else
        {
            stream.release(); // the writer owns the stream now
            if (!writer->writeFromAudioSampleBuffer (result.audio, 0, result.audio.getNumSamples()))
                output.fail ("the audio could not be written");
            writer.reset(); // writes the final header
        }
    }
    return output.commit() ? juce::Result::ok() : juce::Result::fail (output.getError());
}

juce::String
OfflineRender::applyParameters (LarkspurAudioProcessor& processor,
                                const std::vector<std::pair<juce::String, float>>& plainValues)
{
    for (const auto& [id, value] : plainValues)
    {
        // The cast gives null both for an unknown identifier and for a parameter that is not
        // ranged, so the two share one error.
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        if (param == nullptr)
            return "no parameter with the identifier " + id;
        const auto& range = param->getNormalisableRange();
        // The test is negated so that NaN, for which both comparisons are false, is refused as
        // well. Both ends of the range are allowed.
        if (!(value >= range.start && value <= range.end))
            return id + " must be between " + juce::String (range.start) + " and " +
                   juce::String (range.end);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    return {};
}

std::map<juce::String, float> OfflineRender::normalisedValues (const Larkspur::Settings& settings)
{
    // The parameters' own conversion: a step of the range is (value - minimum) / (maximum -
    // minimum) in single precision, a choice's minimum is 0 and a switch's range is 0..1.
    std::map<juce::String, float> normalised;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& p)
        {
            // With a row from -12 to 12, the value 6 gives (6 + 12) / 24 = 0.75. The maximum must
            // be above the minimum, as the span is the divisor.
            const auto start = (float)p.row.minimum, end = (float)p.row.maximum;
            normalised[p.id()] =
                juce::jlimit (0.0f, 1.0f, ((float)settings[p] - start) / (end - start));
        });
    return normalised;
}

std::map<juce::String, int> OfflineRender::laneValues (const Larkspur::StepLanes& lanes)
{
    std::map<juce::String, int> values;
    // Lane ids are taken to run from 0 to count - 1 and index Lane::ranges directly, so the enum
    // and that table must keep the same order.
    for (int lane = 0; lane < Larkspur::Lane::count; ++lane)
        for (int g = 0; g < Larkspur::numGrids; ++g)
            for (int s = 0; s < Larkspur::numSteps; ++s)
            {
                const Larkspur::Lane::Address address{(Larkspur::Lane::Id)lane, g, s};
                const int value = lanes.get (address.lane, g, s);
                // A step missing from the map stands at its lane's default.
                if (value != Larkspur::Lane::ranges[(size_t)lane].defaultValue)
                    values[address.identifier()] = value;
            }
    return values;
}

juce::String
OfflineRender::sceneRequests (const RenderSettings& settings, const Larkspur::Settings& applied,
                              std::vector<std::pair<juce::int64, juce::MidiMessage>>& input,
                              int& startScene)
{
    startScene = -1;
    if (settings.sceneChanges.empty())
        return {};
    if (!settings.transport.empty())
        return "--scene-at counts the bars of a steady transport: it cannot be used with "
               "--transport";
    if (applied.valueOf (StemIndex::programChangeScenes) == 0)
        return "--scene-at sends program changes, which programChangeScenes=0 ignores";

    // A channel no grid sends on: the engine takes no input from a grid's own channel.
    int channel = 1;
    // Tries the channels from 1 up until no grid uses one: with grids on 1, 2 and 4 it stops at 3.
    // When all 16 are taken it ends at 17, which the test below catches.
    for (bool taken = true; taken && channel <= 16;)
    {
        taken = false;
        for (int g = 0; g < Larkspur::numGrids; ++g)
            taken = taken || applied.valueOf (StemIndex::gridMidiRoute, g) == channel;
        if (taken)
            ++channel;
    }
    if (channel > 16)
        return "--scene-at needs a channel that no grid sends on";

    // As the engine finds its bar lines: the first sample whose position reaches the bar.
    const double quartersPerSample = settings.tempo / 60.0 / settings.sampleRate;
    auto barStart = [quartersPerSample] (int bar)
    {
        const double target = 4.0 * (bar - 1) - 1.0e-9;
        // Rounds down and lets the loops correct it: for bar 2 at 120 BPM and 44100 Hz it starts
        // from 88199 and the second loop lifts it to 88200, the sample OfflineRender::barStart()
        // finds too.
        auto sample = (juce::int64)std::floor (target / quartersPerSample);
        while (sample > 0 && (double)(sample - 1) * quartersPerSample >= target)
            --sample;
        while ((double)sample * quartersPerSample < target)
            ++sample;
        return sample;
    };

    // At once: on the bar's first sample, whose input the grids take before they play it. At a
    // bar or a resync: on the sample before, so that this bar's line is the next one.
    const bool now = applied.valueOf (StemIndex::sceneChange) == 2;
    for (const auto& [bar, scene] : settings.sceneChanges)
    {
        // No sample comes before the first one to carry a request, so bar 1 is handed back to
        // run(). If it is listed more than once, the last scene wins.
        if (bar == 1)
        {
            startScene = scene;
            continue;
        }
        // With bar 2 at sample 88200, an immediate change is sent at 88200 and one that waits for
        // a bar line at 88199. run() sorts these into the rest of the input afterwards.
        const auto at = barStart (bar) - (now ? 0 : 1);
        input.emplace_back (at, juce::MidiMessage::programChange (channel, scene));
    }
    return {};
}

bool OfflineRender::readMidiFile (const juce::File& file, double sampleRate,
                                  std::vector<std::pair<juce::int64, juce::MidiMessage>>& events,
                                  juce::String& error)
{
    // Read whole first: the framework's reader would take a device's endless bytes.
    juce::MemoryBlock bytes;
    error = InputFile::read (file, InputFile::maxMidiBytes, bytes);
    if (error.isNotEmpty())
        return false;
    // With false the stream reads from bytes without copying them, so bytes has to outlive it.
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile midiFile;
    if (!midiFile.readFrom (in))
    {
        error = "not a standard MIDI file: " + file.getFullPathName();
        return false;
    }
    // This follows the tempo events in the file itself, so the notes keep the file's timing
    // whatever settings.tempo is.
    midiFile.convertTimestampTicksToSeconds();

    // Tracks are appended one after another, so the events are not yet in time order across them.
    // A note at 0.5 seconds lands on sample 22050 at 44100 Hz. Controllers, program changes and
    // other messages are left out.
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (holder->message.isNoteOnOrOff())
                events.emplace_back (
                    (juce::int64)std::llround (holder->message.getTimeStamp() * sampleRate),
                    holder->message);
    return true;
}
