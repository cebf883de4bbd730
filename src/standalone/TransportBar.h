#pragma once

#include "plugin/InternalTransport.h"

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
