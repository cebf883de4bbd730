/*
 * Checks the lane editing part of the plugin's editor, from a single cell up to the whole editor
 * content. Input goes straight into the components as mouse, wheel, key and accessibility calls,
 * and the results are read back from the recorded edits, the processor's lanes and parameters, the
 * host's gesture log or the painted pixels. Cells on their own report to an EditLog, while rows
 * and panels work on a real processor. Changes made behind the editor's back reach a row or panel
 * when a frame read from the processor is handed to it, so those tests show a frame before they
 * look. The direction box follows its parameter by itself, and those tests call pump() instead.
 */
#include "DrawnText.h"
#include "HostGestureLog.h"
#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/DirectionBox.h"
#include "editor/EditorContent.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/LaneCell.h"
#include "editor/LaneView.h"
#include "editor/MomentaryButton.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <thread>

using Larkspur::Lane::Id;

namespace
{
/** What a cell's input asked for, as a word: 'S' started, 'V' a value, 'E' ended. */
struct EditLog final : LaneCell::Edits
{
    void editStarted() override { word += 'S'; }
    void edited (int value) override
    {
        // The letter and the number go to separate places, so a test can check the order of the
        // calls apart from the values. Two edits of one value each read "SVESVE" with two entries
        // in values.
        word += 'V';
        values.push_back (value);
    }
    void editEnded() override { word += 'E'; }

    std::string word;
    std::vector<int> values;
};

// Calls mouseDown directly, so the component needs no window. The left button is added to whatever
// modifiers the caller passes, which is how a Shift-press is made.
void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    c.mouseDown (mouseEvent (c, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
}

/** A press at the cell's centre dragged by dy pixels (negative: up), then released. */
void drag (juce::Component& c, float dy, juce::ModifierKeys mods = {})
{
    // The path is cut into four equal moves, as a real drag arrives in pieces: dy = -75 gives
    // offsets of -18.75, -37.5, -56.25 and -75. A drag that changes the value at each move
    // therefore logs four V's. With dy = 0 the moves still arrive but stay on the spot.
    const auto start = c.getLocalBounds().getCentre().toFloat();
    press (c, start, mods);
    const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    for (int i = 1; i <= 4; ++i)
        c.mouseDrag (mouseEvent (c, start.translated (0.0f, dy * (float)i / 4.0f), held, start));
    // The release carries mods without the left button, since the button is already up by then.
    c.mouseUp (mouseEvent (c, start.translated (0.0f, dy), mods, start));
}

// The braces zero the remaining fields, so the event is a plain vertical movement. Positive is up.
juce::MouseWheelDetails wheelNotch (float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    return wheel;
}

juce::String ascii (const juce::String& text)
{
    // DrawnText reads any glyph outside printable ASCII as "?".
    juce::String out;
    // Goes character by character so that the expected text gets the same "?" as the drawn one: a
    // multiplication sign followed by 3 becomes "?3".
    for (const auto c : text)
        out += (c >= 32 && c < 127) ? juce::String::charToString (c) : juce::String ("?");
    return out;
}
} // namespace

// What a cell draws and what a screen reader reads, a few values of every lane view.
TEST (LaneCellText, DrawsAndReadsEachViewsValues)
{
    // The multiplication sign stands before ratchet counts. The greater-or-equal sign below is for
    // drawing only: the reader's text for the same condition spells it ">=".
    const juce::String times = juce::String::charToString ((juce::juce_wchar)0x00d7);
    const juce::String atLeast = juce::String::charToString ((juce::juce_wchar)0x2265);
    struct Case
    {
        LaneView::Id view;
        int value;
        juce::String drawn, read;
    };
    // Values that leave a step as it is (pitch 0, ratchet 1, condition 0, nudge 0, cc -1) draw
    // nothing, yet a reader still hears them. Velocity 0 and chance 0 do draw. Chance 100 drops
    // its percent sign in the cell and keeps it in the spoken text. "Grid 2, step 5" is the cell
    // built below with the zero-based indices 1 and 4.
    const Case cases[] = {
        {LaneView::velocity, 100, "100", "Grid 2, step 5: velocity 100"},
        {LaneView::velocity, 0, "0", "Grid 2, step 5: velocity 0"},
        {LaneView::pitch, 0, "", "Grid 2, step 5: pitch 0"},
        {LaneView::pitch, 7, "+7", "Grid 2, step 5: pitch +7"},
        {LaneView::pitch, -24, "-24", "Grid 2, step 5: pitch -24"},
        {LaneView::ratchet, 1, "", "Grid 2, step 5: ratchet " + times + "1"},
        {LaneView::ratchet, 3, times + "3", "Grid 2, step 5: ratchet " + times + "3"},
        {LaneView::chance, 0, "grid", "Grid 2, step 5: chance grid"},
        {LaneView::chance, 40, "40%", "Grid 2, step 5: chance 40%"},
        {LaneView::chance, 100, "100", "Grid 2, step 5: chance 100%"},
        {LaneView::condition, 0, "", "Grid 2, step 5: condition always"},
        {LaneView::condition, Larkspur::Condition::cycleCode (1, 4), "1:4",
         "Grid 2, step 5: condition 1:4"},
        {LaneView::condition, Larkspur::Condition::notFillCode, "!fill",
         "Grid 2, step 5: condition not fill"},
        {LaneView::condition, Larkspur::Condition::firstKeysCode + 1, atLeast + "3",
         "Grid 2, step 5: condition >=3"},
        {LaneView::condition, Larkspur::Condition::newChordCode, "new",
         "Grid 2, step 5: condition new chord"},
        {LaneView::nudge, 0, "", "Grid 2, step 5: nudge 0%"},
        {LaneView::nudge, -50, "-50", "Grid 2, step 5: nudge -50%"},
        {LaneView::nudge, 25, "+25", "Grid 2, step 5: nudge +25%"},
        {LaneView::cc, -1, "", "Grid 2, step 5: cc none"},
        {LaneView::cc, 127, "127", "Grid 2, step 5: cc 127"},
    };
    // The size of a step at 100 % with all 32 steps shown, where texts are tightest.
    LaneCell cell (1, 4);
    cell.setBounds (0, 0, 12, 20);
    for (const auto& c : cases)
    {
        const auto trace = LaneView::name (c.view) + " " + juce::String (c.value);
        // One cell goes through all the cases, so this also checks that nothing of the previous
        // view or value is left behind.
        cell.show (c.view, c.value);
        EXPECT_EQ (LaneView::cellText (c.view, c.value), c.drawn) << trace;
        // Drawn whole, never cut to "...", at 100 % and 200 %.
        // Newer framework versions shape "fi" as one ligature glyph, which the trace cannot
        // name: it reads as "?".
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto drawn = DrawnText::joined (cell, scale);
            const auto expected = ascii (c.drawn);
            // For "!fill" both "!fill" and "!?ll" pass, depending on whether the font shaping
            // joined the two letters.
            EXPECT_TRUE (drawn == expected || drawn == expected.replace ("fi", "?"))
                << trace << " " << scale << ": " << drawn;
        }

        // Made directly: the framework makes one only for a cell in a window.
        const auto handler = cell.createAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        // The title holds place, view and value together, while the value interface below gives
        // the value alone.
        EXPECT_EQ (handler->getTitle(), c.read) << trace;
        ASSERT_NE (handler->getValueInterface(), nullptr);
        // A reader may offer to change a value only if the interface says it can be written.
        EXPECT_FALSE (handler->getValueInterface()->isReadOnly());
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(),
                   LaneView::valueText (c.view, c.value))
            << trace;
    }
}

