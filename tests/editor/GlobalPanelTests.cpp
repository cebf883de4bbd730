/*
 * Tests the global control strip of the plug-in editor by driving its real widgets against a real
 * processor and reading the results back as parameter values, button texts, bounds, pixels and
 * colours. Most tests use a fixture that owns one processor and a bare panel; those needing grid
 * rows build a whole editor instead. Input goes in through triggerClick(), which is asynchronous
 * and so needs pump() before the result is read, or through setValue() and setSelectedItemIndex()
 * with a synchronous notification, which can be checked at once. The bar display tests add a
 * simulated host and pull one editor frame at a time. Expected values are written as literals, so
 * a change of layout, range or wording must be repeated here.
 */
#include "DescribedControls.h"
#include "TestHost.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/PluginEditor.h"
#include "model/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using Bounds = juce::Rectangle<int>;

// Takes a snapshot of the ranged parameters as plain values keyed by ID. Tests take one before and
// one after an action and compare them by ID, which shows both that the intended parameters
// changed and that the others did not. Parameters of another type are skipped by the cast.
std::map<juce::String, float> allValues (LarkspurAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters().processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = plain (p, ranged->getParameterID());
    return values;
}

// The panel here has no editor around it, so nothing in this fixture hands it any grid rows. Tests
// that look at the rows' knobs construct an editor themselves.
class Panel : public ::testing::Test
{
protected:
    Panel()
        : processor (isolatedOptions())
    {
        // The expected bounds and the painted image below are given for exactly this size.
        panel.setSize (1206, 50);
    }

    // Declaration order matters: the panel is built from the processor and must be destroyed
    // before it, and C++ destroys members in reverse order.
    LarkspurAudioProcessor processor;
    GlobalPanel panel{processor};
};

TEST_F (Panel, ChildrenSitWhereTheLayoutPutsThem)
{
    // Bounds are x, y, width, height relative to the panel. The random buttons are stored in
    // reverse of their order on screen: index 4 is leftmost at x 197 and index 0 is rightmost at x
    // 404.
    const std::pair<juce::Component*, Bounds> expected[] = {
        {&panel.switches.titleLabel, {3, 0, 138, 13}},
        {&panel.switches.inBuiltSynthButton, {4, 14, 62, 14}},
        {&panel.switches.sortedButton, {74, 14, 62, 14}},
        {&panel.switches.latchButton, {4, 30, 62, 14}},
        {&panel.switches.freeRunButton, {74, 30, 62, 14}},
        {&panel.shuffleLabel, {144, 1, 50, 10}},
        {&panel.globalShuffleKnob, {144, 10, 50, 40}},
        {panel.randomButtons[4], {197, 2, 42, 21}},
        {panel.randomButtons[3], {245, 2, 47, 21}},
        {panel.randomButtons[2], {298, 2, 47, 21}},
        {panel.randomButtons[1], {351, 2, 47, 21}},
        {panel.randomButtons[0], {404, 2, 47, 21}},
        {&panel.midiPortButton, {196, 27, 206, 21}},
        {&panel.fillButton, {406, 27, 46, 21}},
        {&panel.switches.velButton, {457, 10, 64, 30}},
        {&panel.resyncBarLabel, {524, 3, 80, 8}},
        {&panel.resyncBarKnob, {534, 10, 50, 40}},
        {&panel.barLabel, {577, 15, 24, 30}},
        {&panel.writeToAll.gridNumKnob, {607, 5, 44, 40}},
        {&panel.writeToAll.speedBox, {656, 13, 52, 24}},
        {&panel.writeToAll.durBox, {712, 13, 52, 24}},
        {&panel.writeToAll.velKnob, {769, 5, 44, 40}},
        {&panel.writeToAll.eventKnob, {819, 5, 44, 40}},
        {&panel.writeToAll.shuffleKnob, {869, 5, 44, 40}},
        {&panel.writeToAll.delayKnob, {919, 5, 44, 40}},
        {&panel.switches.channelButton, {966, 13, 40, 24}},
        {&panel.presets.saveButton, {1012, 6, 58, 18}},
        {&panel.presets.deleteButton, {1012, 26, 58, 18}},
        {&panel.presets.presetBox, {1079, 10, 64, 30}},
        {&panel.resetButton, {1149, 10, 54, 30}},
    };
    for (const auto& [component, bounds] : expected)
    {
        EXPECT_EQ (component->getBounds(), bounds)
            << component->getName() << " " << bounds.toString();
        EXPECT_TRUE (component->isVisible());
        EXPECT_EQ (component->getParentComponent(), &panel);
    }

    // Indexed like randomButtons, so index 0 is "Rnd 5" and belongs to zero-based grid 4. The same
    // 4 - i conversion picks the grid's colour here and the grid's step parameters in the
    // randomise test.
    const char* randomTexts[] = {"Rnd 5", "Rnd 4", "Rnd 3", "Rnd 2", "Rnd 1"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (panel.randomButtons[i]->getButtonText(), randomTexts[i]);
        EXPECT_EQ (panel.randomButtons[i]->findColour (juce::TextButton::textColourOffId),
                   colourarray[(size_t)(4 - i)]);
    }
}

