/*
 * Checks the editor's undo history from the outside: edits arrive through mouse events, knob
 * callbacks, menu items and EditorModel, and the state before and after them is compared with what
 * undo and redo bring back. The History fixture owns a processor and its editor, which holds the
 * history under test, and empties that history once its set-up is done. Snapshots come from
 * allValues() and getLanes() together, since lanes lie outside the parameter list. The RowEdits
 * tests at the end open no editor: they compute an edit with GridRowEdits from the model's
 * settings, apply it and read the parameters back.
 */
#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/EditorModel.h"
#include "editor/GridRowEdits.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using Larkspur::EditorModel;

// Goes through EditorModel's apply(), the path of a real edit, so with an editor open it can leave
// a step in the history. No lanes are passed, so they stay as they were.
void resetToDefaults (LarkspurAudioProcessor& p)
{
    EditorModel (p).apply (EditorModel::defaults());
}

std::vector<float> allValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

void expectSameValues (juce::AudioProcessor& p, const std::vector<float>& expected,
                       const char* edit, const char* when)
{
    const auto values = allValues (p);
    // A failed ASSERT leaves this helper, not the calling test; it keeps the loop from indexing
    // past the shorter vector. The floats are compared without tolerance, because an undo must
    // restore them exactly.
    ASSERT_EQ (values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], expected[i])
            << edit << ", " << when << ": " << p.getParameters()[(int)i]->getName (40);
}

class History : public ::testing::Test
{
protected:
    History()
    {
        // A program differing from the defaults everywhere a load could show it.
        setPlain (processor, "block00", 1.0f);
        setPlain (processor, "Speed4", 7.0f);
        setPlain (processor, "GlobalRestncBar", 4.0f);
        processor.getProgramLibrary().add (processor.getProgramLibrary().capture ("one"));
        resetToDefaults (processor);
        // Automation and the reset above are no edits of this editor's.
        setPlain (processor, "griddelay1", 17.0f);
        // The editor already exists when this body runs, as members are initialised first, so the
        // reset may have been recorded; the tests count steps from zero.
        editor().getHistory().clear();
    }

    LarkspurAudioProcessorEditor& editor()
    {
        return *dynamic_cast<LarkspurAudioProcessorEditor*> (created.get());
    }
    MultiStateButton& stepButton (int grid, int step)
    {
        // The editor's rows are numbered the opposite way to the grids: grid 4 is row 0 and grid 1
        // is row 3. Tests that call getGridRow() directly have to make the same conversion.
        return *editor().getGridRow (4 - grid)->getStepButton (step);
    }

    // Must stay declared before created: the editor is made from the processor, and members are
    // destroyed in reverse order, so the editor goes first.
    LarkspurAudioProcessor processor{isolatedOptions()};
    std::unique_ptr<juce::AudioProcessorEditor> created{processor.createEditorIfNeeded()};
};

struct Edit
{
    const char* name;
    std::function<void (LarkspurAudioProcessor&, LarkspurAudioProcessorEditor&)> perform;
    bool setsLanes = false; // every other edit must leave them as they are
};

/** Lanes off their defaults on grids 2 and 4 (inside their step counts and beyond), where the
    row edits, a reset and a program load can show what they do with them. */
Larkspur::StepLanes someLanes()
{
    using namespace Larkspur;
    StepLanes lanes;
    lanes.set (Lane::pitch, 2, 0, 7);
    lanes.set (Lane::ratchet, 2, 1, 3);
    lanes.set (Lane::condition, 2, 3, Condition::fillCode);
    // Step 20 lies beyond the count of 8 that the test gives grid 2, so a row shift has to leave
    // this value in place while those of steps 0, 1 and 3 move.
    lanes.set (Lane::cc, 2, 20, 64);
    lanes.set (Lane::nudge, 4, 5, -20);
    return lanes;
}

