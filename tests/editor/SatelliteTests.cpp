/*
 * Draws the satellite view into an image and checks single pixels against positions worked out
 * from the engine's snapshot. Parameters and notes go in through the test host, a processed block
 * updates the snapshot, and render() hands that state to the view and takes the picture. Two tests
 * write to the snapshot directly to reach states they need. The geometry helpers assume a view of
 * 200 by 200 with its centre at (100, 100), and angles run clockwise from the top.
 */
#include "TestHost.h"
#include "editor/EditorTheme.h"
#include "editor/Satellite.h"

#include <gtest/gtest.h>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Compares red, green and blue separately and ignores alpha. The channels are promoted to int
// before subtracting, so a negative difference does not wrap.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Where the planet of grid i is drawn. */
juce::Point<int> planetCentre (const LarkspurAudioProcessor& p, int grid)
{
    const auto& snap = p.getSnapshot();
    const auto r = (float)Satellite::orbitRadius (grid, 200);
    // The angle is the share of the cycle already played: a quarter of the cycle on grid 0, radius
    // 90, gives (190, 100). The cycle length must not be zero here.
    const float theta = twoPi * (float)EngineSnapshot::get (snap.delayedPosition[(size_t)grid]) /
                        (float)EngineSnapshot::get (snap.cycleSamples[(size_t)grid]);
    return {juce::roundToInt (100.0f + r * std::sin (theta)),
            juce::roundToInt (100.0f - r * std::cos (theta))};
}

/** A pixel on the circle of radius r at 30 degrees, away from the crosshair and diagonals. */
juce::Colour onCircle (const juce::Image& image, float r)
{
    // Rounding down picks the pixel that contains the point: radius 90 gives (145, 22).
    const float a = twoPi / 12.0f;
    return image.getPixelAt ((int)std::floor (100.0f + r * std::sin (a)),
                             (int)std::floor (100.0f - r * std::cos (a)));
}

struct PlanetPixels
{
    int lightGrey = 0, dark = 0, grid = 0;
};

/** Pixels within 5 of the centre: the grey disc and the black number on it. */
PlanetPixels countAround (const juce::Image& image, juce::Point<int> c)
{
    PlanetPixels n;
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x)
        {
            // Keeps the disc and drops the corners of the square: (3, 4) gives 25 and counts, (4,
            // 4) gives 32 and does not. That leaves 81 pixels, against which the tests' threshold
            // of 30 is to be read.
            if (x * x + y * y > 25)
                continue;
            const auto pixel = image.getPixelAt (c.x + x, c.y + y);
            // The grey must match exactly, so blended pixels at the edge of the disc or the digit
            // do not count as grey.
            if (pixel == juce::Colours::lightgrey)
                ++n.lightGrey;
            else if (pixel.getBrightness() < 0.45f)
                ++n.dark;
        }
    return n;
}

class SatelliteView : public ::testing::Test
{
protected:
    SatelliteView()
        : processor (isolatedOptions())
        , host (processor)
    {
        // Must agree with the 200 and 100 written into the helpers above.
        view.setSize (200, 200);
    }

    // Gives write access to the processor's own snapshot. The tests render right after writing,
    // with no block processed in between that could replace the value.
    EngineSnapshot& published() { return const_cast<EngineSnapshot&> (processor.getSnapshot()); }

    /** The view as shown after the editor handed it the engine's state of this frame. */
    juce::Image render (Satellite& v)
    {
        // The frame has to be handed over before the picture is taken. At scale 1 an image pixel
        // is a view pixel.
        v.showFrame (EditorFrame::read (processor));
        return v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
    }

    // Declared before the host and the view because both are constructed from it; it is also
    // destroyed after them.
    LarkspurAudioProcessor processor;
    TestHost host;
    Satellite view{processor};
};

TEST_F (SatelliteView, OrbitRadiiShrinkFromGridZeroOutwardIn)
{
    const int expected[] = {90, 76, 62, 48, 33};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (Satellite::orbitRadius (k, 200), expected[k]) << k;

    // The rings are drawn where the radii say, and nothing between them.
    const auto image = render (view);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_GT (onCircle (image, (float)expected[k]).getBrightness(), 0.1f) << k;
        // Six pixels inward falls into the gap between rings: 84 lies between 90 and 76, and 27
        // lies inside the innermost ring.
        EXPECT_EQ (onCircle (image, (float)expected[k] - 6.0f), juce::Colours::black) << k;
    }
}

