/*
 * Checks what the transport bar tells the user, first as a plain function from transport state to
 * text, then on a real bar inside the standalone content. The fixture builds a processor, a host
 * that feeds it blocks and MIDI, and the content that owns the bar, all on the same processor. The
 * tests push audio through the host, ask the bar to refresh and read its labels back.
 */
#include "DesktopSession.h"
#include "TestHost.h"
#include "editor/FontCompat.h"
#include "standalone/StandaloneContent.h"

#include <gtest/gtest.h>

namespace
{
/** The standalone's content, not on screen: its transport bar and the processor it drives. */
class StandaloneBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!displayAvailable())
            GTEST_SKIP() << "needs an X display (ctest runs these through with-display.sh)";
        // JUCE's AudioProcessor constructor reads this type, so it has to be set before the
        // processor is made and put back afterwards, or later processors would count as standalone
        // too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<LarkspurAudioProcessor> (isolatedOptions());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        host = std::make_unique<TestHost> (*processor);
        content = std::make_unique<StandaloneContent> (
            *processor, StandaloneContent::giveTransportTo (*processor), [] {},
            [] (const juce::MidiMessage&) {});
    }

    void TearDown() override
    {
        // Reverse of the building order: content and host were given a reference to the processor,
        // so it goes last. After a skipped SetUp the pointers are null and the resets do nothing.
        content.reset();
        host.reset();
        processor.reset();
    }

    TransportBar& bar() { return content->getTransportBar(); }

    std::unique_ptr<LarkspurAudioProcessor> processor;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<StandaloneContent> content;
};
} // namespace

TEST (TransportBarText, SaysWhetherTheGridsRunFreeWhileTheTransportStandsStill)
{
    // Bars and beats count from one, four quarter notes to a bar: 9.5 is two whole bars (8) plus
    // 1.5, hence bar 3, beat 2.
    const struct
    {
        bool playing, gridsRun;
        double ppq;
        const char* text;
    } cases[] = {
        {false, false, 0.0, "Stopped"},
        {false, true, 0.0, "Free running"},
        {true, true, 0.0, "Bar 1  Beat 1"},
        {true, true, 9.5, "Bar 3  Beat 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TransportBar::positionText (c.playing, c.gridsRun, c.ppq), c.text) << c.text;
}

// With Free on, a key starts the grids while the transport stands still.
TEST_F (StandaloneBar, ShowsFreeRunningWhileAKeyRunsTheGrids)
{
    host->setParam (Larkspur::globalParamId (StemIndex::freeRun), 1.0f);
    // No key is down yet, so Free alone must not count as running.
    host->run (512, 512);
    bar().showPosition();
    EXPECT_EQ (bar().getPositionLabel().getText(), "Stopped");

    host->addInput (host->position, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host->run (2048, 512);
    bar().showPosition();
    EXPECT_EQ (bar().getPositionLabel().getText(), "Free running");

    host->addInput (host->position, juce::MidiMessage::noteOff (1, 60));
    host->run (2048, 512);
    bar().showPosition();
    EXPECT_EQ (bar().getPositionLabel().getText(), "Stopped");
}

// The box's editor shows the text as it is, unsqueezed: "120.0 BPM" came out as "120.0 Bl".
TEST_F (StandaloneBar, TempoBoxHoldsItsWholeTextWhileBeingTypedIn)
{
    bar().setBounds (0, 0, 1212, TransportBar::height);
    // JUCE's slider keeps its text box as a child component without an accessor, so it is looked
    // up by type.
    auto* box = [this]() -> juce::Label*
    {
        for (auto* child : bar().getTempoSlider().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }();
    ASSERT_NE (box, nullptr);

    for (const auto tempo : {120.0, 400.0, 20.0})
    {
        bar().getTempoSlider().setValue (tempo, juce::sendNotificationSync);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        const auto text = editor->getText();
        // Without the unit the width check below would measure too short a text.
        EXPECT_TRUE (text.endsWith (" BPM")) << text;
        // What the editor's viewport leaves for the text, less two pixels for the caret.
        const auto room = editor->getWidth() - editor->getLeftIndent() -
                          editor->getBorder().getLeftAndRight() - 2;
        EXPECT_LE (FontCompat::stringWidth (editor->getFont(), text), (float)room) << text;
        // Discards the edit and deletes the editor, so each tempo opens a new one.
        box->hideEditor (true);
    }
}