// Presses and releases at one point, so the button sees a click and no drag. The press adds the
// left-button flag to mods; the release carries mods alone, since the button is up by then.
void clickStep (MultiStateButton& b, juce::ModifierKeys mods = {})
{
    const juce::Point<float> at (5.0f, 5.0f);
    b.mouseDown (mouseEvent (b, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    b.mouseUp (mouseEvent (b, at, mods));
}
} // namespace

// Each table entry runs on a processor and editor of its own, so no edit inherits values or steps
// from the one before it.
TEST_F (History, EveryKindOfEditIsOneStepThatUndoesAndRedoesExactly)
{
    const Edit edits[] = {
        {"step click", [] (auto&, auto& e) { clickStep (*e.getGridRow (3)->getStepButton (5)); }},
        {"ctrl-click chance step", [] (auto&, auto& e)
         { clickStep (*e.getGridRow (0)->getStepButton (2), juce::ModifierKeys::ctrlModifier); }},
        {"shift-drag of a velocity",
         [] (auto&, auto& e)
         {
             auto& b = *e.getGridRow (2)->getStepButton (7);
             const juce::ModifierKeys mods (juce::ModifierKeys::shiftModifier |
                                            juce::ModifierKeys::leftButtonModifier);
             b.mouseDown (mouseEvent (b, {5.0f, 10.0f}, mods));
             for (float y : {8.0f, 4.0f, 0.0f, -6.0f, -20.0f})
                 b.mouseDrag (mouseEvent (b, {5.0f, y}, mods));
             b.mouseUp (mouseEvent (b, {5.0f, -20.0f}, juce::ModifierKeys::shiftModifier));
         }},
        {"knob drag, as its attachment does",
         [] (LarkspurAudioProcessor& p, auto&)
         {
             // The begin and end of the gesture are what join the three values into one step. Vel3
             // is set to 100 before the edit, so it ends at 41, and an undo must return to 100,
             // not to 60.
             auto* param = p.getParameters().getParameter ("Vel3");
             param->beginChangeGesture();
             for (float v : {80.0f, 60.0f, 41.0f})
                 param->setValueNotifyingHost (param->convertTo0to1 (v));
             param->endChangeGesture();
         }},
        {"write-all knob drag",
         [] (auto&, auto& e)
         {
             auto& panel = e.getGlobalPanel();
             // The drag callbacks are called by hand and bracket the four values. The synchronous
             // notification makes the knob's listeners run inside setValue(), hence before
             // onDragEnd().
             panel.writeToAll.delayKnob.onDragStart();
             for (double v : {5.0, 12.0, 30.0, -4.0})
                 panel.writeToAll.delayKnob.setValue (v, juce::sendNotificationSync);
             panel.writeToAll.delayKnob.onDragEnd();
         }},
        {"write-all box",
         [] (auto&, auto& e) {
             e.getGlobalPanel().writeToAll.speedBox.setSelectedItemIndex (
                 4, juce::sendNotificationSync);
         }},
        {"Rnd", [] (auto&, auto& e) { e.getGlobalPanel().randomButtons[2]->onClick(); }},
        {"Reset", [] (auto&, auto& e) { e.getGlobalPanel().resetButton.onClick(); }, true},
        {"program load", [] (LarkspurAudioProcessor& p, auto&) { p.setCurrentProgram (1); }},
        {"row paste",
         [] (LarkspurAudioProcessor&, auto& e)
         {
             // The second argument is a grid number, not a getGridRow() index. Copying changes no
             // setting and so must add no step, which leaves the paste as the single one counted.
             e.menuItemChosen (LarkspurAudioProcessorEditor::copyRowItem, 2);
             e.menuItemChosen (LarkspurAudioProcessorEditor::pasteRowItem, 4);
         },
         true},
        {"row shift",
         [] (LarkspurAudioProcessor&, auto& e)
         { e.menuItemChosen (LarkspurAudioProcessorEditor::shiftRightItem, 2); },
         true},
        {"row clear",
         [] (LarkspurAudioProcessor&, auto& e)
         { e.menuItemChosen (LarkspurAudioProcessorEditor::clearRowItem, 2); },
         true},
        {"lane value",
         [] (LarkspurAudioProcessor& p, auto&)
         { EditorModel (p).setLaneValue (Larkspur::Lane::pitch, 1, 4, -5); },
         true},
        {"lane drag",
         [] (LarkspurAudioProcessor& p, auto&)
         {
             const EditorModel model (p);
             const auto drag = model.beginLaneEdit();
             for (const int v : {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100})
                 model.setLaneValue (Larkspur::Lane::chance, 2, 1, v);
         },
         true},
        {"lanes with parameters",
         [] (LarkspurAudioProcessor& p, auto&)
         {
             const EditorModel model (p);
             auto lanes = model.lanes();
             lanes.set (Larkspur::Lane::condition, 0, 0, Larkspur::Condition::cycleCode (2, 4));
             model.apply ({{Larkspur::parameterIndex (StemIndex::block, 0, 0), 1}}, lanes);
         },
         true},
        {"lanes set inside a program's gesture",
         [] (LarkspurAudioProcessor& p, auto&)
         {
             // As a program load sets the lanes: inside the gesture on its parameters.
             const EditorModel model (p);
             const Larkspur::SettingEdits program{
                 {Larkspur::parameterIndex (StemIndex::speed, 3), 4}};
             const auto gesture = model.beginGesture (program);
             Larkspur::applyAsOneGesture (p, program, true);
             // This goes straight to the processor, which outside a gesture leaves the history
             // alone, as the automation test below shows. Here the open gesture makes the lane
             // change part of the step, so an undo has to restore the lanes along with the speed
             // of grid 3.
             p.setLanes ({});
         },
         true},
    };

    for (const auto& edit : edits)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        p.setLanes (someLanes()); // the program's lanes too: its load leaves them
        // The lambda runs before add() and puts the parameters back to their defaults after the
        // capture. That reset passes no lanes, so someLanes() are still set when the edit begins.
        p.getProgramLibrary().add (
            [&]
            {
                setPlain (p, "block00", 1.0f);
                setPlain (p, "GlobalRestncBar", 4.0f);
                auto program = p.getProgramLibrary().capture ("one");
                resetToDefaults (p);
                return program;
            }());
        setPlain (p, "block23", 2.0f);
        setPlain (p, "velGridButton23", 30.0f);
        setPlain (p, "griddelay1", 17.0f);
        setPlain (p, "Vel3", 100.0f);
        setPlain (p, "GridNum2", 8.0f); // a shift moves the lanes of steps 0-7 only
        const auto made = std::unique_ptr<juce::AudioProcessorEditor> (p.createEditorIfNeeded());
        auto& e = *dynamic_cast<LarkspurAudioProcessorEditor*> (made.get());
        auto& history = e.getHistory();
        history.clear();

        const auto before = allValues (p);
        const auto lanesBefore = p.getLanes();
        edit.perform (p, e);
        const auto after = allValues (p);
        const auto lanesAfter = p.getLanes();
        // Guards the rest: an edit without effect would pass the undo and redo comparisons while
        // proving nothing.
        EXPECT_TRUE (after != before || lanesAfter != lanesBefore)
            << edit.name << " changed nothing";
        EXPECT_EQ (lanesAfter != lanesBefore, edit.setsLanes) << edit.name;
        EXPECT_EQ (history.getNumUndoSteps(), 1) << edit.name;

        EXPECT_TRUE (history.undo()) << edit.name;
        expectSameValues (p, before, edit.name, "undone");
        EXPECT_TRUE (p.getLanes() == lanesBefore) << edit.name << ": lanes undone";
        EXPECT_TRUE (history.redo()) << edit.name;
        expectSameValues (p, after, edit.name, "redone");
        EXPECT_TRUE (p.getLanes() == lanesAfter) << edit.name << ": lanes redone";
        // Undoing a second time shows that a redo leaves a step that can still be undone. The step
        // then sits on the redo side, which gives the counts of 0 and 1.
        EXPECT_TRUE (history.undo()) << edit.name;
        expectSameValues (p, before, edit.name, "undone again");
        EXPECT_TRUE (p.getLanes() == lanesBefore) << edit.name << ": lanes undone again";
        EXPECT_EQ (history.getNumUndoSteps(), 0) << edit.name;
        EXPECT_EQ (history.getNumRedoSteps(), 1) << edit.name;
    }
}

