#include "editor/Grids.h"

#include "editor/BeatGroups.h"
#include "editor/ControlText.h"
#include "editor/EditorTheme.h"
#include "editor/SubGrids.h"
#include "model/ExactlyEqual.h"

namespace
{
// The columns left of the steps (115 pixels, under "midi in" and "Octave").
constexpr int gridLabelWidth = 13;
constexpr int muteWidth = 17; // with a 2-pixel gap before the note button
constexpr int noteWidth = 35;
constexpr int octaveWidth = 50;
// The direction box, right of the steps: a glyph wide, clear of the line before #Grid.
constexpr int directionWidth = 26;

} // namespace

Grids::Grids (LarkspurAudioProcessor& p, int grid)
    : processor (p)
    , model (p)
    , gridIndex (grid)
{
    using namespace Larkspur;
    auto& state = processor.getParameters();

    // What the engine shows now: the layout, made as the attachments below set the knobs,
    // needs the step lengths.
    const auto frame = EditorFrame::read (processor);
    shown = frame.grids[(size_t)gridIndex];
    shownSolo = frame.soloGrid;
    channelSwitch = state.getParameter (globalParamId (StemIndex::channon));
    routeParameter = state.getParameter (gridParamId (StemIndex::gridMidiRoute, gridIndex));

    addControls();
    styleLabelAndButtons();
    styleKnobsAndBoxes();
    addSteps();
    attachControls();

    state.addParameterListener (gridParamId (StemIndex::gridShuffle, gridIndex), this);
    state.addParameterListener (globalParamId (StemIndex::shuffle), this);
    processor.gridLayoutChanged.addChangeListener (this);

    noteButton.onClick = [this]
    {
        // Only the message thread writes the solo, so a plain read-then-write is enough.
        processor.soloGrid = processor.soloGrid.load() == gridIndex ? -1 : gridIndex;
    };

    nameControls();
    describeControls();
    setFocusOrder();
}

void Grids::addControls()
{
    // In the order they are drawn: the steps come last, over the strip.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &gridLabel, &octaveSlider, &gridNumKnob, &speedBox, &routeBox, &noteButton,
             &muteButton, &durBox, &directionBox})
        addAndMakeVisible (c);
    subGrid = std::make_unique<SubGrids> (processor, gridIndex);
    addAndMakeVisible (*subGrid);
    for (auto* knob : {&velKnob, &eventKnob, &shuffleKnob, &delayKnob})
        addAndMakeVisible (*knob);
}

void Grids::styleLabelAndButtons()
{
    gridLabel.setText (juce::String (gridIndex + 1), juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, colourarray[(size_t)gridIndex]);
    // The column is narrow: without the label's margins the number fits it whole.
    gridLabel.setBorderSize ({});
    gridLabel.setFont (gridLabel.getFont().withHeight (15.0f).boldened());
    gridLabel.setJustificationType (juce::Justification::centred);

    octaveSlider.setSliderStyle (juce::Slider::LinearVertical);
    octaveSlider.setTextBoxStyle (juce::Slider::TextBoxRight, true, 40, 25);
    octaveSlider.setColour (juce::Slider::textBoxTextColourId, EditorColours::orange);
    octaveSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    octaveSlider.setColour (juce::Slider::backgroundColourId, EditorColours::lightGrey);
    octaveSlider.setColour (juce::Slider::trackColourId, EditorColours::lightGrey);
    octaveSlider.setColour (juce::Slider::thumbColourId, EditorColours::orange);
    octaveSlider.setLookAndFeel (&rowLookAndFeel);

    noteButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    // Lit while the grid is muted, in the orange of the editor's other switches.
    muteButton.setButtonText ("M");
    muteButton.setClickingTogglesState (true);
    muteButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    muteButton.setColour (juce::TextButton::buttonOnColourId, EditorColours::orange);
    muteButton.setColour (juce::TextButton::textColourOffId, EditorColours::lightGrey);
    muteButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    muteButton.setLookAndFeel (&rowLookAndFeel);
}

