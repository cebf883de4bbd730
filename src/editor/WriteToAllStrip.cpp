#include "editor/WriteToAllStrip.h"

#include "editor/ControlText.h"
#include "editor/EditorTheme.h"
#include "model/ParameterSchema.h"

using namespace Larkspur;

WriteToAllStrip::WriteToAllStrip (LarkspurAudioProcessor& p, juce::Component& panel)
    : model (p)
{
    for (auto* c : std::initializer_list<juce::Component*>{
             &gridNumKnob, &velKnob, &speedBox, &durBox, &eventKnob, &shuffleKnob, &delayKnob})
        panel.addAndMakeVisible (c);

    setUpKnobs();
    setUpBoxes();
    connect();
    describeControls();
}

WriteToAllStrip::~WriteToAllStrip() = default;

std::array<std::pair<CustomRoratySlider*, int>, 5> WriteToAllStrip::knobs()
{
    return {{{&gridNumKnob, StemIndex::gridNum},
             {&velKnob, StemIndex::vel},
             {&eventKnob, StemIndex::event},
             {&shuffleKnob, StemIndex::gridShuffle},
             {&delayKnob, StemIndex::gridDelay}}};
}

void WriteToAllStrip::setUpKnobs()
{
    // A knob sets its parameter in every grid, so it spans that parameter's range, but for the
    // velocity, which starts at 1: a velocity of 0 is a note-off and would silence every grid.
    // Not being a parameter, a knob starts at the grids' default, and the velocity at a firm 100.
    for (auto [knob, stem] : knobs())
    {
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        const auto& row = stemRow (stem);
        const bool velocity = stem == StemIndex::vel;
        knob->setRange (velocity ? 1.0 : row.minimum, row.maximum, 1.0);
        knob->setValue (velocity ? 100.0 : row.defaultValue, juce::dontSendNotification);
    }
    // Shuffle and delay go both ways from zero.
    centreLookAndFeel.centreOrigin = true;
    shuffleKnob.setLookAndFeel (&centreLookAndFeel);
    delayKnob.setLookAndFeel (&centreLookAndFeel);
}

void WriteToAllStrip::setUpBoxes()
{
    for (auto* box : {&speedBox, &durBox})
    {
        int id = 1;
        for (const auto& unit : myNotetUnit)
            box->addItem (unit, id++);
        box->setLookAndFeel (&boxLookAndFeel);
    }
    boxLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    boxLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    boxLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
}

void WriteToAllStrip::writeAll (int stem, int value)
{
    model.apply (EditorModel::inEveryGrid (stem, value), drag.isOpen() && dragStem == stem);
}

void WriteToAllStrip::connect()
{
    // A knob dragged through many values is one edit for the host: the gesture on all five
    // grids opens when the drag starts and closes when it ends; a box choice or a wheel step
    // is an edit of its own.
    speedBox.onChange = [this]
    {
        if (speedBox.getSelectedItemIndex() >= 0)
            writeAll (StemIndex::speed, speedBox.getSelectedItemIndex());
    };
    durBox.onChange = [this]
    {
        if (durBox.getSelectedItemIndex() >= 0)
            writeAll (StemIndex::dur, durBox.getSelectedItemIndex());
    };
    for (auto [knob, stem] : knobs())
    {
        knob->onValueChange = [this, knob = knob, stem = stem]
        { writeAll (stem, (int)knob->getValue()); };
        knob->onDragStart = [this, stem = stem]
        {
            dragStem = stem;
            drag = model.beginGesture (EditorModel::inEveryGrid (stem, 0));
        };
        knob->onDragEnd = [this] { drag.end(); };
    }
}

void WriteToAllStrip::describeControls()
{
    using ControlText::describe;
    const juce::String all = " for all five grids at once";
    // Each knob's own range: the velocity knob starts at 1, above the parameter's 0.
    const auto rangeOf = [] (const juce::Slider& knob)
    { return ControlText::range ((int)knob.getMinimum(), (int)knob.getMaximum()); };
    describe (gridNumKnob, "All grids Steps",
              "#Grid" + all + ": " + rangeOf (gridNumKnob) + " steps.");
    describe (velKnob, "All grids Vel", "Vel" + all + ": " + rangeOf (velKnob) + ".");
    describe (eventKnob, "All grids Event",
              "Event" + all + ": " + rangeOf (eventKnob) + " % chance.");
    describe (shuffleKnob, "All grids Shuffle",
              "Shuffle" + all + ": " + rangeOf (shuffleKnob) + ".");
    describe (delayKnob, "All grids Delay", "Delay" + all + ": " + rangeOf (delayKnob) + ".");
    describe (speedBox, "All grids Speed", "Speed" + all + ": " + ControlText::unitRange() + ".");
    describe (durBox, "All grids Duration",
              "Duration" + all + ": " + ControlText::unitRange() + ".");
}

void WriteToAllStrip::layOut (juce::Rectangle<int> area)
{
    for (auto* knob : {&delayKnob, &shuffleKnob, &eventKnob, &velKnob})
        knob->setBounds (area.removeFromRight (50).reduced (3, 5));
    for (auto* box : {&durBox, &speedBox})
        box->setBounds (area.removeFromRight (56).reduced (2, 13));
    gridNumKnob.setBounds (area.removeFromRight (50).reduced (3, 5));
}