TEST_F (History, AutomationAndStateRestoresLeaveTheHistoryEmpty)
{
    processor.setLanes (someLanes());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setLanes ({});

    juce::Random random (7);
    for (int i = 0; i < 500; ++i)
    {
        auto* param = processor.getParameters().getParameter (
            Larkspur::stepParamId (StemIndex::block, random.nextInt (5), random.nextInt (32)));
        param->setValueNotifyingHost (random.nextFloat());
    }
    setPlain (processor, "Speed2", 3.0f);
    processor.setStateInformation (state.getData(), (int)state.getSize());
    // A host's own thread moving values, even inside a gesture, is not this editor's edit.
    std::thread host (
        [this]
        {
            auto* param = processor.getParameters().getParameter ("Vel1");
            // The same calls as the knob drag in the table of edits, where they do make a step;
            // the difference here is the thread they come from.
            param->beginChangeGesture();
            param->setValueNotifyingHost (0.2f);
            param->endChangeGesture();
        });
    // Joined before the checks, so the host's value has landed and the processor is not read while
    // it changes.
    host.join();

    EXPECT_TRUE (processor.getLanes() == someLanes()) << "the restore brought its lanes";
    EXPECT_FALSE (editor().getHistory().canUndo());
    EXPECT_FALSE (editor().getHistory().canRedo());
}

