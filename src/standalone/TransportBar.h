#pragma once

#include "standalone/InternalTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Play/stop, tempo and the audio and MIDI settings of the standalone app. */
class TransportBar final : public juce::Component, private juce::Timer
{
public:
    TransportBar (InternalTransport& transportToControl, std::function<void()> showSettings);
    ~TransportBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Starts or stops the transport, as the Play button does. */
    void togglePlaying();

    static constexpr int height = 36;

    /** What "Export MIDI..." does. */
    std::function<void()> onExportMidi;
    /** Whether the grids run (the engine's snapshot says so), which they do while the
        transport stands still when Free lets the keys start them. */
    std::function<bool()> gridsRunning;

    /** Shows the position now (the timer does this ten times a second). */
    void showPosition();

    /** What the position display says: the bar and beat while the transport plays, else
        whether the grids run free or stand still. */
    static juce::String positionText (bool transportPlaying, bool gridsRun, double ppqPosition);

    /** The tempo box, wide enough for its text and suffix while it is being typed in. */
    juce::Slider& getTempoSlider() { return tempoSlider; }
    juce::Label& getPositionLabel() { return positionLabel; }

private:
    void timerCallback() override;
    void showPlayingState (bool playing);

    InternalTransport& transport;
    juce::TextButton playButton{"Play"};
    juce::Slider tempoSlider;
    juce::Label tempoLabel{{}, "Tempo"};
    juce::Label positionLabel;
    juce::TextButton settingsButton{"Audio/MIDI Settings..."};
    juce::TextButton exportButton{"Export MIDI..."};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
