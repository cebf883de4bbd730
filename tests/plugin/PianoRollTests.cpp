/*
 * Renders a small fixed pattern offline and checks the picture made from it against the notes
 * themselves. rollSettings feeds OfflineRender::run, and its result goes with the same settings to
 * draw, layoutFor and notesOf, so image, geometry and note list have to agree. PNG writing, the
 * --png option and the width limit are tested apart.
 */
#include "PianoRoll.h"
#include "RenderOptions.h"
#include "TestHost.h"
#include "editor/EditorTheme.h"

#include <gtest/gtest.h>

namespace
{
// Keys 48, 55 and 62 go to grids 0, 1 and 2. In an id such as block210 the first digit is the grid
// and the rest the step: grid 2, step 10.
RenderSettings rollSettings()
{
    RenderSettings s;
    s.bars = 2.0;
    s.heldKeys = {48, 55, 62};
    s.parameters = {{"block00", 1},  {"block04", 1}, {"block08", 1},  {"block12", 2},
                    {"Event1", 100}, // the chance step always plays
                    {"block16", 1},  {"block20", 1}, {"block210", 1}, {"Speed2", 10}};
    return s;
}
} // namespace

TEST (PianoRoll, DrawsEachPlayedNoteInItsGridsColourBetweenMarkedBars)
{
    const auto settings = rollSettings();
    const auto result = OfflineRender::run (settings);
    ASSERT_TRUE (result.error.isEmpty());
    const auto image = PianoRoll::draw (result, settings);
    const auto layout = PianoRoll::layoutFor (result, settings);
    EXPECT_EQ (image.getWidth(), PianoRoll::keyWidth + 2 * PianoRoll::pixelsPerBar);
    EXPECT_EQ (image.getHeight(), layout.height);

    const auto notes = PianoRoll::notesOf (result);
    std::array<int, 5> perGrid{};
    for (const auto& n : notes)
    {
        ASSERT_GE (n.grid, 0);
        ++perGrid[(size_t)n.grid];
        // Valid for grids 0 to 2, which have a held key; a step switched on in grid 3 would need a
        // fourth key here.
        EXPECT_EQ (n.number, settings.heldKeys[(size_t)n.grid]);
        EXPECT_GT (n.end, n.start);
        const auto area = layout.noteArea (n);
        ASSERT_TRUE (image.getBounds().contains (area)) << n.start;
        // Past the brightened start, and off any beat line.
        const auto at = juce::Point<int> (area.getX() + 4, area.getCentreY());
        // At width 6 the sampled column still has one column of the note to its right; at width 5
        // it would be the note's last column.
        if (area.getWidth() > 5)
        {
            EXPECT_EQ (image.getPixelAt (at.x, at.y).getARGB(),
                       colourarray[(size_t)n.grid].getARGB())
                << "grid " << n.grid << " at " << n.start;
        }
    }
    // Grid 0: steps 0, 4 and 8 of each bar; grid 1: the chance step and step 6, every bar.
    EXPECT_EQ (perGrid[0], 6);
    EXPECT_EQ (perGrid[1], 4);
    EXPECT_GT (perGrid[2], 0);
    EXPECT_EQ (perGrid[3] + perGrid[4], 0);

    // At 120 beats per minute and 48000 Hz, for example, a bar is 4 * 0.5 * 48000 = 96000 samples.
    const auto samplesPerBar = 4.0 * 60.0 / settings.tempo * settings.sampleRate;
    for (int bar = 0; bar <= 2; ++bar)
    {
        const int x = layout.xOf ((juce::int64)std::llround (bar * samplesPerBar));
        // The line that closes the last bar can fall one column past the image.
        if (x < image.getWidth())
        {
            EXPECT_EQ (image.getPixelAt (x, 1).getARGB(), 0xffb0b0b0u) << "bar " << bar;
        }
    }
}

TEST (PianoRoll, IsWrittenAsAPngAndChosenWithTheRenderOption)
{
    const auto settings = rollSettings();
    const auto image = PianoRoll::draw (OfflineRender::run (settings), settings);
    const juce::TemporaryFile file (".png");
    ASSERT_TRUE (PianoRoll::writePng (image, file.getFile()));
    const auto loaded = juce::ImageFileFormat::loadFrom (file.getFile());
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getBounds(), image.getBounds());

    RenderOptions options;
    // parse returns an error text, so empty means accepted.
    EXPECT_TRUE (options.parse ({"--keys", "C4", "--png", "roll.png"}).isEmpty());
    EXPECT_EQ (options.pngOut.getFileName(), "roll.png");
    EXPECT_FALSE (options.parse ({"--png"}).isEmpty());
}

// A picture of thousands of bars is wider than PNG readers take; it is refused, not drawn.
TEST (PianoRoll, TooWideAPictureIsRefusedBeforeItIsDrawn)
{
    RenderSettings settings;
    for (const auto& [bars, refused] : {std::pair (4999.0, false), std::pair (5001.0, true)})
    {
        settings.bars = bars;
        EXPECT_EQ (PianoRoll::tooWide (settings).contains ("pixels wide"), refused) << bars;
    }
}