void Grids::styleKnobsAndBoxes()
{
    for (auto* box : {(juce::ComboBox*)&speedBox, (juce::ComboBox*)&durBox,
                      (juce::ComboBox*)&routeBox, (juce::ComboBox*)&directionBox})
        box->setLookAndFeel (&rowLookAndFeel);
    // These colours land on rowLookAndFeel and so apply to every control that uses it.
    rowLookAndFeel.setColour (juce::ComboBox::textColourId, EditorColours::lightGrey);
    rowLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    rowLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);

    speedBox.addItemList (myNotetUnitSA, 1);
    durBox.addItemList (myNotetUnitSA, 1);
    for (int channel = 1; channel <= 16; ++channel)
        routeBox.addItem (juce::String (channel), channel);

    for (auto* knob : {&gridNumKnob, &velKnob, &eventKnob, &shuffleKnob, &delayKnob})
    {
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setColour (juce::Slider::rotarySliderFillColourId, colourarray[(size_t)gridIndex]);
    }
    centreLookAndFeel.centreOrigin = true;
    shuffleKnob.setLookAndFeel (&centreLookAndFeel);
    delayKnob.setLookAndFeel (&centreLookAndFeel);
}

void Grids::addSteps()
{
    auto& state = processor.getParameters();
    for (int s = 0; s < Larkspur::numSteps; ++s)
    {
        auto* button = stepButtons.add (std::make_unique<MultiStateButton> (gridIndex, s));
        addAndMakeVisible (button);
        // A click leaves the keyboard focus where it was (the standalone's space bar keeps
        // starting the transport); Tab reaches the steps.
        button->setMouseClickGrabsKeyboardFocus (false);
        button->onClick = [this] { subGrid->repaint(); };
        stepBindings.add (std::make_unique<StepBinding> (
            state, Larkspur::stepParamId (StemIndex::block, gridIndex, s), *button));

        // Hidden until a lane view shows it in the step's place.
        auto* cell = laneCells.add (std::make_unique<LaneCell> (gridIndex, s));
        addChildComponent (cell);
        laneBindings.add (std::make_unique<LaneCellBinding> (model, *cell));
    }
    shownLanesChanges = processor.getLanesChangeCount();
    shownLanes = model.lanes();
    showLanes (true);
}

void Grids::attachControls()
{
    using namespace Larkspur;
    auto& state = processor.getParameters();
    muteAttachment = std::make_unique<GestureButtonAttachment> (
        state, gridParamId (StemIndex::mute, gridIndex), muteButton);

    const auto slider = [&] (int stem, juce::Slider& control)
    { return std::make_unique<SliderAttachment> (state, gridParamId (stem, gridIndex), control); };
    gridNumAttachment = slider (StemIndex::gridNum, gridNumKnob);
    velAttachment = slider (StemIndex::vel, velKnob);
    octaveAttachment = slider (StemIndex::octave, octaveSlider);
    eventAttachment = slider (StemIndex::event, eventKnob);
    shuffleAttachment = slider (StemIndex::gridShuffle, shuffleKnob);
    delayAttachment = slider (StemIndex::gridDelay, delayKnob);

    // Set once the attachments gave the knobs their values: the row is laid out when resized.
    gridNumKnob.onValueChange = [this]
    {
        layoutRow();
        subGrid->repaint();
    };
    delayKnob.onValueChange = [this] { layoutRow(); };

    setMidiName (shown.note, shown.latched);

    const auto box = [&] (int stem, juce::ComboBox& control) {
        return std::make_unique<ComboBoxAttachment> (state, gridParamId (stem, gridIndex), control);
    };
    speedAttachment = box (StemIndex::speed, speedBox);
    durAttachment = box (StemIndex::dur, durBox);
    routeAttachment = box (StemIndex::gridMidiRoute, routeBox);
    // The box's items map onto the parameter's range, as a whole number or as a choice.
    directionAttachment = box (StemIndex::direction, directionBox);
}