TEST_F (Panel, PaintsTheBackgroundAndTwoSeparators)
{
    juce::Image image (juce::Image::ARGB, 1206, 50, true);
    juce::Graphics g (image);
    // Calling paint() directly draws the panel's own graphics without its children, so no control
    // can cover the sampled pixels.
    panel.paint (g);
    EXPECT_EQ (image.getPixelAt (300, 1), juce::Colour (0xff303030));
    const auto separator = juce::Colour (0xff303030).overlaidWith (juce::Colour (0xb2808080));
    // The lines stand in gaps between controls: x 602 is between the bar label, which ends at 601,
    // and the steps knob at 607; x 1010 is between the channel button, which ends at 1006, and the
    // save button at 1012. Sampling the top, middle and bottom rows shows that each line spans the
    // full height of 50.
    for (int x : {602, 1010})
        for (int y : {0, 25, 49})
            EXPECT_EQ (image.getPixelAt (x, y), separator) << x << "," << y;
}

TEST_F (Panel, ControlsShowTheirTextsAndStartValuesWhateverTheGridsHold)
{
    const Larkspur::EditorModel model (processor);
    using Larkspur::EditorModel;
    // The grids get values that differ from the knobs' start values before a second panel is
    // built. A panel that read its write-to-all controls from the grids would show 5, 7 and 30
    // rather than 16, 100 and 0.
    model.apply (EditorModel::inEveryGrid (StemIndex::gridNum, 5));
    model.apply (EditorModel::inEveryGrid (StemIndex::vel, 7));
    model.apply (EditorModel::inEveryGrid (StemIndex::gridShuffle, 30));
    GlobalPanel fresh (processor);

    EXPECT_EQ (fresh.writeToAll.gridNumKnob.getValue(), 16.0);
    EXPECT_EQ (fresh.writeToAll.velKnob.getValue(), 100.0);
    EXPECT_EQ (fresh.writeToAll.eventKnob.getValue(), 50.0);
    EXPECT_EQ (fresh.writeToAll.shuffleKnob.getValue(), 0.0);
    EXPECT_EQ (fresh.writeToAll.delayKnob.getValue(), 0.0);
    // In a juce::ComboBox, ID 0 means that nothing is selected, so the box claims no common speed
    // for the grids. Real items therefore need non-zero IDs, which is why the first item has ID 1.
    EXPECT_EQ (fresh.writeToAll.speedBox.getSelectedId(), 0);
    EXPECT_EQ (fresh.writeToAll.speedBox.getNumItems(), 24);
    EXPECT_EQ (fresh.writeToAll.durBox.getItemText (23), myNotetUnit[23]);
    EXPECT_EQ (fresh.writeToAll.speedBox.getItemId (0), 1);

    EXPECT_EQ (fresh.switches.titleLabel.getText(), "GLOBAL CONTROLS");
    EXPECT_EQ (fresh.resyncBarLabel.getText(), "RESYNC BAR");
    EXPECT_EQ (fresh.shuffleLabel.getText(), "SHUFFLE");
    EXPECT_EQ (fresh.resetButton.getButtonText(), "RESET");
    EXPECT_EQ (fresh.switches.channelButton.getButtonText(), "Ch");
    EXPECT_EQ (fresh.switches.inBuiltSynthButton.getButtonText(), "InBSynth");
    EXPECT_EQ (fresh.midiPortButton.getButtonText(), "Press To Select Midi Port");
    EXPECT_EQ (fresh.switches.velButton.getName(), "VelButton");
    EXPECT_EQ (fresh.resyncBarKnob.getMinimum(), 1.0);
    EXPECT_EQ (fresh.resyncBarKnob.getMaximum(), 32.0);
    EXPECT_EQ (fresh.globalShuffleKnob.getMinimum(), -75.0);
}

