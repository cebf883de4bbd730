#pragma once

#include "OfflineTransport.h" // beside this file: hosts of the built plug-in include it too

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

/** One MIDI event a processor produced, at its sample time from the transport start. */
struct RenderedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

/** A change of the host's transport, at a sample counted from the start of the session whether
    the transport rolls or not (the host's clock, not the transport position). */
struct TransportChange
{
    enum class Kind
    {
        play,   // start rolling from the current position
        stop,   // stop where the transport is
        locate, // move to transport sample `value` (quarter notes `ppq`, else from the tempo)
        tempo   // `value` BPM from here on; the musical position carries on from where it is
    };

    juce::int64 at = 0;
    Kind kind = Kind::play;
    double value = 0.0;
    std::optional<double> ppq;

    static const char* nameOf (Kind k)
    {
        switch (k)
        {
        case Kind::play:
            return "play";
        case Kind::stop:
            return "stop";
        case Kind::locate:
            return "locate";
        case Kind::tempo:
            return "tempo";
        }
        return "";
    }

    /** "SAMPLE play", "SAMPLE stop", "SAMPLE tempo BPM" or "SAMPLE locate POSITION [PPQ]";
        nothing when the text is not one of those. */
    static std::optional<TransportChange> parse (const juce::String& text)
    {
        auto tokens = juce::StringArray::fromTokens (text, " \t", "");
        tokens.removeEmptyStrings();
        // The whole token must be the number: "1.2.3" is a typing error, not 1.2.
        auto isNumber = [] (const juce::String& t)
        {
            const auto chars = t.toStdString();
            double parsed = 0.0;
            const auto [end, error] =
                std::from_chars (chars.data(), chars.data() + chars.size(), parsed);
            return !chars.empty() && error == std::errc() && end == chars.data() + chars.size() &&
                   std::isfinite (parsed);
        };
        if (tokens.size() < 2 || !tokens[0].containsOnly ("0123456789"))
            return std::nullopt;

        TransportChange change;
        change.at = tokens[0].getLargeIntValue();
        for (auto k : {Kind::play, Kind::stop, Kind::locate, Kind::tempo})
            if (tokens[1] == nameOf (k))
                change.kind = k;
        if (tokens[1] != nameOf (change.kind))
            return std::nullopt;

        const int values = change.kind == Kind::play || change.kind == Kind::stop ? 0 : 1;
        const int optional = change.kind == Kind::locate ? 1 : 0;
        if (tokens.size() < 2 + values || tokens.size() > 2 + values + optional)
            return std::nullopt;
        for (int i = 2; i < tokens.size(); ++i)
            if (!isNumber (tokens[i]))
                return std::nullopt;
        if (values > 0)
            change.value = tokens[2].getDoubleValue();
        if (tokens.size() == 4)
            change.ppq = tokens[3].getDoubleValue();
        if ((change.kind == Kind::tempo && !(change.value > 0.0)) ||
            (change.kind == Kind::locate && change.value < 0.0))
            return std::nullopt;
        return change;
    }
};

/** A host transport driven by TransportChanges: stopped at 0 until told to play. The musical
    position is counted from the last locate or tempo change, the way a host derives it from its
    sample count, so that a session without changes sees the same positions as OfflineTransport. */
class ScriptedTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        return OfflineTransport::positionAt (sample, ppq(), bpm, rate, playing);
    }

    double ppq() const { return anchorPpq + (double)(sample - anchorSample) * bpm / 60.0 / rate; }

    void apply (const TransportChange& change)
    {
        using Kind = TransportChange::Kind;
        switch (change.kind)
        {
        case Kind::play:
            playing = true;
            break;
        case Kind::stop:
            playing = false;
            break;
        case Kind::locate:
            sample = (juce::int64)std::llround (change.value);
            anchorSample = sample;
            anchorPpq = change.ppq.has_value() ? *change.ppq : (double)sample * bpm / 60.0 / rate;
            break;
        case Kind::tempo:
            anchorPpq = ppq();
            anchorSample = sample;
            bpm = change.value;
            break;
        }
    }

    void advance (int numSamples)
    {
        if (playing)
            sample += numSamples;
    }

    double bpm = 120.0, rate = 44100.0;
    bool playing = false;

private:
    juce::int64 sample = 0, anchorSample = 0;
    double anchorPpq = 0.0;
};

/** A host setting a parameter at a sample of the session's clock, as automation would: the
    block is cut there, so the value holds from that very sample whatever the block size. */
struct ParameterChange
{
    juce::int64 at = 0;
    juce::String id;         // the plug-in's identifier ("fill")
    float normalised = 0.0f; // 0..1 over the parameter's range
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

