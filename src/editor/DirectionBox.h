#pragma once

#include "editor/TitledComboBox.h"

/** A grid's play direction: a narrow box that draws an arrow for its choice (forward, reverse,
    back and forth, a die for random) where the row has no room for the word; the list it opens
    and what a screen reader reads are the words. Items 1 to 4 are "forward", "reverse",
    "pendulum" and "random" (the direction's values 0 to 3). */
class DirectionBox final : public TitledComboBox
{
public:
    DirectionBox();
    ~DirectionBox() override = default;

    void paintOverChildren (juce::Graphics& g) override;

    static const juce::StringArray directionNames;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionBox)
};
