#include "TestHost.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class Editor : public ::testing::Test
{
protected:
    LarkspurAudioProcessorEditor& editor()
    {
        return *dynamic_cast<LarkspurAudioProcessorEditor*> (created.get());
    }

    LarkspurAudioProcessor processor{isolatedOptions()};
    std::unique_ptr<juce::AudioProcessorEditor> created{processor.createEditorIfNeeded()};
};
} // namespace

TEST_F (Editor, OpensAtItsFixedSizeWithTheRowsStackedFromGridFourDown)
{
    ASSERT_NE (dynamic_cast<LarkspurAudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (editor().getWidth(), 1212);
    EXPECT_EQ (editor().getHeight(), 276);

    for (int i = 0; i < 5; ++i)
    {
        auto* row = editor().getGridRow (i);
        EXPECT_EQ (row->getGridIndex(), 4 - i);
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (3, 23 + 40 * i, 1006, 40))
            << "row " << i;
        EXPECT_EQ (editor().getGlobalPanel().switches.gridRows[(size_t)i], row);
    }
    EXPECT_EQ (editor().getSatellite().getBounds(), juce::Rectangle<int> (1009, 23, 200, 200));
    EXPECT_EQ (editor().getGlobalPanel().getBounds(), juce::Rectangle<int> (3, 223, 1206, 50));
}

TEST_F (Editor, CaptionsLineUpOverTheColumns)
{
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        {"midi in", {29, 3, 50, 20}},     {"Octave", {79, 3, 60, 20}},
        {"G R I D S", {139, 3, 465, 20}}, {"#Grid", {604, 3, 52, 20}},
        {"Speed", {656, 3, 54, 20}},      {"Duration", {710, 3, 55, 20}},
        {"Vel", {765, 3, 55, 20}},        {"Event", {820, 3, 50, 20}},
        {"Shuffle", {870, 3, 50, 20}},    {"Delay", {920, 3, 50, 20}},
        {"Chan", {970, 3, 40, 20}},       {"Note Satellite", {1010, 3, 199, 20}},
    };

    for (int i = 0; i < 12; ++i)
    {
        auto* label = editor().getTopLabel (i);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), expected[i].first);
        EXPECT_EQ (label->getName(), expected[i].first);
        EXPECT_EQ (label->getBounds(), expected[i].second) << expected[i].first;
        EXPECT_EQ (label->findColour (juce::Label::textColourId), myTextLabelColour);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    }
    EXPECT_EQ (editor().getTopLabel (12), nullptr);
}

TEST_F (Editor, ChildrenAreStackedSatelliteRowsPanelCaptionsThenExportHandle)
{
    auto& e = editor().getContent();
    ASSERT_EQ (e.getNumChildComponents(), 1 + 5 + 1 + 12 + 1 + 1);
    EXPECT_EQ (e.getChildComponent (0), &e.getSatellite());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (e.getChildComponent (1 + i), e.getGridRow (i));
    EXPECT_EQ (e.getChildComponent (6), &e.getGlobalPanel());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (e.getChildComponent (7 + i), e.getTopLabel (i));
    // Over the satellite's caption, so that it gets the mouse there.
    EXPECT_EQ (e.getChildComponent (19), &e.getExportHandle());
    EXPECT_TRUE (e.getTopLabel (11)->getBounds().contains (e.getExportHandle().getBounds()));
    // Over the steps' caption, left of its centred text, so that it gets the mouse there.
    EXPECT_EQ (e.getChildComponent (20), &e.getLaneBox());
    EXPECT_TRUE (e.getTopLabel (2)->getBounds().contains (e.getLaneBox().getBounds()));
}

TEST_F (Editor, PaintsTheBackgroundFrameAndVersion)
{
    juce::Image image (juce::Image::ARGB, 1212, 276, true);
    {
        juce::Graphics g (image);
        editor().getContent().paint (g);
    }
    // Left of the first caption, inside the frame.
    EXPECT_EQ (image.getPixelAt (15, 12), juce::Colour (0xff202020));
    // The frame: grey at alpha 0x4c over the background.
    const auto frame = image.getPixelAt (0, 150);
    EXPECT_NEAR (frame.getRed(), 0x20 + (0x80 - 0x20) * 0x4c / 0xff, 2);

    // "Ver: 2.3.0" in light green, at the right end of the caption strip and whole inside the
    // frame: the text fits its area, which ends inside the frame.
    const auto area = editor().getContent().getVersionArea();
    EXPECT_LE (area.getRight(), 1212 - 3);
    EXPECT_GE (area.getX(), 1212 - 80);
    EXPECT_EQ (area.getY(), 3);
    EXPECT_LE (
        FontCompat::stringWidth (EditorContent::getVersionFont(), EditorContent::getVersionText()),
        (float)area.getWidth());
    auto green = 0, greenOutside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 1000; x < 1212; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getGreen() > 0x80 && p.getGreen() > p.getRed() + 0x20 &&
                p.getGreen() > p.getBlue() + 0x20)
                (area.contains (x, y) ? green : greenOutside)++;
        }
    EXPECT_GT (green, 10);
    EXPECT_EQ (greenOutside, 0);
}

