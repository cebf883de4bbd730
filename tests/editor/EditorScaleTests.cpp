#include "BundledExample.h"
#include "TestHost.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using ScaledEditor = LarkspurAudioProcessorEditor;

std::unique_ptr<ScaledEditor> openEditor (LarkspurAudioProcessor& processor)
{
    return std::unique_ptr<ScaledEditor> (
        dynamic_cast<ScaledEditor*> (processor.createEditorIfNeeded()));
}

void expectScaled (ScaledEditor& editor, float scale)
{
    EXPECT_EQ (editor.getWidth(), juce::roundToInt (1212.0f * scale));
    EXPECT_EQ (editor.getHeight(), juce::roundToInt (276.0f * scale));
    EXPECT_FLOAT_EQ (editor.getScale(), scale);
    // The content keeps its 100 % layout and is drawn through a scale.
    EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1212, 276));
    EXPECT_EQ (editor.getContent().getTransform(), juce::AffineTransform::scale (scale));
}

TEST (EditorScale, OpensAtTheSizeTheProcessorKeeps)
{
    const std::pair<float, float> cases[] = {{1.0f, 1.0f}, {1.25f, 1.25f}, {1.5f, 1.5f},
                                             {2.0f, 2.0f}, {1.1f, 1.1f},   {0.5f, 1.0f},
                                             {3.0f, 2.0f}}; // saved, opened at
    for (const auto& [saved, expected] : cases)
    {
        SCOPED_TRACE (saved);
        LarkspurAudioProcessor processor (isolatedOptions());
        processor.setEditorScale (saved);
        expectScaled (*openEditor (processor), expected);
    }
}

TEST (EditorScale, TheMenuOffersFourSizesTicksTheCurrentOneAndResizes)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto editor = openEditor (processor);

    const juce::StringArray texts{"100 %", "125 %", "150 %", "200 %"};
    for (int choice = 1; choice <= 4; ++choice)
    {
        SCOPED_TRACE (choice);
        editor->scaleMenuItemChosen (choice);
        const auto scale = ScaledEditor::menuScales[(size_t)choice - 1];
        expectScaled (*editor, scale);
        EXPECT_FLOAT_EQ (processor.getEditorScale(), scale);

        juce::StringArray shown, ticked;
        const auto menu = editor->createScaleMenu();
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (const auto& item = items.getItem(); item.itemID != 0)
            {
                shown.add (item.text);
                if (item.isTicked)
                    ticked.add (item.text);
            }
        EXPECT_EQ (shown, texts);
        EXPECT_EQ (ticked, juce::StringArray (texts[choice - 1]));
    }

    editor->scaleMenuItemChosen (0); // dismissed
    expectScaled (*editor, 2.0f);
}

// The corner resizer and a host resize go through the constrainer: the proportions stay and
// the size stays between 100 % and 200 %; the scale follows the width.
TEST (EditorScale, ResizingKeepsTheProportionsWithinOneToTwoTimes)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto editor = openEditor (processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());

    auto cornerResizers = 0;
    for (auto* child : editor->getChildren())
        cornerResizers += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr;
    EXPECT_EQ (cornerResizers, 1);

    const std::pair<juce::Rectangle<int>, float> cases[] = {
        {{0, 0, 1818, 300}, 1.5f}, {{0, 0, 5000, 5000}, 2.0f}, {{0, 0, 100, 20}, 1.0f}};
    for (const auto& [wanted, scale] : cases)
    {
        SCOPED_TRACE (wanted.toString());
        auto bounds = wanted;
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        editor->setBounds (bounds);
        EXPECT_NEAR ((double)editor->getWidth() / editor->getHeight(), 1212.0 / 276.0, 0.01);
        EXPECT_NEAR (editor->getScale(), scale, 0.002);
        EXPECT_NEAR (processor.getEditorScale(), scale, 0.002);
    }
}

TEST (EditorScale, ReopensAtTheSizeItWasLeftAt)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    openEditor (processor)->setScale (1.5f);
    expectScaled (*openEditor (processor), 1.5f);
}

TEST (EditorScale, TheSizeIsSavedWithTheStateAndAProjectReopensAtIt)
{
    juce::MemoryBlock state;
    {
        LarkspurAudioProcessor processor (isolatedOptions());
        openEditor (processor)->setScale (1.25f);
        processor.getStateInformation (state);
    }
    LarkspurAudioProcessor reopened (isolatedOptions());
    ASSERT_TRUE (reopened.restoreState (state.getData(), (int)state.getSize()));
    expectScaled (*openEditor (reopened), 1.25f);
}