TEST_F (SatelliteView, StoppedPlanetsAreGreyWithTheirNumberAtTheirStart)
{
    host.processOneBlock (256);
    ASSERT_FALSE (EngineSnapshot::get (processor.getSnapshot().hostPlaying));
    const auto image = render (view);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto c = planetCentre (processor, i);
        // At position 0 the angle is 0, so the planet sits straight above the centre, for grid 0
        // at (100, 10).
        EXPECT_EQ (c, juce::Point<int> (100, 100 - Satellite::orbitRadius (i, 200)));
        const auto n = countAround (image, c);
        EXPECT_GT (n.lightGrey, 30);
        EXPECT_GT (n.dark, 3); // the digit
    }
}

TEST_F (SatelliteView, APlanetGlowsInItsGridColourWhileItsNoteSounds)
{
    // The digits are grid and step, so step 0 is switched on for grids 0 and 3. Grid 1 gets none
    // and serves as the silent comparison.
    host.setParam ("block00", 1);
    host.setParam ("block30", 1);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.addInput (0, juce::MidiMessage::noteOn (1, 64, (juce::uint8)100));
    host.addInput (0, juce::MidiMessage::noteOn (1, 67, (juce::uint8)100));
    host.addInput (0, juce::MidiMessage::noteOn (1, 70, (juce::uint8)100));
    host.play();
    host.run (512, 256);

    const auto& snap = processor.getSnapshot();
    ASSERT_TRUE (EngineSnapshot::get (snap.hostPlaying));
    ASSERT_TRUE (EngineSnapshot::get (snap.noteSounding[0]));
    ASSERT_TRUE (EngineSnapshot::get (snap.noteSounding[3]));
    ASSERT_FALSE (EngineSnapshot::get (snap.noteSounding[1]));

    const auto image = render (view);
    for (int i : {0, 3})
    {
        SCOPED_TRACE (i);
        const auto c = planetCentre (processor, i);
        EXPECT_TRUE (near (image.getPixelAt (c.x, c.y), colourarray[(size_t)i], 12))
            << image.getPixelAt (c.x, c.y).toDisplayString (true);
        EXPECT_EQ (countAround (image, c).lightGrey, 0);
    }
    EXPECT_GT (countAround (image, planetCentre (processor, 1)).lightGrey, 30);

    // The glow needs the transport: a sounding flag alone shows the grey planet.
    published().hostPlaying = false;
    // No block ran since the last picture, so the note flag and the position are unchanged and the
    // transport alone makes the difference.
    EXPECT_GT (countAround (render (view), planetCentre (processor, 0)).lightGrey, 30);
}

TEST_F (SatelliteView, AZeroCycleStopsThePlanetsFromThatGridOnAndTheFrame)
{
    host.processOneBlock (256);
    const int frameX = 2, frameY = 50;
    const auto full = render (view);
    // Shows that the frame is visible at this point to begin with; otherwise the black pixel
    // expected below would prove nothing.
    ASSERT_TRUE (near (full.getPixelAt (frameX, frameY), juce::Colours::grey, 40));

    for (int zeroGrid : {0, 2, 4})
    {
        SCOPED_TRACE (zeroGrid);
        // The positions are taken while the cycle is still intact, since planetCentre() divides by
        // it.
        std::array<juce::Point<int>, 5> centres;
        for (int i = 0; i < 5; ++i)
            centres[(size_t)i] = planetCentre (processor, i);

        const int saved = EngineSnapshot::get (published().cycleSamples[(size_t)zeroGrid]);
        published().cycleSamples[(size_t)zeroGrid] = 0;
        const auto image = render (view);
        // Put back at once, so the next pass starts from the full snapshot.
        published().cycleSamples[(size_t)zeroGrid] = saved;

        // With grid 2 at zero, planets 0 and 1 stay and 2, 3 and 4 vanish, although the cycles of
        // 3 and 4 were not touched.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (countAround (image, centres[(size_t)i]).lightGrey > 30, i < zeroGrid) << i;
        EXPECT_EQ (image.getPixelAt (frameX, frameY), juce::Colours::black);
        // The rings are still there.
        EXPECT_GT (onCircle (image, 90.0f).getBrightness(), 0.1f);
    }
}