// Compares both ends of each knob with the parameter range, using the parameter with suffix 3 as
// the sample grid. The upper end has to equal the range's end; the lower end is listed per knob
// because velocity stops at 1.
TEST_F (Panel, EachWriteToAllKnobReachesItsParametersWholeRangeButASilentVelocity)
{
    const struct
    {
        CustomRoratySlider& knob;
        const char* stem;
        int lowest; // what the knob's lowest position writes
    } cases[] = {{panel.writeToAll.gridNumKnob, "GridNum", 2},
                 {panel.writeToAll.velKnob, "Vel", 1}, // 0 would be a note-off in every grid
                 {panel.writeToAll.eventKnob, "Event", 1},
                 {panel.writeToAll.shuffleKnob, "gridshuffle", -75},
                 {panel.writeToAll.delayKnob, "griddelay", -99}};
    for (const auto& c : cases)
    {
        auto* param = processor.getParameters().getParameter (juce::String (c.stem) + "3");
        ASSERT_NE (param, nullptr) << c.stem;
        const auto range = param->getNormalisableRange();

        // The maximum comes first and the minimum second, so the second call is a real change of
        // value. A slider sends no notification when it is set to the value it already has, and
        // the parameter would then not be written.
        c.knob.setValue (c.knob.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ (param->convertFrom0to1 (param->getValue()), range.end) << c.stem;
        c.knob.setValue (c.knob.getMinimum(), juce::sendNotificationSync);
        EXPECT_EQ (param->convertFrom0to1 (param->getValue()), (float)c.lowest) << c.stem;
    }
}

TEST_F (Panel, SwitchTextsFollowTheirParameters)
{
    struct Case
    {
        bool fixedVelOn, sortedOn;
        const char *velText, *sortedText;
    };
    for (const auto c :
         {Case{false, false, "Fixed Vel", "Sorted"}, Case{true, true, "In Vel", "FirstIn"}})
    {
        setPlain (processor, "GlobalInOrFixedVel", c.fixedVelOn ? 1.0f : 0.0f);
        setPlain (processor, "sortedOrFirstEmptySelect", c.sortedOn ? 1.0f : 0.0f);
        // A new panel per case checks the texts chosen at construction, when the parameters
        // already hold their values. The clicks after the loop check the other route, a change
        // while the panel exists.
        GlobalPanel fresh (processor);
        EXPECT_EQ (fresh.switches.velButton.getButtonText(), c.velText);
        EXPECT_EQ (fresh.switches.sortedButton.getButtonText(), c.sortedText);
        EXPECT_EQ (fresh.switches.velButton.getToggleState(), c.fixedVelOn);
    }

    // The loop ends with this parameter at 1, so the first click is expected to bring it to 0 and
    // the second back to 1. triggerClick() only posts a message, so each click needs its own
    // pump() before the result is read.
    panel.switches.sortedButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "sortedOrFirstEmptySelect"), 0.0f);
    EXPECT_EQ (panel.switches.sortedButton.getButtonText(), "Sorted");
    panel.switches.sortedButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "sortedOrFirstEmptySelect"), 1.0f);
    EXPECT_EQ (panel.switches.sortedButton.getButtonText(), "FirstIn");
}

