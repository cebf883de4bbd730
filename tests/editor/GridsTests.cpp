#include "ComponentSnapshot.h"
#include "DescribedControls.h"
#include "DrawnText.h"
#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/BeatGroups.h"
#include "editor/EditorTheme.h"
#include "editor/Grids.h"
#include "editor/SatelliteOrbits.h"
#include "editor/SubGrids.h"
#include "model/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <csignal>
#include <malloc.h>
#include <map>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Calls the mouse handlers directly, so the click has taken effect by the time this returns and
// needs no pump. The component should have its bounds set, since the click goes to the centre.
void clickOn (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, juce::ModifierKeys::leftButtonModifier));
    c.mouseUp (mouseEvent (c, centre, {}));
}

class GridRow : public ::testing::Test
{
protected:
    static constexpr int grid = 2;

    void TearDown() override { processor.soloGrid = -1; }

    juce::Component& child (const juce::String& id)
    {
        auto* c = row.findChildWithID (id);
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }

    juce::TextButton& noteButton()
    {
        return dynamic_cast<juce::TextButton&> (child ("noteButton"));
    }

    void setParam (const juce::String& id, float plain) { host.setParam (id, plain); }

    /** What the editor's timer does once a frame. */
    void frame() { row.showFrame (EditorFrame::read (processor)); }

    /** One block with the transport standing still: publishes the engine state again. */
    void publish() { host.run (512, 512); }

    /** Holds keys from sample 0 so that grids 0, 1 and 2 have a note to play. */
    void holdKeys (std::initializer_list<int> notes)
    {
        // The notes share one sample position, so the grids see them as a chord after the single
        // block run by publish().
        for (const auto note : notes)
            host.addInput (host.position, juce::MidiMessage::noteOn (1, note, (juce::uint8)100));
        publish();
    }

    /** The visible step buttons, in step order. */
    std::vector<MultiStateButton*> visibleSteps()
    {
        std::vector<MultiStateButton*> steps;
        for (int s = 0; s < Larkspur::numSteps; ++s)
            if (auto* b = row.getStepButton (s); b->isVisible())
                steps.push_back (b);
        return steps;
    }

    LarkspurAudioProcessor processor{isolatedOptions()};
    TestHost host{processor};
    Grids row{processor, grid};
};

const juce::Rectangle<int> stepArea (125, 9, 443, 22);
} // namespace

TEST_F (GridRow, ControlsSitUnderTheirColumns)
{
    row.setBounds (3, 103, 1006, 40);

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        {"routeBox", {966, 8, 40, 24}},     {"delayKnob", {916, 0, 50, 40}},
        {"shuffleKnob", {866, 0, 50, 40}},  {"eventKnob", {816, 0, 50, 40}},
        {"velKnob", {766, 0, 50, 40}},      {"durBox", {712, 8, 52, 24}},
        {"speedBox", {656, 8, 52, 24}},     {"gridNumKnob", {604, 0, 50, 40}},
        {"gridLabel", {0, 0, 13, 40}},      {"muteButton", {13, 10, 15, 20}},
        {"noteButton", {30, 10, 35, 20}},   {"octaveSlider", {65, 0, 50, 40}},
        {"directionBox", {579, 8, 20, 24}}, {"subGrid", {115, 0, 463, 40}},
    };
    for (const auto& [id, bounds] : expected)
        EXPECT_EQ (child (id).getBounds(), bounds) << id;

    EXPECT_EQ (&row.velKnob, &child ("velKnob"));
    EXPECT_EQ (dynamic_cast<juce::Label&> (child ("gridLabel")).getText(), "3");
}

// The editor scales its 100 % layout as a whole, so a text that does not fit at 100 % comes out
// shortened ("...", or a lone ".") at every size.
TEST_F (GridRow, ShowsItsNumberMuteLabelNoteAndOctaveInFullAtEverySize)
{
    row.setBounds (3, 103, 1006, 40);
    setParam (Larkspur::gridParamId (StemIndex::octave, grid), -2.0f);
    pump (30);
    for (const auto scale : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        const auto trace = "at " + juce::String (juce::roundToInt (scale * 100)) + " %";
        EXPECT_EQ (DrawnText::joined (child ("gridLabel"), scale), juce::String ("3")) << trace;
        EXPECT_EQ (DrawnText::joined (child ("muteButton"), scale), juce::String ("M")) << trace;
        EXPECT_EQ (DrawnText::joined (child ("octaveSlider"), scale), juce::String ("-2")) << trace;
        // The widest names the note button shows.
        for (const auto& [note, name] : {std::pair{61, "C#5"}, std::pair{126, "F#10"}})
        {
            row.setMidiName (note);
            EXPECT_EQ (DrawnText::joined (noteButton(), scale), juce::String (name)) << trace;
        }
    }
}