struct ArcCase
{
    int state;
    int event;
    float expectedAlpha; // share of the grid colour at the middle of the first arc
};

class SatelliteArcs : public SatelliteView, public ::testing::WithParamInterface<ArcCase>
{
};

TEST_P (SatelliteArcs, FirstStepArcIsDrawnWithItsStateAlpha)
{
    const auto c = GetParam();
    host.setParam ("Event0", (float)c.event);
    host.processOneBlock (256);

    // With 16 plain steps the first arc runs from 0 to 2 pi / 16 on the outer orbit.
    const float mid = twoPi / 32.0f;
    // Half of the first arc is 11.25 degrees, which on radius 90 is pixel (117, 11).
    auto arcPixel = [&]
    {
        return render (view).getPixelAt ((int)std::floor (100.0f + 90.0f * std::sin (mid)),
                                         (int)std::floor (100.0f - 90.0f * std::cos (mid)));
    };
    const auto background = arcPixel(); // the ring alone
    host.setParam ("block00", (float)c.state);
    const auto pixel = arcPixel();

    const auto colour = colourarray[0];
    // Plain alpha mixing: 0 must leave the ring's colour as it was, 1 must give the full grid
    // colour, and 0.5 lands halfway between.
    auto blend = [&] (juce::uint8 fg, juce::uint8 bg) { return bg + (fg - bg) * c.expectedAlpha; };
    EXPECT_NEAR (pixel.getRed(), blend (colour.getRed(), background.getRed()), 4.0)
        << pixel.toDisplayString (true) << " over " << background.toDisplayString (true);
    EXPECT_NEAR (pixel.getGreen(), blend (colour.getGreen(), background.getGreen()), 4.0);
}

INSTANTIATE_TEST_SUITE_P (States, SatelliteArcs,
                          ::testing::Values (ArcCase{1, 50, 0.99f}, ArcCase{2, 100, 1.0f},
                                             ArcCase{2, 50, 0.5f}, ArcCase{0, 100, 0.0f}));

TEST_F (SatelliteView, StepsStartWhereTheyAreHeardWhenShuffled)
{
    // Every step on, a strong shuffle: the tick of step 1 moves off the even angle 2 pi / 16.
    for (int s = 0; s < 16; ++s)
        host.setParam ("block0" + juce::String (s), 1);
    host.processOneBlock (256);
    const auto& snap = processor.getSnapshot();
    const float even = twoPi / 16.0f;
    // Samples three pixels outside the orbit of radius 90, to hit the tick and not the ring or the
    // arc. The even angle of 22.5 degrees gives pixel (136, 14).
    auto tickAt = [] (const juce::Image& image, float angle)
    {
        return image.getPixelAt (juce::roundToInt (100.0f + 93.0f * std::sin (angle)),
                                 juce::roundToInt (100.0f - 93.0f * std::cos (angle)));
    };
    EXPECT_TRUE (near (tickAt (render (view), even), colourarray[0], 60));

    host.setParam ("gridshuffle0", 75);
    host.processOneBlock (256);
    // The length of step 0 measured in even steps, which is where step 1 begins: a share of 1.5
    // would put its tick at 33.75 degrees. snap is a reference, so it shows the values after the
    // shuffled block.
    const float share = (float)EngineSnapshot::get (snap.stepLength[0][0]) /
                        (float)EngineSnapshot::get (snap.stepSamples[0]);
    // A shift of 0.2 steps is 4.5 degrees, about 7 pixels at this radius, enough to keep the two
    // sampled points apart.
    ASSERT_GT (std::abs (share - 1.0f), 0.2f);
    const auto image = render (view);
    EXPECT_TRUE (near (tickAt (image, even * share), colourarray[0], 60));
    EXPECT_FALSE (near (tickAt (image, even), colourarray[0], 60));
}
} // namespace