// Each case moves one control and then checks two things over the whole parameter set: the five
// parameters named stem plus 0 to 4 hold the new value, and every other one keeps its earlier
// value.
TEST_F (Panel, WriteToAllControlsSetTheSettingInEveryGrid)
{
    struct Case
    {
        const char* stem;
        std::function<void()> move;
        float expected;
    };
    const Case cases[] = {
        {"GridNum",
         [&] { panel.writeToAll.gridNumKnob.setValue (7.0, juce::sendNotificationSync); }, 7.0f},
        {"Speed",
         [&] { panel.writeToAll.speedBox.setSelectedItemIndex (3, juce::sendNotificationSync); },
         3.0f},
        {"Dur",
         [&] { panel.writeToAll.durBox.setSelectedItemIndex (20, juce::sendNotificationSync); },
         20.0f},
        {"Vel", [&] { panel.writeToAll.velKnob.setValue (64.0, juce::sendNotificationSync); },
         64.0f},
        {"Event", [&] { panel.writeToAll.eventKnob.setValue (1.0, juce::sendNotificationSync); },
         1.0f},
        {"gridshuffle",
         [&] { panel.writeToAll.shuffleKnob.setValue (-40.0, juce::sendNotificationSync); },
         -40.0f},
        {"griddelay",
         [&] { panel.writeToAll.delayKnob.setValue (99.0, juce::sendNotificationSync); }, 99.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stem);
        // Taken anew for each case, because the writes of earlier cases stay in the processor and
        // belong to the baseline of the next one.
        const auto before = allValues (processor);
        c.move();
        const auto after = allValues (processor);
        for (const auto& [id, value] : after)
        {
            bool isTarget = false;
            // Whole IDs are compared, not prefixes, so a parameter whose ID merely begins like a
            // stem still counts as one that must not change.
            for (int g = 0; g < 5; ++g)
                isTarget = isTarget || id == c.stem + juce::String (g);
            if (isTarget)
                EXPECT_EQ (value, c.expected) << id;
            else
                EXPECT_EQ (value, before.at (id)) << id;
        }
    }
}

TEST_F (Panel, RandomiseWritesOnlyOffOrOnIntoItsOwnGrid)
{
    for (int i = 0; i < 5; ++i)
    {
        const int grid = 4 - i;
        SCOPED_TRACE (grid);
        // Chance steps everywhere: every step of the randomised grid must change.
        for (int g = 0; g < 5; ++g)
            for (int s = 0; s < 32; ++s)
                setPlain (processor, "block" + juce::String (g) + juce::String (s), 2.0f);
        const auto before = allValues (processor);

        panel.randomButtons[i]->triggerClick();
        pump();

        int ons = 0;
        for (const auto& [id, value] : allValues (processor))
        {
            bool inGrid = false;
            for (int s = 0; s < 32; ++s)
                inGrid = inGrid || id == "block" + juce::String (grid) + juce::String (s);
            if (inGrid)
            {
                EXPECT_TRUE (Larkspur::exactlyEqual (value, 0.0f) ||
                             Larkspur::exactlyEqual (value, 1.0f))
                    << id << " = " << value;
                ons += Larkspur::exactlyEqual (value, 1.0f) ? 1 : 0;
            }
            else
                EXPECT_EQ (value, before.at (id)) << id;
        }
        // At least one step on and one step off shows a mixed pattern rather than a plain clear or
        // fill. The result is random, so this relies on the generator giving both values somewhere
        // among 32 steps.
        EXPECT_GT (ons, 0);
        EXPECT_LT (ons, 32);
    }
}