TEST (LaneCellText, AReaderSetsTheValueAsOneEditByNumberOrByText)
{
    LaneCell cell (0, 0);
    EditLog log;
    // The log is declared after the cell and so is destroyed before it. That is why setEdits
    // (nullptr) ends the test: the cell must not keep a pointer to a log that is gone.
    cell.setEdits (&log);
    cell.show (LaneView::condition, 0);
    const auto handler = cell.createAccessibilityHandler();
    auto* value = handler->getValueInterface();
    value->setValueAsString ("1:4");
    EXPECT_EQ (cell.getValue(), Larkspur::Condition::cycleCode (1, 4));
    value->setValueAsString ("no such condition"); // changes nothing
    value->setValue (Larkspur::Condition::fillCode);
    // Two complete edits for three calls: text that names no condition does not even start one.
    EXPECT_EQ (log.word, "SVESVE");
    EXPECT_EQ (log.values, (std::vector<int>{Larkspur::Condition::cycleCode (1, 4),
                                             Larkspur::Condition::fillCode}));
    const auto range = value->getRange();
    EXPECT_EQ (range.getMinimumValue(), 0.0);
    // The range is that of the view shown, here the 47 condition codes from 0 to 46.
    EXPECT_EQ (range.getMaximumValue(), 46.0);

    // The handler made for the condition view is kept on purpose: its value interface has to read
    // text by the rules of the view shown now, where "grid" means 0 and "70%" means 70.
    cell.show (LaneView::chance, 40);
    value->setValueAsString ("grid");
    EXPECT_EQ (cell.getValue(), 0);
    value->setValueAsString ("70%");
    EXPECT_EQ (cell.getValue(), 70);
    cell.setEdits (nullptr);
}