void Grids::nameControls()
{
    // Named after their members, so that the layout can be checked from outside.
    const std::pair<juce::Component*, const char*> named[] = {{&gridLabel, "gridLabel"},
                                                              {&noteButton, "noteButton"},
                                                              {&muteButton, "muteButton"},
                                                              {&octaveSlider, "octaveSlider"},
                                                              {&gridNumKnob, "gridNumKnob"},
                                                              {&speedBox, "speedBox"},
                                                              {&durBox, "durBox"},
                                                              {&velKnob, "velKnob"},
                                                              {&eventKnob, "eventKnob"},
                                                              {&shuffleKnob, "shuffleKnob"},
                                                              {&delayKnob, "delayKnob"},
                                                              {&routeBox, "routeBox"},
                                                              {&directionBox, "directionBox"},
                                                              {subGrid.get(), "subGrid"}};
    for (const auto& [component, name] : named)
        component->setComponentID (name);
}

void Grids::setFocusOrder()
{
    // Left to right as drawn: the steps sit lower than the knobs beside them, which the
    // default order (top to bottom first) would put first.
    int order = 1;
    for (juce::Component* c : {(juce::Component*)&muteButton, (juce::Component*)&noteButton,
                               (juce::Component*)&octaveSlider})
        c->setExplicitFocusOrder (order++);
    // A step's button and its lane cell share a place: only one of them is shown.
    for (int s = 0; s < stepButtons.size(); ++s)
    {
        stepButtons[s]->setExplicitFocusOrder (order);
        laneCells[s]->setExplicitFocusOrder (order++);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &directionBox, &gridNumKnob, &speedBox, &durBox, &velKnob, &eventKnob, &shuffleKnob,
             &delayKnob, &routeBox})
        c->setExplicitFocusOrder (order++);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &muteButton, &noteButton, &octaveSlider, &gridNumKnob, &velKnob, &eventKnob,
             &shuffleKnob, &delayKnob})
        c->setWantsKeyboardFocus (true);
}

void Grids::describeControls()
{
    using ControlText::describe;
    using ControlText::rangeOf;
    const auto grid = ControlText::gridName (gridIndex);
    const auto& delay = Larkspur::stemRow (StemIndex::gridDelay);
    describe (muteButton, grid + " mute",
              "M: mutes " + grid + ": it keeps time but plays no note (a solo wins over it).");
    describe (noteButton, grid + " note",
              "The key " + grid + " plays now (C5 = MIDI note 60). Click to solo " + grid +
                  ", click again to end the solo.");
    describe (octaveSlider, grid + " Octave",
              "Octave: moves the notes of " + grid + " " +
                  ControlText::signedRangeOf (StemIndex::octave) + " octaves.");
    describe (gridNumKnob, grid + " Steps",
              "#Grid: how many steps " + grid + " plays, " + rangeOf (StemIndex::gridNum) + ".");
    describe (speedBox, grid + " Speed",
              "Speed: the length of each step of " + grid + ", " + ControlText::unitRange() + ".");
    describe (durBox, grid + " Duration",
              "Duration: how long the notes of " + grid + " sound, " + ControlText::unitRange() +
                  ".");
    // 90 is where the engine's scaling leaves a step's velocity as it is, not a bound.
    describe (velKnob, grid + " Vel",
              "Vel: scales the steps' velocities of " + grid + ", " + rangeOf (StemIndex::vel) +
                  " (90 plays them as set). Off while \"In Vel\" plays the keys' velocities.");
    describe (eventKnob, grid + " Event",
              "Event: the chance that a chance step of " + grid + " plays, " +
                  rangeOf (StemIndex::event) + " %.");
    describe (shuffleKnob, grid + " Shuffle",
              "Shuffle: " + rangeOf (StemIndex::gridShuffle) + ". Above 0 the even steps of " +
                  grid + " are longer and the odd ones shorter; below 0 the other way round.");
    describe (delayKnob, grid + " Delay",
              "Delay: moves " + grid + " later (up to " + juce::String (delay.maximum) +
                  ") or earlier (down to " + juce::String (delay.minimum) +
                  "), at most almost an eighth note.");
    describe (routeBox, grid + " Chan", ControlText::channelBoxTooltip (gridIndex));
    describe (directionBox, grid + " Direction",
              "Direction: the order " + grid +
                  " plays its steps in: forward, reverse, pendulum (there and back) or random.");
}

