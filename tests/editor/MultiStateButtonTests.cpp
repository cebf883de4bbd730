/*
 * Drives a step button through its mouse handlers and checks the parameters, the look and the
 * painted pixels that result. The fixture joins a processor, a button and a StepBinding: a click
 * or drag changes a parameter, and the binding brings the new value back to the button. Parameters
 * set on the test's own thread show at once, while those set on another thread wait until
 * showPendingChange is called. Because the fixture lives through a whole test, loops over cases
 * set the parameters they depend on and reset the click count each time round.
 */
#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/MultiStateButton.h"
#include "editor/StepBinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
/** Sets the framework's current modifiers for the duration of a test step. */
struct ScopedModifiers
{
    // The old value is stored before the body overwrites it. The modifiers are a global of the
    // framework, so without the restore in the destructor a held key would leak into later steps
    // and tests.
    explicit ScopedModifiers (juce::ModifierKeys mods)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

class StepButton : public ::testing::Test
{
protected:
    // The same indices are used for the button and for the parameter IDs below, so both speak of
    // one cell.
    static constexpr int grid = 1, step = 3;

    void SetUp() override
    {
        button.setSize (26, 20);
        button.setVisible (true); // an invisible button ignores the mouse
        button.onClick = [this] { ++clicks; };
    }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that the
    // host interface expects. The ID must belong to an existing parameter, as the pointer is used
    // unchecked.
    void setParam (const juce::String& id, float plain)
    {
        auto* param = state().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    // The raw value is already in plain units, so no conversion is needed: a velocity of 100 reads
    // as 100.
    float param (const juce::String& id) { return state().getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState& state() { return processor.getParameters(); }

    /** A press and release at the same spot, with the given modifiers held. */
    void click (juce::ModifierKeys extra)
    {
        // The global modifiers are set along with those in the events, so a handler sees the same
        // keys whichever of the two it reads.
        const ScopedModifiers held (extra);
        const auto mods = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> at (10.0f, 10.0f);
        button.mouseDown (mouseEvent (button, at, mods, at));
        // The release carries the extra keys without the left button, which is no longer down by
        // then.
        button.mouseUp (mouseEvent (button, at, extra, at));
    }

    /** A press with Shift, a drag by dy pixels (in steps of 10) and a release. */
    void shiftDrag (int dy)
    {
        const ScopedModifiers held (juce::ModifierKeys::shiftModifier);
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::shiftModifier |
                                              juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> start (10.0f, 10.0f);
        button.mouseDown (mouseEvent (button, start, mods, start));
        // Moves towards dy in steps of at most 10 and ends exactly on it: 25 gives 10, 20 and 25,
        // and -200 gives twenty moves. With dy at 0 the loop does not run, so the button gets a
        // press and a release with no drag between them.
        for (int moved = 0; moved != dy;)
        {
            moved += juce::jlimit (-10, 10, dy - moved);
            // Each position is the whole offset from the start, and the press position stays the
            // same throughout.
            button.mouseDrag (
                mouseEvent (button, start.translated (0.0f, (float)moved), mods, start));
        }
        button.mouseUp (mouseEvent (button, start.translated (0.0f, (float)dy),
                                    juce::ModifierKeys::shiftModifier, start));
    }

    // A scale of 1 makes one image pixel equal one component pixel, which the fixed coordinates in
    // the tests rely on.
    juce::Image paint()
    {
        return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    }

    const juce::String blockID = Larkspur::stepParamId (StemIndex::block, grid, step);
    const juce::String velocityID = Larkspur::stepParamId (StemIndex::velGridButton, grid, step);
    // Members are built in this order and destroyed in reverse, so the binding, which refers to
    // the parameters and the button, comes after both and goes before them.
    LarkspurAudioProcessor processor{isolatedOptions()};
    MultiStateButton button{grid, step};
    StepBinding attachment{processor.getParameters(), blockID, button};
    int clicks = 0;
};
} // namespace

TEST_F (StepButton, ClicksCycleTheStateAndCtrlMakesAChanceStep)
{
    struct Case
    {
        int from;
        bool ctrl;
        int to;
    };
    // From off, a plain click gives 1 and Ctrl gives 2, the chance state. From either lit state a
    // click turns the step off, with or without Ctrl.
    const Case cases[] = {{0, false, 1}, {0, true, 2},  {1, false, 0},
                          {1, true, 0},  {2, false, 0}, {2, true, 0}};

    for (const auto& c : cases)
    {
        setParam (blockID, (float)c.from);
        ASSERT_EQ (button.getStepState(), c.from);
        clicks = 0;

        click (c.ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)
                      : juce::ModifierKeys());

        EXPECT_EQ (button.getStepState(), c.to)
            << "from " << c.from << (c.ctrl ? " with Ctrl" : "");
        // The parameter is checked as well as the button, since a button that changed only its own
        // display would pass the check above.
        EXPECT_EQ ((int)param (blockID), c.to) << "from " << c.from << (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ (clicks, 1);
    }
}

TEST_F (StepButton, BindingShowsTheParameterAndFollowsIt)
{
    setParam (blockID, 2.0f);
    MultiStateButton other (grid, step);
    // The parameter was set before this binding existed, so the binding has to fetch the current
    // value when it is made and not wait for a change.
    StepBinding otherAttachment (state(), blockID, other);
    EXPECT_EQ (other.getStepState(), 2);

    setParam (blockID, 1.0f);
    EXPECT_EQ (other.getStepState(), 1);

    // An identifier without a parameter leaves the button unbound: the display shows only
    // what a parameter holds, so a click changes nothing.
    MultiStateButton unbound (grid, step);
    StepBinding unboundAttachment (state(), "noSuchParameter", unbound);
    unbound.setSize (20, 20);
    unbound.setVisible (true);
    const juce::Point<float> at (5.0f, 5.0f);
    unbound.mouseDown (mouseEvent (unbound, at, juce::ModifierKeys::leftButtonModifier, at));
    unbound.mouseUp (mouseEvent (unbound, at, {}, at));
    EXPECT_EQ (unbound.getStepState(), 0);
    // The click on the unbound button must not reach the parameter of the cell with the same grid
    // and step either.
    EXPECT_EQ ((int)param (blockID), 1);
}

TEST_F (StepButton, APlainPressReleasedAfterMovingAwayStillClicks)
{
    // The second point lies far outside the 26 x 20 button, and the release happens there.
    const juce::Point<float> start (10.0f, 10.0f), away (200.0f, -50.0f);
    button.mouseDown (mouseEvent (button, start, juce::ModifierKeys::leftButtonModifier, start));
    button.mouseDrag (mouseEvent (button, away, juce::ModifierKeys::leftButtonModifier, start));
    button.mouseUp (mouseEvent (button, away, {}, start));

    EXPECT_EQ (clicks, 1);
    EXPECT_EQ ((int)param (blockID), 1);
    // The pointer moved 60 pixels up, but without Shift that leaves the velocity at its starting
    // value of 100.
    EXPECT_EQ ((int)param (velocityID), 100);
}

TEST_F (StepButton, ShiftDragSetsTheVelocityOnePixelPerStepWithinRange)
{
    struct Case
    {
        bool fixedVelocity;
        int startVelocity;
        int dragDown; // pixels, negative is up
        int expected;
    };
    // Up is louder, one unit per pixel: 100 moved down by 7 gives 93, and 200 pixels either way
    // stop at 127 or 0. In fixed velocity mode the drag starts from 127 whatever is stored, so 40
    // dragged down by 10 gives 117.
    const Case cases[] = {
        {false, 100, -10, 110}, {false, 100, 7, 93}, {false, 100, -200, 127},
        {false, 100, 200, 0},   {true, 40, 10, 117}, {true, 40, -10, 127},
    };

    for (const auto& c : cases)
    {
        setParam (Larkspur::globalParamId (StemIndex::globalInOrFixedVel),
                  c.fixedVelocity ? 1.0f : 0.0f);
        setParam (velocityID, (float)c.startVelocity);
        setParam (blockID, 1.0f);
        clicks = 0;

        shiftDrag (c.dragDown);

        // The value has passed through the 0 to 1 range and back, so it is rounded before
        // comparing with a whole number.
        EXPECT_EQ (juce::roundToInt (param (velocityID)), c.expected)
            << "from " << c.startVelocity << " by " << c.dragDown
            << (c.fixedVelocity ? " fixed" : "");
        EXPECT_EQ ((int)param (blockID), 1) << "a velocity drag is not a click";
        EXPECT_EQ (clicks, 0);
    }
}

TEST_F (StepButton, ShiftPressWithoutMovementChangesNothingAndShowsTheDialUntilThePointerLeaves)
{
    setParam (blockID, 1.0f);
    setParam (velocityID, 64.0f);

    shiftDrag (0);

    EXPECT_EQ ((int)param (blockID), 1);
    EXPECT_EQ ((int)param (velocityID), 64);
    EXPECT_EQ (clicks, 0);
    // The release alone does not end the velocity display. It lasts until mouseExit, which is sent
    // further down.
    EXPECT_TRUE (button.isVelocityDrag());

    // The dial is drawn in dark slate grey over the body.
    auto dialPixels = [this]
    {
        const auto image = paint();
        auto n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y);
                    p.getBlue() < 0x90 && p.getAlpha() > 0x80)
                    ++n;
        return n;
    };
    EXPECT_GT (dialPixels(), 0);