TEST_F (Panel, ResetReturnsEverythingButTheBuiltInSynthAndFreeRunningToItsDefault)
{
    for (const auto& [id, value] : std::map<juce::String, float>{{"inBuiltSynth", 1.0f},
                                                                 {"channon", 1.0f},
                                                                 {"Shuffle", 20.0f},
                                                                 {"GridNum3", 5.0f},
                                                                 {"block25", 1.0f},
                                                                 {"velGridButton431", 3.0f},
                                                                 {"gridMidiRoute0", 1.0f},
                                                                 {"Speed4", 2.0f},
                                                                 {"GlobalRestncBar", 8.0f},
                                                                 {"GlobalInOrFixedVel", 1.0f},
                                                                 {"sortedOrFirstEmptySelect", 1.0f},
                                                                 {"latch", 1.0f},
                                                                 {"mute3", 1.0f},
                                                                 {"freeRun", 1.0f}})
        setPlain (processor, id, value);
    // This also writes 9 to every grid's step count and so replaces the 5 set for "GridNum3"
    // above. Reset must then undo all five parameters while the knob itself stays at 9.
    panel.writeToAll.gridNumKnob.setValue (9.0, juce::sendNotificationSync);

    panel.resetButton.triggerClick();
    pump();

    for (auto* param : processor.getParameters().processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // How the plug-in sounds and follows the host, not the pattern: both stay as they were.
        if (ranged->getParameterID() == "inBuiltSynth" || ranged->getParameterID() == "freeRun")
            EXPECT_EQ (ranged->getValue(), 1.0f) << ranged->getParameterID();
        else
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (panel.writeToAll.gridNumKnob.getValue(), 9.0); // the write-to-all controls stay put
    EXPECT_EQ (panel.switches.sortedButton.getButtonText(), "Sorted");
    EXPECT_FALSE (panel.switches.channelButton.getToggleState());
}

TEST (PanelInEditor, VelocityModeSwitchesTheRowKnobsAndResetRestoresThem)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LarkspurAudioProcessorEditor editor (processor);
    auto& panel = editor.getGlobalPanel();
    // The panel must hold the editor's own rows in the same order. Otherwise the loops below would
    // check knobs other than the ones on display.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (panel.switches.gridRows[(size_t)i], editor.getGridRow (i));
    EXPECT_EQ (panel.switches.velButton.getButtonText(), "Fixed Vel");

    panel.switches.velButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "GlobalInOrFixedVel"), 1.0f);
    EXPECT_EQ (panel.switches.velButton.getButtonText(), "In Vel");
    for (auto* row : panel.switches.gridRows)
        EXPECT_FALSE (row->velKnob.isEnabled());

    panel.resetButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "GlobalInOrFixedVel"), 0.0f);
    EXPECT_EQ (panel.switches.velButton.getButtonText(), "Fixed Vel");
    for (auto* row : panel.switches.gridRows)
        EXPECT_TRUE (row->velKnob.isEnabled());
}

// Covers the panel on its own, where no editor has supplied grid rows: the click must still store
// the mode and change the text.
TEST_F (Panel, VelocityButtonWithoutRowsStoresTheModeAndNamesIt)
{
    panel.switches.velButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "GlobalInOrFixedVel"), 1.0f);
    EXPECT_EQ (panel.switches.velButton.getButtonText(), "In Vel");
}

// The editor opened while "In Vel" is on: the rows' Vel knobs are off from the start, and the
// switch uses the same words as when it is clicked, opened either way.
TEST (PanelInEditor, VelocityModeOnOpeningMatchesTheModeReachedByClicking)
{
    for (const bool inputVelocity : {true, false})
    {
        SCOPED_TRACE (inputVelocity);
        LarkspurAudioProcessor processor (isolatedOptions());
        setPlain (processor, "GlobalInOrFixedVel", inputVelocity ? 1.0f : 0.0f);

        juce::StringArray texts;
        std::vector<bool> knobsEnabled;
        {
            LarkspurAudioProcessorEditor opened (processor);
            auto& panel = opened.getGlobalPanel();
            texts.add (panel.switches.velButton.getButtonText());
            for (auto* row : panel.switches.gridRows)
                EXPECT_EQ (row->velKnob.isEnabled(), !inputVelocity);

            // Clicked away and back: the same state, the same words.
            panel.switches.velButton.triggerClick();
            // Both clicks are queued and delivered during the one pump(), which takes the mode
            // away and back. The text recorded next must equal the one shown on opening.
            panel.switches.velButton.triggerClick();
            pump();
            texts.add (panel.switches.velButton.getButtonText());
            for (auto* row : panel.switches.gridRows)
                EXPECT_EQ (row->velKnob.isEnabled(), !inputVelocity);
        }
        EXPECT_EQ (texts[0], inputVelocity ? "In Vel" : "Fixed Vel");
        EXPECT_EQ (texts[1], texts[0]);
    }
}

// Host automation of the switch while the editor is open, from a thread of the host's.
TEST (PanelInEditor, AutomatedVelocityModeReachesTheKnobsAndTheText)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LarkspurAudioProcessorEditor editor (processor);
    auto& panel = editor.getGlobalPanel();

    // join() makes sure the write from the other thread is complete before the message queue is
    // pumped and a frame is shown. Only after both steps must the text and the knobs have caught
    // up.
    std::thread ([&] { setPlain (processor, "GlobalInOrFixedVel", 1.0f); }).join();
    pump();
    editor.showFrame();
    EXPECT_EQ (panel.switches.velButton.getButtonText(), "In Vel");
    for (auto* row : panel.switches.gridRows)
        EXPECT_FALSE (row->velKnob.isEnabled());
}