TEST_F (GridRow, StepsFillTheStepAreaInProportionToTheirShuffledLengths)
{
    struct Case
    {
        int steps;
        float gridShuffle;
        float globalShuffle;
    };
    // The last case sets the two shuffles against each other: 30 and -30 add up to 0, and the
    // steps must come out equally wide again.
    const Case cases[] = {{16, 0, 0},   {8, 0, 0},  {32, 0, 0},   {16, 50, 0},
                          {16, 0, -40}, {7, 30, 0}, {16, 30, -30}};

    row.setBounds (0, 0, 1006, 40);
    for (const auto& c : cases)
    {
        setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), (float)c.steps);
        setParam (Larkspur::gridParamId (StemIndex::gridShuffle, grid), c.gridShuffle);
        setParam (Larkspur::globalParamId (StemIndex::shuffle), c.globalShuffle);
        publish();
        frame(); // a shuffle change is laid out with the next frame

        const auto trace = juce::String (c.steps) + " steps, shuffle " +
                           juce::String (c.gridShuffle) + "/" + juce::String (c.globalShuffle);
        const auto steps = visibleSteps();
        ASSERT_EQ ((int)steps.size(), c.steps) << trace;
        for (int s = 0; s < c.steps; ++s)
            EXPECT_EQ (steps[(size_t)s]->getStepIndex(), s) << trace;

        const auto& snapshot = processor.getSnapshot();
        const auto stepSamples = (double)EngineSnapshot::get (snapshot.stepSamples[grid]);
        auto previousRight = stepArea.getX();
        auto total = 0.0;
        for (int s = 0; s < c.steps; ++s)
        {
            // Each step's share of the area; the steps together never take more than the
            // area less one pixel (rounded lengths can add up to a little more).
            const auto share =
                EngineSnapshot::get (snapshot.stepLength[grid][(size_t)s]) / stepSamples;
            // With 16 steps and a share of 1 each, a step takes 469 / 16 = 29.31 pixels. After 15
            // steps 439.69 are used, so the last gets 469 - 1 - 439.69 = 28.31 instead of a full
            // 29.31.
            const auto width = juce::jmin (share * stepArea.getWidth() / c.steps,
                                           stepArea.getWidth() - 1.0 - total);
            total += width;
            // One pixel is left free on each side, which makes the button two pixels narrower; the
            // same margin gives y = 10 and height 20 inside the area's 9 and 22.
            const auto expectedWidth = width - 2.0;
            const auto bounds = steps[(size_t)s]->getBounds();
            EXPECT_NEAR (bounds.getWidth(), expectedWidth, 1.01) << trace << ", step " << s;
            EXPECT_EQ (bounds.getY(), 10) << trace;
            EXPECT_EQ (bounds.getHeight(), 20) << trace;
            EXPECT_GE (bounds.getX(), previousRight + 1) << trace << ", step " << s;
            previousRight = bounds.getRight();
        }
        // Spread over the whole area, not packed at its start.
        EXPECT_EQ (steps.front()->getX(), stepArea.getX() + 1) << trace;
        EXPECT_GE (steps.back()->getRight(), stepArea.getRight() - 3) << trace;
        EXPECT_LE (steps.back()->getRight(), stepArea.getRight()) << trace;

        // The sum of both shuffles decides: above zero the first step of a pair is the longer one,
        // below zero the shorter. The margin of 5 pixels keeps rounding from passing as shuffle.
        if (c.gridShuffle + c.globalShuffle > 0)
        {
            EXPECT_GT (steps[0]->getWidth(), steps[1]->getWidth() + 5) << trace;
        }
        if (c.gridShuffle + c.globalShuffle < 0)
        {
            EXPECT_LT (steps[0]->getWidth() + 5, steps[1]->getWidth()) << trace;
        }
        if (Larkspur::exactlyEqual (c.gridShuffle + c.globalShuffle, 0.0f))
        {
            EXPECT_NEAR (steps[0]->getWidth(), steps[1]->getWidth(), 1) << trace;
        }
    }
}