    button.mouseExit (mouseEvent (button, {40.0f, 10.0f}, {}, {10.0f, 10.0f}));
    EXPECT_FALSE (button.isVelocityDrag());
    EXPECT_EQ (dialPixels(), 0);

    // A later plain press clicks normally again.
    click ({});
    EXPECT_EQ ((int)param (blockID), 0);
}

TEST_F (StepButton, BodyAlphaFollowsStepVelocityAndGridVelocity)
{
    struct Case
    {
        int state;
        int gridVel;
        int stepVelocity;
        bool fixedVelocity;
        juce::uint8 alpha;
    };
    // The alphas fit 0.4 + 0.6 x row share x step share, with the row share at Vel / 90 up to 1
    // and the step share at velocity / 127. Vel 45 with velocity 127 gives 0.7, or 179 of 255.
    // Fixed velocity counts the step as full, so a stored 0 still gives 255.
    const Case cases[] = {
        {1, 90, 127, false, 255}, {1, 90, 0, false, 102},  {2, 90, 0, false, 102},
        {1, 45, 127, false, 179}, {1, 0, 127, false, 102}, {1, 127, 127, false, 255},
        {1, 90, 0, true, 255},
    };

    for (const auto& c : cases)
    {
        setParam (Larkspur::gridParamId (StemIndex::vel, grid), (float)c.gridVel);
        setParam (velocityID, (float)c.stepVelocity);
        setParam (Larkspur::globalParamId (StemIndex::globalInOrFixedVel),
                  c.fixedVelocity ? 1.0f : 0.0f);
        setParam (blockID, (float)c.state);

        // Left of the chance sign's strokes, below the corner dot.
        const auto pixel = paint().getPixelAt (2, 10);
        EXPECT_NEAR (pixel.getAlpha(), c.alpha, 1)
            << "Vel " << c.gridVel << " velocity " << c.stepVelocity;
        // These are light blue's red and blue. The tolerance covers the rounding that comes with
        // reading a colour back from a partly transparent pixel.
        EXPECT_NEAR (pixel.getRed(), 0xad, 2);
        EXPECT_NEAR (pixel.getBlue(), 0xe6, 2);
    }

    // An off step is opaque grey, whatever velocities the last case left behind.
    setParam (blockID, 0.0f);
    EXPECT_EQ (paint().getPixelAt (2, 10), juce::Colour (0xff555555));
}

