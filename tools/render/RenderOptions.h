#pragma once

#include "OfflineRender.h"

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

    /** Parses arguments (without the program name). Returns an error text, empty on success.
        "--config FILE" reads further arguments from a file, one or more per line. */
    juce::String parse (const juce::StringArray& args);

    /** Reads a host session for --transport into settings; returns an error text. */
    juce::String parseTransportScript (const juce::String& text);

    static juce::String usage();
};

/** "C5" (60, as the editor names it), "F#4", "Bb3", or a plain note number. -1 when the text is
    not a note. */
int parseNoteName (const juce::String& text);