Grids::~Grids()
{
    auto& state = processor.getParameters();
    state.removeParameterListener (Larkspur::globalParamId (StemIndex::shuffle), this);
    state.removeParameterListener (Larkspur::gridParamId (StemIndex::gridShuffle, gridIndex), this);
    processor.gridLayoutChanged.removeChangeListener (this);

    setLookAndFeel (nullptr);
}

int Grids::getStepCount() const
{
    return (int)gridNumKnob.getValue();
}

//==============================================================================
void Grids::parameterChanged (const juce::String&, float)
{
    // The host may automate from the audio thread, where components must not be touched. Raising
    // the flag is all that happens here; showFrame lowers it and does the layout.
    needsLayout = true;
}

void Grids::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Change messages arrive on the message thread, so the layout can run directly. It also
    // refreshes the Chan box, which is how a click on the "Ch" switch reaches the row.
    layoutRow();
}

// Reduces the solo to what matters for this row: 0 for no solo, 1 for a solo here, 2 for a solo
// elsewhere. For grid 2, a solo moving from grid 0 to grid 3 gives 2 both times, so showFrame
// skips the repaint.
int Grids::soloLook (int soloGrid) const
{
    if (soloGrid == gridIndex)
        return 1;
    return soloGrid == -1 ? 0 : 2;
}

juce::Rectangle<int> Grids::lampArea() const
{
    // One pixel larger on each side than the 5 by 5 lamp drawn in paint, which leaves room for its
    // smoothed edge. If the lamp moves there, this rectangle has to move with it.
    return {routeBox.getX() + 6, 1, 7, 7};
}

void Grids::showFrame (const EditorFrame& frame)
{
    const auto& next = frame.grids[(size_t)gridIndex];

    if (next.note != shown.note || next.latched != shown.latched)
        setMidiName (next.note, next.latched);
    if (next.sounding != shown.sounding)
        repaint (lampArea());
    if (soloLook (frame.soloGrid) != soloLook (shownSolo))
        repaint();

    const auto geometryChanged = !next.sameGeometry (shown);
    shown = next;
    shownSolo = frame.soloGrid;

    updateChannelBox();
    showIgnoredInput (frame.ignoredInputChannels);
    if (needsLayout.exchange (false) || geometryChanged)
        layoutRow();

    subGrid->showFrame (frame);
    for (auto* binding : stepBindings)
        binding->showPendingChange();

    // An undo, a program or a host's restore may change the lanes on any thread: the count
    // says whether to read them again. Velocities are parameters, read as the steps read theirs.
    const auto lanesChanges = processor.getLanesChangeCount();
    const auto lanesChanged = lanesChanges != shownLanesChanges;
    if (lanesChanged)
    {
        shownLanesChanges = lanesChanges;
        shownLanes = model.lanes();
    }
    if (lanesChanged || laneView == LaneView::velocity)
        showLanes (lanesChanged);
    if (laneView != LaneView::gate)
        for (int s = 0; s < laneCells.size(); ++s)
            laneCells[s]->setStepState (stepButtons[s]->getStepState());
}

void Grids::setLaneView (LaneView::Id view)
{
    if (view == laneView || view < 0 || view >= LaneView::count)
        return;
    laneView = view;
    showLanes (false);
    for (int s = 0; s < laneCells.size(); ++s)
        laneCells[s]->setStepState (stepButtons[s]->getStepState());
    layoutRow();
}