/** A plug-in host's window around the editor, as the framework's wrappers make it: it takes
    the editor's size when the editor changes it, and gives the editor its own size when it is
    resized. growOnly: a GTK host (jalv) whose window grows with the editor but never shrinks,
    and hands its size back. */
class HostWindow : public juce::Component
{
public:
    HostWindow (ScaledEditor& e, bool growOnly)
        : editor (e)
        , onlyGrows (growOnly)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
    }
    ~HostWindow() override { removeChildComponent (&editor); }

    void childBoundsChanged (juce::Component*) override
    {
        if (handing)
            return;
        const auto width =
            onlyGrows ? juce::jmax (getWidth(), editor.getWidth()) : editor.getWidth();
        const auto height =
            onlyGrows ? juce::jmax (getHeight(), editor.getHeight()) : editor.getHeight();
        setSize (width, height);
        resized(); // the host's window gives its size to the plug-in's window again
    }
    void resized() override
    {
        const juce::ScopedValueSetter<bool> setter (handing, true);
        editor.setBoundsConstrained (getLocalBounds());
    }

private:
    ScaledEditor& editor;
    const bool onlyGrows;
    bool handing = false;
};

std::vector<int> menuItemIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().itemID != 0)
            ids.push_back (items.getItem().itemID);
    return ids;
}

// A host's display scale (Ardour's interface scale, LV2's ui:scaleFactor) is where the size
// starts, as a size of the editor's own: never wider than the screen, with no transform laid on
// top, and the menu then offers only sizes that fit and are the sizes shown.
TEST (EditorScale, AHostsDisplayScaleStartsTheSizeButNeverPastTheScreen)
{
    struct Case
    {
        float hostScale;
        juce::Rectangle<int> screen;
        float expected;
        std::vector<int> offered; // menu items: 1 is 100 %, 4 is 200 %
    };
    const Case cases[] = {
        {2.0f, {0, 0, 1920, 1080}, 1888.0f / 1212.0f, {1, 2, 3}}, // a host window's frame left
        {2.0f, {0, 0, 3840, 2160}, 2.0f, {1, 2, 3, 4}},
        {1.5f, {0, 0, 1920, 1080}, 1.5f, {1, 2, 3}},
        {1.25f, {0, 0, 1280, 1024}, 1248.0f / 1212.0f, {1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostScale) + " on " + c.screen.toString());
        LarkspurAudioProcessor processor (isolatedOptions());
        auto editor = openEditor (processor);
        editor->setScreenAreaSource ([area = c.screen] { return area; });
        HostWindow host (*editor, false);

        editor->setScaleFactor (c.hostScale);
        pump (20);

        EXPECT_NEAR (editor->getScale(), c.expected, 0.002);
        EXPECT_EQ (editor->getTransform(), juce::AffineTransform()) << "no scale on top";
        EXPECT_LE (host.getWidth(), c.screen.getWidth());
        EXPECT_EQ (host.getWidth(), editor->getWidth());
        EXPECT_EQ (menuItemIds (editor->createScaleMenu()), c.offered);

        // Every size offered is reached from the largest and back.
        for (auto id : c.offered)
        {
            editor->scaleMenuItemChosen (id);
            EXPECT_NEAR (editor->getScale(), ScaledEditor::menuScales[(size_t)id - 1], 0.002);
            EXPECT_EQ (host.getWidth(), editor->getWidth());
        }
    }
}

// Opened again at the host's same scale, the editor keeps the size chosen since; a new scale
// from the host starts from it again.
TEST (EditorScale, AReopenedEditorKeepsTheSizeChosenSinceTheHostsScale)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    const auto fullHd = [] { return juce::Rectangle<int> (0, 0, 1920, 1080); };
    {
        auto editor = openEditor (processor);
        editor->setScreenAreaSource (fullHd);
        editor->setScaleFactor (1.5f);
        pump (20);
        EXPECT_FLOAT_EQ (editor->getScale(), 1.5f);
        editor->scaleMenuItemChosen (2);
    }
    auto editor = openEditor (processor);
    editor->setScreenAreaSource (fullHd);
    editor->setScaleFactor (1.5f);
    pump (20);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.25f);
    editor->setScaleFactor (1.0f);
    pump (20);
    EXPECT_FLOAT_EQ (editor->getScale(), 1.0f);
}