    // When empty the transport rolls from sample 0 to the end. Otherwise it starts stopped at 0
    // and follows these changes (sorted by `at`), and the input's times are the host's clock.
    std::vector<TransportChange> transport;

    // Parameters the host changes while the session runs, sorted by `at`.
    std::vector<ParameterChange> parameterChanges;

    // Whether to keep the stereo output. Off for MIDI-only work: a long session's audio may not
    // even fit in memory.
    bool keepAudio = true;
};

struct OfflineSessionResult
{
    std::vector<RenderedEvent> midi; // every output event, sample-exact
    juce::AudioBuffer<float> audio;  // the stereo output
    juce::StringArray unknownParameters; // changes the player had no parameter for
};

/** What a session plays its blocks through: a whole processor, or a bare engine (PatternExport,
    which needs no more than the MIDI). */
class SessionPlayer
{
public:
    virtual ~SessionPlayer() = default;

    /** Before the first block: the play head the blocks are played at. */
    virtual void prepare (juce::AudioPlayHead& playHead, double sampleRate, int blockSize) = 0;
    /** One block: midi holds its input and is to hold its output. */
    virtual void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) = 0;
    /** Between blocks: a parameter by the plug-in's identifier, normalised; false when the
        player has no such parameter. */
    virtual bool setParameter (const juce::String& id, float normalised) = 0;
    /** After the last block. */
    virtual void release() = 0;
    virtual int numOutputChannels() const { return 2; }
};

/** A processor as a host plays it. */
class ProcessorPlayer final : public SessionPlayer
{
public:
    explicit ProcessorPlayer (juce::AudioProcessor& p)
        : processor (p)
    {
    }

    void prepare (juce::AudioPlayHead& playHead, double sampleRate, int blockSize) override
    {
        processor.setPlayHead (&playHead);
        processor.enableAllBuses();
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        processor.processBlock (audio, midi);
    }

    bool setParameter (const juce::String& id, float normalised) override
    {
        for (auto* parameter : processor.getParameters())
            if (isNamed (*parameter, id))
            {
                parameter->setValueNotifyingHost (normalised);
                return true;
            }
        return false;
    }