void Grids::showLanes (bool lanesChanged)
{
    if (lanesChanged)
        for (int s = 0; s < stepButtons.size(); ++s)
        {
            const auto& lanes = shownLanes.at (gridIndex, s);
            stepButtons[s]->setLaneMarks (MultiStateButton::laneMarksOf (lanes));
            stepButtons[s]->setLaneSummary (LaneView::laneSummary (lanes));
        }
    if (laneView != LaneView::gate)
        for (auto* binding : laneBindings)
            binding->show (laneView, shownLanes);
}

// Called from each frame and from each layout. Without the switch parameter the box stays
// disabled.
void Grids::updateChannelBox()
{
    // Host automation of the switch reaches no control of the row, so every frame compares.
    const auto enabled =
        channelSwitch != nullptr &&
        !Larkspur::exactlyEqual (channelSwitch->convertFrom0to1 (channelSwitch->getValue()), 0.0f);
    if (routeBox.isEnabled() != enabled)
        routeBox.setEnabled (enabled);
}

void Grids::showIgnoredInput (unsigned ignoredChannels)
{
    // Keys on the channel this grid sends on are ignored by design; without a sign the
    // musician only hears nothing.
    // Every frame asks, so the parameter is read through the pointer taken once, not by name.
    const auto channel =
        routeParameter != nullptr
            ? juce::roundToInt (routeParameter->convertFrom0to1 (routeParameter->getValue()))
            : 0;
    if (channel == shownChannel && ignoredChannels == shownIgnoredChannels)
        return;
    shownChannel = channel;
    shownIgnoredChannels = ignoredChannels;
    const auto ignored = channel >= 1 && channel <= 16 && (ignoredChannels >> (channel - 1)) & 1u;
    if (ignored == showsIgnoredInput)
        return;
    showsIgnoredInput = ignored;
    routeBox.setTooltip (ignored ? ControlText::channelInputTooltip (gridIndex, channel)
                                 : ControlText::channelBoxTooltip (gridIndex));
    routeBox.setDescription (routeBox.getTooltip());
    if (ignored)
        routeBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    else
        routeBox.removeColour (juce::ComboBox::outlineColourId);
    routeBox.repaint();
}

// Twelve notes make an octave: 60 gives name index 0 and octave 5, "C5"; 61 gives index 1 in the
// same octave. The note must not be negative, or the index would leave the table; setMidiName
// sorts such notes out first.
juce::String Grids::noteName (int note)
{
    return juce::String (midiNotes[(size_t)(note % 12)]) + juce::String (note / 12);
}

void Grids::setMidiName (int note, bool latched)
{
    if (note < 0)
    {
        if (noteButton.getButtonText().isNotEmpty())
            noteButton.setButtonText ({});
        noteButton.setColour (juce::TextButton::buttonColourId,
                              getLookAndFeel().findColour (juce::TextButton::buttonColourId));
        noteButton.setDescription (noteButton.getTooltip());
        return;
    }

    const auto text = noteName (note);
    if (noteButton.getButtonText() != text)
        noteButton.setButtonText (text);
    // A latched key plays on after the finger left it: the musician needs to see which keys
    // Latch still holds, or a forgotten one sounds on until Latch goes off.
    noteButton.setColour (juce::TextButton::buttonColourId,
                          latched ? EditorColours::orange : EditorColours::lightGreen);
    noteButton.setDescription (noteButton.getTooltip() +
                               (latched ? " " + text + " is held by Latch." : juce::String()));
}

//==============================================================================
void Grids::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setColour (juce::Colour (0xb2808080));
    g.drawLine (0.0f, h, w, h, 2.0f);
    if (gridIndex == 4)
        g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);

    g.drawLine ((float)octaveSlider.getRight(), 4.0f, (float)octaveSlider.getRight(), h - 4.0f,
                1.0f);
    g.drawLine ((float)gridNumKnob.getX() - 4.0f, 4.0f, (float)gridNumKnob.getX() - 4.0f, h - 4.0f,
                1.0f);

    g.setColour (shown.sounding ? EditorColours::lightGreen : juce::Colour (0xff006400));
    g.fillEllipse ((float)routeBox.getX() + 7.0f, 2.0f, 5.0f, 5.0f);

    if (shownSolo == gridIndex)
        g.fillAll (juce::Colours::black);
}

