#include "DesktopWindows.h"
#include "HostGestureLog.h"
#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/EditHistory.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/MultiStateButton.h"
#include "editor/StepBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

namespace
{
int indexOf (LarkspurAudioProcessor& p, const juce::String& id)
{
    return p.getParameters().getParameter (id)->getParameterIndex();
}

struct GestureEdit
{
    const char* name;
    std::function<void (LarkspurAudioProcessor&, GlobalPanel&, MultiStateButton&)> perform;
    std::vector<juce::String> expectedParameters; // each must see exactly one gesture
};

std::vector<juce::String> allGrids (const char* stem)
{
    std::vector<juce::String> ids;
    for (int g = 0; g < 5; ++g)
        ids.push_back (stem + juce::String (g));
    return ids;
}

// The "Rnd 2" edit expects all of these: randomButtons[3] works on grid 4 - 3 = 1, and each of its
// 32 steps must report a change.
std::vector<juce::String> stepsOfGrid (int grid)
{
    std::vector<juce::String> ids;
    for (int s = 0; s < 32; ++s)
        ids.push_back (Larkspur::stepParamId (StemIndex::block, grid, s));
    return ids;
}

// A host recording automation in touch or latch mode keeps only the moves made inside a
// gesture: every edit a user makes in the editor is one gesture per parameter it changes.
TEST (Gestures, EveryEditorEditIsOneGesturePerParameter)
{
    const GestureEdit edits[] = {
        {"step click",
         [] (auto&, auto&, MultiStateButton& b)
         {
             const juce::Point<float> at (10.0f, 10.0f);
             b.mouseDown (mouseEvent (b, at, juce::ModifierKeys::leftButtonModifier));
             b.mouseUp (mouseEvent (b, at, {}));
         },
         {"block13"}},
        {"shift-drag of a step's velocity",
         [] (auto&, auto&, MultiStateButton& b)
         {
             const juce::ModifierKeys mods (juce::ModifierKeys::shiftModifier |
                                            juce::ModifierKeys::leftButtonModifier);
             b.mouseDown (mouseEvent (b, {10.0f, 10.0f}, mods));
             for (float y : {8.0f, 4.0f, 0.0f, -6.0f})
                 b.mouseDrag (mouseEvent (b, {10.0f, y}, mods));
             b.mouseUp (mouseEvent (b, {10.0f, -6.0f}, juce::ModifierKeys::shiftModifier));
         },
         {"velGridButton13"}},
        {"Rnd 2", [] (auto&, GlobalPanel& panel, auto&) { panel.randomButtons[3]->onClick(); },
         stepsOfGrid (1)},
        {"write-all knob dragged through several values",
         [] (auto&, GlobalPanel& panel, auto&)
         {
             panel.writeToAll.delayKnob.onDragStart();
             for (double v : {5.0, 12.0, 30.0, -4.0})
                 panel.writeToAll.delayKnob.setValue (v, juce::sendNotificationSync);
             panel.writeToAll.delayKnob.onDragEnd();
         },
         allGrids ("griddelay")},
        {"write-all box choice",
         [] (auto&, GlobalPanel& panel, auto&)
         { panel.writeToAll.speedBox.setSelectedItemIndex (4, juce::sendNotificationSync); },
         allGrids ("Speed")},
        {"program change",
         [] (LarkspurAudioProcessor& p, auto&, auto&) { p.setCurrentProgram (1); },
         {"block00", "Speed4", "GlobalRestncBar", "channon"}},
        {"mute button",
         [] (LarkspurAudioProcessor& p, auto&, auto&)
         {
             Grids row (p, 2);
             dynamic_cast<juce::Button*> (row.findChildWithID ("muteButton"))
                 ->setToggleState (true, juce::sendNotificationSync);
         },
         {"mute2"}},
        {"latch switch",
         [] (auto&, GlobalPanel& panel, auto&)
         { panel.switches.latchButton.setToggleState (true, juce::sendNotificationSync); },
         {"latch"}},
        {"free running switch",
         [] (auto&, GlobalPanel& panel, auto&)
         { panel.switches.freeRunButton.setToggleState (true, juce::sendNotificationSync); },
         {"freeRun"}},
        {"Reset",
         [] (auto&, GlobalPanel& panel, auto&) { panel.resetButton.onClick(); },
         {"block00", "velGridButton431", "Speed2", "griddelay4", "GlobalRestncBar"}},
        // A choice from a box's list and a key on a focused switch have no press to span.
        {"row boxes' choices",
         [] (LarkspurAudioProcessor& p, auto&, auto&)
         {
             Grids row (p, 2);
             for (const auto* id : {"speedBox", "durBox", "routeBox"})
                 dynamic_cast<juce::ComboBox*> (row.findChildWithID (id))
                     ->setSelectedItemIndex (5, juce::sendNotificationSync);
         },
         {"Speed2", "Dur2", "gridMidiRoute2"}},
        {"Return on a focused switch",
         [] (auto&, GlobalPanel& panel, auto&)
         {
             ASSERT_TRUE (static_cast<juce::Component&> (panel.switches.freeRunButton)
                              .keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
             pump (20); // the key clicks through the message loop
         },
         {"freeRun"}},
    };

    for (const auto& edit : edits)
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        processor.getProgramLibrary().add (processor.getProgramLibrary().capture ("one"));
        GlobalPanel panel (processor);
        panel.setSize (1206, 50);
        MultiStateButton button (1, 3);
        button.setSize (26, 20);
        button.setVisible (true);
        StepBinding attachment (processor.getParameters(), "block13", button);

        HostGestureLog recorder (processor);
        edit.perform (processor, panel, button);

        for (const auto& id : edit.expectedParameters)
        {
            const auto& seen = recorder.events[indexOf (processor, id)];
            EXPECT_TRUE (seen.size() >= 3 && seen.front() == 'B' && seen.back() == 'E' &&
                         seen.find_first_of ("BE", 1) == seen.size() - 1)
                << edit.name << ": " << id << " saw \"" << seen << "\"";
        }
        for (const auto& [index, seen] : recorder.events)
            EXPECT_EQ (std::count (seen.begin(), seen.end(), 'B'), 1)
                << edit.name << ": parameter " << index << " saw \"" << seen << "\"";
    }
}

/** What a host sees of one parameter around the end of a press: 'B', 'C', 'E' as above, '|'
    where the press is released, each with the time it came at. */
class PressRecorder final : public juce::AudioProcessorListener
{
public:
    PressRecorder (juce::AudioProcessor& p, int parameterIndex)
        : PressRecorder (p, std::vector<int>{parameterIndex})
    {
    }
    /** Records several parameters as one: an edit that sets them all shows as one press. */
    PressRecorder (juce::AudioProcessor& p, std::vector<int> parameterIndices)
        : processor (p)
        , indices (std::move (parameterIndices))
    {
        processor.addListener (this);
    }
    ~PressRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override
    {
        note (i, 'C');
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        note (i, 'B');
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        note (i, 'E');
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void released() { events.emplace_back ('|', juce::Time::getMillisecondCounterHiRes()); }

    /** The events with their order kept and runs of one kind (the value changes, or the
        parameters' begins and ends) as one. */
    std::string order() const
    {
        std::string shown;
        for (const auto& [what, when] : events)
            if (shown.empty() || shown.back() != what)
                shown += what;
        return shown;
    }
    /** Milliseconds from the gesture's begin to its end, or -1. */
    double gestureLength() const
    {
        double begin = -1.0, end = -1.0;
        for (const auto& [what, when] : events)
        {
            if (what == 'B' && begin < 0.0)
                begin = when;
            if (what == 'E')
                end = when;
        }
        return begin >= 0.0 && end >= 0.0 ? end - begin : -1.0;
    }

private:
    void note (int i, char what)
    {
        if (std::find (indices.begin(), indices.end(), i) != indices.end())
            events.emplace_back (what, juce::Time::getMillisecondCounterHiRes());
    }

    juce::AudioProcessor& processor;
    const std::vector<int> indices;
    std::vector<std::pair<char, double>> events;
};

/** Sets the framework's current modifiers, as a press with keys held does. */
struct HeldModifiers
{
    explicit HeldModifiers (juce::ModifierKeys mods)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

// A host recording in touch mode writes only while a gesture is open, and needs the new value
// while it is: a click's gesture opens at the press, the value changes inside it, and it ends
// at the release, however long the press lasts. Held keys work the same way.
TEST (Gestures, APressKeepsItsGestureOpenUntilItsReleaseWithTheValueInside)
{
    using Mods = juce::ModifierKeys;
    struct Press
    {
        const char* name;
        bool velocityDrag; // the step's velocity rather than its state
        std::function<void (MultiStateButton&)> press, release;
        int expected; // the step's state afterwards
    };
    const juce::Point<float> at (10.0f, 10.0f);
    const Press presses[] = {
        {"click", false,
         [at] (MultiStateButton& b) { b.mouseDown (mouseEvent (b, at, Mods::leftButtonModifier)); },
         [at] (MultiStateButton& b) { b.mouseUp (mouseEvent (b, at, {})); }, 1},
        {"Ctrl-click", false,
         [at] (MultiStateButton& b)
         {
             const HeldModifiers held (Mods::ctrlModifier);
             b.mouseDown (mouseEvent (b, at, Mods (Mods::ctrlModifier | Mods::leftButtonModifier)));
         },
         [at] (MultiStateButton& b) { b.mouseUp (mouseEvent (b, at, Mods::ctrlModifier)); }, 2},
        {"Shift-drag", true,
         [at] (MultiStateButton& b)
         {
             const Mods mods (Mods::shiftModifier | Mods::leftButtonModifier);
             b.mouseDown (mouseEvent (b, at, mods));
             b.mouseDrag (mouseEvent (b, at.translated (0.0f, -8.0f), mods, at));
         },
         [at] (MultiStateButton& b)
         { b.mouseUp (mouseEvent (b, at.translated (0.0f, -8.0f), Mods::shiftModifier, at)); },
         0},
        {"Space on the focused step", false,
         [] (MultiStateButton& b)
         {
             ASSERT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
             pump (20); // the key clicks through the message loop
         },
         [] (MultiStateButton& b) { static_cast<juce::Component&> (b).keyStateChanged (false); },
         1},
        {"Return on the focused step", false,
         [] (MultiStateButton& b)
         {
             ASSERT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
             pump (20);
         },
         [] (MultiStateButton& b) { static_cast<juce::Component&> (b).keyStateChanged (false); },
         1},
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        LarkspurAudioProcessor processor (isolatedOptions());
        MultiStateButton button (1, 3);
        button.setSize (26, 20);
        button.setVisible (true);
        StepBinding attachment (processor.getParameters(), "block13", button);
        PressRecorder host (processor,
                            indexOf (processor, p.velocityDrag ? "velGridButton13" : "block13"));

        p.press (button);
        std::this_thread::sleep_for (std::chrono::milliseconds (60)); // the button held
        host.released();
        p.release (button);

        EXPECT_EQ (host.order(), "BC|E");
        EXPECT_GE (host.gestureLength(), 55.0) << "the gesture lasts as long as the press";
        EXPECT_EQ (button.getStepState(), p.expected);
        EXPECT_EQ (plain (processor, "block13"), (float)p.expected);
    }
}

/** A row and the global panel in a window of their own, pressed with the main mouse through
    the window as a user's hand presses them: the controls and what listens to their mouse both
    see the press, in the order the framework gives them. */
class PressedEditorParts
{
public:
    explicit PressedEditorParts (LarkspurAudioProcessor& p)
        : row (p, 2)
        , panel (p)
    {
        prepareBareXServer();
        parent.setSize (1206, 90);
        row.setBounds (0, 0, 1006, 40);
        panel.setBounds (0, 40, 1206, 50);
        parent.addAndMakeVisible (row);
        parent.addAndMakeVisible (panel);
        parent.addToDesktop (0);
        parent.setVisible (true);
        pump (50);
    }

