#include "MouseEvents.h"
#include "TestHost.h"
#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/MultiStateButton.h"
#include "editor/MultiStateButtonAttachment.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

namespace
{
/** What a host recording automation sees of each parameter: 'B' gesture begins, 'C' value
    changes, 'E' gesture ends, in order. */
class GestureRecorder final : public juce::AudioProcessorListener
{
public:
    explicit GestureRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events[index] += 'C';
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events[index] += 'B';
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events[index] += 'E';
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, std::string> events;
};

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
    };

    for (const auto& edit : edits)
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        processor.getProgramLibrary().add (processor.getProgramLibrary().capture ("one"));
        GlobalPanel panel (processor);
        panel.setSize (1206, 50);
        MultiStateButton button (processor, 1, 3);
        button.setSize (26, 20);
        button.setVisible (true);
        MultiStateButtonAttachment attachment (processor.getParameters(), "block13", button);

        GestureRecorder recorder (processor);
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
        : processor (p)
        , index (parameterIndex)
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

    void released() { note (index, '|'); }

    /** The events with their order kept and runs of value changes as one 'C'. */
    std::string order() const
    {
        std::string shown;
        for (const auto& [what, when] : events)
            if (what != 'C' || shown.empty() || shown.back() != 'C')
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
        if (i == index)
            events.emplace_back (what, juce::Time::getMillisecondCounterHiRes());
    }

    juce::AudioProcessor& processor;
    const int index;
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
        MultiStateButton button (processor, 1, 3);
        button.setSize (26, 20);
        button.setVisible (true);
        MultiStateButtonAttachment attachment (processor.getParameters(), "block13", button);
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

// A press of the accessibility client (a screen reader's "press") has no release to wait for:
// its gesture opens and closes around the value.
TEST (Gestures, AnAccessibilityPressIsAGestureOfItsOwn)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    MultiStateButton button (processor, 1, 3);
    MultiStateButtonAttachment attachment (processor.getParameters(), "block13", button);
    PressRecorder host (processor, indexOf (processor, "block13"));
    button.triggerClick();
    pump (20);
    EXPECT_EQ (host.order(), "BCE");
    EXPECT_EQ (plain (processor, "block13"), 1.0f);
}
} // namespace