// Each kind of input is exactly one edit with the value it should reach; a press that moves
// nothing, and a wheel or key at the end of the range, make none.
TEST (LaneCellEdits, EachInputIsOneEditWithTheRightValue)
{
    struct Case
    {
        const char* what;
        LaneView::Id view;
        int start;
        std::function<void (LaneCell&)> input;
        // The expected letters in EditLog's terms. Empty means that no edit may even be started.
        std::string word;
        int end;
    };
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Worked through: 75 px is half of 150, so half of 48 semitones, 24. For chance, 30 px is a
    // fifth of 20 steps, so 4 fives, from 50 down to 30. Shift over 30 px gives 30 / 6 = 5 units.
    // The ratchet reaches its top of 8 with the first 50 px move, and the three later moves change
    // nothing and add no V. An edit starts with the first change and not with the press, hence the
    // empty word for a press without a move.
    const Case cases[] = {
        // 150 pixels cross the range in coarse steps: pitch in semitones (48 of them), chance
        // in fives (20); Shift moves one unit per 6 pixels.
        {"drag up 75 px", LaneView::pitch, 0, [] (LaneCell& c) { drag (c, -75.0f); }, "SVVVVE", 24},
        {"drag down 30 px", LaneView::chance, 50, [] (LaneCell& c) { drag (c, 30.0f); }, "SVVVVE",
         30},
        {"Shift-drag up 30 px", LaneView::pitch, 0, [=] (LaneCell& c) { drag (c, -30.0f, shift); },
         "SVVVVE", 5},
        {"Shift-drag up 30 px", LaneView::chance, 50,
         [=] (LaneCell& c) { drag (c, -30.0f, shift); }, "SVVVVE", 55},
        {"drag past the top", LaneView::ratchet, 7, [] (LaneCell& c) { drag (c, -200.0f); }, "SVE",
         8},
        {"a press without a move", LaneView::pitch, 3, [] (LaneCell& c) { drag (c, 0.0f); }, "", 3},
        {"wheel up", LaneView::velocity, 100,
         [] (LaneCell& c) {
             // Without Shift a wheel event moves one coarse step, for velocity 5, so 100 becomes
             // 105.
             c.mouseWheelMove (mouseEvent (c, {5, 5}, {}), wheelNotch (0.2f));
         },
         "SVE", 105},
        {"Shift-wheel down", LaneView::velocity, 100,
         [=] (LaneCell& c) {
             // With Shift the same movement is one unit, 100 to 99.
             c.mouseWheelMove (mouseEvent (c, {5, 5}, shift), wheelNotch (-0.2f));
         },
         "SVE", 99},
        {"wheel up at the top", LaneView::cc, 127,
         [] (LaneCell& c) {
             // The value is already at its maximum, so nothing would change and no edit may be
             // reported.
             c.mouseWheelMove (mouseEvent (c, {5, 5}, {}), wheelNotch (0.2f));
         },
         "", 127},
        {"Up", LaneView::nudge, 0,
         [] (LaneCell& c) { c.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, "SVE", 1},
        {"Down", LaneView::condition, 1,
         [] (LaneCell& c) { c.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); }, "SVE", 0},
        {"Page Up", LaneView::nudge, 0,
         [] (LaneCell& c) { c.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)); }, "SVE", 5},
        {"Delete", LaneView::pitch, 12,
         [] (LaneCell& c) { c.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); }, "SVE", 0},
        {"double-click", LaneView::cc, 64,
         [] (LaneCell& c)
         {
             // A real double-click begins with an ordinary press and release. They must add
             // nothing to the log, or the word would hold more than one edit.
             drag (c, 0.0f);
             c.mouseDoubleClick (mouseEvent (c, {5, 5}, {}));
         },
         "SVE", -1},
        {"double-click", LaneView::ratchet, 4,
         [] (LaneCell& c) {
             // Each view has its own default to return to: 1 for ratchet, -1 for cc and 0 for
             // chance.
             c.mouseDoubleClick (mouseEvent (c, {5, 5}, {}));
         },
         "SVE", 1},
        {"double-click at the default", LaneView::chance, 0,
         [] (LaneCell& c) {
             c.mouseDoubleClick (mouseEvent (c, {5, 5}, {}));
         },
         "", 0},
    };
    for (const auto& c : cases)
    {
        const auto trace = juce::String (c.what) + " in " + LaneView::name (c.view);
        LaneCell cell (0, 0);
        cell.setBounds (0, 0, 12, 20);
        cell.show (c.view, c.start);
        EditLog log;
        cell.setEdits (&log);
        c.input (cell);
        EXPECT_EQ (log.word, c.word) << trace;
        EXPECT_EQ (cell.getValue(), c.end) << trace;
        // Cases that expect no edit leave the list empty, and back() on an empty vector is
        // undefined.
        if (!log.values.empty())
        {
            EXPECT_EQ (log.values.back(), c.end) << trace;
        }
        // An edit that stays open would leave whoever listens waiting for its end, so none may
        // outlast the input.
        EXPECT_FALSE (cell.isEditOpen()) << trace;
        // The log goes out of scope before the cell does, so the cell has to let go of it first.
        cell.setEdits (nullptr);
    }
}