    juce::Component& rowControl (const char* id) { return *row.findChildWithID (id); }

    void press (juce::Component& c, juce::Point<float> at)
    {
        send (c, at, juce::ModifierKeys::leftButtonModifier);
    }
    void drag (juce::Component& c, juce::Point<float> to)
    {
        send (c, to, juce::ModifierKeys::leftButtonModifier);
    }
    void release (juce::Component& c, juce::Point<float> at) { send (c, at, {}); }

    Grids row;
    GlobalPanel panel;

private:
    void send (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        parent.getPeer()->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, parent.getLocalPoint (&c, at), mods,
            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }

    juce::Component parent;
};

// The row's mute, the global switches, "Rnd" and reset change their values as the press is
// released, and the sliders as they are dragged: a host in touch mode records them only if the
// gesture opens at the press and holds the value.
TEST (Gestures, APressOfAnyControlKeepsItsGestureOpenUntilItsRelease)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";

    struct Press
    {
        const char* name;
        std::function<juce::Component&(PressedEditorParts&)> control;
        std::function<std::vector<juce::String> (LarkspurAudioProcessor&)> parameters;
        float dragUp = 0.0f; // pixels the press moves up before its release
    };
    const auto one = [] (const char* id)
    { return [id] (LarkspurAudioProcessor&) { return std::vector<juce::String>{id}; }; };
    const auto ofSwitch = [] (juce::TextButton GlobalSwitches::*b)
    {
        return [b] (PressedEditorParts& e) -> juce::Component& { return e.panel.switches.*b; };
    };
    std::vector<Press> presses = {
        {"mute M",
         [] (PressedEditorParts& e) -> juce::Component& { return e.rowControl ("muteButton"); },
         one ("mute2")},
        {"InBSynth", ofSwitch (&GlobalSwitches::inBuiltSynthButton), one ("inBuiltSynth")},
        {"Sorted/FirstIn", ofSwitch (&GlobalSwitches::sortedButton),
         one ("sortedOrFirstEmptySelect")},
        {"Latch", ofSwitch (&GlobalSwitches::latchButton), one ("latch")},
        {"Free", ofSwitch (&GlobalSwitches::freeRunButton), one ("freeRun")},
        {"Ch", ofSwitch (&GlobalSwitches::channelButton), one ("channon")},
        {"Fixed Vel", ofSwitch (&GlobalSwitches::velButton), one ("GlobalInOrFixedVel")},
        {"RESET", [] (PressedEditorParts& e) -> juce::Component& { return e.panel.resetButton; },
         [] (LarkspurAudioProcessor& p)
         {
             std::vector<juce::String> ids;
             const Larkspur::EditorModel model (p);
             for (auto* param : model.parametersOf (Larkspur::EditorModel::defaults()))
                 ids.push_back (param->getParameterID());
             return ids;
         }},
        {"octave slider dragged",
         [] (PressedEditorParts& e) -> juce::Component& { return e.rowControl ("octaveSlider"); },
         one ("Octave2"), 12.0f},
        {"#Grid knob dragged",
         [] (PressedEditorParts& e) -> juce::Component& { return e.rowControl ("gridNumKnob"); },
         one ("GridNum2"), 30.0f},
    };
    for (int grid = 0; grid < 5; ++grid)
        presses.push_back ({grid == 0   ? "Rnd 1"
                            : grid == 4 ? "Rnd 5"
                                        : "Rnd 2-4",
                            [grid] (PressedEditorParts& e) -> juce::Component&
                            { return *e.panel.randomButtons[4 - grid]; },
                            [grid] (LarkspurAudioProcessor&)
                            {
                                std::vector<juce::String> ids;
                                for (int s = 0; s < 32; ++s)
                                    ids.push_back (
                                        Larkspur::stepParamId (StemIndex::block, grid, s));
                                return ids;
                            }});

    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        LarkspurAudioProcessor processor (isolatedOptions());
        setPlain (processor, "latch", 1.0f); // something for reset to change
        for (int s = 0; s < 32; s += 2)      // and the steps for "Rnd" to change
            for (int grid = 0; grid < 5; ++grid)
                setPlain (processor, Larkspur::stepParamId (StemIndex::block, grid, s), 1.0f);
        // Lanes, which reset clears in the same step and every other press leaves.
        Larkspur::StepLanes lanes;
        for (int grid = 0; grid < 5; ++grid)
            lanes.set (Larkspur::Lane::pitch, grid, 2 * grid, grid + 1);
        processor.setLanes (lanes);
        setPlain (processor, "fill", 1.0f); // held meanwhile: reset leaves it
        PressedEditorParts editor (processor);
        ASSERT_NE (editor.row.getPeer(), nullptr);
        std::vector<int> indices;
        for (const auto& id : p.parameters (processor))
            indices.push_back (indexOf (processor, id));
        EditHistory history (processor);
        PressRecorder host (processor, indices);