// Step 12 lies outside a grid of 8 steps, so its button is hidden, but it keeps state 2 and shows
// it again when the grid has 16. pump() gives the parameter changes time to arrive before the
// frame.
TEST_F (GridRow, HiddenStepsKeepTheirStates)
{
    row.setBounds (0, 0, 1006, 40);
    setParam (Larkspur::stepParamId (StemIndex::block, grid, 12), 2.0f);
    setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), 8.0f);
    pump (30);
    frame();

    EXPECT_FALSE (row.getStepButton (12)->isVisible());
    EXPECT_EQ (row.getStepButton (12)->getStepState(), 2);

    setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), 16.0f);
    pump (30);
    frame();
    EXPECT_TRUE (row.getStepButton (12)->isVisible());
    EXPECT_EQ (row.getStepButton (12)->getStepState(), 2);
}

TEST_F (GridRow, NoteButtonNamesTheNoteTheGridWouldPlay)
{
    row.setBounds (0, 0, 1006, 40);
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "");
    const auto defaultColour = noteButton().findColour (juce::TextButton::buttonColourId);
    EXPECT_NE (defaultColour, juce::Colour (0xff90ee90));

    // Grid 2 plays the third lowest of the held keys.
    holdKeys ({50, 55, 61});
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "C#5");
    EXPECT_EQ (noteButton().findColour (juce::TextButton::buttonColourId),
               juce::Colour (0xff90ee90));

    // With 61 released two keys remain and there is no third lowest, so caption and colour must
    // both go back.
    host.addInput (host.position, juce::MidiMessage::noteOff (1, 61));
    publish();
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "");
    EXPECT_EQ (noteButton().findColour (juce::TextButton::buttonColourId), defaultColour);

    // The octave is the note divided by 12 and the name its remainder: 127 = 10 x 12 + 7 gives
    // G10, and 61 = 5 x 12 + 1 gives C#5.
    const std::pair<int, const char*> names[] = {
        {60, "C5"}, {1, "C#0"}, {0, "C0"}, {127, "G10"}, {71, "B5"}};
    for (const auto& [note, text] : names)
    {
        row.setMidiName (note);
        EXPECT_EQ (noteButton().getButtonText(), text) << note;
    }
}

// With Latch on, a key let go of keeps playing: its note button says so in another colour.
TEST_F (GridRow, NoteButtonShowsLatchedKeysApartFromHeldOnes)
{
    row.setBounds (0, 0, 1006, 40);
    const juce::Colour held (0xff90ee90), latched (0xffffa500);
    auto shownColour = [this]
    { return noteButton().findColour (juce::TextButton::buttonColourId); };
    setParam (Larkspur::globalParamId (StemIndex::latch), 1.0f);

    holdKeys ({50, 55, 61});
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "C#5");
    EXPECT_EQ (shownColour(), held) << "a finger holds the key";

    // Only the key grid 2 plays is let go of: the others are still held.
    host.addInput (host.position, juce::MidiMessage::noteOff (1, 61));
    publish();
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "C#5");
    EXPECT_EQ (shownColour(), latched);
    EXPECT_TRUE (noteButton().getDescription().contains ("held by Latch"));

    // Pressed again, the key is held by a finger once more.
    host.addInput (host.position, juce::MidiMessage::noteOn (1, 61, (juce::uint8)100));
    publish();
    frame();
    EXPECT_EQ (shownColour(), held);
    EXPECT_FALSE (noteButton().getDescription().contains ("held by Latch"));

    // Latch off lets go of what no finger holds.
    for (const auto note : {50, 55, 61})
        host.addInput (host.position, juce::MidiMessage::noteOff (1, note));
    publish();
    frame();
    EXPECT_EQ (shownColour(), latched) << "all three now held by Latch alone";
    setParam (Larkspur::globalParamId (StemIndex::latch), 0.0f);
    publish();
    frame();
    EXPECT_EQ (noteButton().getButtonText(), "");
}

TEST_F (GridRow, NoteButtonTogglesAndMovesTheSolo)
{
    // A second row on the same processor: the solo is held there, so a click in one row takes it
    // over from the other, and a second click in the same row clears it to -1.
    Grids other (processor, 3);
    row.setBounds (0, 0, 1006, 40);
    other.setBounds (0, 0, 1006, 40);
    auto& otherNote = *other.findChildWithID ("noteButton");

    clickOn (noteButton());
    EXPECT_EQ (processor.soloGrid.load(), 2);
    clickOn (otherNote);
    EXPECT_EQ (processor.soloGrid.load(), 3);
    clickOn (otherNote);
    EXPECT_EQ (processor.soloGrid.load(), -1);
}

