#pragma once

#include "render/OfflineSession.h"

#include <algorithm>
#include <map>

/** A render written down in plain text: the session, every parameter's normalised value and the
    MIDI that came out. A program that loads a built plug-in replays the session from it and
    compares its output, without linking the engine.

    One item per line: "rate 44100", "tempo 120", "block 512", "samples N", "key 60",
    "param ID VALUE", "lane ID VALUE" (a step's lane off its default: "lane pitch00 7"),
    "change SAMPLE ID VALUE" (the host sets a parameter there, normalised), "input SAMPLE HEX",
    "output SAMPLE HEX", and for a session with a scripted transport "transport SAMPLE
    play|stop", "transport SAMPLE tempo BPM" or "transport SAMPLE locate POSITION [PPQ]". */
struct RenderRecord
{
    OfflineSessionSpec spec;
    std::map<juce::String, float> parameters; // normalised values by identifier
    std::map<juce::String, int> lanes;        // lane values off their defaults, by address
    std::vector<RenderedEvent> output;

    static constexpr const char* header = "larkspur-render-record 1";

    juce::String toText() const
    {
        juce::String text;
        text << header << "\n"
             << "rate " << juce::String (spec.sampleRate, 6) << "\n"
             << "tempo " << juce::String (spec.tempo, 9) << "\n"
             << "block " << spec.blockSize << "\n"
             << "samples " << juce::String (spec.numSamples) << "\n";
        for (int key : spec.heldKeys)
            text << "key " << key << "\n";
        for (const auto& [id, value] : parameters)
            text << "param " << id << " " << juce::String (value, 9) << "\n";
        for (const auto& [id, value] : lanes)
            text << "lane " << id << " " << value << "\n";
        for (const auto& c : spec.parameterChanges)
            text << "change " << juce::String (c.at) << " " << c.id << " "
                 << juce::String (c.normalised, 9) << "\n";
        for (const auto& [sample, message] : spec.input)
            text << "input " << juce::String (sample) << " " << hexOf (message) << "\n";
        for (const auto& c : spec.transport)
        {
            text << "transport " << juce::String (c.at) << " " << TransportChange::nameOf (c.kind);
            if (c.kind == TransportChange::Kind::locate || c.kind == TransportChange::Kind::tempo)
                text << " " << juce::String (c.value, 9);
            if (c.ppq.has_value())
                text << " " << juce::String (*c.ppq, 12);
            text << "\n";
        }
        for (const auto& e : output)
            text << "output " << juce::String (e.sample) << " " << hexOf (e.message) << "\n";
        return text;
    }

    /** Returns an error text, empty on success. */
    juce::String fromText (const juce::String& text)
    {
        *this = {};
        auto lines = juce::StringArray::fromLines (text);
        lines.removeEmptyStrings();
        if (lines.isEmpty() || lines[0].trim() != header)
            return "not a render record";

        for (int i = 1; i < lines.size(); ++i)
        {
            auto tokens = juce::StringArray::fromTokens (lines[i], " ", "");
            tokens.removeEmptyStrings();
            const auto& key = tokens[0];
            if (key == "rate" && tokens.size() == 2)
                spec.sampleRate = tokens[1].getDoubleValue();
            else if (key == "tempo" && tokens.size() == 2)
                spec.tempo = tokens[1].getDoubleValue();
            else if (key == "block" && tokens.size() == 2)
                spec.blockSize = tokens[1].getIntValue();
            else if (key == "samples" && tokens.size() == 2)
                spec.numSamples = tokens[1].getLargeIntValue();
            else if (key == "key" && tokens.size() == 2)
                spec.heldKeys.push_back (tokens[1].getIntValue());
            else if (key == "param" && tokens.size() == 3)
                parameters[tokens[1]] = tokens[2].getFloatValue();
            else if (key == "lane" && tokens.size() == 3 && isWhole (tokens[2]))
                lanes[tokens[1]] = tokens[2].getIntValue();
            else if (key == "change" && tokens.size() == 4 && isWhole (tokens[1]))
                spec.parameterChanges.push_back (
                    {tokens[1].getLargeIntValue(), tokens[2], tokens[3].getFloatValue()});
            else if (key == "transport" && tokens.size() >= 3)
            {
                const auto change = TransportChange::parse (tokens.joinIntoString (" ", 1));
                if (!change.has_value())
                    return "line " + juce::String (i + 1) + ": cannot read \"" + lines[i] + "\"";
                spec.transport.push_back (*change);
            }
            else if ((key == "input" || key == "output") && tokens.size() == 3)
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (tokens[2]);
                if (bytes.getSize() == 0)
                    return "line " + juce::String (i + 1) + ": no MIDI bytes";
                const juce::MidiMessage m (bytes.getData(), (int)bytes.getSize());
                const auto sample = tokens[1].getLargeIntValue();
                if (key == "input")
                    spec.input.emplace_back (sample, m);
                else
                    output.push_back ({sample, m});
            }
            else
                return "line " + juce::String (i + 1) + ": cannot read \"" + lines[i] + "\"";
        }
        // The session takes its changes in order; a record edited by hand may not list them so.
        std::stable_sort (spec.parameterChanges.begin(), spec.parameterChanges.end(),
                          [] (const auto& a, const auto& b) { return a.at < b.at; });
        if (spec.sampleRate <= 0.0 || spec.tempo <= 0.0 || spec.blockSize <= 0)
            return "the session needs a rate, a tempo and a block size";
        return {};
    }

private:
    static bool isWhole (const juce::String& t)
    {
        return t.isNotEmpty() && t.trimCharactersAtStart ("-").containsOnly ("0123456789");
    }

    static juce::String hexOf (const juce::MidiMessage& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0);
    }
};