TEST_F (StepButton, ChanceStepShowsTheRedDotAndTheCrossingStrokes)
{
    // Neither the light blue body (red 0xad) nor the red dot (red above 0xe0) comes under the red
    // limit, so the count picks out the strokes.
    auto darkStrokePixels = [] (const juce::Image& image)
    {
        auto n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getRed() < 0x80 && p.getBlue() < 0x90)
                    ++n;
        return n;
    };

    setParam (Larkspur::gridParamId (StemIndex::vel, grid), 127.0f);
    setParam (blockID, 2.0f);
    const auto chance = paint();
    const auto dot = chance.getPixelAt (button.getWidth() - 3, 2);
    EXPECT_GT (dot.getRed(), 0xe0);
    EXPECT_LT (dot.getGreen(), 0x40);
    EXPECT_GT (darkStrokePixels (chance), 10);

    setParam (blockID, 1.0f);
    const auto on = paint();
    // The same pixel now shows the body, whose red of 0xad lies below 0xc0, while the dot above
    // exceeded 0xe0.
    EXPECT_LT (on.getPixelAt (button.getWidth() - 3, 2).getRed(), 0xc0);
    EXPECT_EQ (darkStrokePixels (on), 0);
}

TEST_F (StepButton, ChanceStrokesOpenWiderForARarerEvent)
{
    const auto eventID = Larkspur::gridParamId (StemIndex::event, grid);
    setParam (blockID, 2.0f);

    // Rows of the button that carry stroke pixels: the wider the strokes open, the more rows.
    auto strokeRows = [this]
    {
        const auto image = paint();
        auto rows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto hit = false;
            // Just the middle half of the width is scanned, columns 6 to 18 of 26, which keeps the
            // side edges and the corner dot out of the count.
            for (int x = image.getWidth() / 4; x < image.getWidth() * 3 / 4; ++x)
                hit = hit || image.getPixelAt (x, y).getRed() < 0x80;
            rows += hit ? 1 : 0;
        }
        return rows;
    };

    setParam (eventID, 1.0f);
    EXPECT_NEAR (button.getEventAmount(), 0.01f, 1e-6);
    const auto wide = strokeRows();
    setParam (eventID, 100.0f);
    EXPECT_NEAR (button.getEventAmount(), 1.0f, 1e-6);
    const auto flat = strokeRows();
    // The margin of two rows keeps a rounding difference at the edge of a stroke from passing as a
    // wider opening.
    EXPECT_GT (wide, flat + 2);
}