TEST (LaneCellEdits, ShiftPressedDuringADragGoesOnFromWhereTheValueIs)
{
    LaneCell cell (0, 0);
    cell.setBounds (0, 0, 12, 20);
    cell.show (LaneView::velocity, 50);
    EditLog log;
    cell.setEdits (&log);
    const juce::Point<float> start (6, 10);
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    cell.mouseDown (mouseEvent (cell, start, held));
    // Coarse: 150 px for 25 steps of 5, so 30 px up is +25.
    cell.mouseDrag (mouseEvent (cell, start.translated (0, -30), held, start));
    // 150 / 25 is 6 px per step, so 30 px is 5 steps of 5: 50 + 25 = 75.
    EXPECT_EQ (cell.getValue(), 75);
    // Shift from here: 12 px more is 2 units, not a jump to a value worked out from the press.
    const auto fine = held.withFlags (juce::ModifierKeys::shiftModifier);
    // The first move with Shift stays at the same place. It changes no value and sets the point
    // and value from which the fine movement counts.
    cell.mouseDrag (mouseEvent (cell, start.translated (0, -30), fine, start));
    cell.mouseDrag (mouseEvent (cell, start.translated (0, -42), fine, start));
    // 12 px at 6 px per unit gives 75 + 2. Counting the full 42 px from the press in fine units
    // would give 50 + 7 = 57 instead.
    EXPECT_EQ (cell.getValue(), 77);
    cell.mouseUp (mouseEvent (cell, start.translated (0, -42), {}, start));
    // Three moves but two V's, since the move on the spot changed nothing. Pressing Shift neither
    // ends the edit nor starts a second one.
    EXPECT_EQ (log.word, "SVVE");
    cell.setEdits (nullptr);
}

TEST (LaneCellEdits, TheMenusOfferEveryValueOnceTheConditionsGrouped)
{
    for (int v = 0; v < LaneView::count; ++v)
    {
        const auto view = (LaneView::Id)v;
        // Gate is shown with step buttons and not with cells, so it is left out here.
        if (view == LaneView::gate)
            continue;
        const auto range = LaneView::rangeOf (view);
        // The top value is taken as the current one, so exactly one tick is expected, wherever in
        // the sub-menus it sits.
        const auto current = range.maximum;
        std::map<int, int> seen; // item id -> how many times
        int ticked = 0;
        // A std::function rather than auto, because the lambda has to call itself for the
        // sub-menus. It captures by reference, so the counts of all levels add up in the same map.
        std::function<void (const juce::PopupMenu&, int)> walk =
            [&] (const juce::PopupMenu& menu, int depth)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                if (item.subMenu != nullptr)
                    walk (*item.subMenu, depth + 1);
                else if (item.itemID != 0)
                {
                    // Only entries with an id are choices. Those that open a sub-menu are
                    // descended into above, and separators and headings have id 0.
                    ++seen[item.itemID];
                    ticked += item.isTicked ? 1 : 0;
                    const auto value = LaneView::valueOfMenuItem (view, item.itemID);
                    // A failed ASSERT leaves just this lambda, not the test, but it keeps the
                    // empty optional from being read on the next line.
                    ASSERT_TRUE (value.has_value());
                    EXPECT_EQ (item.text, LaneView::valueText (view, *value));
                }
            }
        };
        const auto menu = LaneView::valueMenu (view, current);
        walk (menu, 0);
        // Both ends of the range count, hence the + 1: pitch from -24 to 24 needs 49 entries.
        // Together with the check below, no value is missing and none is offered twice.
        EXPECT_EQ ((int)seen.size(), range.maximum - range.minimum + 1) << LaneView::name (view);
        for (const auto& [id, times] : seen)
            EXPECT_EQ (times, 1) << LaneView::name (view) << " item " << id;
        EXPECT_EQ (ticked, 1) << LaneView::name (view);
        // No list longer than a screen holds: long ranges come in sub-menus.
        EXPECT_LE (menu.getNumItems(), 16) << LaneView::name (view);
    }
    // A popup menu returns 0 when it is closed without a choice, so 0 must not map to a value.
    EXPECT_FALSE (LaneView::valueOfMenuItem (LaneView::pitch, 0).has_value()); // dismissed
    // Pitch has 49 values, and an id beyond them gives no value rather than one out of range.
    EXPECT_FALSE (LaneView::valueOfMenuItem (LaneView::pitch, 50).has_value());
}

namespace
{
class LaneRow : public ::testing::Test
{
protected:
    // Neither the first row nor the last, so a mix-up with a neighbouring grid shows in the
    // results.
    static constexpr int grid = 2;

    void SetUp() override { row.setBounds (3, 103, 1006, 40); }
    // Does by hand what brings a row up to date: takes a snapshot of the processor and hands it
    // over. Until this is called, a change made in the processor is not expected in the row.
    void frame() { row.showFrame (EditorFrame::read (processor)); }
    LaneCell& cell (int step) { return *row.getLaneCell (step); }

    // Declared first, so it is destroyed last: the host and the row are built on it.
    LarkspurAudioProcessor processor{isolatedOptions()};
    TestHost host{processor};
    Grids row{processor, grid};
};
} // namespace