TEST_F (Editor, EveryOpenBuildsAFreshWindow)
{
    editor().getGridRow (0)->setBounds (0, 0, 10, 10);
    EXPECT_EQ (processor.getActiveEditor(), created.get());
    created.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    created.reset (processor.createEditorIfNeeded());
    EXPECT_EQ (editor().getGridRow (0)->getBounds(), juce::Rectangle<int> (3, 23, 1006, 40));
}

//==============================================================================
namespace
{
/** Plays four bars with three held keys and every grid stepping, and returns the MIDI output.
    With churn, editors are opened and closed on the message thread the whole time. */
std::vector<NoteEvent> renderFourBars (bool churnEditors, int& editorsOpened)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor);
    for (int g = 0; g < 5; ++g)
        for (int s = 0; s < 16; s += 1 + g % 3)
            host.setParam (Larkspur::stepParamId (StemIndex::block, g, s),
                           s % 5 == 4 ? 2.0f : 1.0f);
    host.setParam (Larkspur::gridParamId (StemIndex::gridShuffle, 1), 40.0f);
    host.setParam (Larkspur::gridParamId (StemIndex::gridDelay, 2), 30.0f);
    host.setParam (Larkspur::gridParamId (StemIndex::event, 0), 100.0f); // chance steps always play
    for (const auto note : {60, 64, 67, 71, 74})
        host.addInput (0, juce::MidiMessage::noteOn (1, note, (juce::uint8)90));
    host.play();

    constexpr int blocks = 4 * 88200 / 256;
    constexpr int quarters = 4;
    std::atomic<int> opened{0};
    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            // Each quarter of the run waits for one more editor to have come and gone, so that
            // editors open while the blocks run however slowly the message thread goes (under a
            // sanitizer or on a loaded machine). The wait is bounded, so a stuck message thread
            // fails the count below instead of hanging.
            for (int block = 0; block < blocks; ++block)
            {
                host.processOneBlock (256);
                if (churnEditors && block % (blocks / quarters) == 0)
                {
                    const auto wanted = 1 + block / (blocks / quarters);
                    for (int waited = 0; opened < wanted && waited < 20000; ++waited)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            }
            done = true;
        });

    while (!done)
    {
        if (churnEditors)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            pump (opened % 3 == 0 ? 25 : 1);
            editor.reset();
            ++opened;
            EXPECT_EQ (processor.getActiveEditor(), nullptr);
        }
        else
        {
            pump (5);
        }
    }
    audio.join();
    editorsOpened = opened;
    return host.output;
}
} // namespace

// In a host's window the plug-in's process is never the foreground one (its windows leave the
// keyboard focus to the host), yet a control's tip shows while the pointer rests on it; not
// while a button is held.
TEST_F (Editor, TooltipsShowOnHoverWithoutTheKeyboardFocus)
{
    ASSERT_FALSE (juce::Process::isForegroundProcess()) << "this process has no focused window";
    auto& step = *editor().getGridRow (0)->getStepButton (0);
    ASSERT_TRUE (step.getTooltip().isNotEmpty());

    auto& tips = editor().getTooltipWindow();
    EXPECT_EQ (tips.getTipFor (step), step.getTooltip());

    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    EXPECT_EQ (tips.getTipFor (step), juce::String());
    juce::ModifierKeys::currentModifiers = saved;
}

TEST (EditorChurn, OpeningAndClosingWhilePlayingLeavesTheOutputUnchanged)
{
    int unused = 0;
    const auto reference = renderFourBars (false, unused);
    ASSERT_GT (reference.size(), 50u);

    int opened = 0;
    const auto churned = renderFourBars (true, opened);
    EXPECT_GE (opened, 4);
    EXPECT_EQ (churned, reference);
}

namespace
{
/** The components under c that a click would give the keyboard focus to (text fields aside,
    which take it to be typed in), as paths of component IDs or type names. */
void collectClickFocusers (juce::Component& c, const juce::String& path, juce::StringArray& out)
{
    const auto name = path + "/" +
                      (c.getComponentID().isNotEmpty() ? c.getComponentID()
                                                       : juce::String (typeid (c).name()));
    if (c.getMouseClickGrabsKeyboardFocus() && dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        out.add (name);
    for (auto* child : c.getChildren())
        collectClickFocusers (*child, name, out);
}
} // namespace

// A click takes no keyboard focus anywhere in the editor: on the background it would land on
// the first control (grid 5's mute), which then draws its focus outline. The parts that a
// control makes anew (a box's text when its colours change, a knob's text box when its look
// does) must not bring the click focus back after the editor was built.
TEST_F (Editor, NoClickGivesAControlTheFocusEvenAfterTheControlsChange)
{
    const auto clickFocusers = [this]
    {
        juce::StringArray found;
        collectClickFocusers (editor(), {}, found);
        return found;
    };
    EXPECT_TRUE (clickFocusers().isEmpty()) << clickFocusers().joinIntoString (", ");

    // What the editor does to its controls while it is open.
    setPlain (processor, "channon", 1.0f);
    processor.setCurrentProgram (0);
    editor().setScale (1.5f);
    editor().sendLookAndFeelChange();
    pump (200);
    EXPECT_TRUE (clickFocusers().isEmpty()) << clickFocusers().joinIntoString (", ");
}