// A host window that never shrinks hands its old size back after a smaller size was chosen:
// the editor keeps the chosen size, and grows again when a larger one is chosen.
TEST (EditorScale, ASmallerSizeHoldsInAHostWindowThatDoesNotShrink)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    auto editor = openEditor (processor);
    editor->setScreenAreaSource ([] { return juce::Rectangle<int> (0, 0, 3840, 2160); });
    HostWindow host (*editor, true);

    const std::pair<int, int> choices[] = {{3, 1818}, {1, 1212}, {2, 1515}, {4, 2424}, {2, 1515}};
    for (const auto& [item, width] : choices)
    {
        SCOPED_TRACE (item);
        editor->scaleMenuItemChosen (item);
        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_FLOAT_EQ (processor.getEditorScale(), ScaledEditor::menuScales[(size_t)item - 1]);
    }
    EXPECT_EQ (host.getWidth(), 2424) << "the host's window stayed at its largest";
}

//==============================================================================
/** The editor playing the bundled example for a moment, as a picture at a scale. */
juce::Image screenshotAt (float scale)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    TestHost host (processor);
    loadBundledExample (host, 0);
    host.play();
    host.run (30000, 512);

    processor.setEditorScale (scale);
    auto editor = openEditor (processor);
    editor->showFrame();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

/** The mean difference of two pictures of the same size, per channel, 0 to 255. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                   std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

juce::Image shifted (const juce::Image& image, int dx, int dy)
{
    juce::Image moved (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    juce::Graphics g (moved);
    g.fillAll (image.getPixelAt (0, 0));
    g.drawImageAt (image, dx, dy);
    return moved;
}

TEST (EditorScale, ScreenshotsAt100And200PercentShowTheSameLayout)
{
    const auto normal = screenshotAt (1.0f);
    const auto doubled = screenshotAt (2.0f);
    ASSERT_EQ (normal.getBounds(), juce::Rectangle<int> (0, 0, 1212, 276));
    ASSERT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 0, 2424, 552));

    // Scaled back down, the 200 % picture matches the 100 % one far better than the 100 %
    // picture matches itself moved by two pixels: every part sits where it does at 100 %.
    const auto reduced = doubled.rescaled (1212, 276, juce::Graphics::highResamplingQuality);
    const auto difference = meanDifference (reduced, normal);
    const auto movedDifference = meanDifference (shifted (normal, 2, 1), normal);
    EXPECT_LT (difference, movedDifference / 3.0)
        << difference << " against " << movedDifference << " for a small move";
}

// Text and lines are drawn at the size shown, not enlarged from a 100 % picture: an enlarged
// picture would be made of 2 x 2 blocks of one colour.
TEST (EditorScale, At200PercentEverythingIsDrawnAtFullResolution)
{
    const auto doubled = screenshotAt (2.0f);
    auto blocks = 0, mixedBlocks = 0;
    for (int y = 0; y + 1 < doubled.getHeight(); y += 2)
        for (int x = 0; x + 1 < doubled.getWidth(); x += 2)
        {
            const auto p = doubled.getPixelAt (x, y);
            ++blocks;
            if (doubled.getPixelAt (x + 1, y) != p || doubled.getPixelAt (x, y + 1) != p ||
                doubled.getPixelAt (x + 1, y + 1) != p)
                ++mixedBlocks;
        }
    EXPECT_GT (mixedBlocks, blocks / 50) << mixedBlocks << " of " << blocks;
}
} // namespace

// 200 % of 1212 pixels is wider than a 1920 × 1080 screen: the sizes offered stop at the
// largest that fits the user area, with the standalone's bar and keyboard and its window frame.
TEST (EditorScale, TheLargestSizeFitsTheScreensUserArea)
{
    struct Case
    {
        juce::Rectangle<int> userArea;
        int surroundingHeight;
        juce::BorderSize<int> frame;
        float largest;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1050}, 0, {}, 1920.0f / 1212.0f},
        {{0, 0, 1920, 1050}, 100, {30, 2, 2, 2}, 1916.0f / 1212.0f},
        {{0, 0, 1920, 500}, 100, {30, 0, 0, 0}, 470.0f / 376.0f}, // the height decides
        {{0, 0, 3840, 2130}, 100, {30, 2, 2, 2}, 2.0f},
        {{0, 0, 1024, 740}, 0, {}, 1.0f}, // too small for 100 %: 100 % still
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ScaledEditor::largestScaleFor (c.userArea, c.surroundingHeight, c.frame),
                     c.largest, 0.0001f)
            << c.userArea.toString() << " + " << c.surroundingHeight;
}
