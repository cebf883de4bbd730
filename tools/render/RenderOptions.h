#pragma once

#include "OfflineRender.h"

#include <optional>

/** Command-line options of larkspur-render. */
struct RenderOptions
{
    RenderSettings settings;
    juce::File midiOut;
    juce::File wavOut;
    juce::File pngOut;
    juce::File recordOut;
    juce::File stateOut;
    bool quiet = false;
    bool help = false;
    bool listParameters = false;

    /** Parses arguments (without the program name). Returns an error text, empty on success.
        "--config FILE" reads further arguments from a file, one or more per line. */
    juce::String parse (const juce::StringArray& args);

    /** Reads a host session for --transport into settings; returns an error text. */
    juce::String parseTransportScript (const juce::String& text);

    static juce::String usage();

private:
    juce::String readConfig (const juce::File& file);

    std::vector<juce::File> configsBeingRead; // to catch files that include each other
};

/** "C5" (60, as the editor names it), "F#4", "Bb3", or a plain note number. -1 when the text is
    not a note. */
int parseNoteName (const juce::String& text);

/** A decimal number written out in full ("120", "-0.5", "1e3"); nothing for text that is not
    one as a whole, like "1.2.3", ".-" or "12abc". */
std::optional<double> parseNumber (const juce::String& text);

/** The plain value of a --set: a number, or the text of one of the parameter's choices
    ("8n" for a note length). */
std::optional<double> parseParameterValue (const juce::String& id, const juce::String& text);

/** The bars of a --fill, added to bars as (first, last), counted from 1: "3", "3-4,7"; an
    error text for anything else. */
juce::String parseFillBars (const juce::String& text, std::vector<std::pair<int, int>>& bars);

/** The value of a --set of a lane's step: a whole number, or for a condition its text ("1:4",
    "fill", ">=3"); an error text when it is neither or outside the lane's range. */
juce::String parseLaneValue (const Larkspur::Lane::Address& address, const juce::String& text,
                             int& value);