TEST_F (Panel, TheTitleFitsItsCaptionWhole)
{
    const auto& label = panel.switches.titleLabel;
    const auto font = label.getFont();
    // A label draws its text inside its border, so the caption is measured against the reduced
    // area and not the full 138 by 13 bounds.
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    EXPECT_LE (FontCompat::stringWidth (font, label.getText()), (float)textArea.getWidth());
    EXPECT_LE (font.getHeight(), (float)textArea.getHeight());
    // It stays clear of the shuffle caption to its right.
    EXPECT_LE (label.getRight(), panel.shuffleLabel.getX());
}

TEST_F (Panel, ChannelSwitchAndResetTellTheGridRows)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    processor.gridLayoutChanged.addChangeListener (&counter);
    // Delivers notifications still queued from setting up, so that the count restarted below
    // covers the click alone.
    pump();
    counter.count = 0;

    panel.switches.channelButton.triggerClick();
    pump();
    EXPECT_EQ (plain (processor, "channon"), 1.0f);
    // A ChangeBroadcaster may merge several changes into one asynchronous callback, so the test
    // asks for at least one call and not an exact number.
    EXPECT_GE (counter.count, 1);

    counter.count = 0;
    panel.resetButton.triggerClick();
    pump();
    EXPECT_GE (counter.count, 1);
    // The listener is a local object and the processor outlives this test body, so it must be
    // removed here or the broadcaster would keep a dangling pointer.
    processor.gridLayoutChanged.removeChangeListener (&counter);
}

/** Runs the transport bar by bar and reads the display at a tick in the middle of each bar. */
// Written out whole, as the grid rows' are: the ranges come from the parameters' rows.
TEST_F (Panel, TooltipsGiveEachControlsRangeInFull)
{
    // Shared fragments keep the write-to-all texts uniform. The ranges quoted with them have to
    // agree with the knob limits tested above, such as 2 for the lowest step count and 1 for the
    // lowest velocity.
    const juce::String all = " for all five grids at once: ";
    const juce::String units =
        "1nd (a dotted whole note) to 128nt; n plain, nd dotted, nt triplet.";
    std::map<juce::String, juce::String> expected{
        {"Built-in synth", "InBSynth: plays the notes on Larkspur's own sine voices, to hear it "
                           "without another instrument."},
        {"Key order", "\"Sorted\": grid 1 plays the lowest key held, grid 2 the next. "
                      "\"FirstIn\": each new key takes the first free grid."},
        {"Latch", "Latch: keys stay held after you let go; a key pressed after all are up starts "
                  "a new set."},
        {"Free running", "Free: while the host stands still, the first key starts the grids at "
                         "the host's tempo, and they stop when the keys go up."},
        {"Ch", "Ch: sends every note to the MIDI port too, and lets the rows' Chan boxes be "
               "changed (their channels apply to the host's output either way)."},
        {"Velocity mode", "\"Fixed Vel\": each step's own velocity, scaled by its row's Vel. "
                          "\"In Vel\": the velocity of the key held (the rows' Vel knobs are off "
                          "then)."},
        {"All grids Steps", "#Grid" + all + "2 to 32 steps."},
        {"All grids Vel", "Vel" + all + "1 to 127."},
        {"All grids Speed", "Speed" + all + units},
        {"All grids Duration", "Duration" + all + units},
        {"All grids Event", "Event" + all + "1 to 100 % chance."},
        {"All grids Shuffle", "Shuffle" + all + "-75 to 75."},
        {"All grids Delay", "Delay" + all + "-99 to 99."},
        {"Save preset", "Save: stores every setting as a new preset, by name."},
        {"Delete preset", "Delete: removes the preset the box shows."},
        {"Preset", "The presets saved; picking one applies it (picking the one shown applies it "
                   "again)."},
        {"MIDI port", "Chooses a system MIDI output; with \"Ch\" on, every note also goes there."},
        {"Fill",
         "Fill: hold it (the mouse, or Space on the focused button) to play the steps whose "
         "condition is \"fill\" and leave out the \"not fill\" ones; let go and the "
         "pattern plays as before."},
        {"Shuffle", "SHUFFLE: -75 to 75, added to every grid's own shuffle."},
        {"Resync bar", "RESYNC BAR: every grid starts again from its first step every 1 to 32 "
                       "bars. Steps a grid cannot reach before that are dimmed. The number beside "
                       "it counts the bars."},
        {"Bar", "The bar of the resync period now playing."},
        {"Reset", "RESET: every setting back to its default (InBSynth stays)."},
    };
    // The names and texts count grids from 1, unlike the parameter IDs, which count from 0.
    for (int g = 1; g <= Larkspur::numGrids; ++g)
        expected["Randomise Grid " + juce::String (g)] = "Rnd " + juce::String (g) +
                                                         ": a random on/off pattern in the steps "
                                                         "of Grid " +
                                                         juce::String (g) + ".";

    expectDescribedControls (panel, expected);
}

