#include "DesktopSession.h"
#include "TestHost.h"
#include "editor/Grids.h"
#include "standalone/StandaloneContent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
/** The standalone's content in a window of its own on a desktop with a window manager; the
    notes its keyboard plays are collected. */
class StandaloneUnderWindowManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!displayAvailable() || !WindowManagerSession::toolsAvailable())
            GTEST_SKIP() << "needs an X display, openbox and xdotool";
        ASSERT_TRUE (windowManager.start());

        // The standalone's processor runs its own transport.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<LarkspurAudioProcessor> (isolatedOptions());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        content = std::make_unique<StandaloneContent> (
            *processor, StandaloneContent::giveTransportTo (*processor), [] {},
            [this] (const juce::MidiMessage& m) { played.push_back (m); });
        window =
            std::make_unique<juce::DocumentWindow> ("Larkspur under test", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (content.get(), true);
        window->setResizable (false, false); // as the app's window
        window->setTopLeftPosition (10, 10);
        window->setVisible (true);
        window->toFront (true);
        pump (50);
    }

    void TearDown() override
    {
        window.reset();
        content.reset();
        processor.reset();
        pump (20);
    }

    /** Whether the X server sends the keys to the window (the window manager hands the focus
        over a while after the window appears). */
    bool isFocused() const
    {
        auto* peer = window->getPeer();
        return peer != nullptr && peer->isFocused() &&
               focusedXWindow() ==
                   (unsigned long)(juce::pointer_sized_int)window->getWindowHandle();
    }

    /** Presses or releases a key, sent to the window's X window: which control in it has the
        focus is for the window to find out. (Sent through the server's input queue instead,
        the keys now and then wait behind openbox's grabs for seconds under Xvfb.) */
    bool keys (const juce::String& action, const juce::String& key) const
    {
        const auto windowId = juce::String ((juce::pointer_sized_int)window->getWindowHandle());
        return xdotool ({action, "--window", windowId, key});
    }

    /** Pumps until the notes played read as expected, for at most five seconds (under Xvfb
        the first keys sometimes take two). */
    juce::String waitForNotes (const juce::String& expected)
    {
        // The message loop may sleep in poll() while JUCE's X connection holds events it has
        // already read: a steady trickle of events wakes it.
        const auto id = (unsigned long)(juce::pointer_sized_int)window->getWindowHandle();
        std::atomic<bool> waiting{true};
        std::thread waker (
            [&]
            {
                while (waiting)
                {
                    wakeXWindow (id);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
        for (int i = 0; i < 250 && playedNotes() != expected; ++i)
            pump (20);
        waiting = false;
        waker.join();
        return playedNotes();
    }

    /** The notes played so far as "+48" (on) and "-48" (off). */
    juce::String playedNotes() const
    {
        juce::StringArray notes;
        for (const auto& m : played)
            notes.add ((m.isNoteOn() ? "+" : "-") + juce::String (m.getNoteNumber()));
        return notes.joinIntoString (" ");
    }

    WindowManagerSession windowManager;
    std::unique_ptr<LarkspurAudioProcessor> processor;
    std::unique_ptr<StandaloneContent> content;
    std::unique_ptr<juce::DocumentWindow> window;
    std::vector<juce::MidiMessage> played;
};

// "a" is C4 (48) and "d" E4 (52) on the computer keyboard.
TEST_F (StandaloneUnderWindowManager, ComputerKeysPlayWhereverTheFocusIsAndFocusMovesKeepThemHeld)
{
    for (int i = 0; i < 100 && !isFocused(); ++i)
    {
        if (i % 10 == 9)
            window->toFront (true); // a window manager started late may not have focused it
        pump (20);
    }
    ASSERT_TRUE (isFocused());
    // The window manager focuses the window; the content takes the focus from it, no click
    // needed.
    for (int i = 0; i < 100 && !content->hasKeyboardFocus (true); ++i)
        pump (20);
    ASSERT_TRUE (content->hasKeyboardFocus (true)) << "the window's focus reaches its content";

    ASSERT_TRUE (keys ("keydown", "a"));
    EXPECT_EQ (waitForNotes ("+48"), "+48") << "no click on the on-screen keyboard before";

    // What a click on another control does to the focus. (Clicks through xdotool are left
    // out: under Xvfb, openbox now and then hands the X focus to its own window on a click.)
    auto& row = *content->getEditor().getGridRow (0);
    for (auto* control : {row.findChildWithID ("speedBox"), row.findChildWithID ("velKnob")})
    {
        control->grabKeyboardFocus();
        pump (100);
        ASSERT_TRUE (control->hasKeyboardFocus (false));
    }
    EXPECT_EQ (playedNotes(), "+48") << "moving the focus keeps the key held";

    // A click on a step or a knob (as the X server delivers it to the window) leaves the focus
    // where it was: the keys go on playing.
    content->grabKeyboardFocus();
    pump (50);
    for (auto* control : {(juce::Component*)row.getStepButton (1), row.findChildWithID ("velKnob")})
    {
        auto* peer = window->getPeer();
        const auto at = peer->getComponent()
                            .getLocalPoint (control, control->getLocalBounds().getCentre())
                            .toFloat();
        using Source = juce::MouseInputSource;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (Source::InputSourceType::mouse, at,
                                juce::ModifierKeys::leftButtonModifier, Source::defaultPressure,
                                Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, at, {}, Source::defaultPressure,
                                Source::defaultOrientation, time + 50);
        pump (50);
        EXPECT_TRUE (content->hasKeyboardFocus (false)) << control->getComponentID();
    }

    // Were the focus moves to drop the held key, its release would come before the next key.
    ASSERT_TRUE (keys ("keydown", "d"));
    EXPECT_EQ (waitForNotes ("+48 +52"), "+48 +52");
    ASSERT_TRUE (keys ("keyup", "a"));
    ASSERT_TRUE (keys ("keyup", "d"));
    EXPECT_EQ (waitForNotes ("+48 +52 -48 -52"), "+48 +52 -48 -52");
}

/** The focused component if it is a control (a button, knob, box or text field), else null. */
juce::Component* focusedControl()
{
    auto* f = juce::Component::getCurrentlyFocusedComponent();
    for (auto* c = f; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr ||
            dynamic_cast<juce::ComboBox*> (c) != nullptr ||
            dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return c;
    return nullptr;
}

/** A point of c that no child of c covers, in c's coordinates. */
std::optional<juce::Point<int>> bareSpotOf (juce::Component& c)
{
    for (int y = 1; y < c.getHeight(); y += 2)
        for (int x = 1; x < c.getWidth(); x += 2)
            if (c.getComponentAt (x, y) == &c)
                return juce::Point<int> (x, y);
    return std::nullopt;
}

// A click where no control is (the editor's background, a caption, a row's number) leaves the
// focus with the window's content: no control draws a focus outline (the framework would hand
// the focus to the first one, grid 5's mute), and the computer keys play on. Tab still moves
// the focus into the controls.
TEST_F (StandaloneUnderWindowManager, AClickOnTheBackgroundFocusesNoControl)
{
    for (int i = 0; i < 100 && !content->hasKeyboardFocus (true); ++i)
        pump (20);
    ASSERT_TRUE (content->hasKeyboardFocus (true));

    auto& editor = content->getEditor();
    auto& panel = editor.getGlobalPanel();
    Grids* top = nullptr; // grid 5's row, the first in the reading order
    for (int i = 0; i < 5; ++i)
        if (editor.getGridRow (i)->getGridIndex() == 4)
            top = editor.getGridRow (i);
    ASSERT_NE (top, nullptr);
    auto& row = *top;
    juce::Component* const spots[] = {
        editor.getTopLabel (0),     &panel, &panel.switches.titleLabel,
        row.findChildWithID ("gridLabel"), &row,   editor.getChildComponent (0),
    };
    for (auto* spot : spots)
    {
        ASSERT_NE (spot, nullptr);
        const auto bare = bareSpotOf (*spot);
        ASSERT_TRUE (bare.has_value()) << spot->getComponentID();
        SCOPED_TRACE (spot->getName() + " " + spot->getComponentID() + " at " +
                      bare->toString());
        auto* peer = window->getPeer();
        const auto at = peer->getComponent().getLocalPoint (spot, *bare).toFloat();
        using Source = juce::MouseInputSource;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (Source::InputSourceType::mouse, at,
                                juce::ModifierKeys::leftButtonModifier, Source::defaultPressure,
                                Source::defaultOrientation, time);
        peer->handleMouseEvent (Source::InputSourceType::mouse, at, {}, Source::defaultPressure,
                                Source::defaultOrientation, time + 50);
        pump (50);
        auto* control = focusedControl();
        EXPECT_EQ (control, nullptr) << "focused: " << control->getComponentID() << " "
                                     << control->getTitle();
        EXPECT_TRUE (content->hasKeyboardFocus (true));
    }

    ASSERT_TRUE (keys ("keydown", "a"));
    EXPECT_EQ (waitForNotes ("+48"), "+48") << "the computer keys play on";
    ASSERT_TRUE (keys ("keyup", "a"));
    EXPECT_EQ (waitForNotes ("+48 -48"), "+48 -48");

    // Tab still goes from there into the controls.
    for (int i = 0; i < 3 && focusedControl() == nullptr; ++i)
    {
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        pump (20);
    }
    EXPECT_NE (focusedControl(), nullptr);
}

// At every size the window fits the screen (with-display.sh gives 1280 × 1024), and the bar and
// the keyboard scale with the editor.
TEST_F (StandaloneUnderWindowManager, TheWindowFitsTheScreenAndEverythingScalesTogether)
{
    auto& editor = content->getEditor();
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (const auto scale : LarkspurAudioProcessorEditor::menuScales)
    {
        editor.setScale (scale);
        pump (50);
        EXPECT_LE (window->getWidth(), userArea.getWidth()) << scale;
        EXPECT_LE (window->getHeight(), userArea.getHeight()) << scale;
        const auto shown = editor.getScale();
        EXPECT_EQ (content->getTransportBar().getTransform(), juce::AffineTransform::scale (shown));
        EXPECT_EQ (content->getWidth(), editor.getWidth());
        EXPECT_NEAR (content->getKeyboard().getScreenBounds().getBottom(),
                     content->getScreenBounds().getBottom(), 1); // rounded separately
    }

    // The menu offers the sizes that fit: here 100 % only.
    juce::StringArray offered;
    const auto menu = editor.createScaleMenu();
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().itemID != 0)
            offered.add (items.getItem().text);
    EXPECT_EQ (offered.joinIntoString (", "), "100 %");
}
} // namespace