TEST_F (GridRow, SoloedRowIsPaintedBlackOthersHaveNoBackground)
{
    row.setBounds (0, 0, 1006, 40);
    // Below the grid number, a spot no child paints.
    const juce::Point<int> empty (2, 30);

    // Alpha 0 shows that the row leaves its background to whatever lies behind it. The solo is
    // then given to this row and after that to another one; each change needs a frame to reach the
    // row.
    EXPECT_EQ (snapshotOf (row).getPixelAt (empty.x, empty.y).getAlpha(), 0);
    processor.soloGrid = grid;
    frame();
    EXPECT_EQ (snapshotOf (row).getPixelAt (empty.x, empty.y), juce::Colours::black);
    processor.soloGrid = 1;
    frame();
    EXPECT_EQ (snapshotOf (row).getPixelAt (empty.x, empty.y).getAlpha(), 0);
}

TEST_F (GridRow, OnlyTheTopRowDrawsATopBorder)
{
    Grids top (processor, 4);
    top.setBounds (0, 0, 1006, 40);
    row.setBounds (0, 0, 1006, 40);

    // Grid 4 is the top row. With a height of 40, y = 0 is the first line of pixels and y = 39 the
    // last.
    EXPECT_GT (snapshotOf (top).getPixelAt (300, 0).getAlpha(), 0);
    EXPECT_EQ (snapshotOf (row).getPixelAt (300, 0).getAlpha(), 0);
    // Both draw the bottom border.
    EXPECT_GT (snapshotOf (top).getPixelAt (300, 39).getAlpha(), 0);
    EXPECT_GT (snapshotOf (row).getPixelAt (300, 39).getAlpha(), 0);
}

TEST_F (GridRow, ChannelBoxFollowsTheChannelSwitch)
{
    row.setBounds (0, 0, 1006, 40);
    auto& routeBox = child ("routeBox");
    EXPECT_FALSE (routeBox.isEnabled());

    setParam (Larkspur::globalParamId (StemIndex::channon), 1.0f);
    // Sent by hand in place of the message that a click on the panel's channel switch brings
    // about. It is delivered asynchronously, hence the pump.
    processor.gridLayoutChanged.sendChangeMessage();
    pump (30);
    EXPECT_TRUE (routeBox.isEnabled());

    setParam (Larkspur::globalParamId (StemIndex::channon), 0.0f);
    processor.gridLayoutChanged.sendChangeMessage();
    pump (30);
    EXPECT_FALSE (routeBox.isEnabled());
}

// Keys on the channel a grid sends on are ignored by design; the row's Chan box says so while
// they are held. Grid 3 sends on channel 12 by default.
TEST_F (GridRow, ChannelBoxMarksKeysIgnoredOnItsChannelWhileTheyAreHeld)
{
    row.setBounds (0, 0, 1006, 40);
    auto& routeBox = dynamic_cast<juce::ComboBox&> (child ("routeBox"));
    const auto plainTooltip = routeBox.getTooltip();
    EXPECT_TRUE (plainTooltip.contains ("only while \"Ch\" is on")) << plainTooltip;

    const struct
    {
        int channel;
        bool marked;
    } cases[] = {{12, true}, {10, false}, {1, false}};
    for (const auto& c : cases)
    {
        host.addInput (host.position, juce::MidiMessage::noteOn (c.channel, 64, (juce::uint8)100));
        publish();
        frame();
        EXPECT_EQ (row.showsIgnoredKeys(), c.marked) << c.channel;
        EXPECT_EQ (routeBox.getTooltip().contains ("arriving on channel 12"), c.marked)
            << c.channel;
        // True while the box has an outline colour of its own, so unmarked cases must leave none
        // behind.
        EXPECT_EQ (routeBox.isColourSpecified (juce::ComboBox::outlineColourId), c.marked);

        host.addInput (host.position, juce::MidiMessage::noteOff (c.channel, 64));
        publish();
        frame();
        EXPECT_FALSE (row.showsIgnoredKeys()) << c.channel;
        EXPECT_EQ (routeBox.getTooltip(), plainTooltip);
    }
}

