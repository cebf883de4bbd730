#include "BundledExample.h"
#include "EditorRepaintRecorder.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** An editor whose repaint requests are recorded, over a processor run by a test host. Each
    frame() is what the editor's timer does, after a frame's worth of audio. */
class EditorRepaints : public ::testing::Test
{
protected:
    EditorRepaints()
    {
        editor.setVisible (true); // repaint requests only travel through visible components
        editor.setCachedComponentImage (recorder);
        host.run (512, 512);
        editor.showFrame();
        recorder->take();
    }

    ~EditorRepaints() override { editor.setCachedComponentImage (nullptr); }

    /** Plays the bundled example: its settings and held keys. */
    void loadExample()
    {
        loadBundledExample (host, host.position);
        host.run (512, 512);
    }

    /** One frame: the audio of a thirtieth of a second, then the editor's frame. */
    juce::RectangleList<int> frame()
    {
        host.run (44100 / LarkspurAudioProcessorEditor::framesPerSecond, 256);
        editor.showFrame();
        return recorder->take();
    }

    juce::Rectangle<int> inEditor (const juce::Component& c) const
    {
        return editor.getLocalArea (c.getParentComponent(), c.getBounds());
    }

    LarkspurAudioProcessor processor{isolatedOptions()};
    TestHost host{processor};
    LarkspurAudioProcessorEditor editor{processor};
    EditorRepaintRecorder* recorder = new EditorRepaintRecorder (editor); // owned by the editor
};

TEST_F (EditorRepaints, AnIdleEditorAsksForNoRepaint)
{
    loadExample(); // keys held, steps set, transport stopped
    editor.showFrame();
    recorder->take();

    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE (frame().isEmpty()) << "frame " << i;
}

TEST_F (EditorRepaints, WhilePlayingOnlyTheMovingPartsAreRepainted)
{
    loadExample();
    editor.showFrame();
    recorder->take();
    host.play();

    const auto window = editor.getLocalBounds();
    const auto satellite = inEditor (editor.getSatellite());
    const auto& panel = editor.getGlobalPanel();
    const auto barDisplay = inEditor (panel.barLabel).getUnion (inEditor (panel.resyncBarLabel));
    auto framesWithRepaints = 0;
    juce::int64 largestFrame = 0;
    for (int i = 0; i < 90; ++i)
    {
        const auto areas = frame();
        framesWithRepaints += areas.isEmpty() ? 0 : 1;
        juce::int64 pixels = 0;
        for (const auto& area : areas)
        {
            pixels += (juce::int64)area.getWidth() * area.getHeight();
            // A strip's line or a bar (at most a row's strip wide, 10 high), a lamp, or a
            // planet: never a whole row, panel or view.
            if (barDisplay.contains (area))
                continue; // the bar number, once a bar
            if (satellite.contains (area))
                EXPECT_LE (area.getWidth() * area.getHeight(), 40 * 40) << area.toString();
            else
                EXPECT_LE (area.getHeight(), 12) << area.toString();
        }
        largestFrame = juce::jmax (largestFrame, pixels);
    }
    EXPECT_GT (framesWithRepaints, 80); // the arrows and planets move all the time
    EXPECT_LT (largestFrame, (juce::int64)window.getWidth() * window.getHeight() / 10);
}

// Host automation of a step's velocity, from a thread of the host's: the step shows it with the
// next frame, and nothing else is repainted.
TEST_F (EditorRepaints, AnAutomatedStepVelocityRepaintsThatStepOnly)
{
    const int grid = 1, step = 3;
    host.setParam (Larkspur::stepParamId (StemIndex::block, grid, step), 1.0f);
    pump();
    editor.showFrame();
    recorder->take();

    std::thread (
        [&]
        { host.setParam (Larkspur::stepParamId (StemIndex::velGridButton, grid, step), 30.0f); })
        .join();
    const auto areas = frame();
    const auto* row = editor.getGridRow (4 - grid);
    const auto stepBounds = inEditor (*row->getStepButton (step));
    ASSERT_FALSE (areas.isEmpty());
    for (const auto& area : areas)
        EXPECT_TRUE (stepBounds.contains (area)) << area.toString() << " " << stepBounds.toString();
}

// Host automation of the channel switch while stopped: every row's channel box follows with the
// next frame, whoever else hears of it.
TEST_F (EditorRepaints, ChannelBoxesFollowAutomationWhileStopped)
{
    auto routeBoxesEnabled = [this]
    {
        auto enabled = 0;
        for (int i = 0; i < Larkspur::numGrids; ++i)
            enabled += editor.getGridRow (i)->findChildWithID ("routeBox")->isEnabled() ? 1 : 0;
        return enabled;
    };
    ASSERT_EQ (routeBoxesEnabled(), 0);

    for (const auto on : {true, false})
    {
        std::thread ([&] { host.setParam (Larkspur::globalParamId (StemIndex::channon), on); })
            .join();
        frame();
        EXPECT_EQ (routeBoxesEnabled(), on ? Larkspur::numGrids : 0);
    }
}
} // namespace