TEST_F (History, AnUndoSetsBackOnlyTheLanesItsStepChanged)
{
    using Larkspur::Lane::cc;
    using Larkspur::Lane::pitch;
    const EditorModel model (processor);
    model.setLaneValue (pitch, 0, 0, 12);
    model.setLaneValue (pitch, 0, 1, 5);

    // A project restored since: its lanes are not the history's to take back.
    auto restoredLanes = processor.getLanes();
    restoredLanes.set (cc, 3, 3, 99);
    restoredLanes.set (pitch, 0, 0, -7);
    processor.setLanes (restoredLanes);

    // Undoes the second edit: step 1 goes from 5 back to 0, while the restored -7 of step 0 is
    // outside this undo step and stays.
    ASSERT_TRUE (editor().getHistory().undo());
    EXPECT_EQ (processor.getLanes().get (pitch, 0, 1), 0);
    EXPECT_EQ (processor.getLanes().get (pitch, 0, 0), -7);
    EXPECT_EQ (processor.getLanes().get (cc, 3, 3), 99);
    // The first edit changed step 0 from 0 to 12, so its undo writes 0 there, even though the
    // entry holds -7 by now and not 12.
    ASSERT_TRUE (editor().getHistory().undo());
    EXPECT_EQ (processor.getLanes().get (pitch, 0, 0), 0);
    EXPECT_EQ (processor.getLanes().get (cc, 3, 3), 99);
}

TEST_F (History, KeepsTheLastHundredStepsAndANewEditDropsTheRedoSteps)
{
    auto& history = editor().getHistory();
    // Clicks 0 to 104 go round steps 0 to 15. With room for 100 entries, those of clicks 0 to 4
    // are dropped and the oldest one left is click 5, on step 5.
    for (int i = 0; i < 105; ++i)
        clickStep (stepButton (1, i % 16));
    EXPECT_EQ (history.getNumUndoSteps(), 100);

    while (history.undo())
        ;
    // The first five clicks were forgotten: steps 0-4 stay on, as they left them.
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (plain (processor, Larkspur::stepParamId (StemIndex::block, 1, s)),
                   s < 5 ? 1.0f : 0.0f)
            << s;

    // Takes one of the 100 redo steps, so 99 are still waiting when the click comes; the click has
    // to discard them.
    history.redo();
    clickStep (stepButton (0, 0));
    EXPECT_FALSE (history.canRedo());
}

TEST_F (History, CtrlZUndoesAndCtrlShiftZRedoes)
{
    clickStep (stepButton (2, 3));
    ASSERT_EQ (plain (processor, "block23"), 1.0f);

    const auto cmd = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor().keyPressed (juce::KeyPress ('z', cmd, 0)));
    EXPECT_EQ (plain (processor, "block23"), 0.0f);
    EXPECT_TRUE (
        editor().keyPressed (juce::KeyPress ('z', cmd | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (plain (processor, "block23"), 1.0f);
    EXPECT_FALSE (editor().keyPressed (juce::KeyPress ('z')));
}

TEST_F (History, MenusOfferUndoAndRedoAndTheRowEdits)
{
    clickStep (stepButton (2, 3));
    for (const auto& menu : {editor().createBackgroundMenu(), editor().createRowMenu (2)})
    {
        bool undoEnabled = false, redoFound = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID == LarkspurAudioProcessorEditor::undoItem)
                undoEnabled = item.isEnabled;
            // True only if the item is there and disabled, since a single click leaves nothing to
            // redo.
            if (item.itemID == LarkspurAudioProcessorEditor::redoItem)
                redoFound = !item.isEnabled;
        }
        EXPECT_TRUE (undoEnabled);
        EXPECT_TRUE (redoFound);
    }

    // The background menu belongs to no row, hence -1. Undo and redo act on the history as a
    // whole, so the redo below works with row 2 just the same.
    editor().menuItemChosen (LarkspurAudioProcessorEditor::undoItem, -1);
    EXPECT_EQ (plain (processor, "block23"), 0.0f);
    editor().menuItemChosen (LarkspurAudioProcessorEditor::redoItem, 2);
    EXPECT_EQ (plain (processor, "block23"), 1.0f);

    // Copy grid 2, paste onto grid 0 through the row menu.
    EXPECT_FALSE (editor().hasCopiedRow());
    editor().menuItemChosen (LarkspurAudioProcessorEditor::copyRowItem, 2);
    editor().menuItemChosen (LarkspurAudioProcessorEditor::pasteRowItem, 0);
    EXPECT_EQ (plain (processor, "block03"), 1.0f);
    editor().menuItemChosen (LarkspurAudioProcessorEditor::clearRowItem, 0);
    EXPECT_EQ (plain (processor, "block03"), 0.0f);
    editor().menuItemChosen (LarkspurAudioProcessorEditor::undoItem, 0);
    EXPECT_EQ (plain (processor, "block03"), 1.0f);
}