// The sign follows the grid's channel too, automated while the ignored keys stay held.
TEST_F (GridRow, ChannelBoxMarkFollowsTheGridsChannelWhileKeysStayHeld)
{
    row.setBounds (0, 0, 1006, 40);
    host.addInput (host.position, juce::MidiMessage::noteOn (12, 64, (juce::uint8)100));
    publish();
    frame();
    ASSERT_TRUE (row.showsIgnoredKeys());

    for (const auto& [channel, marked] : {std::pair{10, false}, {12, true}, {3, false}})
    {
        setParam ("gridMidiRoute2", (float)channel);
        publish();
        frame();
        EXPECT_EQ (row.showsIgnoredKeys(), marked) << channel;
    }
}

// The grids restart at every resync: steps that would start after it never play and are
// dimmed, in the row and on the satellite. By default 16 steps of 16th notes fill the one bar.
TEST_F (GridRow, StepsAfterTheNextResyncAreDimmedInTheRowAndTheSatellite)
{
    row.setBounds (0, 0, 1006, 40);
    SatelliteOrbits orbits{processor};
    const struct
    {
        int steps, speedUnit, resyncBars, firstDimmed; // firstDimmed == steps: none
    } cases[] = {
        {32, 13, 1, 16},                                   // 16n: a bar holds 16 steps
        {32, 13, 2, 32}, {16, 13, 1, 16}, {32, 10, 2, 16}, // 8n: two bars hold 16 steps
        {5, 4, 1, 2}, // 2n: the third half note starts after the bar
    };
    for (const auto& c : cases)
    {
        setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), (float)c.steps);
        setParam (Larkspur::gridParamId (StemIndex::speed, grid), (float)c.speedUnit);
        setParam (Larkspur::globalParamId (StemIndex::globalRestncBar), (float)c.resyncBars);
        publish();
        frame();
        // The engine does not run between frame() and this read, so row and satellite are compared
        // on the same published state.
        const auto editorFrame = EditorFrame::read (processor);
        orbits.showFrame (editorFrame);
        for (int s = 0; s < c.steps; ++s)
        {
            const bool dimmed = s >= c.firstDimmed;
            EXPECT_EQ (row.getStepButton (s)->isNeverPlaying(), dimmed)
                << c.steps << " steps, unit " << c.speedUnit << ", step " << s + 1;
            EXPECT_EQ (orbits.drawsDimmed (grid, s), dimmed) << "satellite, step " << s + 1;
        }
    }
}

namespace
{
// Mean colour of a step's inside as seen over the row's dark background.
juce::Colour seenColour (MultiStateButton& step)
{
    const auto image = snapshotOf (step);
    const juce::Colour background (0xff202020);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x, ++n)
        {
            const auto c = background.overlaidWith (image.getPixelAt (x, y));
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    n = juce::jmax (1, n);
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}
} // namespace

// Dimmed steps read as out of reach, but whether they are on, off or chance stays plain:
// they were drawn nearly black.
TEST_F (GridRow, DimmedStepsKeepTheirStateReadable)
{
    row.setBounds (0, 0, 1006, 40);
    setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), 32.0f);
    setParam (Larkspur::globalParamId (StemIndex::globalRestncBar), 1.0f);
    for (const auto step : {1, 17}) // one of each half, both in a plain (unshaded) beat
        setParam (Larkspur::stepParamId (StemIndex::block, grid, step), 1.0f);
    setParam (Larkspur::stepParamId (StemIndex::block, grid, 18), 2.0f);
    publish();
    frame();
    ASSERT_FALSE (row.getStepButton (1)->isNeverPlaying());
    ASSERT_TRUE (row.getStepButton (17)->isNeverPlaying());

    const auto on = seenColour (*row.getStepButton (1));
    const auto off = seenColour (*row.getStepButton (0));
    const auto dimmedOn = seenColour (*row.getStepButton (17));
    const auto dimmedOff = seenColour (*row.getStepButton (16));
    const auto dimmedChance = seenColour (*row.getStepButton (18));
    const auto background = juce::Colour (0xff202020);

    EXPECT_GE (dimmedOff.getBrightness() - background.getBrightness(), 0.06f)
        << "an off step stays apart from the background";
    EXPECT_LT (dimmedOff.getBrightness(), off.getBrightness() - 0.03f) << "and reads as dimmed";
    EXPECT_GE (dimmedOn.getBrightness(), 0.5f * on.getBrightness()) << "an on step stays lit";
    EXPECT_LT (dimmedOn.getBrightness(), on.getBrightness() - 0.05f) << "and reads as dimmed";
    EXPECT_GE (dimmedOn.getBlue() - dimmedOff.getBlue(), 40) << "on and off stay apart";
    EXPECT_GE (dimmedChance.getBlue() - dimmedOff.getBlue(), 40) << "chance and off too";
}