void Grids::resized()
{
    layoutRow();
}

void Grids::layoutRow()
{
    updateChannelBox();

    auto area = getLocalBounds();
    routeBox.setBounds (area.removeFromRight (40).reduced (0, 8));
    delayKnob.setBounds (area.removeFromRight (50));
    shuffleKnob.setBounds (area.removeFromRight (50));
    eventKnob.setBounds (area.removeFromRight (50));
    velKnob.setBounds (area.removeFromRight (50));
    durBox.setBounds (area.removeFromRight (56).reduced (2, 8));
    speedBox.setBounds (area.removeFromRight (56).reduced (2, 8));
    gridNumKnob.setBounds (area.removeFromRight (50));
    directionBox.setBounds (area.removeFromRight (directionWidth)
                                .withTrimmedLeft (1)
                                .withTrimmedRight (5)
                                .reduced (0, 8));

    gridLabel.setBounds (area.removeFromLeft (gridLabelWidth));
    muteButton.setBounds (area.removeFromLeft (muteWidth).reduced (0, 10).withTrimmedRight (2));
    noteButton.setBounds (area.removeFromLeft (noteWidth).reduced (0, 10));
    octaveSlider.setBounds (area.removeFromLeft (octaveWidth));

    subGrid->setBounds (area);

    const auto stepArea = area.withTrimmedTop (7).withTrimmedBottom (7).reduced (10, 2);
    const auto n =
        juce::jlimit (0, Larkspur::numSteps, model.valueOf (StemIndex::gridNum, gridIndex));

    for (auto* button : stepButtons)
        button->setVisible (false);
    for (auto* cell : laneCells)
        cell->setVisible (false);
    const auto showsGate = laneView == LaneView::gate;
    const auto group = BeatGroups::stepsPerGroup (model.valueOf (StemIndex::speed, gridIndex));

    const auto stepSamples = shown.stepSamples;
    const auto noteSamples = shown.noteSamples;
    const auto areaWidth = (double)stepArea.getWidth();

    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::noWrap;
    flex.alignContent = juce::FlexBox::AlignContent::center;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;

    auto total = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const auto share = (noteSamples != 0 && stepSamples != 0)
                               ? (double)shown.stepLength[(size_t)j] / stepSamples
                               : 0.0;
        auto width = share * areaWidth / n;
        total += width;

        // Shuffled lengths of an odd step count can add up to more than the area; the last
        // steps give up the excess. The total is capped as well, so that a step after the
        // overflow gets no width instead of a negative one.
        if (total > areaWidth - 1.0)
        {
            width -= total - (areaWidth - 1.0);
            total = areaWidth - 1.0;
        }

        auto* button = stepButtons[j];
        button->setVisible (true);
        button->setNeverPlays (shown.neverPlays (j));
        button->setShaded ((j / group) % 2 == 1);
        flex.items.add (juce::FlexItem (*button)
                            .withMinWidth ((float)juce::jmax (0.0, width - 2.0))
                            .withMinHeight ((float)stepArea.getHeight() - 2.0f)
                            .withMargin (1.0f));
    }

    flex.performLayout (stepArea);
    // The step buttons stay laid out while a lane view hides them: the bars above follow them.
    for (int j = 0; j < n; ++j)
    {
        auto* cell = laneCells[j];
        cell->setBounds (stepButtons[j]->getBounds());
        cell->setShaded (stepButtons[j]->isShaded());
        cell->setVisible (!showsGate);
        stepButtons[j]->setVisible (showsGate);
    }
    // The bars above the steps follow the steps' places and lengths.
    std::vector<SubGrids::StepPlace> places;
    for (int j = 0; j < n; ++j)
        places.push_back ({stepButtons[j]->getX() - subGrid->getX(), shown.neverPlays (j)});
    subGrid->setStepPlaces (places);
}