// Step s moves to (s + by) modulo the step count, so what falls off one end comes in at the other.
// With a count of 4 and by = 1, {1, 0, 2, 0} becomes {0, 1, 0, 2}.
TEST (RowEdits, ShiftRotatesStepsAndVelocitiesWithinTheStepCount)
{
    LarkspurAudioProcessor p (isolatedOptions());
    setPlain (p, "GridNum1", 4.0f);
    const float blocks[] = {1, 0, 2, 0}, vels[] = {10, 20, 30, 40};
    for (int s = 0; s < 4; ++s)
    {
        setPlain (p, Larkspur::stepParamId (StemIndex::block, 1, s), blocks[s]);
        setPlain (p, Larkspur::stepParamId (StemIndex::velGridButton, 1, s), vels[s]);
    }
    setPlain (p, "block14", 1.0f); // beyond the step count: never moves

    const struct
    {
        int by;
        float blocks[4], vels[4];
    } cases[] = {
        {1, {0, 1, 0, 2}, {40, 10, 20, 30}},
        {-1, {1, 0, 2, 0}, {10, 20, 30, 40}}, // back where it was
        {-1, {0, 2, 0, 1}, {20, 30, 40, 10}},
    };
    for (const auto& c : cases)
    {
        const EditorModel model (p);
        // The cases run in order on one processor, each starting from the row the last one left,
        // so the settings are read anew for each shift.
        const auto shifted = GridRowEdits::shift (model.settings(), 1, c.by);
        model.apply (shifted.edits, shifted.lanes);
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (plain (p, Larkspur::stepParamId (StemIndex::block, 1, s)), c.blocks[s]);
            EXPECT_EQ (plain (p, Larkspur::stepParamId (StemIndex::velGridButton, 1, s)),
                       c.vels[s]);
        }
        EXPECT_EQ (plain (p, "block14"), 1.0f);
    }
}

TEST (RowEdits, PasteCopiesStepsVelocitiesAndSettingsButNotTheChannel)
{
    LarkspurAudioProcessor p (isolatedOptions());
    setPlain (p, "block25", 2.0f);
    setPlain (p, "velGridButton25", 12.0f);
    setPlain (p, "Speed2", 5.0f);
    setPlain (p, "GridNum2", 7.0f);
    setPlain (p, "griddelay2", -20.0f);
    setPlain (p, "mute2", 1.0f);
    setPlain (p, "block05", 1.0f);
    const EditorModel model (p);
    const auto copied = GridRowEdits::copy (model.settings(), 2);
    setPlain (p, "block25", 0.0f); // the copy is a copy

    const auto pasted = GridRowEdits::paste (copied, model.settings(), 0);
    model.apply (pasted.edits, pasted.lanes);
    EXPECT_EQ (plain (p, "block05"), 2.0f);
    EXPECT_EQ (plain (p, "velGridButton05"), 12.0f);
    EXPECT_EQ (plain (p, "Speed0"), 5.0f);
    EXPECT_EQ (plain (p, "GridNum0"), 7.0f);
    EXPECT_EQ (plain (p, "griddelay0"), -20.0f);
    EXPECT_EQ (plain (p, "mute0"), 1.0f); // a row setting like the others
    EXPECT_EQ (plain (p, "gridMidiRoute0"), 10.0f);
    EXPECT_EQ (plain (p, "gridMidiRoute2"), 12.0f);

    const auto cleared = GridRowEdits::clear (model.settings(), 0);
    model.apply (cleared.edits, cleared.lanes);
    // Runs over the full 32 steps although the pasted count is 7: a clear also covers the steps
    // beyond the count, with 0 for the step and 100 for the velocity.
    for (int s = 0; s < 32; ++s)
    {
        EXPECT_EQ (plain (p, Larkspur::stepParamId (StemIndex::block, 0, s)), 0.0f);
        EXPECT_EQ (plain (p, Larkspur::stepParamId (StemIndex::velGridButton, 0, s)), 100.0f);
    }
    EXPECT_EQ (plain (p, "Speed0"), 5.0f); // clearing keeps the settings
    EXPECT_EQ (plain (p, "mute0"), 1.0f);
}