TEST (BeatGroups, AGroupIsABeatOfStepsElseABarElseFour)
{
    const struct
    {
        const char* unit;
        int steps;
    } cases[] = {
        {"16n", 4},   {"8n", 2},   {"32n", 8}, {"64n", 16}, // a beat of steps
        {"8nt", 3},   {"16nt", 6},                          // triplets fill a beat too
        {"4n", 4},    {"2n", 2},   {"4nt", 6}, {"2nt", 3},  // a bar of steps
        {"16nd", 4},  {"8nd", 4},  {"1n", 4},  {"1nd", 4},  // never in step with the beats
        {"32nt", 12}, {"64nt", 4},
    };
    for (const auto& c : cases)
    {
        const auto unit = myNotetUnitSA.indexOf (c.unit);
        ASSERT_GE (unit, 0) << c.unit;
        EXPECT_EQ (BeatGroups::stepsPerGroup (unit), c.steps) << c.unit;
    }
}

// The row reads in beats: every other group's off steps are shaded.
TEST_F (GridRow, EveryOtherBeatOfOffStepsIsShaded)
{
    row.setBounds (0, 0, 1006, 40);
    const struct
    {
        const char* unit;
        int steps, group;
    } cases[] = {{"16n", 16, 4}, {"8nt", 12, 3}, {"4n", 8, 4}};
    for (const auto& c : cases)
    {
        setParam (Larkspur::gridParamId (StemIndex::speed, grid),
                  (float)myNotetUnitSA.indexOf (c.unit));
        setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), (float)c.steps);
        publish();
        frame();
        const auto plain = seenColour (*row.getStepButton (0));
        const auto shaded = seenColour (*row.getStepButton (c.group));
        EXPECT_GE (plain.getBrightness() - shaded.getBrightness(), 0.04f) << c.unit;
        for (int s = 0; s < c.steps; ++s)
        {
            const auto expectShaded = (s / c.group) % 2 == 1;
            EXPECT_EQ (row.getStepButton (s)->isShaded(), expectShaded) << c.unit << " " << s;
            EXPECT_EQ (seenColour (*row.getStepButton (s)), expectShaded ? shaded : plain)
                << c.unit << " step " << s + 1;
        }
    }
}

TEST_F (GridRow, LampIsLightGreenWhileTheGridsNoteSounds)
{
    row.setBounds (0, 0, 1006, 40);
    // The lamp sits in the gap above the channel box: with the box at (966, 8), the sampled point
    // is (975, 4).
    const auto lampCentre = child ("routeBox").getPosition().translated (9, 4).withY (4);
    EXPECT_EQ (snapshotOf (row).getPixelAt (lampCentre.x, lampCentre.y), juce::Colour (0xff006400));

    for (int s = 0; s < 16; ++s)
        setParam (Larkspur::stepParamId (StemIndex::block, grid, s), 1.0f);
    holdKeys ({60, 64, 67});
    host.play();
    // Runs until the grid's note sounds, giving up after 200 x 256 = 51200 samples, a little over
    // a second at 44.1 kHz. The assertion after it tells a missing note from a wrong lamp.
    for (int i = 0; i < 200 && !EngineSnapshot::get (processor.getSnapshot().noteSounding[grid]);
         ++i)
        host.run (256, 256);
    ASSERT_TRUE (EngineSnapshot::get (processor.getSnapshot().noteSounding[grid]));

    frame();
    EXPECT_EQ (snapshotOf (row).getPixelAt (lampCentre.x, lampCentre.y), juce::Colour (0xff90ee90));
}

