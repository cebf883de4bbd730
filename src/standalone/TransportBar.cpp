/*
 * Turns clicks, the tempo slider and the space bar into requests to the transport, and shows its
 * state and position by polling. Both ways of starting, the button and togglePlaying, call
 * setPlaying and then showPlayingState, so the button follows the request at once rather than
 * waiting for the audio thread. A timer on the message thread rereads the transport, which sends
 * no change messages of its own. The owner may set the export and grid callbacks after
 * construction, since both are tested for being empty at each use.
 */
#include "standalone/TransportBar.h"

namespace
{
constexpr int tempoTextWidth = 84;
} // namespace

TransportBar::TransportBar (InternalTransport& transportToControl,
                            std::function<void()> showSettings)
    : transport (transportToControl)
{
    // The button flips its state before onClick runs, so the handler reads the state being asked
    // for, not the one being left.
    playButton.setClickingTogglesState (true);
    playButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    playButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    playButton.onClick = [this]
    {
        transport.setPlaying (playButton.getToggleState());
        showPlayingState (playButton.getToggleState());
    };
    // Clicking the buttons must not take the computer keyboard away from the on-screen keys.
    playButton.setWantsKeyboardFocus (false);
    settingsButton.setWantsKeyboardFocus (false);
    exportButton.setWantsKeyboardFocus (false);
    addAndMakeVisible (playButton);

    tempoSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Room for "120.0 BPM" while it is being typed in: the editor shows the text unsqueezed.
    tempoSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, tempoTextWidth, 20);
    // The same limits as InternalTransport::setTempo, so the slider never shows a tempo that the
    // transport would clamp.
    tempoSlider.setRange (20.0, 400.0, 0.1);
    tempoSlider.setValue (transport.getTempo(), juce::dontSendNotification);
    tempoSlider.setTextValueSuffix (" BPM");
    tempoSlider.onValueChange = [this] { transport.setTempo (tempoSlider.getValue()); };
    addAndMakeVisible (tempoSlider);

    tempoLabel.setColour (juce::Label::textColourId, juce::Colours::wheat);
    addAndMakeVisible (tempoLabel);
    positionLabel.setColour (juce::Label::textColourId, juce::Colours::yellowgreen);
    addAndMakeVisible (positionLabel);

    settingsButton.onClick = std::move (showSettings);
    addAndMakeVisible (settingsButton);

    exportButton.setTooltip ("Saves the pattern as a MIDI file, as the MIDI tab over the "
                             "satellite drags it out");
    exportButton.onClick = [this]
    {
        if (onExportMidi)
            onExportMidi();
    };
    addAndMakeVisible (exportButton);

    startTimerHz (10);
}

TransportBar::~TransportBar()
{
    stopTimer();
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff181818));
}

void TransportBar::resized()
{
    // Each removal shrinks area, so the order sets the layout; the position label takes what is
    // left between the slider and the export button.
    auto area = getLocalBounds().reduced (6, 5);
    playButton.setBounds (area.removeFromLeft (70));
    area.removeFromLeft (12);
    tempoLabel.setBounds (area.removeFromLeft (50));
    tempoSlider.setBounds (area.removeFromLeft (300));
    area.removeFromLeft (12);
    settingsButton.setBounds (area.removeFromRight (170));
    area.removeFromRight (8);
    exportButton.setBounds (area.removeFromRight (110));
    positionLabel.setBounds (area);
}

// ppq counts quarter notes from zero and a bar is always four of them: 9.5 gives bar 3 (2.375 cut
// to 2, plus 1) and beat 2 (remainder 1.5 cut to 1, plus 1).
juce::String TransportBar::positionText (bool transportPlaying, bool gridsRun, double ppq)
{
    if (!transportPlaying)
        return gridsRun ? "Free running" : "Stopped";
    const int bar = (int)(ppq / 4.0) + 1;
    const int beat = (int)std::fmod (ppq, 4.0) + 1;
    return "Bar " + juce::String (bar) + "  Beat " + juce::String (beat);
}

void TransportBar::showPosition()
{
    const auto position = transport.getPosition();
    const double ppq = position.hasValue() ? position->getPpqPosition().orFallback (0.0) : 0.0;
    // With Free on, a key starts the grids while the transport stands still: "Stopped" would
    // say the opposite of what is heard.
    const bool running = gridsRunning != nullptr && gridsRunning();
    positionLabel.setText (positionText (transport.isPlaying(), running, ppq),
                           juce::dontSendNotification);
}

void TransportBar::timerCallback()
{
    showPosition();
    if (playButton.getToggleState() != transport.isPlaying())
        showPlayingState (transport.isPlaying());
}

void TransportBar::togglePlaying()
{
    transport.setPlaying (!transport.isPlaying());
    showPlayingState (transport.isPlaying());
}

void TransportBar::showPlayingState (bool playing)
{
    // Without a notification onClick stays silent, so showing a state never sends it back to the
    // transport as a new request.
    playButton.setToggleState (playing, juce::dontSendNotification);
    playButton.setButtonText (playing ? "Stop" : "Play");
}