TEST_F (LaneRow, ALaneViewShowsCellsInTheStepsPlacesAndGateTheButtons)
{
    // The loops run on to numSteps, so that steps past the row's count are checked to be hidden in
    // both forms.
    const auto steps = row.getStepCount();
    for (const auto view : {LaneView::pitch, LaneView::velocity, LaneView::gate, LaneView::cc})
    {
        row.setLaneView (view);
        for (int s = 0; s < Larkspur::numSteps; ++s)
        {
            const auto shown = s < steps;
            EXPECT_EQ (row.getStepButton (s)->isVisible(), shown && view == LaneView::gate) << s;
            EXPECT_EQ (cell (s).isVisible(), shown && view != LaneView::gate) << s;
            if (shown)
            {
                // The same bounds as the button, so a step stays in its place when the view
                // changes.
                EXPECT_EQ (cell (s).getBounds(), row.getStepButton (s)->getBounds()) << s;
            }
            if (shown && view != LaneView::gate)
            {
                EXPECT_EQ (cell (s).getView(), view);
            }
        }
    }
}

TEST_F (LaneRow, ADragOnALaneCellSetsTheStepsLaneAndNothingElse)
{
    row.setLaneView (LaneView::pitch);
    HostGestureLog log (processor);
    drag (cell (5), -21.0f); // 7 semitones of 150 / 48 pixels
    // 21 px at 48 semitones per 150 px is 6.72, and a part of a step does not count, so 6.
    EXPECT_EQ (processor.getLanes().get (Id::pitch, grid, 5), 6);
    auto expected = Larkspur::StepLanes{};
    expected.set (Id::pitch, grid, 5, 6);
    // Compares all the lanes with an empty set that has this one entry, so a value written to
    // another lane, grid or step fails too.
    EXPECT_EQ (processor.getLanes(), expected);
    EXPECT_TRUE (log.order.empty()) << log.sequence(); // lanes are no host parameters
}

TEST_F (LaneRow, AVelocityEditIsOneHostGestureOnThatStepsParameter)
{
    row.setLaneView (LaneView::velocity);
    frame();
    // The id string is for reading the parameter, the index for finding it in the gesture log.
    // Both name the same step.
    const auto id = Larkspur::stepParamId (StemIndex::velGridButton, grid, 3);
    const auto index = Larkspur::parameterIndex (StemIndex::velGridButton, grid, 3);
    ASSERT_EQ (cell (3).getValue(), 100);
    struct Case
    {
        const char* what;
        std::function<void (LaneCell&)> input;
        int value;
    };
    // The cases build on one another, so their order matters: 100 goes down 25 to 75, the wheel
    // adds a step of 5, Up adds 1, and the double-click returns to the default of 100.
    const Case cases[] = {
        {"drag down 30 px", [] (LaneCell& c) { drag (c, 30.0f); }, 75},
        {"wheel up",
         [] (LaneCell& c) {
             // A movement five times that of the wheel tests above is still one step of 5.
             c.mouseWheelMove (mouseEvent (c, {5, 5}, {}), wheelNotch (1.0f));
         },
         80},
        {"Up", [] (LaneCell& c) { c.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, 81},
        {"double-click",
         [] (LaneCell& c) {
             c.mouseDoubleClick (mouseEvent (c, {5, 5}, {}));
         },
         100},
    };
    for (const auto& c : cases)
    {
        HostGestureLog log (processor);
        c.input (cell (3));
        // B begins a gesture, C changes the value and E ends the gesture. A drag may hold several
        // C's, so just the two ends and the number of B's are fixed.
        const auto word = log.of (index);
        EXPECT_EQ (word.front(), 'B') << c.what << " " << word;
        EXPECT_EQ (word.back(), 'E') << c.what << " " << word;
        EXPECT_EQ (std::count (word.begin(), word.end(), 'B'), 1) << c.what << " " << word;
        // The log's total equals this parameter's share, so no other parameter was touched.
        EXPECT_EQ ((int)log.order.size(), (int)word.size()) << c.what << ": other parameters";
        EXPECT_EQ ((int)plain (processor, id), c.value) << c.what;
    }
}

TEST_F (LaneRow, VelocitiesAutomatedElsewhereReachTheCellsWithTheNextFrame)
{
    row.setLaneView (LaneView::velocity);
    // Goes to the parameter without the cell's knowledge, as automation does.
    setPlain (processor, Larkspur::stepParamId (StemIndex::velGridButton, grid, 7), 33.0f);
    frame();
    EXPECT_EQ (cell (7).getValue(), 33);
}

// The lanes change from anywhere (an undo, a program, a host restoring its project on its own
// thread): the next frame shows them, marks in the Gate view included.
TEST_F (LaneRow, LaneChangesFromAnyThreadReachTheMarksAndCellsWithTheNextFrame)
{
    frame();
    for (int s = 0; s < Larkspur::numSteps; ++s)
        EXPECT_EQ (row.getStepButton (s)->getLaneMarks(), 0u) << s;

    std::thread hostThread (
        [this]
        {
            processor.setLaneValue (Id::pitch, grid, 4, 7);
            processor.setLaneValue (Id::cc, grid, 4, 64);
            processor.setLaneValue (Id::condition, grid, 9, 40);
            processor.setLaneValue (Id::pitch, grid + 1, 2, 5); // another row's
        });
    // Joined before the frame is read, so the values are complete and the expected marks do not
    // depend on timing.
    hostThread.join();
    frame();
    // Each lane has the bit at its own id, so a step with pitch and cc values carries both bits.
    EXPECT_EQ (row.getStepButton (4)->getLaneMarks(), (1u << Id::pitch) | (1u << Id::cc));
    EXPECT_EQ (row.getStepButton (9)->getLaneMarks(), 1u << Id::condition);
    // Step 2 has a pitch in the next grid, which must not mark the step of the same number here.
    EXPECT_EQ (row.getStepButton (2)->getLaneMarks(), 0u);

    // What the marks show, a reader hears after the step's state.
    const auto stepHandler = row.getStepButton (4)->createAccessibilityHandler();
    EXPECT_EQ (stepHandler->getValueInterface()->getCurrentValueAsString(), "off, pitch +7, cc 64");
    EXPECT_EQ (row.getStepButton (2)
                   ->createAccessibilityHandler()
                   ->getValueInterface()
                   ->getCurrentValueAsString(),
               "off");

    row.setLaneView (LaneView::pitch);
    // No frame lies between the change of view and this line: the cells take their values from
    // what the row was last shown.
    EXPECT_EQ (cell (4).getValue(), 7);
    processor.setLanes ({}); // a program without lanes
    frame();
    EXPECT_EQ (cell (4).getValue(), 0);
    EXPECT_EQ (row.getStepButton (4)->getLaneMarks(), 0u);
}

TEST_F (LaneRow, MarksAreDrawnInTheThemesColoursAlongTheBottomEdge)
{
    auto& step = *row.getStepButton (0);
    // Paints the step into an empty image and collects the colours of the pixel row just above the
    // lowest one. A set is enough, as the test asks whether a colour occurs and not how wide the
    // mark is.
    const auto bottomRow = [&step]
    {
        juce::Image image (juce::Image::ARGB, step.getWidth(), step.getHeight(), true);
        juce::Graphics g (image);
        step.paintEntireComponent (g, true);
        std::set<juce::uint32> colours;
        for (int x = 0; x < step.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, step.getHeight() - 2).getARGB());
        return colours;
    };
    const auto plainStep = bottomRow();
    step.setLaneMarks (1u << Id::ratchet);
    const auto marked = bottomRow();
    EXPECT_NE (marked, plainStep);
    // The exact theme colour has to occur, which also shows that the mark is neither blended nor
    // smoothed away at this height.
    EXPECT_EQ (marked.count (EditorColours::laneMarks[Id::ratchet].getARGB()), 1u);
}