TEST_F (StepButton, ChangesFromAnotherThreadReachTheButtonWithoutTouchingItThere)
{
    std::thread automation (
        [this]
        {
            for (int i = 0; i < 200; ++i)
                setParam (blockID, (float)(i % 3));
            // The loop ends on 199 % 3 = 1, so this last write makes the final value distinct and
            // known.
            setParam (blockID, 2.0f);
        });
    automation.join();

    // The cell is not touched on that thread: the values reach it with the next frame.
    EXPECT_EQ (button.getStepState(), 0);
    // Stands in for the next frame. One call is enough after 201 changes, because the latest value
    // is the one that counts.
    attachment.showPendingChange();
    EXPECT_EQ (button.getStepState(), 2);
}

// The binding is the one listener of everything a cell shows: each setting reaches the cell's
// look at once when set on the message thread, and from another thread with the next frame.
TEST_F (StepButton, EverySettingTheStepShowsReachesItsLookThroughTheBinding)
{
    using Look = MultiStateButton::Look;
    const struct
    {
        const char* name;
        juce::String id;
        float value;
        std::function<bool (const Look&)> shows;
    } cases[] = {
        {"state", blockID, 2.0f, [] (const Look& l) { return l.state == 2; }},
        {"step velocity", velocityID, 17.0f,
         [] (const Look& l) { return Larkspur::exactlyEqual (l.stepVelocity, 17.0f); }},
        {"row velocity", Larkspur::gridParamId (StemIndex::vel, grid), 33.0f,
         [] (const Look& l) { return Larkspur::exactlyEqual (l.gridVelocity, 33.0f); }},
        {"chance", Larkspur::gridParamId (StemIndex::event, grid), 25.0f,
         [] (const Look& l) { return Larkspur::exactlyEqual (l.eventAmount, 0.25f); }},
        {"velocity mode", Larkspur::globalParamId (StemIndex::globalInOrFixedVel), 1.0f,
         [] (const Look& l) { return l.fixedVelocity; }},
    };
    for (const auto& c : cases)
    {
        // This is a copy, so it keeps the old look for the comparison after the parameter has
        // changed.
        const auto before = button.getLook();
        // Joining at once means the other thread has finished before the look is read, so the
        // check does not depend on timing.
        std::thread ([&] { setParam (c.id, c.value); }).join();
        EXPECT_TRUE (button.getLook() == before) << c.name << ": touched on another thread";
        attachment.showPendingChange();
        EXPECT_TRUE (c.shows (button.getLook())) << c.name << ", from another thread";

        // Setting the default on the test's own thread, with no call to showPendingChange, shows
        // the immediate path. It also returns the parameter to its default for the following
        // cases.
        setParam (c.id, state().getParameter (c.id)->convertFrom0to1 (
                            state().getParameter (c.id)->getDefaultValue()));
        EXPECT_FALSE (c.shows (button.getLook())) << c.name << ", back on the message thread";
    }
}