class BarDisplay : public Panel
{
protected:
    // Four beats of half a second make 2 seconds, and 2 x 44100 = 88200 samples.
    static constexpr int barSamples = 88200; // 4/4 at 120 BPM and 44.1 kHz

    // Shows one frame and returns the bar text with the caption's colour. The flash is counted in
    // frames, so every call uses up one of them; an extra call in a test shifts the point where
    // red turns back to grey.
    std::pair<juce::String, juce::Colour> tick()
    {
        panel.showFrame (EditorFrame::read (processor));
        return {panel.barLabel.getText(),
                panel.resyncBarLabel.findColour (juce::Label::textColourId)};
    }

    // As a member of the derived fixture, the host is built after the processor it drives and
    // destroyed before it.
    TestHost host{processor};
};

TEST_F (BarDisplay, RunsThroughTheResyncCycleAndFlashesAtEachReturnToOne)
{
    EXPECT_EQ (panel.resyncBarLabel.findColour (juce::Label::textColourId), myTextLabelColour);
    host.setParam ("GlobalRestncBar", 4);
    host.run (1024, 512);
    EXPECT_EQ (tick(), std::make_pair (juce::String ("1"), juce::Colours::lightgrey));

    host.play();
    // Moves to the middle of the first bar. Whole-bar runs from here land mid-bar each time, so
    // rounding to blocks of 512 samples cannot push a reading across a bar line.
    host.run (barSamples / 2, 512);
    const juce::Colour grey = juce::Colours::lightgrey, red = juce::Colours::red;
    // With a cycle of 4 bars, the fifth reading is back at 1 and is the first red one. The opening
    // 1 is grey because the display did not return to it from another bar.
    const std::pair<const char*, juce::Colour> expected[] = {
        {"1", grey}, {"2", grey}, {"3", grey}, {"4", grey}, {"1", red}, {"2", grey}, {"3", grey}};
    for (const auto& [text, colour] : expected)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (tick(), std::make_pair (juce::String (text), colour));
        host.run (barSamples, 512);
    }

    // Later frames within the same bar turn grey again: the flash lasts a few frames.
    auto expectFlash = [&]
    {
        for (int f = 0; f < GlobalPanel::resyncFlashFrames; ++f)
            EXPECT_EQ (tick(), std::make_pair (juce::String ("1"), red)) << "frame " << f;
        EXPECT_EQ (tick(), std::make_pair (juce::String ("1"), grey));
    };
    // The loop ran on after its last reading, so the position is 7.5 bars, the fourth bar of the
    // second cycle. One more bar gives 8.5, the first bar of the third cycle, and the display goes
    // from 3 to 1 because no frame was shown in between.
    host.run (barSamples, 512); // now in the first bar of the next cycle
    expectFlash();
    host.run (barSamples, 512);
    EXPECT_EQ (tick(), std::make_pair (juce::String ("2"), grey));

    // Stopping turns the display to 1, with a flash.
    host.stop();
    host.run (1024, 512);
    expectFlash();
}

// The resync length is left at its default. Each bar then starts a new cycle, but the number stays
// at 1, so there is no return from another bar to flash for.
TEST_F (BarDisplay, AOneBarCycleNeverFlashes)
{
    host.play();
    for (int bar = 0; bar < 4; ++bar)
    {
        host.run (barSamples / 2, 512);
        EXPECT_EQ (tick(),
                   std::make_pair (juce::String ("1"), juce::Colour (juce::Colours::lightgrey)));
        host.run (barSamples / 2, 512);
    }
}
} // namespace
