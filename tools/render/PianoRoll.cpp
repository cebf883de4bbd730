/*
 * Turns a finished render's MIDI into a picture. notesOf pairs the note events, layoutFor fits the
 * key range and width around them, and draw paints rows first, then beat lines, then notes, so
 * that later layers cover earlier ones. tooWide repeats the width calculation from the settings
 * alone, so it can run before there is a result. Nothing is kept between calls; draw has the notes
 * worked out twice, once for the layout and once to paint them.
 */
#include "PianoRoll.h"
#include "editor/FontCompat.h"

#include "editor/EditorTheme.h"
#include "engine/SharedTables.h"
#include "render/AtomicFileOutput.h"

#include <cmath>
#include <map>

namespace
{
const juce::Colour background (0xff202020), whiteKeyRow (0xff2a2a2a), beatLine (0xff3a3a3a),
    barLine (0xffb0b0b0), labelColour (0xFFF5DEB3);

double samplesPerBar (const RenderSettings& settings)
{
    // Four quarter notes of 60 / tempo seconds each: at 120 BPM and 44100 Hz a bar is 2 s, or
    // 88200 samples. The tempo must not be zero.
    return 4.0 * 60.0 / settings.tempo * settings.sampleRate;
}

bool isBlackKey (int note)
{
    const int k = note % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

juce::String nameOf (int note)
{
    // The editor's names: C5 = MIDI note 60.
    return juce::String (midiNotes[(size_t)(note % 12)]) + juce::String (note / 12);
}
} // namespace

std::vector<PianoRoll::Note> PianoRoll::notesOf (const RenderResult& result)
{
    std::map<int, int> gridOfChannel;
    // emplace keeps the first entry, so when grids share a channel its notes are credited to the
    // lowest grid.
    for (int g = 0; g < Larkspur::numGrids; ++g)
        gridOfChannel.emplace (result.channelOfGrid[(size_t)g], g);

    std::vector<Note> notes;
    std::map<std::pair<int, int>, size_t> sounding; // channel, note -> index in notes
    for (const auto& e : result.midi)
    {
        const auto& m = e.message;
        const auto key = std::pair (m.getChannel(), m.getNoteNumber());
        if (m.isNoteOn())
        {
            const auto found = gridOfChannel.find (m.getChannel());
            sounding[key] = notes.size();
            // The end starts as the render's length, which stays for a note still held when the
            // render stops. A matching note-off overwrites it later.
            notes.push_back ({found != gridOfChannel.end() ? found->second : -1, m.getNoteNumber(),
                              e.sample, result.numSamples, m.getVelocity()});
        }
        else if (m.isNoteOff())
        {
            if (const auto on = sounding.find (key); on != sounding.end())
            {
                notes[on->second].end = e.sample;
                sounding.erase (on);
            }
        }
    }
    return notes;
}

juce::Rectangle<int> PianoRoll::Layout::noteArea (const Note& n) const
{
    const int x = xOf (n.start);
    // One pixel is left free at the top of the row to separate neighbouring keys, and a width of
    // at least two pixels keeps a very short note visible.
    return {x, yOf (n.number) + 1, juce::jmax (2, xOf (n.end) - x), rowHeight - 1};
}

int PianoRoll::Layout::xOf (juce::int64 sample) const
{
    return keyWidth + (int)std::floor ((double)sample / samplesPerPixel);
}

int PianoRoll::Layout::yOf (int noteNumber) const
{
    // Higher notes sit nearer the top: the highest shown is right under the header at y 16, the
    // next one down at 24.
    return headerHeight + (highest - noteNumber) * rowHeight;
}

PianoRoll::Layout PianoRoll::layoutFor (const RenderResult& result, const RenderSettings& settings)
{
    Layout layout;
    // Starts inverted, so it is still inverted after the loop only if there were no notes; note 60
    // then stands in.
    int lowest = 127, highest = 0;
    for (const auto& n : notesOf (result))
    {
        lowest = juce::jmin (lowest, n.number);
        highest = juce::jmax (highest, n.number);
    }
    if (lowest > highest)
        lowest = highest = 60;
    // An octave at least, with a note of room above and below.
    layout.lowest = juce::jmax (0, juce::jmin (lowest - 1, highest - 12));
    // For a lone note 60 the rows run from 48 to 61, which makes 14 rows and a height of 16 + 14 *
    // 8 = 128 pixels.
    layout.highest = juce::jmin (127, highest + 1);
    layout.samplesPerPixel = samplesPerBar (settings) / pixelsPerBar;
    layout.width = keyWidth + (int)std::ceil ((double)result.numSamples / layout.samplesPerPixel);
    layout.height = headerHeight + (layout.highest - layout.lowest + 1) * rowHeight;
    return layout;
}

juce::String PianoRoll::tooWide (const RenderSettings& settings)
{
    // As layoutFor measures it, in doubles: a scripted length may be far beyond an int.
    const auto samplesPerPixel = samplesPerBar (settings) / pixelsPerBar;
    const auto width =
        keyWidth + std::ceil ((double)OfflineRender::lengthInSamples (settings) / samplesPerPixel);
    // A length of 4999 bars gives 36 + 4999 * 200 = 999836 pixels and passes; 5000 bars give
    // 1000036 and are refused.
    if (width <= maxWidth)
        return {};
    return "the piano roll of this render would be " + juce::String ((juce::int64)width) +
           " pixels wide, more than PNG readers take (" + juce::String (maxWidth) +
           "): render fewer bars, or leave out --png";
}

juce::Image PianoRoll::draw (const RenderResult& result, const RenderSettings& settings)
{
    const auto layout = layoutFor (result, settings);
    juce::Image image (juce::Image::RGB, layout.width, layout.height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.setFont (FontCompat::withHeight (10.0f));

    for (int note = layout.lowest; note <= layout.highest; ++note)
    {
        const int y = layout.yOf (note);
        if (!isBlackKey (note))
        {
            g.setColour (whiteKeyRow);
            g.fillRect (0, y, layout.width, rowHeight);
        }
        if (note % 12 == 0)
        {
            g.setColour (labelColour);
            g.drawText (nameOf (note), 2, y - 2, keyWidth - 4, rowHeight + 4,
                        juce::Justification::centredLeft);
        }
    }

    // Beats faint, bars bright and numbered.
    const auto bar = samplesPerBar (settings);
    // Every position is worked out from the beat number, so rounding errors do not add up along a
    // long render.
    for (int beat = 0; beat * bar / 4.0 <= (double)result.numSamples; ++beat)
    {
        const int x = layout.xOf ((juce::int64)std::llround (beat * bar / 4.0));
        const bool isBar = beat % 4 == 0;
        g.setColour (isBar ? barLine : beatLine);
        g.fillRect (x, isBar ? 0 : headerHeight, 1, layout.height);
        if (isBar)
        {
            g.setColour (labelColour);
            g.drawText (juce::String (beat / 4 + 1), x + 3, 2, 40, headerHeight - 4,
                        juce::Justification::centredLeft);
        }
    }

    for (const auto& n : notesOf (result))
    {
        // Grid -1 must be caught before the cast, since it would index far outside the colour
        // table.
        const auto colour = n.grid >= 0 ? colourarray[(size_t)n.grid] : juce::Colours::grey;
        const auto area = layout.noteArea (n);
        g.setColour (colour);
        g.fillRect (area);
        // Louder notes brighter at their start, so velocities show without hiding the colour.
        g.setColour (colour.brighter (0.3f + 0.7f * (float)n.velocity / 127.0f));
        g.fillRect (area.withWidth (juce::jmin (3, area.getWidth())));
    }
    return image;
}

juce::Result PianoRoll::writePng (const juce::Image& image, const juce::File& file)
{
    return AtomicFileOutput::write (
        file, [&] (juce::OutputStream& out)
        { return juce::PNGImageFormat().writeImageToStream (image, out); });
}
