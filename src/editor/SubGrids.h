#pragma once

#include "editor/EditorFrame.h"
#include "editor/EditorModel.h"
#include "model/ExactlyEqual.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** The strip behind a row's step buttons: a bar per active step as long as its note, and while
    the host plays a progress line with an arrow; the bar under the arrow lights up while the
    grid's note sounds. Each frame repaints only the part of the line the arrow moved over and
    the bars that lit up or went dark; the whole strip only when its bars change. It reads the
    settings and the engine's frame, and the row tells it where its steps lie. */
class SubGrids : public juce::Component
{
public:
    SubGrids (LarkspurAudioProcessor& processor, int gridIndex);
    ~SubGrids() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Takes the engine's state of this frame and repaints what it changes. */
    void showFrame (const EditorFrame& frame);

    /** Where a step's cell lies, in the strip's coordinates, and whether it never plays. */
    struct StepPlace
    {
        int x = 0;
        bool neverPlays = false;
    };
    /** The places of the steps the row shows, from its layout; repaints the strip. */
    void setStepPlaces (const std::vector<StepPlace>& places);

private:
    /** Everything the bars are drawn from, apart from the steps' places. */
    struct Bars
    {
        std::array<int, Larkspur::numSteps> states{};
        int stepCount = 0;
        float eventAmount = 0.0f;
        bool hidden = false;

        bool operator== (const Bars& o) const
        {
            return states == o.states && Larkspur::exactlyEqual (stepCount, o.stepCount) &&
                   Larkspur::exactlyEqual (eventAmount, o.eventAmount) && hidden == o.hidden;
        }
    };

    Bars readBars() const;
    /** How far the arrow has travelled from the line's start, or -1 while stopped. */
    int travel (const EditorFrame& frame) const;
    /** The area of the progress line and the arrow at a travel, shadows included. */
    juce::Rectangle<int> lineArea (int travelled) const;
    /** What changes when the arrow goes from one travel to another (-1: no line). */
    juce::Rectangle<int> changedLineArea (int before, int now) const;
    juce::Rectangle<int> barArea (int step) const;
    /** The step whose bar is lit in a frame, or -1. */
    int litStep (const EditorFrame& frame) const;

    LarkspurAudioProcessor& processor;
    const Larkspur::EditorModel model;
    const int gridIndex;
    std::vector<StepPlace> stepPlaces;
    // The parameter state's live values, looked up once rather than on every frame.
    std::atomic<float>* eventValue = nullptr;
    std::array<std::atomic<float>*, Larkspur::numSteps> blockValues{};

    // What the strip last showed; paint draws exactly this.
    EditorFrame shown;
    Bars shownBars;
    int shownLit = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubGrids)
};