        auto& control = p.control (editor);
        const auto centre = control.getLocalBounds().getCentre().toFloat();
        const auto end = centre.translated (0.0f, -p.dragUp);
        editor.press (control, centre);
        for (float up = 2.0f; up <= p.dragUp; up += 2.0f)
            editor.drag (control, centre.translated (0.0f, -up));
        std::this_thread::sleep_for (std::chrono::milliseconds (60)); // the control held
        host.released();
        editor.release (control, end);

        EXPECT_EQ (host.order(), "BC|E");
        EXPECT_GE (host.gestureLength(), 55.0) << "the gesture lasts as long as the press";
        EXPECT_EQ (history.getNumUndoSteps(), 1) << "one press, one undo step";
        const bool isReset = juce::String (p.name) == "RESET";
        EXPECT_TRUE (processor.getLanes() == (isReset ? Larkspur::StepLanes{} : lanes));
        EXPECT_EQ (plain (processor, "fill"), 1.0f);
        ASSERT_TRUE (history.undo());
        EXPECT_TRUE (processor.getLanes() == lanes) << "undone";
    }
}

// Two quick presses of a switch are two edits, each one undo step of its own.
TEST (Gestures, TwoQuickPressesAreTwoUndoSteps)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    LarkspurAudioProcessor processor (isolatedOptions());
    PressedEditorParts editor (processor);
    EditHistory history (processor);
    auto& mute = editor.rowControl ("muteButton");
    const auto centre = mute.getLocalBounds().getCentre().toFloat();
    for (int i = 0; i < 2; ++i)
    {
        editor.press (mute, centre);
        editor.release (mute, centre);
    }
    EXPECT_EQ (plain (processor, "mute2"), 0.0f);
    EXPECT_EQ (history.getNumUndoSteps(), 2);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (plain (processor, "mute2"), 1.0f);
}

// A press of the accessibility client (a screen reader's "press") has no release to wait for:
// its gesture opens and closes around the value.
TEST (Gestures, AnAccessibilityPressIsAGestureOfItsOwn)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    MultiStateButton button (1, 3);
    StepBinding attachment (processor.getParameters(), "block13", button);
    PressRecorder host (processor, indexOf (processor, "block13"));
    button.triggerClick();
    pump (20);
    EXPECT_EQ (host.order(), "BCE");
    EXPECT_EQ (plain (processor, "block13"), 1.0f);
}
} // namespace