    void release() override
    {
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    int numOutputChannels() const override
    {
        return juce::jmax (2, processor.getTotalNumOutputChannels());
    }

private:
    /** A plug-in's own parameter carries the identifier; a hosted one the form its format
        passes on: LV2 the plug-in's URI, ":" and the identifier, VST3 the identifier's hash. */
    static bool isNamed (const juce::AudioProcessorParameter& parameter, const juce::String& id)
    {
        if (const auto* own = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
            return own->paramID == id;
        if (const auto* hosted =
                dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        {
            const auto hostId = hosted->getParameterID();
            return hostId == id || hostId.endsWith (":" + id) ||
                   hostId == juce::String ((juce::uint32)id.hashCode() & 0x7fffffffu);
        }
        return false;
    }

    juce::AudioProcessor& processor;
};

/** The host side of an offline render: a transport that starts at sample 0, keys held before
    it starts, input played in at its sample times, parameters changed at theirs, and a stop at
    the end that ends every note.

    Only JUCE is used here, so that the same session drives the engine in-process and a built
    plug-in loaded through a plug-in format: both must produce the same MIDI. */
class OfflineSession
{
public:
    using Progress = std::function<void (double fraction)>;

    static OfflineSessionResult run (juce::AudioProcessor& processor,
                                     const OfflineSessionSpec& spec, const Progress& progress = {})
    {
        ProcessorPlayer player (processor);
        return run (player, spec, progress);
    }

    static OfflineSessionResult run (SessionPlayer& player, const OfflineSessionSpec& spec,
                                     const Progress& progress = {})
    {
        if (!spec.transport.empty())
            return runScripted (player, spec);

        OfflineTransport playHead;
        playHead.bpm = spec.tempo;
        playHead.rate = spec.sampleRate;
        Renderer renderer (player, spec, playHead);

        // The held keys arrive while the transport is still stopped, as when a player holds a
        // chord before pressing play.
        renderer.playHeldKeys (spec.blockSize);

        playHead.playing = true;
        double lastReported = 0.0;
        for (juce::int64 start = 0; start < spec.numSamples;)
        {
            renderer.applyParameterChangesDueAt (start);
            const int n = (int)std::min ({(juce::int64)spec.blockSize, spec.numSamples - start,
                                          renderer.nextParameterChangeAt() - start});
            playHead.sample = start;
            renderer.render (start, n);
            start += n;

            if (progress)
            {
                const double fraction = (double)start / (double)spec.numSamples;
                if (fraction - lastReported >= 0.1 || start == spec.numSamples)
                {
                    progress (fraction);
                    lastReported = fraction;
                }
            }
        }

        playHead.playing = false;
        playHead.sample = spec.numSamples;
        return renderer.stopAndFinish();
    }

    /** A session whose transport starts, stops, moves and changes tempo as its script says. The
        blocks are cut at every change, so that a change always falls on a block start, as it
        does in a host that reports the transport once per block. */
    static OfflineSessionResult runScripted (SessionPlayer& player, const OfflineSessionSpec& spec)
    {
        ScriptedTransport playHead;
        playHead.bpm = spec.tempo;
        playHead.rate = spec.sampleRate;
        Renderer renderer (player, spec, playHead);

        // The script says when the transport starts, so held keys need no block of their own:
        // a block of no samples, as hosts send them, takes them as the first sample would. A
        // free run they start then begins at the session's first sample, whatever the block
        // size.
        if (!spec.heldKeys.empty())
            renderer.playHeldKeys (0);

        size_t nextChange = 0;
        for (juce::int64 start = 0; start < spec.numSamples;)
        {
            while (nextChange < spec.transport.size() && spec.transport[nextChange].at <= start)
                playHead.apply (spec.transport[nextChange++]);
            renderer.applyParameterChangesDueAt (start);

            juce::int64 end = std::min (
                {start + spec.blockSize, spec.numSamples, renderer.nextParameterChangeAt()});
            if (nextChange < spec.transport.size())
                end = juce::jmin (end, spec.transport[nextChange].at);
            renderer.render (start, (int)(end - start));
            playHead.advance ((int)(end - start));
            start = end;
        }

        playHead.playing = false;
        return renderer.stopAndFinish();
    }

private:
    /** What both sessions do around their transport: prepare the player, feed it the input at
        its sample times block by block, keep what it plays, and stop at the end. */
    class Renderer
    {
    public:
        Renderer (SessionPlayer& p, const OfflineSessionSpec& s, juce::AudioPlayHead& playHead)
            : player (p)
            , spec (s)
            , numChannels (p.numOutputChannels())
            , block (numChannels, s.blockSize)
        {
            player.prepare (playHead, spec.sampleRate, spec.blockSize);
            midi.ensureSize (64 * 1024);
            if (spec.keepAudio)
            {
                result.audio.setSize (2, (int)juce::jmin<juce::int64> (
                                             spec.numSamples, std::numeric_limits<int>::max()));
                result.audio.clear();
            }
        }

        /** One block of n samples with the transport as it is, carrying the held keys'
            note-ons; what it plays is not kept. */
        void playHeldKeys (int n)
        {
            midi.clear();
            for (int note : spec.heldKeys)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
            view.clear();
            player.process (view, midi);
        }

        /** The n samples from start, with the input that falls before their end. */
        void render (juce::int64 start, int n)
        {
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
            player.process (view, midi);

            for (int ch = 0; ch < 2; ++ch)
                if (start < result.audio.getNumSamples())
                    result.audio.copyFrom (
                        ch, (int)start, view, ch, 0,
                        juce::jmin (n, result.audio.getNumSamples() - (int)start));
            keepMidi (start);
        }

        /** Sets the parameters whose change falls at or before start. */
        void applyParameterChangesDueAt (juce::int64 start)
        {
            while (nextParameterChange < spec.parameterChanges.size() &&
                   spec.parameterChanges[nextParameterChange].at <= start)
            {
                const auto& change = spec.parameterChanges[nextParameterChange++];
                // Playing on without it would look like success.
                if (!player.setParameter (change.id, change.normalised))
                    result.unknownParameters.addIfNotAlreadyThere (change.id);
            }
        }

        /** Where the next parameter change falls, or never. */
        juce::int64 nextParameterChangeAt() const
        {
            return nextParameterChange < spec.parameterChanges.size()
                       ? spec.parameterChanges[nextParameterChange].at
                       : std::numeric_limits<juce::int64>::max();
        }

        /** A last block with the transport stopped, so that every note still sounding ends. */
        OfflineSessionResult stopAndFinish()
        {
            // Grids running free go on through a stop; the switch going off ends them too, at
            // the session's end, instead of playing a block past it.
            player.setParameter ("freeRun", 0.0f);
            midi.clear();
            block.clear();
            player.process (block, midi);
            keepMidi (spec.numSamples);

            player.release();
            return std::move (result);
        }

    private:
        void keepMidi (juce::int64 blockStart)
        {
            for (const auto event : midi)
                result.midi.push_back ({blockStart + event.samplePosition, event.getMessage()});
        }

        SessionPlayer& player;
        const OfflineSessionSpec& spec;
        const int numChannels;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
        size_t nextInput = 0;
        size_t nextParameterChange = 0;
        OfflineSessionResult result;
    };
};