TEST_F (LaneRow, TheDirectionBoxSetsTheGridsDirectionAsOneGestureAndFollowsIt)
{
    // If the child is absent or of another type the cast gives null, and the assertion stops the
    // test before it is used.
    auto* box = dynamic_cast<DirectionBox*> (row.findChildWithID ("directionBox"));
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (box->getItemText (i), DirectionBox::directionNames[i]);
    EXPECT_EQ (box->getSelectedItemIndex(), 0);

    const auto id = Larkspur::gridParamId (StemIndex::direction, grid);
    HostGestureLog log (processor);
    // The synchronous notification makes the parameter change before this call returns, so the
    // next lines can read it at once.
    box->setSelectedItemIndex (2, juce::sendNotificationSync); // pendulum
    EXPECT_EQ ((int)plain (processor, id), 2);
    EXPECT_EQ (log.sequence(), "BCE");

    setPlain (processor, id, 3.0f); // automation
    // No frame is shown here: the box follows its parameter through its own connection, not
    // through the row's frames.
    pump();
    EXPECT_EQ (box->getSelectedItemIndex(), 3);
    EXPECT_EQ (box->getText(), "random");
}

TEST (LaneSelector, SwitchesEveryRowAndStartsAtGate)
{
    LarkspurAudioProcessor processor{isolatedOptions()};
    EditorContent content (processor);
    auto& box = content.getLaneBox();
    ASSERT_EQ (box.getNumItems(), LaneView::count);
    const juce::StringArray names{"Gate",   "Velocity",  "Pitch", "Ratchet",
                                  "Chance", "Condition", "Nudge", "CC"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (box.getItemText (i), names[i]);
    EXPECT_EQ (content.getLaneView(), LaneView::gate);

    // Item ids are the view plus 1, because a combo box uses id 0 for "nothing selected" and gate
    // would otherwise be 0.
    box.setSelectedId (LaneView::condition + 1, juce::sendNotificationSync);
    for (int r = 0; r < Larkspur::numGrids; ++r)
    {
        EXPECT_EQ (content.getGridRow (r)->getLaneView(), LaneView::condition) << r;
        EXPECT_TRUE (content.getGridRow (r)->getLaneCell (0)->isVisible()) << r;
        EXPECT_FALSE (content.getGridRow (r)->getStepButton (0)->isVisible()) << r;
    }
    // The other direction: a view set in code must move the box as well, or it would name a view
    // that is not shown.
    content.setLaneView (LaneView::gate);
    EXPECT_EQ (box.getSelectedId(), LaneView::gate + 1);
    EXPECT_TRUE (content.getGridRow (0)->getStepButton (0)->isVisible());
}

namespace
{
class FillButton : public ::testing::Test
{
protected:
    float fill() { return plain (processor, id); }

    LarkspurAudioProcessor processor{isolatedOptions()};
    const juce::String id = Larkspur::globalParamId (StemIndex::fill);
    // Picks the fill parameter out of the log, which records gestures by parameter index.
    const int index = Larkspur::parameterIndex (StemIndex::fill);
};
} // namespace

TEST_F (FillButton, IsOnOnlyWhileTheMouseHoldsItInOneGesture)
{
    GlobalPanel panel (processor);
    auto& button = panel.fillButton;
    EXPECT_EQ (button.getButtonText(), "Fill");
    HostGestureLog log (processor);
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    press (button, centre);
    EXPECT_EQ (fill(), 1.0f);
    // The gesture is begun and the value set, but there is no E yet: it stays open for as long as
    // the button is held.
    EXPECT_EQ (log.of (index), "BC");
    EXPECT_TRUE (button.getToggleState());
    // Dragged off the button and back while held: still on.
    static_cast<juce::Component&> (button).mouseDrag (
        mouseEvent (button, {-40.0f, -40.0f}, juce::ModifierKeys::leftButtonModifier, centre));
    EXPECT_EQ (fill(), 1.0f);
    // Released outside the button's bounds, which must end the hold just as a release on it does.
    button.mouseUp (mouseEvent (button, {-40.0f, -40.0f}, {}, centre));
    EXPECT_EQ (fill(), 0.0f);
    // Begin, change to 1, change to 0, end: on and off belong to the same gesture.
    EXPECT_EQ (log.of (index), "BCCE");
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (FillButton, SpaceHoldsItUntilReleasedAndARepeatDoesNotStartItAgain)
{
    MomentaryButton button (processor.getParameters(), id);
    HostGestureLog log (processor);
    button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); // auto-repeat
    EXPECT_EQ (fill(), 1.0f);
    button.keyStateChanged (false); // no key is down any more
    EXPECT_EQ (fill(), 0.0f);
    // The two C's are on and off. A repeat taken for a new press would have added another B or C.
    EXPECT_EQ (log.of (index), "BCCE");
}

TEST_F (FillButton, ClosingTheEditorOrLosingTheFocusWhileHeldLeavesFillOff)
{
    {
        // Created before the panel, so it is still listening while the panel is destroyed.
        HostGestureLog log (processor);
        auto panel = std::make_unique<GlobalPanel> (processor);
        press (panel->fillButton, {5.0f, 5.0f});
        ASSERT_EQ (fill(), 1.0f);
        panel.reset(); // the host closes the editor; no release comes
        // Destroying the held button has to do what its release would have done: set the value
        // back to 0 and then end the gesture.
        EXPECT_EQ (fill(), 0.0f);
        EXPECT_EQ (log.of (index), "BCCE");
    }
    {
        MomentaryButton button (processor.getParameters(), id);
        button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_EQ (fill(), 1.0f);
        // Without the focus the button would not hear the key being released, so losing it must
        // count as the release.
        button.focusLost (juce::Component::focusChangedByTabKey);
        EXPECT_EQ (fill(), 0.0f);
    }
}

TEST_F (FillButton, ShowsFillSetElsewhere)
{
    GlobalPanel panel (processor);
    setPlain (processor, id, 1.0f);
    // The toggle state follows the frame in both directions, with no press on the button.
    panel.showFrame (EditorFrame::read (processor));
    EXPECT_TRUE (panel.fillButton.getToggleState());
    setPlain (processor, id, 0.0f);
    panel.showFrame (EditorFrame::read (processor));
    EXPECT_FALSE (panel.fillButton.getToggleState());
}

// A right-click on a lane cell is the cell's (its list of values): the editor, which hears every
// press in its content, must not open the row's menu of copy, paste and shift over it.
TEST (LaneMenus, ARightClickOnALaneCellOpensNoRowMenu)
{
    LarkspurAudioProcessor processor{isolatedOptions()};
    // Owned here and declared after the processor, so the editor is destroyed first, as the
    // framework requires.
    std::unique_ptr<juce::AudioProcessorEditor> created{processor.createEditorIfNeeded()};
    auto& editor = *dynamic_cast<LarkspurAudioProcessorEditor*> (created.get());
    editor.getContent().setLaneView (LaneView::condition);
    auto& row = *editor.getGridRow (0);
    // Checks the question the editor asks before it opens the row's menu, not the menu itself: a
    // cell or step button is no background, the bare row around them is.
    EXPECT_FALSE (editor.isBackground (row.getLaneCell (3)));
    EXPECT_FALSE (editor.isBackground (row.getStepButton (3)));
    EXPECT_TRUE (editor.isBackground (&row));
}

// A lane view still says which steps play: the cells follow the steps' states, clicked or
// automated.
TEST_F (LaneRow, CellsShowWhichStepsAreOnWithTheNextFrame)
{
    row.setLaneView (LaneView::nudge);
    // Steps 1 and 2 get the two states other than off, and step 0 keeps its default as the
    // counterpart.
    setPlain (processor, Larkspur::stepParamId (StemIndex::block, grid, 1), 1.0f);
    setPlain (processor, Larkspur::stepParamId (StemIndex::block, grid, 2), 2.0f);
    frame();
    EXPECT_EQ (cell (0).getStepState(), 0);
    EXPECT_EQ (cell (1).getStepState(), 1);
    EXPECT_EQ (cell (2).getStepState(), 2);

    // Reads the middle pixel of the cell's topmost line, where an on step shows its colour in a
    // lane view.
    const auto topEdge = [] (LaneCell& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image.getPixelAt (c.getWidth() / 2, 0);
    };
    EXPECT_EQ (topEdge (cell (1)), EditorColours::onStep);
    EXPECT_NE (topEdge (cell (0)), EditorColours::onStep);
}

namespace
{
/** A processor of one "direction" parameter of the kind given: the direction box must work
    with it as a whole number 0..3 and as a choice of the four words. */
class DirectionOnly final : public juce::AudioProcessor
{
public:
    // The parameter's ownership passes on to the state, which registers it with this processor.
    explicit DirectionOnly (std::unique_ptr<juce::RangedAudioParameter> direction)
        : state (*this, nullptr, "direction", {std::move (direction)})
    {
    }

    // The overrides from here on are the least that the abstract base class asks for. No audio,
    // program or saved state is involved.
    const juce::String getName() const override { return "direction"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public, so that the test can reach the parameter and attach a box to it.
    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (DirectionBoxParameter, EachItemIsItsValueAsAWholeNumberAndAsAChoice)
{
    // Both kinds share this id, which works because each is put into a processor of its own.
    const juce::ParameterID id{"direction0", 1};
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> kinds;
    kinds.push_back (std::make_unique<juce::AudioParameterInt> (id, "Direction", 0, 3, 0));
    kinds.push_back (std::make_unique<juce::AudioParameterChoice> (
        id, "Direction", DirectionBox::directionNames, 0));
    for (auto& kind : kinds)
    {
        DirectionOnly processor (std::move (kind));
        // The processor owns the parameter, so the pointer is good until the end of this loop
        // pass.
        auto* param = processor.state.getParameter ("direction0");
        // Declared before the attachment, which therefore lets go of the box before the box is
        // destroyed.
        DirectionBox box;
        juce::AudioProcessorValueTreeState::ComboBoxAttachment attachment (processor.state,
                                                                           "direction0", box);
        for (int value = 0; value < 4; ++value)
        {
            // The attachment passes the item on as its share of the list: item 2 of 0..3 is 2/3,
            // and 2/3 of the parameter's range is 2 again. This works for both kinds because four
            // items meet a range of 0 to 3.
            box.setSelectedItemIndex (value, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (param->convertFrom0to1 (param->getValue())), value);
            // Both sides must agree: the choice shows the direction's word as its text, the whole
            // number does not.
            EXPECT_EQ (param->getCurrentValueAsText() == DirectionBox::directionNames[value],
                       dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr)
                << value;
        }
        // Now from the parameter to the box: value 1 has to select the second word.
        param->setValueNotifyingHost (param->convertTo0to1 (1.0f));
        pump();
        EXPECT_EQ (box.getText(), "reverse");
    }
}

// A musician who closes the editor in the middle of editing conditions finds them again.
TEST (LaneSelector, AnEditorOpenedAgainShowsTheViewTheLastOneShowed)
{
    LarkspurAudioProcessor processor{isolatedOptions()};
    {
        EditorContent content (processor);
        // The view is chosen through the box, as a user would do it. The content is then destroyed
        // at the end of the block, so what the second one finds must have been kept outside it.
        content.getLaneBox().setSelectedId (LaneView::condition + 1, juce::sendNotificationSync);
    }
    EditorContent again (processor);
    EXPECT_EQ (again.getLaneView(), LaneView::condition);
    // The rows have to be switched too, not just the box.
    EXPECT_EQ (again.getGridRow (2)->getLaneView(), LaneView::condition);
    EXPECT_TRUE (again.getGridRow (2)->getLaneCell (0)->isVisible());
}
