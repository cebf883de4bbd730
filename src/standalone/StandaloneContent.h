#pragma once

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "standalone/InternalTransport.h"
#include "standalone/TransportBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/** The standalone window's content: the plug-in's editor with a transport bar above it (a host
    would otherwise provide the transport) and an on-screen keyboard below it. The computer
    keyboard plays the on-screen keys whichever part of the window has the focus (the space bar
    starts and stops), and a click elsewhere leaves held keys sounding. The bar and the keyboard
    scale with the editor, whose size decides the window's. */
class StandaloneContent final : public juce::Component,
                                private juce::MidiKeyboardState::Listener,
                                private juce::FocusChangeListener
{
public:
    /** transport is the one the processor adopted (giveTransportTo); playNote receives the
        keyboard's notes; showSettings opens the device settings. */
    StandaloneContent (LarkspurAudioProcessor& processor, InternalTransport& transport,
                       std::function<void()> showSettings,
                       std::function<void (const juce::MidiMessage&)> playNote);

    /** Makes the processor follow a transport of the app's own, which it keeps, and returns
        it for the transport bar. Call it once, while the processor's audio is stopped. */
    static InternalTransport& giveTransportTo (LarkspurAudioProcessor& processor);
    ~StandaloneContent() override;

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** Releases the keys the computer keyboard holds: its key-ups go to another window once
        this one is left. */
    void releaseComputerKeys();

    LarkspurAudioProcessorEditor& getEditor() const { return *editor; }
    TransportBar& getTransportBar() const { return *transportBar; }
    juce::MidiKeyboardComponent& getKeyboard() { return keyboard; }

    /** The heights at 100 % beside the editor's. */
    static constexpr int keyboardHeight = 64;
    static constexpr int surroundingHeight = TransportBar::height + keyboardHeight;

private:
    void fitToEditor();
    /** The size the editor's size and scale call for. */
    juce::Point<int> wantedSize() const;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void globalFocusChanged (juce::Component* focused) override;
    /** Asks where to save the pattern, as the editor's MIDI tab would drag it out now. */
    void exportMidi();

    static constexpr float numWhiteKeys = 36.0f; // C2 to C7
    static constexpr int maxRefits = 5;          // never a tug of war with a window manager
    int refitsLeft = maxRefits;

    LarkspurAudioProcessor& processor;
    std::function<void (const juce::MidiMessage&)> playNote;
    std::unique_ptr<TransportBar> transportBar;
    std::unique_ptr<LarkspurAudioProcessorEditor> editor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard{keyboardState,
                                         juce::MidiKeyboardComponent::horizontalKeyboard};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContent)
};
