#pragma once

#include "OfflineRender.h"

#include <juce_graphics/juce_graphics.h>

/** A picture of a render: its notes as a piano roll, each grid in its editor colour, with the
    bars and beats marked. Only the notes that played are in a render, so a chance step shows
    exactly when it played. */
class PianoRoll
{
public:
    struct Note
    {
        int grid = -1; // -1: a channel no grid sends on
        int number = 0;
        juce::int64 start = 0, end = 0; // samples
        int velocity = 0;
    };

    /** The notes of a render, each note-on paired with its note-off. */
    static std::vector<Note> notesOf (const RenderResult& result);

    static juce::Image draw (const RenderResult& result, const RenderSettings& settings);

    /** Where draw puts things, for the picture and for checking it. */
    struct Layout
    {
        int lowest = 0, highest = 0; // the notes shown, inclusive
        double samplesPerPixel = 1.0;
        int width = 0, height = 0;

        juce::Rectangle<int> noteArea (const Note& n) const;
        int xOf (juce::int64 sample) const;
        int yOf (int noteNumber) const; // top of the note's row
    };
    static Layout layoutFor (const RenderResult& result, const RenderSettings& settings);

    /** Why the picture of a render of these settings cannot be drawn, or empty when it can:
        libpng, which most viewers read PNG with, refuses pictures wider than maxWidth by
        default. Known before rendering, so that no time is lost. */
    static juce::String tooWide (const RenderSettings& settings);
    static constexpr int maxWidth = 1000000;

    /** Written whole or not at all (see AtomicFileOutput). */
    static juce::Result writePng (const juce::Image& image, const juce::File& file);

    static constexpr int keyWidth = 36, headerHeight = 16, rowHeight = 8, pixelsPerBar = 200;
};