// A row left registered would be called through a pointer to a destroyed object, which often
// goes unnoticed. So the row is built in pages of its own that are made unreadable once it is
// gone, and what it frees (its step buttons, which listen too) is filled with garbage: any call
// that still reaches either faults at once. The changes are made in a child process, so that the
// fault fails this test instead of ending the run.
TEST_F (GridRow, UnregistersFromTheBroadcasterAndTheParameters)
{
    const auto pageSize = (size_t)::sysconf (_SC_PAGESIZE);
    const auto bytes = (sizeof (Grids) + pageSize - 1) / pageSize * pageSize;
    void* const pages =
        ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (pages, MAP_FAILED);
    auto* temporary = new (pages) Grids (processor, 1);
    temporary->setBounds (0, 0, 1006, 40);
    ::mallopt (M_PERTURB, 0xa5); // the C library's: fill what is freed
    temporary->~Grids();
    ::mallopt (M_PERTURB, 0);
    ASSERT_EQ (::mprotect (pages, bytes, PROT_NONE), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Every kind of registration the row makes: the layout broadcaster, the global and its
        // grid's shuffle, and what its step buttons and attachments listen to.
        processor.gridLayoutChanged.sendSynchronousChangeMessage();
        setParam (Larkspur::globalParamId (StemIndex::shuffle), 20.0f);
        setParam (Larkspur::gridParamId (StemIndex::gridShuffle, 1), 20.0f);
        setParam (Larkspur::gridParamId (StemIndex::event, 1), 20.0f);
        setParam (Larkspur::stepParamId (StemIndex::block, 1, 0), 1.0f);
        setParam (Larkspur::gridParamId (StemIndex::vel, 1), 20.0f);
        ::_exit (0);
    }

    int status = 0;
    pid_t finished = 0;
    for (int waited = 0; waited < 3000 && finished == 0; ++waited)
    {
        finished = ::waitpid (child, &status, WNOHANG);
        if (finished == 0)
            ::usleep (10000);
    }
    if (finished == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        ADD_FAILURE() << "the changes did not finish within 30 s";
    }
    else
    {
        EXPECT_FALSE (WIFSIGNALED (status))
            << "a change reached the destroyed row (signal " << WTERMSIG (status) << ")";
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    ::munmap (pages, bytes);
}

//==============================================================================
namespace
{
class Strip : public GridRow
{
protected:
    void SetUp() override { row.setBounds (0, 0, 1006, 40); }

    juce::Image paintStrip()
    {
        frame();
        return snapshotOf (row.getSubGrid());
    }

    /** The bar pixel just right of the left edge of step s, in strip coordinates. */
    juce::Colour barPixel (const juce::Image& image, int s)
    {
        // Button and strip positions are both relative to the row; their difference is the x
        // inside the strip. Step 0 at 126 gives 126 - 115 + 1 = 12. At y = 6 the pixel is above
        // the buttons, which start at 10.
        const auto x = row.getStepButton (s)->getX() - row.getSubGrid().getX() + 1;
        return image.getPixelAt (x, 6);
    }
};
} // namespace

TEST_F (Strip, BarsShowActiveStepsWithChanceStepsFainter)
{
    setParam (Larkspur::gridParamId (StemIndex::event, grid), 50.0f);
    setParam (Larkspur::stepParamId (StemIndex::block, grid, 0), 2.0f);
    setParam (Larkspur::stepParamId (StemIndex::block, grid, 2), 1.0f);
    publish();

    const auto image = paintStrip();
    const auto colour = colourarray[grid];
    // Step 0 is a chance step and step 2 a plain one: 204 is 80 percent of 255, and the chance
    // step has half of that, 102.
    EXPECT_EQ (barPixel (image, 0).getAlpha(), 102);
    EXPECT_EQ (barPixel (image, 2).getAlpha(), 204);
    // The colours may differ by 2 because rounding occurs when a translucent pixel is stored with
    // its alpha multiplied in.
    EXPECT_NEAR (barPixel (image, 2).getRed(), colour.getRed(), 2);
    EXPECT_NEAR (barPixel (image, 2).getGreen(), colour.getGreen(), 2);
    EXPECT_EQ (barPixel (image, 1).getAlpha(), 0) << "an off step has no bar";
    EXPECT_EQ (barPixel (image, 3).getAlpha(), 0);

    // Nothing of the strip shows when another grid is soloed.
    processor.soloGrid = 0;
    const auto hidden = paintStrip();
    EXPECT_EQ (barPixel (hidden, 2).getAlpha(), 0);
    processor.soloGrid = grid;
    EXPECT_EQ (barPixel (paintStrip(), 2).getAlpha(), 204);
}

TEST_F (Strip, ProgressLineAndLitBarOnlyWhilePlaying)
{
    for (int s = 0; s < 16; ++s)
        setParam (Larkspur::stepParamId (StemIndex::block, grid, s), 1.0f);
    holdKeys ({60, 64, 67});

    auto countInRow = [] (const juce::Image& image, int y, auto predicate)
    {
        auto n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    auto isLightGreen = [] (juce::Colour c) { return c == juce::Colour (0xff90ee90); };
    auto isOpaque = [] (juce::Colour c) { return c.getAlpha() == 255; };

    const auto stopped = paintStrip();
    // y = 34 runs below the step buttons, where the progress line is drawn; y = 6 runs through the
    // bars above them. Full opacity marks the lit bar, against 204 for the others.
    EXPECT_EQ (countInRow (stopped, 40 - 6, isLightGreen), 0);
    EXPECT_EQ (countInRow (stopped, 6, isOpaque), 0) << "no bar is lit while stopped";
    EXPECT_GT (countInRow (stopped, 6, [] (juce::Colour c) { return c.getAlpha() == 204; }), 0);

    host.play();
    for (int i = 0; i < 200 && !EngineSnapshot::get (processor.getSnapshot().noteSounding[grid]);
         ++i)
        host.run (256, 256);
    host.run (2048, 256); // well inside the first note, so the arrow is past the bar's start
    // Checked again because the extra 2048 samples could have run past the end of the note, and
    // then no bar would be lit.
    ASSERT_TRUE (EngineSnapshot::get (processor.getSnapshot().noteSounding[grid]));

    const auto playing = paintStrip();
    EXPECT_GT (countInRow (playing, 40 - 6, isLightGreen), 0);
    EXPECT_GT (countInRow (playing, 6, isOpaque), 0);
}

TEST_F (Strip, BarsOfStepsThatNeverPlayAreDimmedWithThem)
{
    setParam (Larkspur::gridParamId (StemIndex::gridNum, grid), 32.0f);
    setParam (Larkspur::globalParamId (StemIndex::globalRestncBar), 1.0f);
    for (const auto step : {0, 16})
        setParam (Larkspur::stepParamId (StemIndex::block, grid, step), 1.0f);
    publish();

    const auto image = paintStrip();
    ASSERT_TRUE (row.getStepButton (16)->isNeverPlaying());
    EXPECT_EQ (barPixel (image, 0).getAlpha(), 204);
    EXPECT_EQ (barPixel (image, 16).getAlpha(), 82);
}

// The texts are written out whole: the ranges in them come from the parameters' own rows, and a
// slip in building them (a lost sign, a swapped end, the wrong row) must show here.
TEST_F (GridRow, TooltipsGiveEachControlsRangeInFull)
{
    const juce::String units =
        "1nd (a dotted whole note) to 128nt; n plain, nd dotted, nt triplet.";
    std::map<juce::String, juce::String> expected{
        {"Grid 3 mute", "M: mutes Grid 3: it keeps time but plays no note (a solo wins over it)."},
        {"Grid 3 note", "The key Grid 3 plays now (C5 = MIDI note 60). Click to solo Grid 3, click "
                        "again to end the solo."},
        {"Grid 3 Octave", "Octave: moves the notes of Grid 3 -2 to +2 octaves."},
        {"Grid 3 Steps", "#Grid: how many steps Grid 3 plays, 2 to 32."},
        {"Grid 3 Speed", "Speed: the length of each step of Grid 3, " + units},
        {"Grid 3 Duration", "Duration: how long the notes of Grid 3 sound, " + units},
        {"Grid 3 Vel", "Vel: scales the steps' velocities of Grid 3, 0 to 127 (90 plays them as "
                       "set). Off while \"In Vel\" plays the keys' velocities."},
        {"Grid 3 Event", "Event: the chance that a chance step of Grid 3 plays, 1 to 100 %."},
        {"Grid 3 Shuffle", "Shuffle: -75 to 75. Above 0 the even steps of Grid 3 are longer and "
                           "the odd ones shorter; below 0 the other way round."},
        {"Grid 3 Delay", "Delay: moves Grid 3 later (up to 99) or earlier (down to -99), at most "
                         "almost an eighth note."},
        {"Grid 3 Chan",
         "Chan: the MIDI channel Grid 3 sends on, 1 to 16. It sets the channel of the host's MIDI "
         "output as well as the system port's; the box can be changed only while \"Ch\" is on, "
         "and the channel applies to the host's output either way. Keys arriving on this channel "
         "are ignored."},
        {"Grid 3 Direction", "Direction: the order Grid 3 plays its steps in: forward, reverse, "
                             "pendulum (there and back) or random."},
    };
    for (int s = 0; s < Larkspur::numSteps; ++s)
        expected["Grid 3, step " + juce::String (s + 1)] =
            "Click: on or off. Ctrl-click: a chance step, which plays with the row's Event chance "
            "(1 to 100 %). Shift-drag up or down: the step's velocity, 0 to 127.";

    expectDescribedControls (row, expected);
}
